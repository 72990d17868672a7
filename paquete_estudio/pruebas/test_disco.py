"""The disk a clip run takes: refused at once, with the amounts, when it cannot fit."""

import collections
import os
import re
import shutil
import unittest
from unittest import mock

from pruebas import ayuda

import numpy as np
import soundfile as sf

import velora_archivos
import velora_compacto
import velora_motor

Uso = collections.namedtuple('Uso', 'total used free')


class PruebaEspacio(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        voz = ayuda.voz_sintetica(segundos=2.0)
        cls.clip = ayuda.escribir(cls.carpeta('clip.wav'), voz + ayuda.ruido_blanco(voz.size, 5.0, voz),
                                  subtype='PCM_16')

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def test_sin_sitio_se_rechaza_antes_de_empezar_y_dice_cuanto_y_donde(self):
        result_bytes = 2 * 48000 * 2
        for modo, pistas in (('natural', False), ('estudio', False), ('natural', True), ('estudio', True)):
            with self.subTest(modo=modo, pistas=pistas):
                salida = self.carpeta('r-%s-%d.wav' % (modo, pistas))
                argv = [self.clip, '--modo', modo, '--salida', salida]
                if pistas:
                    argv += ['--pistas', self.carpeta('pistas-%s' % modo)]
                with mock.patch.object(shutil, 'disk_usage', return_value=Uso(10 ** 9, 10 ** 9 - 1000, 1000)), \
                        mock.patch('velora_limpieza.Limpiador.ganancias', side_effect=AssertionError('empezó')):
                    estado, lineas = ayuda.correr_aqui(*argv)
                self.assertEqual(estado, 1)
                (error,) = ayuda.errores(lineas)
                self.assertEqual(ayuda.fila_error(error), 3, error)
                self.assertIn('[Errno 28]', error)
                self.assertRegex(error, r"se necesitan [0-9.]+ [kMG]?B y hay 1\.0 kB libres: '/")
                # Where: a folder on the disk that is short.
                carpeta = re.search(r"libres: '(.*)'$", error).group(1)
                self.assertTrue(os.path.isdir(carpeta), carpeta)
                necesario = re.search(r'se necesitan ([0-9.]+) ([kMG]?B)', error)
                escala = {'B': 1, 'kB': 1e3, 'MB': 1e6, 'GB': 1e9}[necesario.group(2)]
                self.assertGreaterEqual(float(necesario.group(1)) * escala, result_bytes * 0.95)
                self.assertFalse(os.path.exists(salida))
                self.assertFalse(os.path.exists(salida + velora_archivos.SUFIJO_TEMPORAL))

    def test_tamanos_legibles(self):
        casos = ((0, '0 B'), (999, '999 B'), (1000, '1.0 kB'), (123456789, '123 MB'), (2_149_000_000, '2.1 GB'),
                 (150 * 10 ** 9, '150 GB'))
        for n, texto in casos:
            with self.subTest(n=n):
                self.assertEqual(velora_archivos.texto_bytes(n), texto)


def _ocupado(carpetas):
    """Blocks taken by the files under the folders (one of them may hold another)."""
    vistos = {}
    for c in carpetas:
        for raiz, _, nombres in os.walk(c):
            for n in nombres:
                try:
                    e = os.lstat(os.path.join(raiz, n))
                except OSError:
                    continue
                vistos[(e.st_dev, e.st_ino)] = e.st_blocks * 512
    return sum(vistos.values())


def _perfora(carpeta):
    """Whether this file system gives back the blocks of a punched hole."""
    os.makedirs(carpeta, exist_ok=True)
    ruta = os.path.join(carpeta, 'agujero')
    try:
        with open(ruta, 'wb') as f:
            f.write(b'x' * (4 << 20))
            f.flush()
            os.fsync(f.fileno())
        antes = os.stat(ruta).st_blocks
        liberador = velora_compacto._Liberador(ruta)
        liberador.hasta(2 << 20)
        liberador.cerrar()
        return os.stat(ruta).st_blocks < antes
    finally:
        os.remove(ruta)


class PruebaDiscoPico(unittest.TestCase):
    """What a run takes on the disk at its fullest, sampled at every block it writes."""

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        voz = np.concatenate([ayuda.voz_sintetica(segundos=8.0, semilla=s) for s in (1, 2, 3)])
        x = voz + ayuda.ruido_blanco(voz.size, 8.0, voz)
        cls.estereo16 = ayuda.escribir(cls.carpeta('estereo16.wav'), np.stack([x, 0.8 * x], axis=1),
                                       subtype='PCM_16')
        cls.mono24 = ayuda.escribir(cls.carpeta('mono24.wav'), x, subtype='PCM_24')

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def medir(self, clip, modo, salida, pistas=None):
        tmp = self.carpeta('tmp')
        os.makedirs(tmp, exist_ok=True)
        vigiladas = [tmp, os.path.dirname(salida)] + ([pistas] if pistas else [])
        base = _ocupado(vigiladas)
        pico = [0]
        originales = (velora_archivos.Escritor.escribir, velora_compacto.EscritorCompacto._tramo)

        def medido(original):
            def f(yo, *a, **k):
                r = original(yo, *a, **k)
                pico[0] = max(pico[0], _ocupado(vigiladas) - base)
                return r
            return f

        argv = [clip, '--modo', modo, '--salida', salida] + (['--pistas', pistas] if pistas else [])
        with mock.patch('tempfile.tempdir', tmp), \
                mock.patch.object(velora_archivos.Escritor, 'escribir', medido(originales[0])), \
                mock.patch.object(velora_compacto.EscritorCompacto, '_tramo', medido(originales[1])):
            estado, lineas = ayuda.correr_aqui(*argv)
        self.assertEqual(estado, 0, lineas)
        self.assertEqual(os.listdir(tmp), [])
        return pico[0]

    def test_pico_de_disco_a_lo_sumo_el_doble_del_resultado(self):
        casos = (
            # clip, mode, result name: same kind of file elsewhere keeps the clip's format, a name
            # beside the clip gets a float file (what the app's batch asks for)
            (self.estereo16, 'natural', 'otra/n.wav'),
            (self.estereo16, 'estudio', 'otra/e.wav'),
            (self.mono24, 'estudio', 'otra/e24.wav'),
            (self.estereo16, 'estudio', 'flotante.wav'),
        )
        for clip, modo, nombre in casos:
            with self.subTest(clip=os.path.basename(clip), modo=modo, resultado=nombre):
                salida = self.carpeta(nombre)
                os.makedirs(os.path.dirname(salida), exist_ok=True)
                pico = self.medir(clip, modo, salida)
                resultado = os.lstat(salida).st_blocks * 512
                self.assertGreater(pico, 0.9 * resultado)
                self.assertLessEqual(pico, 2 * resultado, (pico, resultado))
                if modo == 'estudio' and _perfora(self.carpeta('tmp')):
                    # The last pass frees the work files behind it as it writes the result.
                    self.assertLess(pico, 1.6 * resultado, (pico, resultado))

    @unittest.skipUnless(shutil.which('ffmpeg'), 'sin ffmpeg')
    def test_un_contenedor_decodificado_no_llega_a_las_pasadas_de_estudio(self):
        import subprocess
        ogg = self.carpeta('clip.ogg')
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', self.mono24, '-c:a', 'libvorbis', ogg],
                       check=True)
        vistos = []
        original = velora_motor.estudio

        def estudio(*a, **k):
            # When the studio passes start, the decoded clip (a float file as long as the clip) is gone.
            tmp = self.carpeta('tmp')
            vistos.append(sorted(n for _, _, ns in os.walk(tmp) for n in ns))
            return original(*a, **k)

        salida = self.carpeta('otra', 'de-ogg.wav')
        os.makedirs(os.path.dirname(salida), exist_ok=True)
        with mock.patch.object(velora_motor, 'estudio', estudio):
            pico = self.medir(ogg, 'estudio', salida)
        self.assertEqual(len(vistos), 1)
        self.assertNotIn('decodificado.wav', vistos[0])
        self.assertIn('natural.i16', vistos[0])
        self.assertLessEqual(pico, 2 * os.lstat(salida).st_blocks * 512)

    @unittest.skipUnless(shutil.which('ffmpeg'), 'sin ffmpeg')
    def test_el_contenedor_decodificado_devuelve_su_disco_mientras_se_lee(self):
        import subprocess
        if not _perfora(self.carpeta('tmp')):
            self.skipTest('este sistema de archivos no libera bloques perforados')
        voz = np.concatenate([ayuda.voz_sintetica(segundos=10.0, semilla=s) for s in range(6)])
        wav = ayuda.escribir(self.carpeta('largo.wav'), voz + ayuda.ruido_blanco(voz.size, 8.0, voz))
        ogg = self.carpeta('largo.ogg')
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', wav, '-c:a', 'libvorbis', ogg],
                       check=True)
        tamanos = []
        original = velora_archivos.Escritor.escribir
        os.makedirs(self.carpeta('otra'), exist_ok=True)

        def escribir(yo, *a, **k):
            for raiz, _, nombres in os.walk(self.carpeta('tmp')):
                if 'decodificado.wav' in nombres:
                    e = os.stat(os.path.join(raiz, 'decodificado.wav'))
                    tamanos.append((e.st_size, e.st_blocks * 512))
            return original(yo, *a, **k)

        with mock.patch('tempfile.tempdir', self.carpeta('tmp')), \
                mock.patch.object(velora_archivos.Escritor, 'escribir', escribir):
            estado, lineas = ayuda.correr_aqui(ogg, '--modo', 'natural', '--salida', self.carpeta('otra', 'l.flac'))
        self.assertEqual(estado, 0, lineas)
        # Read once in order, the float copy of the clip gives its blocks back as the pass goes (its size stays).
        tamano, _ = tamanos[0]
        self.assertGreater(tamano, 10 << 20)
        self.assertLess(min(b for _, b in tamanos), tamano // 2, tamanos[::10])
        self.assertEqual(os.listdir(self.carpeta('tmp')), [])

    def test_la_voz_de_estudio_guardada_o_calculada_otra_vez_es_la_misma(self):
        salidas = {}
        for guardar in ('compacto', None):
            salida = self.carpeta('guardar-%s.wav' % guardar)
            with mock.patch.object(velora_motor, 'guardar_previo', return_value=guardar):
                estado, lineas = ayuda.correr_aqui(self.mono24, '--modo', 'estudio', '--salida', salida)
            self.assertEqual(estado, 0, lineas)
            salidas[guardar] = sf.read(salida, dtype='float64')[0]
        # Only the kept copy's 16-bit rounding tells them apart.
        self.assertGreater(ayuda.sisdr(salidas[None], salidas['compacto']), 70.0)
        self.assertFalse(np.array_equal(salidas[None], salidas['compacto']))


if __name__ == '__main__':
    unittest.main()
