"""The fast cleaner's pauses: the gains reach their floor where nobody speaks, without
musical noise and without touching the speech."""

import unittest

import numpy as np
import scipy.ndimage
import scipy.signal
import soundfile as sf

from pruebas import ayuda

import velora_limpiadores as limpiadores
from velora_limpieza import GANANCIA_MINIMA_DB, Limpiador, ruido_de_pausas
from velora_stft import Bloques, tamano_trama

SR = 48000
# A real engine recording from fillets-ng-data (GPL-2), installed by scripts/setup.
MOTOR_REAL = '/usr/share/games/fillets-ng/sound/engine/en/mot-x-motor.ogg'


def frases(n_frases=5, pausa_s=0.5):
    """Speech-like syllables in groups, with clear pauses between the groups."""
    partes = [np.zeros(int(0.6 * SR))]
    for i in range(n_frases):
        partes.append(ayuda.voz_sintetica(SR, segundos=1.0, semilla=10 + i)[int(0.3 * SR):])
        partes.append(np.zeros(int(pausa_s * SR)))
    return np.concatenate(partes)


def rosa(n, rng):
    return scipy.signal.lfilter([0.049922035, -0.095993537, 0.050612699, -0.004408786],
                                [1.0, -2.494956002, 2.017265875, -0.522189400], rng.standard_normal(n))


def ruido(tipo, n, rng):
    if tipo == 'blanco':
        return rng.standard_normal(n)
    if tipo == 'rosa':
        return rosa(n, rng)
    if tipo == 'modulado':            # pink noise whose level swings at 2 Hz
        return rosa(n, rng) * (1.0 + 0.9 * np.sin(2 * np.pi * 2.0 * np.arange(n) / SR))
    if tipo == 'motor':               # a real engine recording, looped
        x, sr = sf.read(MOTOR_REAL)
        x = x.mean(axis=1) if x.ndim > 1 else x
        g = np.gcd(SR, sr)
        x = scipy.signal.resample_poly(x, SR // g, sr // g)
        # Looped with a 50 ms crossfade, so the joins do not click.
        f = int(0.05 * SR)
        rampa = np.linspace(0.0, 1.0, f)
        y = x.copy()
        while y.size < n:
            y[-f:] = y[-f:] * (1.0 - rampa) + x[:f] * rampa
            y = np.concatenate([y, x[f:]])
        return y[:n]
    raise ValueError(tipo)


def con_ruido(voz, tipo, snr_db, semilla=3):
    r = ruido(tipo, voz.size, np.random.default_rng(semilla))
    activo = np.mean(voz[np.abs(voz) > 1e-4] ** 2)
    return voz + r * np.sqrt(activo / np.mean(r ** 2) / 10 ** (snr_db / 10.0))


def limpiar(x, con_suelo=True, compartido=True):
    """x: (canales, n). Through the fast cleaner stage (or its gain rule alone) in blocks
    of 128 frames, as the driver does; returns the output and the gains."""
    x = np.atleast_2d(np.asarray(x, dtype=np.float32))
    nfft = tamano_trama(SR)
    stft = Bloques(nfft, x.shape[0])
    esp = stft.analizar(np.concatenate([x, stft.relleno_final()], axis=1))
    pot = esp.real ** 2 + esp.imag ** 2
    ruido0 = ruido_de_pausas(pot)
    if con_suelo:
        etapa = limpiadores.crear('rapido', SR, nfft, x.shape[0], ruido0, compartido)
    else:
        solo = Limpiador(SR, nfft // 2, ruido0, compartido=compartido)
    salida, gs = [], []
    for i in range(0, esp.shape[1], 128):
        e, p = esp[:, i:i + 128], pot[:, i:i + 128]
        if con_suelo:
            limpio, g = etapa.empujar(e, p)
        else:
            g = solo.ganancias(p)
            limpio = e * g
        salida.append(limpio)
        gs.append(np.asarray(g))
    stft = Bloques(nfft, x.shape[0])
    y = stft.sintetizar(np.concatenate(salida, axis=1))
    return y[:, :x.shape[1]], np.concatenate(gs, axis=1)


def pausas(voz, margen_s=0.05):
    """Samples of the reference at least ``margen_s`` away from any speech."""
    habla = np.abs(voz) > 1e-5
    m = int(margen_s * SR)
    cerca = np.convolve(habla.astype(float), np.ones(2 * m + 1), mode='same') > 0
    return ~cerca


def caida_en_pausas(voz, x, y):
    en = pausas(voz)
    return 10 * np.log10(np.mean(x[en] ** 2) / max(np.mean(y[en] ** 2), 1e-30))


def picos_aislados(g, tramas):
    """Share of the 300 Hz-8 kHz gains of the given frames that stand 10 dB or more over
    the median of their 3 x 3 neighbours: the isolated tones heard as musical noise."""
    bins = g.shape[-1]
    f = np.arange(bins) * SR / (2 * (bins - 1))
    banda = (f > 300) & (f < 8000)
    lg = 20 * np.log10(np.maximum(g[0], 1e-6))
    vecinos = scipy.ndimage.median_filter(lg, size=(3, 3), mode='nearest')
    picos = (lg - vecinos > 10.0)[tramas][:, banda]
    return float(picos.mean())


class SueloEnLasPausas(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.voz = frases()

    def test_las_pausas_bajan_hasta_el_suelo_sin_perder_la_voz(self):
        # (noise, SNR, least pause drop with the step, least gain over the gain rule alone).
        # The engine recording is steady but tonal, its lines wander across the bands: the
        # step gains less there, and must still gain.
        casos = [('blanco', 0, 20.0, 3.0), ('blanco', 5, 20.0, 3.0), ('rosa', 5, 18.0, 3.0),
                 ('modulado', 0, 18.0, 10.0), ('modulado', 5, 18.0, 10.0), ('modulado', 10, 18.0, 10.0),
                 ('motor', 5, None, 0.5)]
        for tipo, snr, minimo, ventaja in casos:
            with self.subTest(ruido=tipo, snr=snr):
                x = con_ruido(self.voz, tipo, snr)
                y, _ = limpiar(x)
                antes, _ = limpiar(x, con_suelo=False)
                caida = caida_en_pausas(self.voz, x, y[0])
                caida_antes = caida_en_pausas(self.voz, x, antes[0])
                if minimo is not None:
                    self.assertGreaterEqual(caida, minimo)
                self.assertGreaterEqual(caida - caida_antes, ventaja)
                # Never below the floor of the gain rule, and the speech as good as before.
                self.assertLessEqual(caida, -GANANCIA_MINIMA_DB + 1.0)
                self.assertGreaterEqual(ayuda.sisdr(self.voz, y[0]), ayuda.sisdr(self.voz, antes[0]) - 0.5)

    def test_sin_ruido_musical_en_las_pausas(self):
        for tipo in ('blanco', 'modulado'):
            with self.subTest(ruido=tipo):
                x = con_ruido(self.voz, tipo, 5)
                _, g = limpiar(x)
                _, g_antes = limpiar(x, con_suelo=False)
                nfft = tamano_trama(SR)
                hop = nfft // 2
                centros = np.arange(g.shape[1]) * hop
                en = pausas(self.voz, 0.1)
                tramas = en[np.minimum(centros, en.size - 1)]
                ahora, antes = picos_aislados(g, tramas), picos_aislados(g_antes, tramas)
                self.assertLess(ahora, 0.002)
                self.assertLess(ahora, 0.25 * antes)

    def test_la_voz_limpia_pasa_intacta(self):
        for compartido in (True, False):
            with self.subTest(compartido=compartido):
                estereo = np.stack([self.voz, 0.5 * np.roll(self.voz, 480)])
                y, _ = limpiar(estereo, compartido=compartido)
                for c in range(2):
                    self.assertGreaterEqual(ayuda.sisdr(estereo[c], y[c]), 25.0)

    def test_canales_distintos_tienen_cada_uno_su_suelo(self):
        otra = np.roll(frases(), int(0.35 * SR))
        x = np.stack([con_ruido(self.voz, 'modulado', 5), con_ruido(otra, 'blanco', 5, semilla=4)])
        y, _ = limpiar(x, compartido=False)
        self.assertEqual(y.shape, x.shape)
        self.assertGreaterEqual(caida_en_pausas(self.voz, x[0], y[0]), 18.0)
        self.assertGreaterEqual(caida_en_pausas(otra, x[1], y[1]), 18.0)

    def test_silencio_digital_sigue_en_silencio(self):
        y, g = limpiar(np.zeros((1, SR)))
        self.assertTrue(np.all(np.isfinite(g)))
        self.assertEqual(float(np.abs(y).max()), 0.0)


if __name__ == '__main__':
    unittest.main()
