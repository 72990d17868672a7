"""The disk a clip run takes: refused at once, with the amounts, when it cannot fit."""

import collections
import os
import re
import shutil
import unittest
from unittest import mock

from pruebas import ayuda

import velora_archivos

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


if __name__ == '__main__':
    unittest.main()
