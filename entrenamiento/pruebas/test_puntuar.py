"""The validation scorer's clean-speech band check: a cleaner that cuts the high band of a clean voice,
or only turns it down, must show in the figures decisions are taken on."""

import os
import sys
import unittest

import numpy as np

AQUI = os.path.dirname(os.path.abspath(__file__))
ENTRENAMIENTO = os.path.dirname(AQUI)
if ENTRENAMIENTO not in sys.path:
    sys.path.insert(0, ENTRENAMIENTO)

import puntuar  # noqa: E402

SR = puntuar.SR


def voz(segundos=1.5, semilla=3):
    """A voiced-like signal with energy up to 20 kHz (harmonics of 140 Hz and a breath of noise),
    in two bursts with silence between them (samples x 1)."""
    rng = np.random.default_rng(semilla)
    t = np.arange(int(segundos * SR)) / SR
    x = sum(np.sin(2 * np.pi * 140 * k * t + rng.uniform(0, 2 * np.pi)) / k for k in range(1, 140))
    x = x + 0.05 * rng.standard_normal(t.size)
    x *= ((t > 0.1) & (t < 0.6)) | ((t > 0.9) & (t < 1.4))
    return (0.1 * x)[:, None]


def filtrar(x, ganancia_de_f):
    """Zero-phase filtering of the whole signal by a gain per frequency."""
    X = np.fft.rfft(x[:, 0])
    f = np.fft.rfftfreq(x.shape[0], 1.0 / SR)
    return np.fft.irfft(X * ganancia_de_f(f), n=x.shape[0])[:, None]


class BandasDeVozLimpia(unittest.TestCase):
    def test_cambios_por_banda(self):
        ref = voz()
        ruido = np.random.default_rng(5).standard_normal(ref.shape) * 0.01
        silencio = np.abs(ref[:, 0]) == 0
        casos = [
            # (what the output is, middle band dB, top band dB, tolerance)
            ('la misma voz', ref, 0.0, 0.0, 0.05),
            ('a la mitad de amplitud', ref * 0.5, -6.02, -6.02, 0.05),
            ('agudos 6 dB más bajos', filtrar(ref, lambda f: np.where(f >= 6000, 0.5, 1.0)), 0.0, -6.02, 0.3),
            ('sin nada sobre 6 kHz', filtrar(ref, lambda f: (f < 6000).astype(float)), 0.0, -30.0, None),
            ('ruido solo en los silencios', ref + ruido * silencio[:, None], 0.0, 0.0, 0.3),
        ]
        for nombre, y, medio, alto, tolerancia in casos:
            with self.subTest(nombre):
                m, a = puntuar.bandas_db(ref, y)
                if tolerancia is None:
                    self.assertAlmostEqual(m, medio, delta=0.3)
                    self.assertLess(a, alto)
                else:
                    self.assertAlmostEqual(m, medio, delta=tolerancia)
                    self.assertAlmostEqual(a, alto, delta=tolerancia)

    def test_estereo_y_clip_corto(self):
        ref = np.hstack([voz(), voz(semilla=4)])
        y = ref.copy()
        y[:, 1] = filtrar(ref[:, 1:], lambda f: np.where(f >= 6000, 0.1, 1.0))[:, 0]
        m, a = puntuar.bandas_db(ref, y)
        self.assertAlmostEqual(m, 0.0, delta=0.1)
        self.assertLess(a, -2.0)        # one channel of two cut by 20 dB: about -2.6 dB together
        self.assertEqual(puntuar.bandas_db(ref[:100], y[:100]), (None, None))

    def test_el_informe_da_lo_peor_de_las_voces_de_banda_completa(self):
        hablantes = [{'nombre': 'a', 'sexo': 'f'}, {'nombre': 'b', 'sexo': 'm'}]
        casos = [{'nombre': 'ruido_a', 'ruido': 'agua', 'snr': 5, 'hablante': 'a', 'no_vista': True},
                 {'nombre': 'ruido_b', 'ruido': 'coloreado', 'snr': 15, 'hablante': 'b', 'banda': 16000},
                 {'nombre': 'limpia_a', 'ruido': 'limpia', 'snr': None, 'hablante': 'a'},
                 {'nombre': 'limpia_b', 'ruido': 'limpia', 'snr': None, 'hablante': 'b'},
                 {'nombre': 'limpia8000_a', 'ruido': 'limpia', 'snr': None, 'hablante': 'a', 'banda': 8000}]
        res = {'ruido_a': {'ruidoso': [5.0, 0.8], 'x': [9.0, 0.85, 20.0]},
               'ruido_b': {'ruidoso': [5.0, 0.8], 'x': [8.0, 0.84, 18.0]},
               'limpia_a': {'ruidoso': [300.0, 1.0], 'x': [40.0, 1.0, None, -0.2, -0.5]},
               'limpia_b': {'ruidoso': [300.0, 1.0], 'x': [35.0, 1.0, None, -1.0, -4.0]},
               # band-limited: no band figures (its top band is empty in the reference)
               'limpia8000_a': {'ruidoso': [300.0, 1.0], 'x': [30.0, 1.0, None]}}
        medias = puntuar.informe(hablantes, casos, res, ['x'], salida=lambda *_: None)
        self.assertAlmostEqual(medias['x']['limpia_agudos_db'], -3.0)
        self.assertAlmostEqual(medias['x']['limpia_nivel_db'], -1.0)
        self.assertEqual(medias['x']['limpia_sisdr'], 30.0)


if __name__ == '__main__':
    unittest.main()
