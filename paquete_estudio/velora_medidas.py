"""Loudness and levels from per-frame energies, and the measurement of a result as it is
written.

Energies come one per STFT frame (``hop`` samples' worth: with the square-root Hann frames
at 50 % overlap the frames' energies add up to the signal's), each bin's power weighted by
the K filter's |H(f)|^2 (``EnergiasEspectrales``): from the passes' own frames, or from a
result's samples as they are written (``MedidorSalida``), analysed into the same frames.

* ``sonoridad``: ITU-R BS.1770-4 integrated loudness (400 ms blocks every 100 ms, absolute
  gate at -70 LKFS, relative gate 10 LU down), channels weighted 1.
* ``sonoridad_habla``: the same over the blocks that are at least half speech, each without
  the frames of events between words (a slam, a cough), and without the absolute gate (the
  speech flags chose the blocks): speech-gated loudness, the figure the target refers to.
  None where the clip holds no speech.
* ``nivel``: mean power of the chosen frames in dB re full scale (a full-scale square wave
  reads 0 dB, a full-scale sine -3.01 dB), per channel averaged; the report's active speech
  level (on the speech frames: the engine's own speech presence stands in for the
  threshold of ITU-T P.56) and noise floor (on the pause frames, the loudest tenth left
  out so a cough in a pause does not count as floor).
"""

import functools

import numpy as np

import velora_cadena as cadena
from velora_pico import PicoVerdadero

FRACCION_HABLA_BLOQUE = 0.5


def _bloques(energias, cuentas, hop, frecuencia):
    """Per 400 ms block (every 100 ms): summed energy and samples, from frames counted in
    the 100 ms segment that holds their centre. ``energias`` and ``cuentas`` are per-frame
    weights, or functions giving the weights of frames a .. b (then the whole clip's arrays
    never exist at once)."""
    segmento = max(1, int(round(0.1 * frecuencia)))
    t = energias.size if hasattr(energias, 'size') else int(energias.t)
    if t == 0:
        return np.zeros(0), np.zeros(0)
    n = ((t - 1) * int(hop)) // segmento + 1
    e = np.zeros(n)
    c = np.zeros(n)
    for a, b in _tramos(t, int(hop), segmento):
        seg = (np.arange(a, b) * int(hop)) // segmento
        base = int(seg[0])
        largo = int(seg[-1]) - base + 1
        seg -= base
        # Each stretch holds whole segments: every segment's sum is the one over all frames.
        e[base:base + largo] = np.bincount(seg, weights=_pesos_de(energias, a, b), minlength=largo)
        c[base:base + largo] = np.bincount(seg, weights=_pesos_de(cuentas, a, b), minlength=largo)
    if n < 4:
        return np.array([e.sum()]), np.array([c.sum()])
    eb = e[:-3] + e[1:-2] + e[2:-1] + e[3:]
    cb = c[:-3] + c[1:-2] + c[2:-1] + c[3:]
    return eb, cb


# Frames summed at a time (about 6 minutes at 48 kHz): the per-frame weights of a stretch are
# made, summed per segment and dropped, so a long clip's measurement needs no clip-long
# temporaries.
TRAMAS_POR_TRAMO = 1 << 14


def _tramos(t, hop, segmento):
    """Stretches [a, b) of the frames 0 .. t, each ending where a segment starts."""
    a = 0
    while a < t:
        b = min(t, a + TRAMAS_POR_TRAMO)
        if b < t:
            s = (b * hop) // segmento
            inicio = -(-(s * segmento) // hop)          # the first frame of frame b's segment
            if inicio <= a:
                inicio = -(-((s + 1) * segmento) // hop)
            b = min(t, inicio)
        yield a, b
        a = b


def _pesos_de(pesos, a, b):
    return pesos(a, b) if callable(pesos) else pesos[a:b]


def _integrada(medias, absoluta=-70.0):
    if medias.size == 0:
        return None
    lk = -0.691 + cadena.nivel_db(medias)
    activos = medias[(lk > absoluta) & (medias > 0.0)]
    if activos.size == 0:
        return None
    relativo = -0.691 + cadena.nivel_db(activos.mean()) - 10.0
    activos = medias[(lk > absoluta) & (lk > relativo) & (medias > 0.0)]
    if activos.size == 0:
        return None
    return float(-0.691 + cadena.nivel_db(activos.mean()))


def sonoridad(energias, hop, frecuencia):
    """Integrated loudness (LUFS) from K-weighted frame energies; None for silence."""
    energias = np.asarray(energias, dtype=np.float64)
    eb, cb = _bloques(energias, lambda a, b: np.full(b - a, float(hop)), hop, frecuencia)
    return _integrada(eb / np.maximum(cb, 1.0))


def sonoridad_habla(energias, mascara, hop, frecuencia, eventos=None):
    """Speech-gated integrated loudness (LUFS): BS.1770's blocks, only those that are at
    least half speech, each without its ``eventos`` frames (a slam or a cough between
    words); None without speech."""
    energias = np.asarray(energias, dtype=np.float64)
    mascara = _ajustar(mascara, energias.size)
    if not mascara.any():
        return None
    fuera = _ajustar(eventos if eventos is not None else np.zeros(0, dtype=bool), energias.size)
    hop_f = float(hop)
    _, total = _bloques(energias, lambda a, b: np.full(b - a, hop_f), hop, frecuencia)
    _, habla = _bloques(energias, lambda a, b: mascara[a:b] * hop_f, hop, frecuencia)
    eb, cb = _bloques(_Pesos(energias.size, lambda a, b: energias[a:b] * (~fuera[a:b]).astype(np.float64)),
                      lambda a, b: (~fuera[a:b]).astype(np.float64) * hop_f, hop, frecuencia)
    validos = (habla >= FRACCION_HABLA_BLOQUE * np.maximum(total, 1.0)) & (cb > 0)
    if not validos.any():
        return None
    # The speech flags already chose the blocks: no absolute gate, so a clip whose voice lies
    # under -70 LKFS still has a level to lift from.
    return _integrada(eb[validos] / cb[validos], absoluta=-np.inf)


class _Pesos:
    """Per-frame weights made a stretch at a time: ``t`` frames, ``de(a, b)`` gives frames a .. b."""

    def __init__(self, t, de):
        self.t = t
        self._de = de

    def __call__(self, a, b):
        return self._de(a, b)


def nivel(energias, mascara, hop, canales, recorte=0.0):
    """Mean power (dB re full scale) of the frames in ``mascara``; with ``recorte`` the
    loudest share of them is left out. None when no frame is chosen."""
    energias = np.asarray(energias, dtype=np.float64)
    mascara = _ajustar(mascara, energias.size)
    e = energias[mascara]
    if e.size == 0:
        return None
    if recorte:
        e = np.sort(e)[:max(1, int(np.ceil(e.size * (1.0 - recorte))))]
    media = e.sum() / (e.size * float(hop) * max(int(canales), 1))
    if not media > 0.0:
        return None
    return float(10.0 * np.log10(media))


def pausas(mascara):
    """Frames that are pauses: not speech, and not next to it (a consonant's tail)."""
    m = np.asarray(mascara, dtype=bool)
    cerca = m.copy()
    for d in (1, 2, 3):
        cerca[d:] |= m[:-d]
        cerca[:-d] |= m[d:]
    return ~cerca


def _ajustar(mascara, n):
    m = np.zeros(n, dtype=bool)
    mascara = np.asarray(mascara, dtype=bool)[:n]
    m[:mascara.size] = mascara
    return m


@functools.lru_cache(maxsize=16)
def _pesos(frecuencia, nfft, cuales):
    """Per bin, the weight of its power in each kept energy (read-only, once per rate)."""
    peso = cadena.respuesta_k_en(frecuencia, nfft) * 2.0 / nfft
    peso[0] /= 2.0
    peso[-1] /= 2.0
    plano = np.full(nfft // 2 + 1, 2.0 / nfft)
    plano[0] /= 2.0
    plano[-1] /= 2.0
    columnas = {'k': peso, 'plano': plano}
    pesos = np.stack([columnas[c] for c in cuales], axis=1).astype(np.float32)
    pesos.setflags(write=False)
    return pesos


class EnergiasEspectrales:
    """K-weighted and plain energy of every frame, from its power spectrum, kept in single
    precision in one growing array (a few bytes per frame: about 1.3 MB per hour and
    quantity at 48 kHz). ``cuales`` says which of the two are kept ("k", "plano")."""

    def __init__(self, frecuencia, nfft, cuales=('k', 'plano')):
        self.cuales = tuple(cuales)
        self.pesos = _pesos(frecuencia, nfft, self.cuales)         # (bins, n)
        self._datos = np.zeros((0, len(self.cuales)), dtype=np.float32)
        self._n = 0

    def agregar(self, potencia):
        """potencia: (canales, tramas, bins)."""
        if potencia.shape[1]:
            self.agregar_sumada(potencia.sum(axis=0))

    def agregar_sumada(self, potencia):
        """potencia: already summed over the channels, (tramas, bins)."""
        t = potencia.shape[0]
        if not t:
            return
        self._reservar(t)
        np.matmul(potencia, self.pesos, out=self._datos[self._n:self._n + t])
        self._n += t

    def _reservar(self, t):
        if self._n + t > self._datos.shape[0]:
            nuevo = np.zeros((max(self._n + t, int(self._datos.shape[0] * 1.5) + 1024), len(self.cuales)),
                             dtype=np.float32)
            nuevo[:self._n] = self._datos[:self._n]
            self._datos = nuevo

    def agregar_energias(self, k, plano):
        """Appends frames whose energies were taken elsewhere (a block of the clip measured on
        another core): (K-weighted, plain) per frame, as ``energias`` gives them."""
        t = len(k)
        if not t:
            return
        self._reservar(t)
        columnas = {'k': k, 'plano': plano}
        for i, nombre in enumerate(self.cuales):
            self._datos[self._n:self._n + t, i] = columnas[nombre]
        self._n += t

    def energias(self):
        """(K-weighted, plain) per frame, float64 arrays (empty for one not kept)."""
        salida = []
        for nombre in ('k', 'plano'):
            if nombre in self.cuales:
                salida.append(self._datos[:self._n, self.cuales.index(nombre)].astype(np.float64))
            else:
                salida.append(np.zeros(self._n))
        return salida[0], salida[1]


class MedidorSalida:
    """What a result holds, measured from its samples as they are written: K-weighted and
    plain energy of each STFT frame (the frames of the clip's own analysis, so they line up
    with its speech flags; Parseval over the square-root Hann frames, as in the passes), and
    the true peak."""

    def __init__(self, frecuencia, canales, hop, con_pico=True, con_plano=True):
        from velora_stft import Bloques, tamano_trama
        nfft = 2 * int(hop)
        if tamano_trama(frecuencia) != nfft:
            nfft = tamano_trama(frecuencia)
        self.hop = nfft // 2
        self._stft = Bloques(nfft, canales)
        self._energias = EnergiasEspectrales(frecuencia, nfft, ('k', 'plano') if con_plano else ('k',))
        self.pico = PicoVerdadero(frecuencia, canales) if con_pico else None

    def agregar(self, y):
        if y.shape[1] == 0:
            return
        y = np.asarray(y, dtype=np.float32)
        if self.pico is not None:
            self.pico.agregar(y)
        self._sumar(self._stft.analizar(y))

    def _sumar(self, esp):
        if esp.shape[1]:
            self._energias.agregar(esp.real * esp.real + esp.imag * esp.imag)

    def terminar(self):
        self._sumar(self._stft.analizar(self._stft.relleno_final()))
        if self.pico is not None:
            self.pico.terminar()

    def energias(self):
        """(K-weighted, plain) per frame."""
        return self._energias.energias()

    def pico_dbtp(self):
        return self.pico.dbtp() if self.pico is not None else None
