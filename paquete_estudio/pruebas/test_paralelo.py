"""A long clip's noise suppression in blocks on several cores gives the one-core result."""

import gc
import json
import unittest
from unittest import mock

import numpy as np
import soundfile as sf

from pruebas import ayuda

import velora_limpieza
import velora_paralelo

HOP = 1024


def _informe(lineas):
    return json.loads(next(l for l in lineas if l.startswith('INFORME '))[len('INFORME '):])


class PruebaBloques(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        # Noise that jumps by up to 16 dB between stretches: the tracker's state at a block's
        # start is then far from any guess, and only the real one gives the same result.
        partes, otras = [], []
        for i in range(5):
            voz = ayuda.voz_sintetica(segundos=6.0, semilla=i + 1)
            partes.append(voz + ayuda.ruido_blanco(voz.size, 8.0 + 8.0 * np.sin(2.0 * i), voz, semilla=10 + i))
            otra = ayuda.voz_sintetica(segundos=6.0, semilla=i + 31, amplitud=0.1)
            otras.append(otra + ayuda.ruido_blanco(otra.size, 6.0 + 6.0 * np.cos(3.0 * i), otra, semilla=40 + i))
        x = np.concatenate(partes)
        cls.clips = {
            # Channels cleaned together (one gain for both).
            'estereo': ayuda.escribir(cls.carpeta('clip.wav'), np.stack([x, 0.7 * x], axis=1), subtype='FLOAT'),
            # Two people: each channel cleaned on its own (two rows of state).
            'distintos': ayuda.escribir(cls.carpeta('distintos.wav'), np.stack([x, np.concatenate(otras)], axis=1),
                                        subtype='FLOAT'),
        }
        cls.unos = {}

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def correr(self, clip, nucleos, bloque, *extra):
        salida = self.carpeta('r-%s-%d-%d-%d.wav' % (clip, nucleos, bloque, len(extra)))
        usados = []
        original = velora_paralelo.limpiar_en_bloques

        def contar(*a, **k):
            usados.append(a[4])
            return original(*a, **k)

        congelados = gc.get_freeze_count()
        with mock.patch.object(velora_paralelo, 'TRAMAS_BLOQUE', bloque), \
                mock.patch.object(velora_paralelo, 'limpiar_en_bloques', contar):
            estado, lineas = ayuda.correr_aqui(self.clips[clip], '--modo', 'natural', '--salida', salida,
                                               '--nucleos', str(nucleos), *extra)
        self.assertEqual(estado, 0, lineas)
        # The objects kept from the collector while the blocks' processes ran are given back.
        self.assertEqual(gc.get_freeze_count(), congelados)
        self.assertEqual(lineas[-1], 'LISTO')
        self.assertEqual(usados, [nucleos] if nucleos > 1 else [])
        return sf.read(salida, dtype='float64')[0], _informe(lineas)

    def uno(self, clip, *extra):
        clave = (clip,) + extra
        if clave not in self.unos:
            self.unos[clave] = self.correr(clip, 1, 128, *extra)
        return self.unos[clave]

    def comparar(self, uno, varios, bloque):
        """SI-SDR over the clip, and around every join and over the clip's last frames the
        error as small as anywhere else."""
        self.assertEqual(varios.shape, uno.shape)
        for c in range(uno.shape[1]):
            self.assertGreater(ayuda.sisdr(uno[:, c], varios[:, c]), 50.0)
        for union in list(range(bloque * HOP, uno.shape[0], bloque * HOP)) + [uno.shape[0] - 2400]:
            a = uno[union - 2400:union + 2400]
            b = varios[union - 2400:union + 2400]
            self.assertLess(np.sum((a - b) ** 2), 1e-5 * np.sum(a ** 2) + 1e-20, union)

    def test_el_mismo_resultado_sin_costuras(self):
        casos = (
            ('estereo', 2, 128, ()),
            ('estereo', 4, 128, ()),
            ('estereo', 3, 200, ()),
            ('distintos', 3, 160, ()),
            # Towards a loudness target: the natural version goes to a work file, delivered after.
            ('estereo', 3, 150, ('--sonoridad', '-16')),
        )
        for clip, nucleos, bloque, extra in casos:
            with self.subTest(clip=clip, nucleos=nucleos, bloque=bloque, extra=extra):
                uno, informe_uno = self.uno(clip, *extra)
                varios, informe = self.correr(clip, nucleos, bloque, *extra)
                self.comparar(uno, varios, bloque)
                # The blocks measure their own frames: the report is the one-core report.
                for clave, valor in informe_uno.items():
                    if isinstance(valor, list):
                        for a, b in zip(valor, informe[clave]):
                            self.assertAlmostEqual(a, b, delta=0.02, msg=clave)
                    elif isinstance(valor, float):
                        self.assertAlmostEqual(valor, informe[clave], delta=0.02, msg=clave)
                    else:
                        self.assertEqual(valor, informe[clave], clave)

    def test_sin_el_estado_de_los_seguidores_se_nota(self):
        """The comparison above catches blocks that start from a guess: the same run with the
        noise tracker started again from the clip's first noise at every block fails it."""
        bloque = 128
        uno, _ = self.uno('estereo')
        original = velora_limpieza.Limpiador.rastrear
        vistas = {}

        def olvidar(self, potencias, efectivo=None):
            inicio = vistas.setdefault(id(self), (self.ruido.copy(), self.pbarra.copy(), self.nivel.copy(), [0]))
            cuenta = inicio[3]
            hecho = 0
            while hecho < potencias.shape[1]:
                if cuenta[0] and cuenta[0] % bloque == 0:
                    self.ruido, self.pbarra, self.nivel = (x.copy() for x in inicio[:3])
                n = min(potencias.shape[1] - hecho, bloque - cuenta[0] % bloque)
                original(self, potencias[:, hecho:hecho + n],
                         efectivo=None if efectivo is None else efectivo[hecho:hecho + n])
                hecho += n
                cuenta[0] += n

        with mock.patch.object(velora_limpieza.Limpiador, 'rastrear', olvidar):
            varios, _ = self.correr('estereo', 3, bloque)
        with self.assertRaises(AssertionError):
            self.comparar(uno, varios, bloque)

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
