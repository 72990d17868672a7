"""The learned cleaners' numpy side: the stage over a clip in blocks equals one pass over the
whole clip, gains stay in [0, 1], the bands cover every bin at the engine's rates, and a model
file that is not what it should be is refused with the model error, never a crash."""

import json
import os
import struct
import unittest

import numpy as np

from pruebas import ayuda  # noqa: F401  (puts the package on the path)
import velora_red
import velora_safetensors
from velora_errores import ErrorModelo
from velora_limpieza import ruido_de_pausas
from velora_stft import Bloques, tamano_trama

PEQUENA = {'bandas': 16, 'ocultas': 8, 'dilataciones': [1, 2, 4]}


def pesos_al_azar(c, semilla=3, escala=0.4):
    rng = np.random.default_rng(semilla)
    return {n: (escala * rng.standard_normal(f)).astype(np.float32) for n, f in velora_red.formas(c).items()}


def metadatos(c, **cambios):
    m = {'formato': 'velora-red', 'version': '1', 'bandas': str(c['bandas']), 'ocultas': str(c['ocultas']),
         'dilataciones': ','.join(str(d) for d in c['dilataciones'])}
    m.update(cambios)
    return m


def espectro_ruidoso(sr=48000, segundos=3.0, canales=1):
    x = ayuda.voz_sintetica(sr=sr, segundos=segundos)
    x = x + ayuda.ruido_blanco(x.size, 5.0, x)
    x = np.stack([x, 0.5 * np.roll(x, 7)][:canales])
    b = Bloques(tamano_trama(sr), canales)
    esp = b.analizar(np.concatenate([x.astype(np.float32), b.relleno_final()], axis=1))
    return esp, (esp.real ** 2 + esp.imag ** 2).astype(np.float32)


class PruebaEtapa(unittest.TestCase):
    def test_por_bloques_igual_que_de_una_vez(self):
        c = PEQUENA
        red = velora_red.Red(c, pesos_al_azar(c))
        for canales, compartido in ((1, True), (2, True), (2, False)):
            with self.subTest(canales=canales, compartido=compartido):
                esp, pot = espectro_ruidoso(canales=canales)
                ruido = ruido_de_pausas(pot)
                # One pass over the whole clip, as training sees it.
                p = pot.mean(axis=0, keepdims=True) if compartido else pot
                r = velora_red.Rasgos(48000, 2048, c['bandas'],
                                      ruido.mean(axis=0, keepdims=True) if compartido else ruido)
                x, lgc, dev = r.empujar(p, final=True)
                g_entera = velora_red.ganancia(red(x), red.suelo, lgc, dev, r.repartir)
                # The stage, fed in blocks that are not whole sub-blocks, and a ragged end.
                etapa = velora_red.Etapa(red, 48000, 2048, canales, ruido, compartido)
                etapa.TRAMAS_TROZO = 24
                salidas = []
                for i in range(0, esp.shape[1], 13):
                    salidas.append(etapa.empujar(esp[:, i:i + 13], pot[:, i:i + 13]))
                salidas.append(etapa.terminar())
                limpio = np.concatenate([s[0] for s in salidas], axis=1)
                g = np.concatenate([s[1] for s in salidas], axis=1)
                self.assertEqual(limpio.shape, esp.shape)
                np.testing.assert_allclose(g, np.broadcast_to(g_entera, g.shape), atol=2e-5)
                np.testing.assert_allclose(limpio, esp * g, rtol=1e-5, atol=1e-9)
                self.assertGreaterEqual(float(g.min()), 0.0)
                self.assertLessEqual(float(g.max()), 1.0)
                self.assertLessEqual(max(s[0].shape[1] for s in salidas), etapa.retraso + 13)

    def test_bandas_cubren_todos_los_bins(self):
        for sr in (16000, 22050, 44100, 48000, 96000):
            nfft = tamano_trama(sr)
            for n in (16, 48):
                with self.subTest(sr=sr, bandas=n):
                    reunir, repartir = velora_red.bandas(sr, nfft, n)
                    np.testing.assert_allclose(repartir.sum(axis=1), 1.0, atol=1e-5)
                    activas = reunir.sum(axis=1) > 0
                    np.testing.assert_allclose(reunir.sum(axis=1)[activas], 1.0, atol=1e-5)
                    # Every band under the Nyquist frequency holds at least one bin.
                    f_centro = 300.0 * np.expm1(np.linspace(0, np.log1p(24000 / 300.0), n + 2)[1:-1])
                    self.assertTrue(np.all(activas[f_centro < 0.95 * sr / 2]))


class PruebaModeloV1(unittest.TestCase):
    def setUp(self):
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)
        self.ruta = self.carpeta('denoiser.safetensors')

    def poner(self, datos):
        with open(self.ruta, 'wb') as f:
            f.write(datos)

    def bueno(self, **cambios):
        return velora_safetensors.a_bytes(pesos_al_azar(PEQUENA), metadatos(PEQUENA, **cambios))

    def test_modelo_bueno_se_carga(self):
        self.poner(self.bueno())
        red = velora_red.cargar_v1(self.carpeta.ruta)
        self.assertEqual(red.alcance, 7)

    def test_archivos_malos(self):
        bueno = self.bueno()
        (n,) = struct.unpack('<Q', bueno[:8])
        cabecera = json.loads(bueno[8:8 + n])

        def con_cabecera(cambio):
            h = json.loads(json.dumps(cabecera))
            cambio(h)
            texto = json.dumps(h).encode()
            return struct.pack('<Q', len(texto)) + texto + bueno[8 + n:]

        def pesos_con(nombre, valor):
            p = pesos_al_azar(PEQUENA)
            p[nombre] = valor
            return velora_safetensors.a_bytes(p, metadatos(PEQUENA))

        forma_sal = velora_red.formas(PEQUENA)['salida.peso']
        casos = {
            'vacío': b'',
            'truncado en la longitud': bueno[:5],
            'truncado en la cabecera': bueno[:8 + n // 2],
            'truncado en los datos': bueno[:-4],
            'un WAV': b'RIFF\x24\x00\x00\x00WAVEfmt ' + bytes(40),
            'longitud de cabecera enorme': struct.pack('<Q', 1 << 62) + bueno[8:],
            'cabecera que no es JSON': struct.pack('<Q', 6) + b'{"a":[' + bueno[14:],
            'cabecera que es una lista': struct.pack('<Q', 2) + b'[]',
            'JSON muy anidado': struct.pack('<Q', 20000) + b'[' * 20000,
            'otra versión': self.bueno(version='2'),
            'otro formato': self.bueno(formato='otra-cosa'),
            'arquitectura absurda': self.bueno(ocultas='100000'),
            'dilatación no numérica': self.bueno(dilataciones='1,x'),
            'forma equivocada': pesos_con('salida.peso', np.zeros((forma_sal[0] + 1, forma_sal[1]), np.float32)),
            'NaN en los pesos': pesos_con('suelo', np.full(PEQUENA['bandas'], np.nan, np.float32)),
            'infinito en los pesos': pesos_con('entrada.sesgo', np.full(PEQUENA['ocultas'], np.inf, np.float32)),
            'tensor de más': velora_safetensors.a_bytes(dict(pesos_al_azar(PEQUENA), extra=np.zeros(3, np.float32)),
                                                        metadatos(PEQUENA)),
            'tensor ausente': velora_safetensors.a_bytes({k: v for k, v in pesos_al_azar(PEQUENA).items()
                                                          if k != 'suelo'}, metadatos(PEQUENA)),
            'rango fuera del archivo': con_cabecera(lambda h: h['suelo'].update(data_offsets=[0, 1 << 40])),
            'rangos solapados': con_cabecera(lambda h: h['suelo'].update(
                data_offsets=list(h['entrada.sesgo']['data_offsets'][:1]) * 1
                + [h['entrada.sesgo']['data_offsets'][0] + 4 * PEQUENA['bandas']])),
            'tipo F64': con_cabecera(lambda h: h['suelo'].update(dtype='F64')),
            'forma negativa': con_cabecera(lambda h: h['suelo'].update(shape=[-16])),
            'bytes de más al final': bueno + b'\x00' * 8,
            'metadatos no textuales': con_cabecera(lambda h: h.update(__metadata__={'bandas': 16})),
        }
        for nombre, datos in casos.items():
            with self.subTest(caso=nombre):
                self.poner(datos)
                with self.assertRaises(ErrorModelo) as e:
                    velora_red.cargar_v1(self.carpeta.ruta)
                self.assertIn('el modelo v1 no se pudo leer; reinstala el motor', str(e.exception))

    def test_falta_el_archivo(self):
        with self.assertRaises(ErrorModelo):
            velora_red.cargar_v1(self.carpeta.ruta)

    def test_ida_y_vuelta(self):
        p = pesos_al_azar(PEQUENA)
        tensores, meta = velora_safetensors.desde_bytes(velora_safetensors.a_bytes(p, {'a': 'b'}))
        self.assertEqual(meta, {'a': 'b'})
        for k in p:
            np.testing.assert_array_equal(tensores[k], p[k])


class PruebaMotorConV1(unittest.TestCase):
    """The engine run as the app runs it, with a small model in the models folder."""

    def setUp(self):
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)
        os.makedirs(self.carpeta('modelos'))
        self.entorno = {'VELORA_ESTUDIO_MODELOS': self.carpeta('modelos')}
        x = ayuda.voz_sintetica(segundos=2.0)
        self.clip = ayuda.escribir(self.carpeta('clip.wav'), x + ayuda.ruido_blanco(x.size, 5.0, x))

    def test_natural_y_estudio_con_v1(self):
        velora_safetensors.escribir(self.carpeta('modelos', 'denoiser.safetensors'), pesos_al_azar(PEQUENA),
                                    metadatos(PEQUENA))
        for modo in ('natural', 'estudio'):
            with self.subTest(modo=modo):
                salida = self.carpeta('r_%s.wav' % modo)
                estado, lineas = ayuda.correr(self.clip, '--modo', modo, '--limpiador', 'v1', '--salida', salida,
                                              entorno=self.entorno)
                self.assertEqual(estado, 0, lineas)
                self.assertEqual(ayuda.protocolo(lineas)[-1], 'LISTO')
                import soundfile as sf
                y, _ = sf.read(salida)
                x, _ = sf.read(self.clip)
                self.assertEqual(y.shape, x.shape)
                self.assertTrue(np.all(np.isfinite(y)))

    def test_modelo_danado_deja_el_clip_y_da_el_error_del_modelo(self):
        antes = ayuda.bytes_de(self.clip)
        with open(self.carpeta('modelos', 'denoiser.safetensors'), 'wb') as f:
            f.write(b'\x10\x00\x00\x00\x00\x00\x00\x00{"a": 1')
        estado, lineas = ayuda.correr(self.clip, '--modo', 'natural', '--limpiador', 'v1', entorno=self.entorno)
        self.assertNotEqual(estado, 0)
        self.assertNotIn('LISTO', lineas)
        self.assertEqual(len(ayuda.errores(lineas)), 1)
        self.assertIn('ErrorModelo', ayuda.errores(lineas)[0])
        self.assertEqual(ayuda.bytes_de(self.clip), antes)
        self.assertFalse(os.path.exists(self.clip + '.velora-tmp'))


if __name__ == '__main__':
    unittest.main()
