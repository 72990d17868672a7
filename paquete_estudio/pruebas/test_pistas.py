"""Stems and their manifest as the app loads them, and the remix, which must write what
the app's mixer plays for the same controls, through the true-peak ceiling (and at the
loudness target the clip run recorded)."""

import json
import os
import unittest

import numpy as np
import soundfile as sf

from pruebas import ayuda

NOMBRES = ('original', 'natural', 'estudio', 'estudio_fase')
UMBRAL = np.float32(0.9995)  # the single-precision value nearest 0.9995
TECHO = 10.0 ** (-1.0 / 20.0)


def pico_verdadero(y):
    import velora_pico
    p = velora_pico.PicoVerdadero(48000, y.shape[1])
    p.agregar(np.ascontiguousarray(y.T, dtype=np.float32))
    p.terminar()
    return p.maximo


def a_traves_del_techo(prueba, y, esperado):
    """y is ``esperado`` through the limiter: never above it, equal where the limiter had
    nothing to do (most of a signal whose peaks only now and then pass the ceiling), and
    under the ceiling everywhere."""
    prueba.assertEqual(y.shape, esperado.shape)
    prueba.assertLessEqual(pico_verdadero(y), TECHO)
    prueba.assertTrue(np.all(np.abs(y) <= np.abs(esperado) + 3e-7))
    iguales = np.abs(y - esperado) <= 3e-7
    prueba.assertGreater(iguales.mean(), 0.6)


def mezcla_esperada(pistas, intensidad, fondo):
    """The mixer's gain table, written out again here from the app's description."""
    i = np.float32(min(max(intensidad / 100.0, 0.0), 1.0))
    f = np.float32(min(max(fondo / 100.0, 0.0), 1.0))
    con_estudio = 'estudio' in pistas
    if con_estudio and i >= UMBRAL:
        g = {'original': f, 'natural': -f, 'estudio': np.float32(1), 'estudio_fase': np.float32(0)}
    elif con_estudio:
        g = {'original': f, 'natural': np.float32(1) - i - f, 'estudio': np.float32(0), 'estudio_fase': i}
    else:
        g = {'original': f, 'natural': np.float32(1) - f}
    canales = min(pistas['natural'].shape[1], 2)
    n = pistas['natural'].shape[0]
    y = np.zeros((n, canales), dtype=np.float32)
    for nombre in NOMBRES:
        if nombre in g and g[nombre] != 0:
            fuente = pistas[nombre]
            for c in range(canales):
                y[:, c] += fuente[:, min(c, fuente.shape[1] - 1)] * g[nombre]
    return np.clip(y, -1, 1)


class PruebaPistasDelMotor(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        voz = ayuda.voz_sintetica(segundos=1.3)
        ruidosa = voz + ayuda.ruido_blanco(voz.size, 5.0, voz)
        cls.datos = np.stack([ruidosa, 0.8 * ruidosa], axis=1)
        cls.clip = ayuda.escribir(cls.carpeta('clip.wav'), cls.datos, subtype='PCM_24')
        cls.resultados = {}
        for modo in ('natural', 'estudio'):
            pistas = cls.carpeta('ajuste-' + modo)
            salida = os.path.join(pistas, 'resultado.wav')
            cls.resultados[modo] = (pistas, salida) + ayuda.correr_aqui(cls.clip, '--modo', modo, '--salida', salida,
                                                                   '--pistas', pistas)

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def test_manifiesto_y_pistas_validas(self):
        for modo, esperadas in (('natural', ['original', 'natural']), ('estudio', list(NOMBRES))):
            with self.subTest(modo=modo):
                pistas, salida, estado, lineas = self.resultados[modo]
                self.assertEqual(lineas[-1], 'LISTO')
                self.assertIn('PISTAS ok', lineas)
                with open(os.path.join(pistas, 'pistas.json'), encoding='utf-8') as f:
                    manifiesto = json.load(f)
                self.assertEqual(manifiesto['sr'], 48000)
                self.assertEqual(manifiesto['muestras'], self.datos.shape[0])
                self.assertEqual(manifiesto['pistas'], esperadas)
                for nombre in esperadas:
                    info = sf.info(os.path.join(pistas, nombre + '.wav'))
                    self.assertEqual((info.format, info.subtype, info.frames, info.channels),
                                     ('WAV', 'FLOAT', self.datos.shape[0], 2))
                original, _ = sf.read(os.path.join(pistas, 'original.wav'), dtype='float32')
                clip, _ = sf.read(self.clip, dtype='float32')
                np.testing.assert_array_equal(original, clip)
                self.assertEqual([n for n in os.listdir(pistas) if n.endswith('.velora-tmp')], [])

    def test_el_resultado_es_la_pista_completa(self):
        # At the default controls the app copies the result instead of remixing: they must agree.
        for modo, pista in (('natural', 'natural'), ('estudio', 'estudio')):
            with self.subTest(modo=modo):
                pistas, salida = self.resultados[modo][:2]
                resultado, _ = sf.read(salida, dtype='float64')
                stem, _ = sf.read(os.path.join(pistas, pista + '.wav'), dtype='float64')
                self.assertEqual(sf.info(salida).subtype, 'PCM_24')
                # The stem is the result before the ceiling (and before the lift that makes up
                # for what the ceiling takes, when the target needed one): the result is the
                # stem at one steady gain wherever the limiter had nothing to do.
                self.assertLessEqual(pico_verdadero(resultado), TECHO)
                tranquilo = np.abs(stem) < 0.25 * TECHO
                elevacion = np.median(resultado[tranquilo & (np.abs(stem) > 1e-3)] / stem[tranquilo & (np.abs(stem) > 1e-3)])
                self.assertTrue(0.99 < elevacion < 10 ** (6.0 / 20.0), elevacion)
                self.assertTrue(np.all(np.abs(resultado) <= elevacion * np.abs(stem) + 2.0 ** -21))
                self.assertGreater((np.abs(resultado - elevacion * stem) <= 2.0 ** -20).mean(), 0.6)

    def test_mezcla_del_motor_igual_a_la_del_mezclador(self):
        for modo in ('natural', 'estudio'):
            pistas = self.resultados[modo][0]
            datos = {n: sf.read(os.path.join(pistas, n + '.wav'), dtype='float32', always_2d=True)[0]
                     for n in NOMBRES if os.path.exists(os.path.join(pistas, n + '.wav'))}
            for intensidad, fondo in ((100.0, 0.0), (99.9, 0.0), (37.5, 0.0), (80.0, 50.0), (0.0, 100.0)):
                with self.subTest(modo=modo, intensidad=intensidad, fondo=fondo):
                    salida = self.carpeta('mezcla_%s_%s_%s.wav' % (modo, intensidad, fondo))
                    # Its level kept: the blend as the mixer makes it, through the ceiling.
                    estado, lineas = ayuda.correr_aqui(salida, '--mezclar', pistas, '--intensidad', '%.1f' % intensidad,
                                                       '--fondo', '%.1f' % fondo, '--sonoridad', 'mantener')
                    self.assertEqual(lineas[-1], 'LISTO', lineas)
                    y, _ = sf.read(salida, dtype='float32', always_2d=True)
                    a_traves_del_techo(self, y, mezcla_esperada(datos, intensidad, fondo))


    def test_mezcla_sin_destino_toma_el_formato_del_resultado(self):
        # The 24-bit clip's run gave a 24-bit result: a remix standing in for it is 24-bit too.
        for modo in ('natural', 'estudio'):
            with self.subTest(modo=modo):
                pistas = self.resultados[modo][0]
                for nombre, subtipo in (('nuevo.wav', 'PCM_24'), ('nuevo.flac', 'PCM_24')):
                    salida = self.carpeta('%s-%s' % (modo, nombre))
                    estado, lineas = ayuda.correr_aqui(salida, '--mezclar', pistas, '--intensidad', '60.0',
                                                       '--fondo', '10.0')
                    self.assertEqual(lineas[-1], 'LISTO', lineas)
                    info = sf.info(salida)
                    self.assertEqual((info.subtype, info.frames), (subtipo, self.datos.shape[0]))
                    if nombre.endswith('.flac'):
                        self.assertEqual(info.format, 'FLAC')


class PruebaMezcla(unittest.TestCase):
    """Remix on hand-made stems with known values."""

    def setUp(self):
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)
        rng = np.random.default_rng(3)
        self.n = 20000
        # Well under the ceiling in any blend, so the remix is the mixer's blend to the bit.
        self.pistas = {n: (rng.uniform(-0.9, 0.9, (self.n + 5, 2)) * (0.4 if n == 'estudio' else 0.25))
                       .astype(np.float32) for n in NOMBRES}

    def juego(self, nombres, manifiesto=None, canales=2, subtipo='FLOAT', largo=None):
        carpeta = self.carpeta('juego')
        os.makedirs(carpeta, exist_ok=True)
        for n in nombres:
            datos = self.pistas[n][:largo or self.n + 5, :canales]
            sf.write(os.path.join(carpeta, n + '.wav'), datos, 48000, subtype=subtipo)
        with open(os.path.join(carpeta, 'pistas.json'), 'w') as f:
            json.dump(manifiesto or {'sr': 48000.0, 'muestras': self.n, 'pistas': list(nombres), 'otra': 1}, f)
        return carpeta

    def mezclar(self, carpeta, salida, intensidad, fondo):
        return ayuda.correr_aqui(salida, '--mezclar', carpeta, '--intensidad', intensidad, '--fondo', fondo)

    def test_tabla_de_ganancias(self):
        carpeta = self.juego(NOMBRES)
        recorte = {n: p[:self.n] for n, p in self.pistas.items()}
        for intensidad, fondo in (('100.0', '0.0'), ('99.9', '0.0'), ('99.95', '0.0'), ('99.94', '0.0'),
                                  ('80.0', '50.0'), ('150.0', '-5.0'), ('-3.0', '120.0')):
            with self.subTest(intensidad=intensidad, fondo=fondo):
                salida = self.carpeta('m.wav')
                estado, lineas = self.mezclar(carpeta, salida, intensidad, fondo)
                self.assertEqual(lineas[-1], 'LISTO', lineas)
                info = sf.info(salida)
                self.assertEqual((info.subtype, info.frames, info.channels, info.samplerate),
                                 ('FLOAT', self.n, 2, 48000))
                y, _ = sf.read(salida, dtype='float32')
                esperado = mezcla_esperada(recorte, float(intensidad), float(fondo))
                np.testing.assert_allclose(y, esperado, rtol=0, atol=3e-7)
                self.assertLessEqual(np.abs(y).max(), 1.0)

    def test_juego_natural_y_mono(self):
        carpeta = self.juego(('original', 'natural'), canales=1)
        salida = self.carpeta('m.wav')
        estado, lineas = self.mezclar(carpeta, salida, '40.0', '25.0')
        self.assertEqual(lineas[-1], 'LISTO', lineas)
        y, _ = sf.read(salida, dtype='float32', always_2d=True)
        self.assertEqual(y.shape, (self.n, 1))
        recorte = {n: p[:self.n, :1] for n, p in self.pistas.items() if n in ('original', 'natural')}
        np.testing.assert_allclose(y, mezcla_esperada(recorte, 40.0, 25.0), rtol=0, atol=3e-7)

    def test_el_clip_sustituido_conserva_su_formato(self):
        carpeta = self.juego(('original', 'natural'))
        clip = ayuda.escribir(self.carpeta('clip.wav'), np.zeros((self.n, 2)), subtype='PCM_24')
        estado, lineas = self.mezclar(carpeta, clip, '100.0', '30.0')
        self.assertEqual(lineas[-1], 'LISTO', lineas)
        self.assertEqual(sf.info(clip).subtype, 'PCM_24')
        self.assertFalse(os.path.exists(clip + '.velora-tmp'))

    def test_mezcla_larga_en_varios_bloques(self):
        # Several blocks and a short last one, written as 24-bit over a 24-bit clip.
        n = 150001
        rng = np.random.default_rng(5)
        self.pistas = {nombre: rng.uniform(-0.2, 0.2, (n, 2)).astype(np.float32) for nombre in NOMBRES}
        self.n = n
        carpeta = self.juego(NOMBRES, largo=n)
        clip = ayuda.escribir(self.carpeta('clip.wav'), np.zeros((10, 2)), subtype='PCM_24')
        estado, lineas = self.mezclar(carpeta, clip, '37.5', '20.0')
        self.assertEqual(lineas[-1], 'LISTO', lineas)
        info = sf.info(clip)
        self.assertEqual((info.subtype, info.frames, info.channels), ('PCM_24', n, 2))
        y, _ = sf.read(clip, dtype='float64')
        esperado = mezcla_esperada(self.pistas, 37.5, 20.0)
        np.testing.assert_allclose(y, esperado, rtol=0, atol=2.0 ** -23 + 1e-9)

    def test_mezcla_fuerte_bajo_el_techo_sin_recortar(self):
        # Stems whose blend passes full scale: the remix holds them under -1 dBTP with the
        # limiter (never clipping), also written as 16-bit over a 16-bit clip.
        rng = np.random.default_rng(7)
        t = np.arange(self.n + 5) / 48000.0
        tono = (1.8 * np.sin(2 * np.pi * 220.0 * t) * (0.5 + 0.5 * np.sin(2 * np.pi * 1.5 * t)))[:, None]
        self.pistas = {n: (tono + 0.01 * rng.standard_normal((t.size, 2))).astype(np.float32) for n in NOMBRES}
        carpeta = self.juego(NOMBRES)
        recorte = {n: p[:self.n] for n, p in self.pistas.items()}
        for destino, subtipo in (('m.wav', 'FLOAT'), ('clip16.wav', 'PCM_16')):
            with self.subTest(subtipo=subtipo):
                salida = self.carpeta(destino)
                if subtipo == 'PCM_16':
                    ayuda.escribir(salida, np.zeros((100, 2)), subtype='PCM_16')
                estado, lineas = self.mezclar(carpeta, salida, '100.0', '0.0')
                self.assertEqual(lineas[-1], 'LISTO', lineas)
                self.assertEqual(sf.info(salida).subtype, subtipo)
                y, _ = sf.read(salida, dtype='float64', always_2d=True)
                self.assertLessEqual(pico_verdadero(y), TECHO)
                sin_limite = recorte['estudio'].astype(np.float64)
                # Lowered, not clipped: where the blend is over full scale the result follows its
                # shape at a lower gain (a clip would flatten the tops: many equal samples).
                self.assertEqual(np.sum(np.abs(y) >= 0.999), 0)
                alto = np.abs(sin_limite[:, 0]) > 1.2
                cociente = y[alto, 0] / sin_limite[alto, 0]
                self.assertTrue(np.all(cociente > 0.3) and np.all(cociente < TECHO / 1.2 + 1e-3))
                informe = [l for l in lineas if l.startswith('INFORME ')]
                self.assertEqual(len(informe), 1)
                datos = json.loads(informe[0][len('INFORME '):])
                self.assertGreater(datos['limitador_db'], 3.0)
                self.assertEqual(datos['mezcla'], {'intensidad': 100.0, 'fondo': 0.0})
                self.assertIsNone(datos['objetivo_lufs'])

    def test_juegos_invalidos_no_tocan_el_destino(self):
        casos = [
            ('falta estudio_fase', dict(nombres=('original', 'natural', 'estudio'))),
            ('falta original', dict(nombres=('natural',))),
            ('pista corta', dict(nombres=('original', 'natural'), largo=100)),
            ('pista de 16 bits', dict(nombres=('original', 'natural'), subtipo='PCM_16')),
            ('muestras cero', dict(nombres=('original', 'natural'),
                                   manifiesto={'sr': 48000, 'muestras': 0, 'pistas': ['original', 'natural']})),
            ('sin lista', dict(nombres=('original', 'natural'), manifiesto={'sr': 48000, 'muestras': 10})),
        ]
        clip = ayuda.escribir(self.carpeta('clip.wav'), np.zeros((500, 2)), subtype='PCM_16')
        antes = ayuda.bytes_de(clip)
        for nombre, kw in casos:
            with self.subTest(caso=nombre):
                carpeta = self.juego(**kw)
                estado, lineas = self.mezclar(carpeta, clip, '50.0', '0.0')
                self.assertNotIn('LISTO', lineas)
                self.assertEqual(len(ayuda.errores(lineas)), 1)
                self.assertEqual(ayuda.bytes_de(clip), antes)
                self.assertFalse(os.path.exists(clip + '.velora-tmp'))
                for n in os.listdir(carpeta):
                    os.remove(os.path.join(carpeta, n))
        estado, lineas = self.mezclar(self.carpeta('no_existe'), clip, '50.0', '0.0')
        self.assertNotIn('LISTO', lineas)
        self.assertEqual(ayuda.bytes_de(clip), antes)


if __name__ == '__main__':
    unittest.main()
