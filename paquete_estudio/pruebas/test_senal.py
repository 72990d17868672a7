"""What the processing does to the signal: exact length, no delay, clean speech left
alone, noise reduced, stereo image kept, loudness measured as BS.1770 says."""

import unittest

import numpy as np
import soundfile as sf

from pruebas import ayuda

import velora_cadena as cadena
from velora_stft import Bloques, tamano_trama


def retardo(a, b, maximo=200):
    """Lag of b against a at the peak of their cross-correlation."""
    n = a.size + b.size
    c = np.fft.irfft(np.fft.rfft(b, n) * np.conj(np.fft.rfft(a, n)), n)
    lags = np.concatenate([np.arange(0, maximo + 1), np.arange(-maximo, 0)])
    valores = np.concatenate([c[:maximo + 1], c[-maximo:]])
    return int(lags[np.argmax(valores)])


class PruebaStft(unittest.TestCase):

    def test_reconstruccion_exacta_con_bloques_de_cualquier_tamano(self):
        for sr, canales, trozo in ((48000, 2, 7777), (16000, 1, 100), (44100, 1, 3)):
            with self.subTest(sr=sr, canales=canales, trozo=trozo):
                x = np.random.default_rng(0).standard_normal((canales, 20001)).astype(np.float32)
                b = Bloques(tamano_trama(sr), canales)
                partes = [b.sintetizar(b.analizar(x[:, i:i + trozo])) for i in range(0, x.shape[1], trozo)]
                partes.append(b.sintetizar(b.analizar(b.relleno_final())))
                y = np.concatenate(partes, axis=1)
                self.assertGreaterEqual(y.shape[1], x.shape[1])
                np.testing.assert_allclose(y[:, :x.shape[1]], x, atol=2e-6)


class PruebaMotor(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        cls.voz = ayuda.voz_sintetica(segundos=2.0)
        cls.ruidosa = cls.voz + ayuda.ruido_blanco(cls.voz.size, 5.0, cls.voz)

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def mejorar(self, datos, modo, sr=48000, subtype='FLOAT', nombre='clip'):
        clip = ayuda.escribir(self.carpeta(nombre + '.wav'), datos, sr=sr, subtype=subtype)
        salida = self.carpeta(nombre + '_' + modo + '.wav')
        estado, lineas = ayuda.correr_aqui(clip, '--modo', modo, '--salida', salida)
        self.assertEqual(estado, 0, lineas)
        self.assertEqual(lineas[-1], 'LISTO')
        return sf.read(salida, dtype='float64')

    def test_largo_exacto_y_sin_retardo(self):
        for modo in ('natural', 'estudio'):
            with self.subTest(modo=modo):
                y, sr = self.mejorar(self.ruidosa, modo, nombre='retardo')
                self.assertEqual(sr, 48000)
                self.assertEqual(y.shape, self.ruidosa.shape)
                self.assertEqual(retardo(self.voz, y), 0)

    def test_largos_que_no_llenan_una_trama(self):
        for n in (0, 1, 100, 769, 1537):
            with self.subTest(muestras=n):
                datos = ayuda.voz_sintetica(segundos=1.0)[:n]
                for modo in ('natural', 'estudio'):
                    y, _ = self.mejorar(datos, modo, nombre='corto%d' % n)
                    self.assertEqual(y.shape[0], n)
                    self.assertTrue(np.all(np.isfinite(y)))

    def test_voz_limpia_pasa_intacta(self):
        y, _ = self.mejorar(self.voz, 'natural', nombre='limpia')
        self.assertGreaterEqual(ayuda.sisdr(self.voz, y), 25.0)
        nivel = 10 * np.log10(np.mean(y ** 2) / np.mean(self.voz ** 2))
        self.assertLess(abs(nivel), 0.5)

    def test_el_ruido_baja(self):
        antes = ayuda.sisdr(self.voz, self.ruidosa)
        for modo, mejora in (('natural', 4.0), ('estudio', 2.0)):
            with self.subTest(modo=modo):
                y, _ = self.mejorar(self.ruidosa, modo, nombre='ruido')
                self.assertGreater(ayuda.sisdr(self.voz, y) - antes, mejora)
                # The fixture opens with 0.3 s of noise alone; compare it with the whole
                # (the studio mode also changes the overall level).
                pausa = slice(1000, 12000)
                antes_pausa = np.mean(self.ruidosa[pausa] ** 2) / np.mean(self.ruidosa ** 2)
                self.assertLess(np.mean(y[pausa] ** 2) / np.mean(y ** 2), 0.1 * antes_pausa)

    def test_el_ruido_grave_baja_tanto_como_el_resto(self):
        # Unbounded 1/f^2 noise (a random walk) under the voice: in the pause that opens the
        # clip the bins under 60 Hz drop at least 20 dB, as much as the rest of the spectrum.
        rng = np.random.default_rng(8)
        grave = np.cumsum(rng.standard_normal(self.voz.size))
        grave -= grave.mean()
        grave *= 0.3 * np.sqrt(np.mean(self.voz ** 2) / np.mean(grave ** 2))
        datos = self.voz + grave
        y, _ = self.mejorar(datos, 'natural', nombre='grave')
        pausa = slice(2048, 14336)

        def caida_db(banda):
            a = np.abs(np.fft.rfft(datos[pausa].reshape(-1, 2048) * np.hanning(2048), axis=1)[:, banda]) ** 2
            b = np.abs(np.fft.rfft(y[pausa].reshape(-1, 2048) * np.hanning(2048), axis=1)[:, banda]) ** 2
            return 10 * np.log10(b.sum() / a.sum())
        graves, medios = caida_db(slice(0, 3)), caida_db(slice(4, 171))
        self.assertLess(graves, -20.0)
        self.assertLess(graves, medios + 1.0)

    def test_silencio_sigue_en_silencio(self):
        for modo in ('natural', 'estudio'):
            y, _ = self.mejorar(np.zeros(30000), modo, nombre='silencio')
            self.assertEqual(y.shape[0], 30000)
            self.assertEqual(np.abs(y).max(), 0.0)

    def test_estereo_igual_en_los_dos_canales_sigue_igual(self):
        y, _ = self.mejorar(np.stack([self.ruidosa, self.ruidosa], axis=1), 'natural', nombre='estereo')
        self.assertEqual(y.shape, (self.ruidosa.size, 2))
        np.testing.assert_array_equal(y[:, 0], y[:, 1])

    def test_estudio_normaliza_la_sonoridad(self):
        # The studio mode's own target: -16 LUFS, measured here by BS.1770 over the whole
        # result (the fixture is speech from its first syllable to its last).
        y, sr = self.mejorar(0.2 * self.voz, 'estudio', nombre='sonoridad')
        medidor = cadena.Sonoridad(sr, 1)
        medidor.agregar(y[None, :])
        self.assertAlmostEqual(medidor.integrada(), -16.0, delta=1.0)


class PruebaSonoridad(unittest.TestCase):

    def test_seno_de_1_khz_a_fondo_de_escala(self):
        # BS.1770: a 997 Hz sine at full scale in one channel reads -3.01 LKFS.
        for sr in (48000, 44100):
            with self.subTest(sr=sr):
                t = np.arange(5 * sr) / sr
                m = cadena.Sonoridad(sr, 1)
                x = np.sin(2 * np.pi * 997 * t)[None, :]
                for i in range(0, x.shape[1], 10007):
                    m.agregar(x[:, i:i + 10007])
                self.assertAlmostEqual(m.integrada(), -3.01, delta=0.05)

    def test_medida_en_espectro_igual_a_la_del_filtro(self):
        rng = np.random.default_rng(4)
        for sr in (48000, 16000):
            t = np.arange(4 * sr) / sr
            casos = {'seno': np.sin(2 * np.pi * 997 * t),
                     'rafagas': 0.1 * rng.standard_normal(t.size) * (np.sin(2 * np.pi * 0.5 * t) > 0),
                     'grave': 0.5 * np.sin(2 * np.pi * 60 * t),
                     'voz': np.resize(ayuda.voz_sintetica(sr=sr), t.size)}
            for nombre, x in casos.items():
                with self.subTest(sr=sr, senal=nombre):
                    filtro = cadena.Sonoridad(sr, 1)
                    filtro.agregar(x[None, :])
                    nfft = tamano_trama(sr)
                    espectral = cadena.SonoridadEspectral(sr, nfft)
                    b = Bloques(nfft, 1)
                    espectral.agregar(b.analizar(np.concatenate([x[None, :].astype(np.float32),
                                                                 b.relleno_final()], axis=1)))
                    self.assertAlmostEqual(espectral.integrada(t.size), filtro.integrada(), delta=0.2)

    def test_la_puerta_relativa_ignora_las_pausas(self):
        sr = 48000
        t = np.arange(4 * sr) / sr
        tono = 0.1 * np.sin(2 * np.pi * 997 * t)
        solo = cadena.Sonoridad(sr, 1)
        solo.agregar(tono[None, :])
        con_pausas = cadena.Sonoridad(sr, 1)
        con_pausas.agregar(np.concatenate([tono, 0.001 * tono, tono])[None, :])
        # Ungated, the quiet middle would lower the reading by 1.8 dB; gated, only the
        # 400 ms blocks that straddle the edges count a little.
        self.assertAlmostEqual(solo.integrada(), con_pausas.integrada(), delta=0.3)


if __name__ == '__main__':
    unittest.main()
