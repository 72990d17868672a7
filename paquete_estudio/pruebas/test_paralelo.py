"""A long clip's noise suppression in blocks on several cores gives the one-core result."""

import unittest
from unittest import mock

import numpy as np
import soundfile as sf

from pruebas import ayuda

import velora_paralelo


class PruebaBloques(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        # Noise that jumps by up to 16 dB between stretches: the tracker's state at a block's
        # start is then far from any guess, and only the real one gives the same result.
        partes = []
        for i in range(5):
            voz = ayuda.voz_sintetica(segundos=6.0, semilla=i + 1)
            partes.append(voz + ayuda.ruido_blanco(voz.size, 8.0 + 8.0 * np.sin(2.0 * i), voz, semilla=10 + i))
        x = np.concatenate(partes)
        cls.clip = ayuda.escribir(cls.carpeta('clip.wav'), np.stack([x, 0.7 * x], axis=1), subtype='FLOAT')

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def correr(self, nucleos, bloque):
        salida = self.carpeta('r-%d-%d.wav' % (nucleos, bloque))
        usados = []
        original = velora_paralelo.limpiar_en_bloques

        def contar(*a, **k):
            usados.append(a[-1])
            return original(*a, **k)

        with mock.patch.object(velora_paralelo, 'TRAMAS_BLOQUE', bloque), \
                mock.patch.object(velora_paralelo, 'limpiar_en_bloques', contar):
            estado, lineas = ayuda.correr_aqui(self.clip, '--modo', 'natural', '--salida', salida,
                                               '--nucleos', str(nucleos))
        self.assertEqual(estado, 0, lineas)
        self.assertEqual(lineas[-1], 'LISTO')
        self.assertEqual(usados, [nucleos] if nucleos > 1 else [])
        return sf.read(salida, dtype='float64')[0]

    def test_el_mismo_resultado_sin_costuras(self):
        uno = self.correr(1, 128)
        hop = 1024
        for nucleos, bloque in ((2, 128), (4, 128), (3, 200)):
            with self.subTest(nucleos=nucleos, bloque=bloque):
                varios = self.correr(nucleos, bloque)
                self.assertEqual(varios.shape, uno.shape)
                self.assertGreater(ayuda.sisdr(uno[:, 0], varios[:, 0]), 50.0)
                # Around every join, and over the clip's last frames, as close as anywhere else.
                for union in list(range(bloque * hop, uno.shape[0], bloque * hop)) + [uno.shape[0] - 2400]:
                    a = uno[union - 2400:union + 2400]
                    b = varios[union - 2400:union + 2400]
                    error = np.sum((a - b) ** 2)
                    self.assertLess(error, 1e-5 * np.sum(a ** 2) + 1e-20, union)

    def test_solo_clips_largos_de_una_pasada(self):
        import velora_ajustes
        import velora_archivos
        base = dict(salida='x.wav', formato=velora_archivos.Formato('WAV', 'FLOAT'), frecuencia=48000, canales=1,
                    trabajo=None)
        largo = velora_paralelo.BLOQUES_MINIMOS * velora_paralelo.TRAMAS_BLOQUE * 1024
        casos = (
            (dict(modo='natural', frames=largo), 4, True),
            (dict(modo='natural', frames=largo), 1, False),
            (dict(modo='natural', frames=largo - 1024), 4, False),
            (dict(modo='estudio', frames=largo), 4, False),
            (dict(modo='natural', frames=largo, carpeta_pistas='p'), 4, False),
            (dict(modo='natural', frames=largo, limpiador='v1'), 4, False),
        )
        for campos, nucleos, esperado in casos:
            with self.subTest(campos=campos, nucleos=nucleos):
                aj = velora_ajustes.Ajustes(**dict(base, **campos))
                self.assertEqual(velora_paralelo.conviene(aj, nucleos), esperado)


if __name__ == '__main__':
    unittest.main()
