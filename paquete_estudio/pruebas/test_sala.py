"""The studio mode's room stage works only where the clip's decays show a room: sustained
notes, chords, singing, music and dry speech pass as they were, rooms lose their tail."""

import os
import subprocess
import tempfile
import unittest
from unittest import mock

import numpy as np
import scipy.signal
import soundfile as sf

from pruebas import ayuda

import velora_cadena as cadena
import velora_limpiadores as limpiadores
from velora_limpieza import ruido_de_pausas
from velora_stft import Bloques, tamano_trama

SR = 48000
# Music from fillets-ng-data (GPL-2), installed by scripts/setup.
MUSICA = '/usr/share/games/fillets-ng/music/rybky01.ogg'


def habla():
    """Spoken sentences (espeak-ng, installed by scripts/setup) with pauses, at 48 kHz."""
    with tempfile.TemporaryDirectory(prefix='velora-prueba-') as d:
        ruta = os.path.join(d, 'habla.wav')
        subprocess.run(['espeak-ng', '-v', 'es', '-s', '150', '-w', ruta,
                        'La casa de mi abuela tiene un patio grande. Por la tarde salimos a caminar junto '
                        'al río. Mañana llegará el tren de las siete.'], check=True)
        x, sr = sf.read(ruta)
    g = np.gcd(SR, sr)
    x = scipy.signal.resample_poly(x, SR // g, sr // g)
    x = np.concatenate([np.zeros(SR // 2), x, np.zeros(SR // 2)])
    return 0.3 * x / np.abs(x).max()


def sala(x, t60, semilla=5):
    """Direct sound plus an exponential noise tail (+3 dB direct-to-reverberant at 0.5 s, 0 dB at 0.8 s)."""
    rng = np.random.default_rng(semilla)
    m = int(1.2 * t60 * SR)
    t = np.arange(m) / SR
    h = rng.standard_normal(m) * np.exp(-6.9 * t / t60)
    h[:int(0.003 * SR)] = 0.0
    h *= np.sqrt(10 ** (-(3.0 if t60 < 0.6 else 0.0) / 10.0) / np.sum(h ** 2))
    h[0] = 1.0
    return scipy.signal.fftconvolve(x, h)[:x.size]


def acordes():
    """Three-note chords held two seconds each, one after the other without a gap."""
    t = np.arange(8 * SR) / SR
    x = np.zeros_like(t)
    for k, notas in enumerate(((261.6, 329.6, 392.0), (293.7, 370.0, 440.0), (220.0, 261.6, 329.6),
                               (196.0, 246.9, 293.7))):
        m = (t >= 2 * k) & (t < 2 * k + 2)
        x[m] = sum(np.sin(2 * np.pi * f * t[m]) for f in notas)
    rampa = np.minimum(1.0, np.minimum(t, t[-1] - t) / 0.05)
    return 0.1 * x * rampa


def canto():
    """A sung line: a harmonic voice with vibrato, legato from note to note."""
    t = np.arange(8 * SR) / SR
    f0 = np.repeat([220.0, 247.0, 262.0, 294.0, 330.0, 294.0, 262.0, 247.0], SR)[:t.size]
    f0 = f0 * (1.0 + 0.01 * np.sin(2 * np.pi * 5.5 * t))
    fase = 2 * np.pi * np.cumsum(f0) / SR
    x = sum(np.sin(h * fase) / h ** 1.2 for h in range(1, 25))
    rampa = np.minimum(1.0, np.minimum(t, t[-1] - t) / 0.05)
    return 0.2 * x * rampa / np.abs(x).max()


def musica():
    x, sr = sf.read(MUSICA)
    x = x.mean(axis=1) if x.ndim > 1 else x
    g = np.gcd(SR, sr)
    x = scipy.signal.resample_poly(x, SR // g, sr // g)[:8 * SR]
    return 0.3 * x / np.abs(x).max()


def estimar(x):
    """The room estimate the engine's first pass makes from the cleaned frames."""
    x = np.atleast_2d(x).astype(np.float32)
    nfft = tamano_trama(SR)
    stft = Bloques(nfft, 1)
    esp = stft.analizar(np.concatenate([x, stft.relleno_final()], axis=1))
    pot = esp.real ** 2 + esp.imag ** 2
    etapa = limpiadores.crear('rapido', SR, nfft, 1, ruido_de_pausas(pot), True)
    estimador = cadena.EstimadorSala(SR, nfft // 2, nfft)
    for i in range(0, pot.shape[1], 128):
        _, g = etapa.empujar(esp[:, i:i + 128], pot[:, i:i + 128])
        estimador.agregar_potencia(pot[:, i:i + 128] * (g * g))
    return estimador


class DecisionDeSala(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        cls.voz = habla()

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def mejorar(self, x, modo, nombre):
        entrada = ayuda.escribir(self.carpeta(nombre + '.wav'), x, subtype='FLOAT')
        salida = self.carpeta('%s-%s.wav' % (nombre, modo))
        # No loudness target: its limiter would move loud peaks, and what is measured here is the room.
        estado, lineas = ayuda.correr_aqui(entrada, '--modo', modo, '--salida', salida, '--sonoridad', 'mantener')
        self.assertEqual(estado, 0, lineas)
        return sf.read(salida, dtype='float64')[0]

    def sin_sala(self, x, nombre):
        """The studio result with the room stage switched off."""
        with mock.patch.object(cadena.EstimadorSala, 'reverberacion', lambda _: 0.0):
            return self.mejorar(x, 'estudio', nombre + '-sin-sala')

    def con_sala(self, x, nombre):
        """The studio result with the room stage at full strength."""
        with mock.patch.object(cadena.EstimadorSala, 'reverberacion', lambda _: 1.0):
            return self.mejorar(x, 'estudio', nombre + '-con-sala')

    def test_lo_que_no_es_una_sala_pasa_como_estaba(self):
        # Sustained chords, a sung line and dry speech come out within 20 dB of the natural
        # version; for the music the studio's EQ and leveller alone move it further, so it is
        # held to the result with the room stage off.
        for nombre, x, frente_a_natural in (('acordes', acordes(), True), ('canto', canto(), True),
                                            ('voz_seca', self.voz, True), ('musica', musica(), False)):
            with self.subTest(clip=nombre):
                self.assertEqual(estimar(x).reverberacion(), 0.0)
                estudio = self.mejorar(x, 'estudio', nombre)
                self.assertGreaterEqual(ayuda.sisdr(self.sin_sala(x, nombre), estudio), 60.0)
                if frente_a_natural:
                    self.assertGreaterEqual(ayuda.sisdr(self.mejorar(x, 'natural', nombre), estudio), 20.0)

    def test_las_salas_pierden_su_cola(self):
        for t60 in (0.5, 0.8):
            with self.subTest(t60=t60):
                x = sala(self.voz, t60)
                self.assertGreater(estimar(x).reverberacion(), 0.5)
                nombre = 'sala%.1f' % t60
                estudio = ayuda.sisdr(self.voz, self.mejorar(x, 'estudio', nombre))
                entrada = ayuda.sisdr(self.voz, x)
                self.assertGreaterEqual(estudio, entrada + 2.5)
                # As much as the room stage gives at full strength, and more than without it.
                self.assertGreaterEqual(estudio, ayuda.sisdr(self.voz, self.con_sala(x, nombre)) - 0.5)
                self.assertGreater(estudio, ayuda.sisdr(self.voz, self.sin_sala(x, nombre)) + 1.0)

    def test_t60_de_habla_en_salas_conocidas(self):
        seca = estimar(self.voz).t60()
        self.assertLess(seca, 0.25)
        anterior = seca
        for t60 in (0.5, 0.8):
            with self.subTest(t60=t60):
                medido = estimar(sala(self.voz, t60)).t60()
                self.assertGreater(medido, anterior)
                self.assertGreater(medido, 0.6 * t60)
                self.assertLess(medido, 1.3 * t60)
                anterior = medido

    def test_sin_decaimientos_no_hay_sala(self):
        e = cadena.EstimadorSala(SR, 1024, 2048)
        for _ in range(10):
            e.agregar(np.full((100, 4), -20.0))
        self.assertEqual(e.t60(), cadena.EstimadorSala.SECO_S)
        self.assertEqual(e.reverberacion(), 0.0)


if __name__ == '__main__':
    unittest.main()
