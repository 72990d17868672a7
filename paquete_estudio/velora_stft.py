"""Streaming short-time Fourier transform with exact reconstruction and no delay.

Analysis and synthesis use a periodic square-root Hann window at 50 % overlap, so
the squared windows of neighbouring frames add up to one and an all-pass gain gives
back the input sample for sample. The signal is conceptually preceded by
``nfft - hop`` zeros; ``Bloques`` hides that padding, so what comes out lines up with
what went in.
"""

import functools

import numpy as np
import scipy.fft


@functools.lru_cache(maxsize=16)
def tamano_trama(frecuencia):
    """FFT length nearest 42 ms of audio among 2^k and 3 * 2^k (fast FFT sizes):
    2048 at 44.1 and 48 kHz, 768 at 16 kHz. Long enough to resolve mains hum and the
    harmonics of the voice, short enough not to smear the syllables. (Asked for many times
    per run: kept once per rate.)"""
    objetivo = max(64.0, 0.042 * float(frecuencia))
    candidatos = [m * 2 ** k for k in range(5, 20) for m in (2, 3)]
    return int(min(candidatos, key=lambda n: (abs(np.log(n / objetivo)), n)))


@functools.lru_cache(maxsize=8)
def ventana(nfft):
    """The periodic square-root Hann window of ``nfft`` points (float32, read-only: one per
    frame size for every run of the process)."""
    n = np.arange(int(nfft))
    w = np.sqrt(0.5 - 0.5 * np.cos(2.0 * np.pi * n / int(nfft))).astype(np.float32)
    w.setflags(write=False)
    return w


class Bloques:
    """Feeds blocks of samples in and takes spectra out, keeping the state between blocks.

    ``analizar`` takes a (canales, n) block and returns the spectra of every frame that
    is now complete, shape (canales, tramas, bins). ``sintetizar`` takes those spectra
    (changed or not) and returns the finished output samples, already shifted back so
    that output sample i belongs to input sample i. ``terminar`` pushes the last input
    through; the caller trims the total to the input length.
    """

    def __init__(self, nfft, canales):
        self.nfft = int(nfft)
        self.hop = self.nfft // 2
        self.canales = int(canales)
        self.ventana = ventana(self.nfft)
        solape = self.nfft - self.hop
        self._resto = np.zeros((self.canales, solape), dtype=np.float32)
        self._cola = np.zeros((self.canales, solape), dtype=np.float32)
        self._descartar = solape  # output samples that stand for the leading zeros

    @property
    def bins(self):
        return self.nfft // 2 + 1

    def analizar(self, bloque):
        bloque = np.asarray(bloque, dtype=np.float32)
        buf = np.concatenate([self._resto, bloque], axis=1)
        tramas = (buf.shape[1] - (self.nfft - self.hop)) // self.hop
        if tramas <= 0:
            self._resto = buf
            return np.zeros((self.canales, 0, self.bins), dtype=np.complex64)
        vista = np.lib.stride_tricks.sliding_window_view(buf, self.nfft, axis=1)[:, ::self.hop][:, :tramas]
        espectro = scipy.fft.rfft(vista * self.ventana, axis=-1, overwrite_x=True)
        self._resto = buf[:, tramas * self.hop:].copy()
        return espectro

    def reanudar(self, previas):
        """Continues the analysis after frames the caller already has: ``previas`` are the
        last ``nfft - hop`` input samples before the next block (what ``analizar`` would
        have kept of the blocks it did not see)."""
        previas = np.asarray(previas, dtype=np.float32)
        solape = self.nfft - self.hop
        assert previas.shape == (self.canales, solape)
        self._resto = previas.copy()

    def tramas_de(self, muestras):
        """Frames ``analizar`` returns for a block of ``muestras`` samples, given its state."""
        return max(0, (self._resto.shape[1] + int(muestras) - (self.nfft - self.hop)) // self.hop)

    def sintetizar(self, espectro):
        tramas = espectro.shape[1]
        if tramas == 0:
            return np.zeros((self.canales, 0), dtype=np.float32)
        cuadros = scipy.fft.irfft(espectro, n=self.nfft, axis=-1).astype(np.float32, copy=False)
        cuadros *= self.ventana
        solape = self.nfft - self.hop
        salida = np.zeros((self.canales, tramas * self.hop + solape), dtype=np.float32)
        salida[:, :solape] += self._cola
        # 50 % overlap: even and odd frames each tile the output without overlapping.
        primeras = cuadros[:, :, :self.hop].reshape(self.canales, -1)
        segundas = cuadros[:, :, self.hop:].reshape(self.canales, -1)
        salida[:, :tramas * self.hop] += primeras
        salida[:, self.hop:self.hop + tramas * self.hop] += segundas
        listo = salida[:, :tramas * self.hop]
        self._cola = salida[:, tramas * self.hop:].copy()
        if self._descartar:
            quitar = min(self._descartar, listo.shape[1])
            listo = listo[:, quitar:]
            self._descartar -= quitar
        return listo

    def relleno_final(self):
        """Zeros that push the last real samples through analysis and synthesis."""
        return np.zeros((self.canales, self.nfft), dtype=np.float32)


def potencia(espectro):
    """|espectro|^2, in the spectrum's own precision."""
    return espectro.real * espectro.real + espectro.imag * espectro.imag


def unir_tramas(a, b):
    """Frames of ``b`` after those of ``a`` (axis 1); either may be empty."""
    if b.shape[1] == 0:
        return a
    if a.shape[1] == 0:
        return b
    return np.concatenate([a, b], axis=1)


class BordeFinal:
    """Keeps a stage from hearing the clip's end as a sound.

    The frames that reach past the clip's end see its last samples followed by zeros: a
    step into silence, which a stage that follows the signal takes for a sound (a DC clip's
    edge passes the noise suppressor as speech, and a loudness gain then makes it a spike).
    ``ajustar`` gives those frames the power of the last frame wholly inside the clip, so
    every stage judges them as the clip going on; their spectra, which the stages change
    and the synthesis puts back, stay the real ones. Fed the powers of consecutive frames
    from frame ``primera`` on."""

    def __init__(self, total, hop, primera=0):
        self.borde = int(total) // int(hop)       # the first frame that reaches past the end
        self.tramas = int(primera)
        self._anterior = None                     # the power of frame borde - 1

    def ajustar(self, pot):
        primera = self.tramas
        self.tramas += pot.shape[1]
        if primera <= self.borde - 1 < self.tramas:
            self._anterior = pot[:, self.borde - 1 - primera]
        if self.tramas > self.borde and self._anterior is not None:
            desde = max(self.borde - primera, 0)
            pot = pot.copy()
            pot[:, desde:] = self._anterior[:, None, :]
        return pot

