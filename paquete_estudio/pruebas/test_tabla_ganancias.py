"""The remix gain rule against the table the app's mixer is checked against too."""

import os
import unittest

import numpy as np

from pruebas import ayuda

import velora_mezcla as mezcla

TABLA = os.path.join(os.path.dirname(ayuda.PAQUETE), 'tests', 'tablas', 'ganancias_mezcla.txt')


def _valor(texto):
    return np.array([int(texto, 16)], dtype='<u4').view('<f4')[0]


def _bits(x):
    return '0x%08X' % np.array([x], dtype='<f4').view('<u4')[0]


def filas():
    """(line number, intensity, background, solo_original, con_estudio, four gains as bit texts)."""
    salida = []
    with open(TABLA, encoding='utf-8') as f:
        for numero, linea in enumerate(f, 1):
            datos = linea.split('#', 1)[0].split()
            if not datos:
                continue
            flecha = datos.index('->')
            i, fondo, solo, estudio = datos[:flecha]
            salida.append((numero, _valor(i), _valor(fondo), solo == '1', estudio == '1',
                           [g.upper().replace('0X', '0x') for g in datos[flecha + 1:]]))
    return salida


@unittest.skipUnless(os.path.exists(TABLA), 'the source tree\'s tests folder is not here')
class PruebaTablaGanancias(unittest.TestCase):

    def test_cada_fila_bit_a_bit(self):
        tabla = filas()
        self.assertGreaterEqual(len(tabla), 20)
        for numero, i, fondo, solo, estudio, esperado in tabla:
            with self.subTest(linea=numero):
                g = mezcla.ganancias(i, fondo, estudio, solo_original=solo)
                self.assertEqual([_bits(x) for x in g], esperado)
                self.assertTrue(all(isinstance(x, np.float32) for x in g))

    def test_los_porcentajes_del_motor_llegan_como_la_fila(self):
        # The remix gets percentages on its command line and divides them by 100 in double
        # precision: for the controls the app sends (one decimal) that lands on the single-
        # precision value the app's mixer holds for the same control.
        for numero, i, fondo, solo, estudio, esperado in filas():
            if solo or not (0.0 <= i <= 1.0 and 0.0 <= fondo <= 1.0):
                continue
            texto_i, texto_f = '%.1f' % (float(i) * 100.0), '%.1f' % (float(fondo) * 100.0)
            if np.float32(float(texto_i) / 100.0) != i or np.float32(float(texto_f) / 100.0) != fondo:
                continue
            with self.subTest(linea=numero):
                g = mezcla.ganancias(float(texto_i) / 100.0, float(texto_f) / 100.0, estudio)
                self.assertEqual([_bits(x) for x in g], esperado)


if __name__ == '__main__':
    unittest.main()
