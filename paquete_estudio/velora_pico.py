"""True peak as ITU-R BS.1770-4 Annex 2 measures it: the signal oversampled (4x at 44.1 and
48 kHz, to about 192 kHz at any rate) by a polyphase interpolation filter, and the largest
magnitude of the oversampled samples. Fed block by block.

Most of a clip sits far below any ceiling, and a block's oversampled peak can exceed its
largest sample by at most the interpolation filter's gain bound (the largest sum of one
phase's absolute taps): blocks that cannot reach the level asked about are not
oversampled at all.
"""

import functools

import numpy as np

TAPS_POR_FASE = 16
CANDIDATOS_A_LA_VEZ = 4096


@functools.lru_cache(maxsize=8)
def fases(factor):
    """(factor, TAPS_POR_FASE) float32 interpolation filters: phase p gives the sample at
    p / factor of the way from one input sample to the next (phase 0 is the sample itself).
    A Kaiser-windowed sinc, cut off a little under the input's Nyquist frequency."""
    n = TAPS_POR_FASE * factor
    medio = TAPS_POR_FASE // 2
    salida = np.zeros((factor, TAPS_POR_FASE))
    beta = 7.0
    for p in range(factor):
        # Tap j of phase p weighs input sample (medio - 1 - j) + ... : positions relative to the
        # output point, which lies p / factor after input sample (medio - 1).
        t = (np.arange(TAPS_POR_FASE) - (medio - 1)) - p / factor
        ventana = np.i0(beta * np.sqrt(np.maximum(0.0, 1.0 - (t / (medio + 0.5)) ** 2))) / np.i0(beta)
        h = np.sinc(0.96 * t) * 0.96 * ventana
        salida[p] = h / h.sum()
    del n
    return salida.astype(np.float32)


def extremo_adelante(v, largo, extremo=np.maximum):
    """e[i] = extremo(v[i : i + largo]) for every i with a full window: windows doubled in
    place (1, 2, 4, ...), then the two overlapping power-of-two windows that cover each
    window of ``largo``."""
    n = v.size - largo + 1
    if n <= 0:
        return np.zeros(0, dtype=v.dtype)
    e = v
    ancho = 1
    while 2 * ancho <= largo:
        e = extremo(e[:-ancho], e[ancho:])
        ancho *= 2
    return extremo(e[:n], e[largo - ancho:largo - ancho + n])


def factor_para(frecuencia):
    return max(1, int(np.ceil(192000.0 / float(frecuencia) - 1e-9))) if frecuencia < 176400 else 1


class PicoVerdadero:
    """The true peak of everything given to ``agregar``, and the oversampled magnitude of
    each sample for a limiter (``magnitudes``)."""

    def __init__(self, frecuencia, canales, factor=None):
        self.factor = factor_para(frecuencia) if factor is None else int(factor)
        self.h = fases(self.factor)
        self.cota = float(np.abs(self.h).sum(axis=1).max())
        self.canales = int(canales)
        # The last input samples before the next block: the filters reach TAPS_POR_FASE - 1
        # samples around each output point.
        self._historia = np.zeros((self.canales, TAPS_POR_FASE - 1), dtype=np.float32)
        self.maximo = 0.0
        self._pendientes = 0

    @property
    def retraso(self):
        """Samples a magnitude lags its input: the filters look TAPS_POR_FASE // 2 ahead."""
        return TAPS_POR_FASE // 2

    def magnitudes(self, x, umbral=0.0):
        """For a block (canales, n): the oversampled magnitude per input sample, the largest
        over the channels and over the points from that sample towards the next, for the
        samples the filters can already see (``retraso`` behind the block's end). Where a
        stretch cannot reach ``umbral`` its plain magnitudes are given instead."""
        x = np.asarray(x, dtype=np.float32)
        todo = np.concatenate([self._historia, x], axis=1)
        self._historia = todo[:, -(TAPS_POR_FASE - 1):]
        medio = TAPS_POR_FASE // 2
        n = todo.shape[1] - (TAPS_POR_FASE - 1)       # output points this block can give
        if n <= 0:
            return np.zeros(0, dtype=np.float32)
        magnitud = np.abs(todo)
        base = magnitud[:, medio - 1:medio - 1 + n].max(axis=0)
        if self.factor == 1:
            return base
        # Only where the filters' reach holds a sample large enough can the point between two
        # samples reach ``umbral``: the largest magnitude within reach, by a running maximum.
        alcance = extremo_adelante(magnitud.max(axis=0), TAPS_POR_FASE)[:n]
        candidatos = np.flatnonzero(alcance * self.cota >= umbral)
        if candidatos.size == 0:
            return base
        salida = base.copy()
        # A stretch of candidates at a time: the gathered windows take 16 numbers per point,
        # which for a whole loud block would be tens of MB.
        for a in range(0, candidatos.size, CANDIDATOS_A_LA_VEZ):
            parte = candidatos[a:a + CANDIDATOS_A_LA_VEZ]
            ventanas = parte[:, None] + np.arange(TAPS_POR_FASE)[None, :]
            for c in range(self.canales):
                puntos = todo[c][ventanas] @ self.h[1:].T              # (candidatos, factor - 1)
                np.maximum(salida[parte], np.abs(puntos).max(axis=1), out=puntos[:, 0])
                salida[parte] = puntos[:, 0]
        return salida

    def agregar(self, x):
        """Takes a block into the peak measurement."""
        x = np.asarray(x, dtype=np.float32)
        # The peak is at least the block's largest sample (its magnitude is given out now or
        # with the next block): points whose reach cannot pass that need no oversampling.
        # Without it the first block, measured against a peak of 0, is oversampled whole.
        umbral = max(self.maximo, float(np.abs(x).max())) if x.size else self.maximo
        m = self.magnitudes(x, umbral=umbral)
        if m.size:
            self.maximo = max(self.maximo, float(m.max()))

    def terminar(self):
        """Pushes the last samples through (the filters' look-ahead sees zeros past the end)."""
        self.agregar(np.zeros((self.canales, TAPS_POR_FASE // 2), dtype=np.float32))

    def dbtp(self):
        return 20.0 * np.log10(self.maximo) if self.maximo > 0 else None
