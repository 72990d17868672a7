"""Result formats: the clip's own format when the result replaces it, a float WAV
beside it, sample rate and channels kept, containers decoded with ffmpeg."""

import os
import shutil
import subprocess
import unittest
from unittest import mock

import numpy as np
import soundfile as sf

from pruebas import ayuda

import velora_estudio as motor


class PruebaFormatos(unittest.TestCase):

    def setUp(self):
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)
        self.voz = ayuda.voz_sintetica(segundos=0.8, sr=44100)
        self.voz = self.voz + ayuda.ruido_blanco(self.voz.size, 10.0, self.voz)

    def test_el_clip_sustituido_conserva_su_formato(self):
        casos = [
            ('wav', 'WAV', 'PCM_24', ('natural', 'estudio')),
            ('wav', 'WAV', 'PCM_16', ('natural',)),
            ('wav', 'WAV', 'FLOAT', ('natural',)),
            ('aiff', 'AIFF', 'PCM_24', ('estudio',)),
            ('flac', 'FLAC', 'PCM_16', ('natural',)),
        ]
        for ext, formato, subtipo, modos in casos:
            for modo in modos:
                with self.subTest(formato=formato, subtipo=subtipo, modo=modo):
                    clip = self.carpeta('clip_%s_%s.%s' % (subtipo, modo, ext))
                    sf.write(clip, np.stack([self.voz, self.voz[::-1]], axis=1), 44100,
                             subtype=subtipo, format=formato)
                    estado, lineas = ayuda.correr_aqui(clip, '--modo', modo)
                    self.assertEqual(lineas[-1], 'LISTO', lineas)
                    info = sf.info(clip)
                    self.assertEqual((info.format, info.subtype), (formato, subtipo))
                    self.assertEqual((info.samplerate, info.channels, info.frames), (44100, 2, self.voz.size))
                    self.assertFalse(os.path.exists(clip + '.velora-tmp'))

    def test_resultado_al_lado_en_coma_flotante_y_sustituto_con_el_formato_del_clip(self):
        clip = ayuda.escribir(self.carpeta('clip.wav'), self.voz, sr=44100, subtype='PCM_24')
        os.mkdir(self.carpeta('ajuste-1'))
        casos = [
            (self.carpeta('clip (Velora Voice).wav'), 'FLOAT'),      # beside the clip
            (self.carpeta('ajuste-1', 'resultado.wav'), 'PCM_24'),   # stands in for the clip
        ]
        antes = ayuda.bytes_de(clip)
        for salida, subtipo in casos:
            with self.subTest(salida=salida):
                estado, lineas = ayuda.correr_aqui(clip, '--modo', 'natural', '--salida', salida)
                self.assertEqual(lineas[-1], 'LISTO', lineas)
                info = sf.info(salida)
                self.assertEqual((info.format, info.subtype, info.samplerate, info.frames),
                                 ('WAV', subtipo, 44100, self.voz.size))
        self.assertEqual(ayuda.bytes_de(clip), antes, 'the clip was touched')


@unittest.skipUnless(shutil.which('ffmpeg'), 'ffmpeg is not installed')
class PruebaContenedores(unittest.TestCase):

    def setUp(self):
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)
        voz = ayuda.voz_sintetica(segundos=1.0)
        fuente = ayuda.escribir(self.carpeta('fuente.wav'), np.stack([voz, voz], axis=1), subtype='PCM_16')
        self.contenedores = {}
        for ext, codec in (('m4a', 'aac'), ('mp4', 'aac'), ('mp3', 'libmp3lame'), ('mkv', 'libopus'),
                           ('webm', 'libopus'), ('opus', 'libopus'), ('ogg', 'libvorbis')):
            ruta = self.carpeta('clip.' + ext)
            r = subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', fuente, '-c:a', codec, ruta])
            if r.returncode == 0:
                self.contenedores[ext] = ruta

    def decodificado(self, ruta):
        destino = self.carpeta('ref.wav')
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', ruta, '-c:a', 'pcm_f32le', destino],
                       check=True)
        return sf.info(destino)

    def test_contenedores_se_decodifican(self):
        for ext in ('m4a', 'mkv', 'webm', 'opus', 'ogg'):
            self.assertIn(ext, self.contenedores)
        for ext, ruta in self.contenedores.items():
            with self.subTest(ext=ext):
                salida = self.carpeta('clip %s (Velora Voice).wav' % ext)
                estado, lineas = ayuda.correr_aqui(ruta, '--modo', 'estudio', '--salida', salida)
                self.assertEqual(lineas[-1], 'LISTO', lineas)
                ref = self.decodificado(ruta)
                info = sf.info(salida)
                self.assertEqual((info.subtype, info.channels, info.samplerate, info.frames),
                                 ('FLOAT', ref.channels, ref.samplerate, ref.frames))
                self.assertIn('Leyendo clip.%s (2 canales)' % ext, ayuda.etapas(lineas))

    def test_resultado_sin_ajustar_de_un_contenedor_es_un_wav(self):
        # The adjust flow names the unadjusted result after the clip's extension
        # ("resultado.m4a"); it is later copied over a ".wav" destination.
        os.mkdir(self.carpeta('ajuste-2'))
        salida = self.carpeta('ajuste-2', 'resultado.m4a')
        estado, lineas = ayuda.correr_aqui(self.contenedores['m4a'], '--modo', 'natural', '--salida', salida,
                                      '--pistas', self.carpeta('ajuste-2'))
        self.assertEqual(lineas[-1], 'LISTO', lineas)
        info = sf.info(salida)
        self.assertEqual((info.format, info.subtype), ('WAV', 'FLOAT'))

    def test_un_contenedor_nunca_se_sustituye(self):
        ruta = self.contenedores['m4a']
        antes = ayuda.bytes_de(ruta)
        estado, lineas = ayuda.correr_aqui(ruta, '--modo', 'natural')
        self.assertNotIn('LISTO', lineas)
        self.assertEqual(len(ayuda.errores(lineas)), 1)
        self.assertEqual(ayuda.bytes_de(ruta), antes)
        self.assertFalse(os.path.exists(ruta + '.velora-tmp'))

    def test_sin_ffmpeg_un_error_claro(self):
        ruta = self.contenedores['m4a']
        with mock.patch.object(motor, 'ffmpeg_disponible', return_value=None), \
                mock.patch.object(motor, 'Protocolo') as protocolo:
            estado = motor.main([ruta, '--modo', 'natural', '--salida', self.carpeta('x.wav')])
        self.assertEqual(estado, 1)
        protocolo.return_value.listo.assert_not_called()
        texto = protocolo.return_value.error.call_args[0][0]
        self.assertIn('no se pudo leer el audio', texto)
        self.assertIn('ffmpeg', texto)
        self.assertFalse(os.path.exists(self.carpeta('x.wav')))


if __name__ == '__main__':
    unittest.main()
