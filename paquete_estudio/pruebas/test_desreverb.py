"""Dereverberation learned over the whole clip, and the leveller that evens out stretches."""

import unittest

import numpy as np

from pruebas import ayuda

import velora_cadena as cadena
import velora_etapas as etapas
from velora_desreverb import Desreverberador
from velora_stft import Bloques

SR = 48000
NFFT = 2048


def sala(x, t60, semilla=4):
    """x through a room: direct sound plus an exponential noise tail at 0 dB."""
    rng = np.random.default_rng(semilla)
    n = int(1.2 * t60 * SR)
    t = np.arange(n) / SR
    h = rng.standard_normal(n) * np.exp(-6.9 * t / t60)
    h[:int(0.003 * SR)] = 0.0
    h /= np.sqrt(np.sum(h ** 2))
    h[0] = 1.0
    return np.convolve(x, h)[:x.size]


def desreverberar(x, trozo):
    """Both passes as the engine runs them, fed in blocks of ``trozo`` samples."""
    d = Desreverberador(SR, NFFT, 1)
    relleno = np.concatenate([x, np.zeros(NFFT)])[None].astype(np.float32)
    stft = Bloques(NFFT, 1)
    for i in range(0, relleno.shape[1], trozo):
        d.agregar(stft.analizar(relleno[:, i:i + trozo]))
    d.preparar()
    stft = Bloques(NFFT, 1)
    y = []
    for i in range(0, relleno.shape[1], trozo):
        y.append(stft.sintetizar(d.aplicar(stft.analizar(relleno[:, i:i + trozo]))))
    return np.concatenate(y, axis=1)[0, :x.size], d


class PruebaDesreverberacion(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # Syllable-like bursts of coloured noise with pauses: unlike a steady tone, nothing
        # of it is predictable from 20 ms back except what the room adds.
        rng = np.random.default_rng(3)
        x = np.zeros(5 * SR)
        pos = int(0.3 * SR)
        while pos < x.size:
            largo = int(rng.uniform(0.08, 0.25) * SR)
            trozo = np.convolve(rng.standard_normal(largo), [1.0, 0.6, 0.2], 'same') * np.hanning(largo)
            x[pos:pos + largo] = trozo[:x.size - pos]
            pos += largo + int(rng.uniform(0.1, 0.3) * SR)
        cls.voz = 0.1 * x

    def test_quita_la_cola_de_la_sala_y_deja_la_voz_seca(self):
        for t60 in (0.5, 0.8):
            with self.subTest(t60=t60):
                x = sala(self.voz, t60)
                y, d = desreverberar(x, 48000)
                self.assertGreater(ayuda.sisdr(self.voz, y), ayuda.sisdr(self.voz, x) + 1.0)
                self.assertGreater(d.reverberacion(), 0.5)
        y, d = desreverberar(self.voz, 48000)
        self.assertGreater(ayuda.sisdr(self.voz, y), 25.0)
        self.assertLess(d.reverberacion(), 0.2)

    def test_el_resultado_no_depende_de_los_bloques(self):
        x = sala(self.voz, 0.6)
        a, _ = desreverberar(x, 48000)
        b, _ = desreverberar(x, 7001)
        np.testing.assert_allclose(a, b, atol=2e-5)


class PruebaNivelador(unittest.TestCase):

    def ganancias_db(self, niveles_tramo, tramas):
        e = cadena.Estudio(SR, NFFT, 1, 0.4, -30.0, nivel_medio_db=-30.0, niveles_tramo=niveles_tramo,
                           tramas_por_tramo=100, reverberacion=0.0)
        bins = NFFT // 2 + 1
        espectro = np.ones((1, tramas, bins), dtype=np.complex64)
        _, g = e.procesar(espectro, np.ones((1, tramas, bins), dtype=np.float32))
        return 20 * np.log10(g[0, :, 500] / e.eq[500])

    def test_tramos_parejos_sin_bombeo_y_uno_bajo_subido(self):
        parejo = self.ganancias_db([-30.0, -30.0, -30.0], 300)
        self.assertLess(np.ptp(parejo), 0.05)
        bajo = self.ganancias_db([-30.0, -36.0, float('nan')], 300)
        self.assertAlmostEqual(bajo[50], 0.0, delta=0.05)
        self.assertAlmostEqual(bajo[150], 4.0, delta=0.05)      # raised at most 4 dB
        self.assertAlmostEqual(bajo[280], 4.0, delta=0.05)      # no speech: keeps its neighbour's gain
        self.assertTrue(np.all(np.diff(bajo[:150]) >= -1e-6))   # a ramp, never a jump back

    def test_niveles_por_tramo_del_primer_paso(self):
        h = etapas.Histograma(tramas_por_tramo=50)
        niveles = np.concatenate([np.full(50, -20.0), np.full(50, -30.0), np.full(50, -90.0)])
        for i in range(0, niveles.size, 37):
            h.agregar(niveles[i:i + 37])
        tramos = h.niveles_de_tramo(-60.0)
        self.assertEqual(tramos.size, 3)
        self.assertAlmostEqual(tramos[0], -19.5, delta=0.6)
        self.assertAlmostEqual(tramos[1], -29.5, delta=0.6)
        self.assertTrue(np.isnan(tramos[2]))


if __name__ == '__main__':
    unittest.main()
