"""Where a clip holds speech: one flag per STFT frame, from the cleaned frames.

A frame is voiced when the autocorrelation of its spectrum below 4 kHz (the power spectrum's
inverse transform) has a clear peak at a pitch period between 2.5 and 14 ms (400 to 70 Hz)
and the frame stands out of the cleaned clip's quiet. Speech is the voiced frames and the
frames close to them (consonants, onsets and word ends, within ``ALCANCE_S``) that are
neither much louder than the voiced frames around them nor down at the pauses' floor; a door slam, a cough or a click, which
have no pitch and stand well above the voice, are not speech. The loudness target is
measured on the speech frames, as speech-gated loudness is, and the report's levels use
the same flags.

Memory: two numbers per frame (about 2.6 MB for two hours at 48 kHz).
"""

import functools

import numpy as np

BANDA_HZ = 4000.0
TONO_HZ = (70.0, 400.0)
UMBRAL_SONORIDAD = 0.45         # normalised autocorrelation at the pitch period
ALCANCE_S = 0.15
ALCANCE_EVENTO_S = 0.5
EXCESO_DB = 6.0                 # how much louder than the voiced frames nearby speech may be
DEFECTO_DB = 25.0               # and how much quieter (a consonant; below it, the pause's floor)
RANGO_DB = 45.0                 # frames this far under the loud frames are silence
HABLA, EVENTO = 1, 2            # the codes of ``marcas``


def nivel_db(energia):
    return 10.0 * np.log10(np.maximum(energia, 1e-20))


@functools.lru_cache(maxsize=8)
def _correccion(nfft, n_auto):
    """The analysis window's own autocorrelation (the frames' square-root Hann) undone across
    lags: one factor per lag (read-only, once per frame size)."""
    n = np.arange(nfft)
    ventana = np.sqrt(0.5 - 0.5 * np.cos(2.0 * np.pi * n / nfft))
    w = np.fft.irfft(np.abs(np.fft.rfft(ventana, 2 * nfft)) ** 2)[:nfft]
    posiciones = np.arange(n_auto // 2 + 1) * (nfft / float(n_auto))
    c = (w[0] / np.maximum(np.interp(posiciones, np.arange(nfft), w), 1e-9))
    c.setflags(write=False)
    return c


class Presencia:

    def __init__(self, frecuencia, nfft):
        self.hop = nfft // 2
        self.frecuencia = float(frecuencia)
        resolucion = frecuencia / float(nfft)
        self.bins = int(min(nfft // 2 + 1, np.floor(BANDA_HZ / resolucion) + 1))
        self.n_auto = 2 * (self.bins - 1)
        # Lags of the band-limited autocorrelation are in units of 1 / (2 * BANDA) seconds.
        periodo_unidad = 1.0 / (self.n_auto * resolucion)
        self.lag_min = max(1, int(np.floor(1.0 / TONO_HZ[1] / periodo_unidad)))
        self.lag_max = min(self.n_auto // 2 - 1, int(np.ceil(1.0 / TONO_HZ[0] / periodo_unidad)))
        self.correccion = _correccion(int(nfft), self.n_auto)
        self.sonoridad = []
        self.energia = []

    def agregar(self, potencia):
        """potencia: cleaned power (canales, tramas, bins)."""
        t = potencia.shape[1]
        if t == 0:
            return
        p = potencia.sum(axis=0)                                 # (tramas, bins)
        self.energia.append(p.sum(axis=1).astype(np.float32))
        banda = p[:, :self.bins].astype(np.float64)
        r = np.fft.irfft(banda, n=self.n_auto, axis=1)[:, :self.n_auto // 2 + 1] * self.correccion
        cero = np.maximum(r[:, 0], 1e-30)
        pico = r[:, self.lag_min:self.lag_max + 1].max(axis=1)
        self.sonoridad.append((pico / cero).astype(np.float32))

    def marcas(self):
        """One code per frame: HABLA, EVENTO or 0 (pause, or anything else)."""
        habla, eventos = self.mascaras()
        return np.where(habla, HABLA, np.where(eventos, EVENTO, 0)).astype(np.uint8)

    def mascaras(self):
        """(speech, events) flags per frame. Events are frames that are not speech and stand
        well above the voiced frames around them (within ``ALCANCE_EVENTO_S``): a slam or a
        cough between words. Loudness gated by speech leaves them out of its blocks."""
        if not self.energia:
            return np.zeros(0, dtype=bool), np.zeros(0, dtype=bool)
        e = nivel_db(np.concatenate(self.energia).astype(np.float64))
        v = np.concatenate(self.sonoridad)
        techo = np.percentile(e, 95) if e.size else 0.0
        audible = e > max(techo - RANGO_DB, -100.0)
        sonora = (v >= UMBRAL_SONORIDAD) & audible
        if not sonora.any():
            return np.zeros(e.size, dtype=bool), np.zeros(e.size, dtype=bool)
        alcance = max(1, int(round(ALCANCE_S * self.frecuencia / self.hop)))
        # The loudest voiced frame within reach of each frame (-inf where none is).
        e_sonora = np.where(sonora, e, -np.inf)
        cerca = _maximo_centrado(e_sonora, alcance)
        habla = sonora | (audible & (e <= cerca + EXCESO_DB) & (e >= cerca - DEFECTO_DB))
        lejos = _maximo_centrado(e_sonora, max(1, int(round(ALCANCE_EVENTO_S * self.frecuencia / self.hop))))
        eventos = ~habla & (e > lejos + EXCESO_DB)
        return habla, eventos


def _maximo_centrado(v, alcance):
    """m[i] = max(v[i - alcance : i + alcance + 1])."""
    relleno = np.concatenate([np.full(alcance, -np.inf), v, np.full(alcance, -np.inf)])
    m = relleno[:v.size].copy()
    for d in range(1, 2 * alcance + 1):
        np.maximum(m, relleno[d:d + v.size], out=m)
    return m
