"""The studio chain applied on top of the natural result, and what it measures.

* ``EstimadorSala``: a blind reverberation-time estimate from the free decays after the
  offsets, per band, and from it whether the clip was recorded in a room at all.
* ``Estudio``: late-reverberation suppression (statistical model of the late tail,
  Lebart et al. 2001), a gentle presence EQ, de-essing and a slow leveller, all as
  real gains on the natural spectrum, so the studio voice keeps the natural phase and
  stays sample-aligned with it.
* ``Sonoridad``: ITU-R BS.1770 integrated loudness (K-weighting, 400 ms blocks with
  75 % overlap, absolute and relative gates), measured block by block.
* ``Guardian``: half-second statistics of both versions and the choice of where the
  studio result is kept and where the natural one takes over.
"""

import functools

import numpy as np
import scipy.fft

VENTANA_GUARDIAN_S = 0.5
FUNDIDO_S = 0.03               # crossfade between the two versions
TECHO_PICO = 0.989             # about -0.1 dBFS
TRAMO_NIVELADOR_S = 6.0        # the leveller evens out stretches of this length


def nivel_db(energia):
    return 10.0 * np.log10(np.maximum(energia, 1e-20))


# --------------------------------------------------------------------------- room

class EstimadorSala:
    """The room's reverberation time from the free decays that follow offsets, per band.

    After a sound stops, a room keeps it ringing: its level falls at 60 dB per T60 and no
    faster, whatever the sound was. Dry speech falls much faster at its offsets, and a
    sustained note, a chord or a music bed has no offsets to measure, so none of them reads
    as a room. Per band (500 Hz-1 kHz, 1-2, 2-4 and 4-8 kHz) every offset that starts near
    the band's loud level and falls 15 dB or more gives one decay time: from 5 to 15 dB
    under its start, so the drop of the direct sound is not counted. The room is the fast
    end of those decays (their 20th percentile): a room makes every decay at least that
    slow, speech adds slower ones of its own. Decay times are kept as a histogram, so memory
    stays the same for any clip length.
    """

    BANDAS_HZ = ((500.0, 1000.0), (1000.0, 2000.0), (2000.0, 4000.0), (4000.0, 8000.0))
    SALTO_DB = 5.0                 # the direct sound's drop, skipped
    CAIDA_DB = 10.0                # the span of the decay that is timed
    CERCA_DB = 25.0                # an offset starts within this of the band's loud level
    BANDA_VIVA_DB = 30.0           # bands this far under the loudest one are not measured
    CUANTIL = 20.0
    MINIMO = 8                     # fewer decays than this: no evidence of a room
    SECO_S = 0.2                   # the T60 reported without evidence
    # A clip is taken as a room from a T60 of 0.25 s, fully from 0.34 s: dry speech, music and
    # chords measure 0.10-0.23 s here (the validation split, other speakers of the training
    # packages, their music), rooms of 0.5 s 0.34-0.41 s and of 0.8 s 0.41-0.8 s (real speech of
    # the validation split, espeak-ng and synthetic speech).
    SALA_S = (0.25, 0.34)

    def __init__(self, frecuencia, hop, nfft=None):
        nfft = int(nfft or 2 * hop)
        self.paso = hop / float(frecuencia)
        f = np.arange(nfft // 2 + 1) * float(frecuencia) / nfft
        self.mascaras = [(f >= a) & (f < b) for a, b in self.BANDAS_HZ if (f >= a).any() and a < frecuencia / 2.0]
        self.caida_maximo = 2.3 * self.paso        # the loud level fades 2.3 dB/s
        self.bordes = np.arange(0.0, 2.0 + 1e-9, 0.005)
        self.cuenta = np.zeros(self.bordes.size - 1)
        self.cuenta_total = 0
        self._cola = None
        self._maximos = None

    def agregar_potencia(self, potencia):
        """potencia: (canales, tramas, bins) of the cleaned frames."""
        p = np.asarray(potencia).mean(axis=0)
        if p.shape[0] == 0 or not self.mascaras:
            return
        self.agregar(np.stack([nivel_db(p[:, m].mean(axis=1)) for m in self.mascaras], axis=1))

    def agregar(self, niveles_db):
        """niveles_db: band levels in dB, (tramas, bandas) (or (tramas,) for one band)."""
        e = np.asarray(niveles_db, dtype=np.float64)
        if e.ndim == 1:
            e = e[:, None]
        if self._cola is None:
            self._cola = np.zeros((0, e.shape[1]))
            self._maximos = np.full(e.shape[1], -np.inf)
        x = np.concatenate([self._cola, e], axis=0)
        n = x.shape[0]
        # A decay may go on into the next block: the last frames wait for it.
        espera = min(n, int(np.ceil(1.5 / self.paso)))
        hasta = n - espera
        if hasta <= 1:
            self._cola = x
            return
        maximos = np.empty((hasta, x.shape[1]))
        m = self._maximos.copy()
        for k in range(hasta):
            m = np.maximum(x[k], m - self.caida_maximo)
            maximos[k] = m
        self._maximos = m
        vivas = maximos >= maximos.max(axis=1, keepdims=True) - self.BANDA_VIVA_DB
        for b in range(x.shape[1]):
            self._decaimientos(x[:, b], maximos[:, b], vivas[:, b], hasta)
        self._cola = x[hasta - 1:]

    def _decaimientos(self, x, maximos, vivas, hasta):
        baja = np.flatnonzero((x[1:hasta] < x[:hasta - 1] - 0.5) & vivas[:hasta - 1]
                              & (x[:hasta - 1] >= maximos[:hasta - 1] - self.CERCA_DB))
        fin_anterior = -1
        objetivo = self.SALTO_DB + self.CAIDA_DB
        for k0 in baja:                      # x[k0] is the level when the sound stops
            if k0 < fin_anterior or (k0 > 0 and x[k0] < x[k0 - 1]):
                continue                     # inside a decay already measured, or not its start
            inicio = x[k0]
            j = k0 + 1
            while j < x.size and x[j] <= x[j - 1] + 1.0 and x[j] > inicio - objetivo:
                j += 1
            fin_anterior = j
            if j >= x.size or x[j] > inicio - objetivo:
                continue
            tramo = x[k0:j + 1]
            t = self._cruce(tramo, inicio - objetivo) - self._cruce(tramo, inicio - self.SALTO_DB)
            i = int(np.searchsorted(self.bordes, t * self.paso, side='right')) - 1
            self.cuenta[min(max(i, 0), self.cuenta.size - 1)] += 1
            self.cuenta_total += 1

    @staticmethod
    def _cruce(tramo, nivel):
        """Fractional frame where the falling tramo first reaches ``nivel``."""
        q = int(np.argmax(tramo <= nivel))
        if q == 0:
            return 0.0
        a, b = tramo[q - 1], tramo[q]
        return q - 1 + (a - nivel) / max(a - b, 1e-9)

    def t60(self):
        """Seconds."""
        if self.cuenta_total < self.MINIMO:
            return self.SECO_S
        acumulado = np.cumsum(self.cuenta)
        i = int(np.searchsorted(acumulado, self.CUANTIL / 100.0 * self.cuenta_total))
        tiempo = 0.5 * (self.bordes[i] + self.bordes[i + 1])
        return float(np.clip(60.0 / self.CAIDA_DB * tiempo, 0.1, 1.5))

    def reverberacion(self):
        """How far the clip is a room: 0 dry, 1 clearly reverberant."""
        a, b = self.SALA_S
        return float(np.clip((self.t60() - a) / (b - a), 0.0, 1.0))


# --------------------------------------------------------------------------- chain

def _campana(f, centro, ganancia_db, q):
    """Magnitude of a peaking EQ in dB, approximated by a log-frequency bell."""
    ancho = 1.0 / (2.0 * q)
    x = np.log2(np.maximum(f, 1.0) / centro) / max(ancho, 1e-3)
    return ganancia_db / (1.0 + x * x)


def curva_ecualizador(frecuencia, bins):
    f = np.linspace(0.0, frecuencia / 2.0, bins)
    db = np.zeros(bins)
    db += _campana(f, 300.0, -1.5, 1.0)       # less boxiness
    db += _campana(f, 4000.0, 2.0, 0.8)       # presence
    db += 1.0 / (1.0 + (10000.0 / np.maximum(f, 1.0)) ** 4)  # a little air
    paso_alto = (f / 70.0) ** 4 / (1.0 + (f / 70.0) ** 4)     # rumble, 4th-order slope
    return (10.0 ** (db / 20.0) * np.sqrt(paso_alto)).astype(np.float32)


class Estudio:
    """Spectral studio chain with its state carried from block to block."""

    def __init__(self, frecuencia, nfft, canales, t60, nivel_habla_db, compartido=True, reverberacion=1.0,
                 nivel_medio_db=None, niveles_tramo=None, tramas_por_tramo=1):
        hop = nfft // 2
        self.paso = hop / float(frecuencia)
        bins = nfft // 2 + 1
        f = np.linspace(0.0, frecuencia / 2.0, bins)
        # Late reverberation starts about 50 ms after the direct sound.
        self.retardo = max(1, int(round(0.05 / self.paso)))
        delta = 3.0 * np.log(10.0) / max(t60, 0.05)
        # The tail model is trusted as far as the clip shows reverberation at all: the decay
        # estimate alone reads a room into dry speech too.
        self.escala_tardia = float(reverberacion) * float(np.exp(-2.0 * delta * self.retardo * self.paso))
        # Like the noise suppressor: one set of gains from all channels keeps the image.
        self.compartido = compartido
        filas = 1 if compartido else canales
        self.historia = np.zeros((filas, self.retardo, bins), dtype=np.float32)
        self.suave = np.zeros((filas, bins), dtype=np.float32)
        self.alfa_suave = float(np.exp(-self.paso / 0.02))
        self.piso_reverb = 10.0 ** (-9.0 / 20.0)
        self.eq = curva_ecualizador(frecuencia, bins)
        self.sibilante = ((f >= 4500.0) & (f <= 11000.0)).astype(np.float32)
        self.medio = ((f >= 300.0) & (f < 3500.0))
        self.alto = self.sibilante > 0
        # Leveller: follows the active speech level and evens it out around the clip's own.
        # The clip's own mean speech level is both the target and the start, so the gain
        # stays at unity unless a stretch of the clip really is louder or quieter.
        self.umbral_activo = float(nivel_habla_db) - 20.0
        self.nivel_referencia = float(nivel_habla_db if nivel_medio_db is None else nivel_medio_db)
        self.nivel = self.nivel_referencia
        self.ganancia_db = 0.0
        self.trama = 0
        self.curva_nivelador = None
        if niveles_tramo is not None and len(niveles_tramo):
            # The whole clip was measured: a gain per stretch against the clip's mean,
            # interpolated between the stretches' centres, so it never moves within a word.
            n = np.asarray(niveles_tramo, dtype=np.float64)
            deseo = np.where(np.isnan(n), 0.0, np.clip(self.nivel_referencia - n, -4.0, 4.0))
            # Stretches without speech take their neighbours' gain instead of unity.
            validos = ~np.isnan(n)
            if validos.any() and not validos.all():
                idx = np.arange(n.size)
                deseo = np.interp(idx, idx[validos], deseo[validos])
            centros = (np.arange(n.size) + 0.5) * tramas_por_tramo
            self.curva_nivelador = (centros, deseo)
        # Slow and narrow, so it evens out a speaker moving off the microphone without
        # pumping between words.
        self.alfa_nivel = float(np.exp(-self.paso / 3.0))
        self.alfa_ganancia = float(np.exp(-self.paso / 4.0))
        self.rango_db = 1.0

    def procesar(self, espectro, potencia):
        """espectro: natural spectrum (canales, tramas, bins) and its power.
        Returns the studio spectrum and the gains applied, (1 or canales, tramas, bins)."""
        c, t, b = espectro.shape
        if t == 0:
            return espectro, np.ones((1, 0, b), dtype=np.float32)
        if self.compartido:
            potencia = potencia.mean(axis=0, keepdims=True)
            c = 1
        # Smoothed power over about 20 ms, then the late tail predicted from the past.
        suave = np.empty_like(potencia)
        anterior = self.suave
        a, b = np.float32(self.alfa_suave), np.float32(1.0 - self.alfa_suave)
        for k in range(t):
            anterior = a * anterior + b * potencia[:, k, :]
            suave[:, k, :] = anterior
        self.suave = anterior.copy()
        todas = np.concatenate([self.historia, suave], axis=1)
        tardia = self.escala_tardia * todas[:, :t, :]
        self.historia = todas[:, -self.retardo:, :].copy()
        g = 1.0 - tardia / np.maximum(suave, 1e-20)
        g = np.maximum(g, self.piso_reverb)
        g[..., 1:-1] = 0.25 * g[..., :-2] + 0.5 * g[..., 1:-1] + 0.25 * g[..., 2:]
        g *= self.eq
        # De-essing: pull the 4.5-11 kHz band down where it stands well above the mids.
        if self.alto.any() and self.medio.any():
            pm = (potencia * g * g)
            alto = pm[..., self.alto].mean(axis=-1)
            medio = pm[..., self.medio].mean(axis=-1)
            exceso = nivel_db(alto) - nivel_db(medio) - 3.0
            atenuacion_db = np.clip(0.5 * exceso, 0.0, 3.0)
            a = 10.0 ** (-atenuacion_db / 20.0) - 1.0
            g = g * (1.0 + a[..., None] * self.sibilante)
        if self.curva_nivelador is not None:
            ganancias = np.interp(self.trama + np.arange(t), *self.curva_nivelador)
            self.trama += t
            g = g * (10.0 ** (ganancias / 20.0)).astype(np.float32)[None, :, None]
            return espectro * g, g
        # Without the clip's stretch levels: a slow causal leveller on the shared frame level
        # of all channels, before the chain's own gains.
        energia = potencia.sum(axis=(0, 2)) / (c * b)
        lv = nivel_db(energia)
        ganancias = np.empty(t)
        nivel, gdb = self.nivel, self.ganancia_db
        an, ag, ref, rango = self.alfa_nivel, self.alfa_ganancia, self.nivel_referencia, self.rango_db
        umbral = self.umbral_activo
        for k in range(t):
            if lv[k] > umbral:               # speech active: follow its level
                nivel = an * nivel + (1.0 - an) * lv[k]
                deseo = min(max(ref - nivel, -rango), rango)
            else:                             # pause: hold, so the gain does not pump between words
                deseo = gdb
            gdb = ag * gdb + (1.0 - ag) * deseo
            ganancias[k] = gdb
        self.nivel, self.ganancia_db = nivel, gdb
        g = g * (10.0 ** (ganancias / 20.0)).astype(np.float32)[None, :, None]
        return espectro * g, g


# --------------------------------------------------------------------------- loudness

def _biquad(b, a, x):
    """Direct-form filtering of a short signal (only used to take an impulse response)."""
    y = np.zeros_like(x)
    x1 = x2 = y1 = y2 = 0.0
    for n, xn in enumerate(x):
        yn = b[0] * xn + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2
        x2, x1, y2, y1 = x1, xn, y1, yn
        y[n] = yn
    return y


@functools.lru_cache(maxsize=4)
def respuesta_k(frecuencia, segundos=0.15):
    """Impulse response of the K-weighting filter, long enough for its tail to die out
    (below -200 dB after 150 ms at any rate)."""
    n = int(segundos * frecuencia)
    x = np.zeros(n)
    x[0] = 1.0
    for fila in coeficientes_k(frecuencia):
        x = _biquad(fila[:3], fila[3:], x)
    return x


def coeficientes_k(frecuencia):
    """The two K-weighting biquads of BS.1770 for any sample rate."""
    fs = float(frecuencia)
    f0, g, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / fs)
    vh = 10.0 ** (g / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    b1 = [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    a1 = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f0 / fs)
    a0 = 1.0 + k / q + k * k
    b2 = [1.0, -2.0, 1.0]
    a2 = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    return np.array([b1 + a1, b2 + a2])


class Sonoridad:
    """BS.1770 integrated loudness, fed block by block. Keeps one number per 100 ms.

    The K-weighting is applied as its impulse response by FFT convolution (overlap-add),
    which keeps the start-up free of the heavy filter-design modules.
    """

    def __init__(self, frecuencia, canales):
        h = respuesta_k(frecuencia)
        self.largo_h = h.size
        self.nfft = 1 << int(np.ceil(np.log2(4 * h.size)))
        self.paso = self.nfft - h.size + 1
        self.H = scipy.fft.rfft(h, self.nfft)
        self.cola = np.zeros((canales, h.size - 1))
        self.pendiente = np.zeros((canales, 0))
        self.segmento = max(1, int(round(0.1 * frecuencia)))
        self._parcial = 0.0
        self._llenas = 0
        self.energias = []

    def agregar(self, bloque):
        bloque = np.concatenate([self.pendiente, np.asarray(bloque, dtype=np.float64)], axis=1)
        n = (bloque.shape[1] // self.paso) * self.paso
        self.pendiente = bloque[:, n:]
        for i in range(0, n, self.paso):
            self._filtrado(bloque[:, i:i + self.paso])

    def _filtrado(self, x):
        y = scipy.fft.irfft(scipy.fft.rfft(x, self.nfft, axis=1) * self.H, self.nfft, axis=1)
        y[:, :self.cola.shape[1]] += self.cola
        self.cola = y[:, x.shape[1]:x.shape[1] + self.largo_h - 1].copy()
        y = y[:, :x.shape[1]]
        cuadrado = (y * y).sum(axis=0)  # channel weights are 1 for left and right
        i = 0
        n = cuadrado.size
        while i < n:
            toma = min(self.segmento - self._llenas, n - i)
            self._parcial += float(cuadrado[i:i + toma].sum())
            self._llenas += toma
            i += toma
            if self._llenas == self.segmento:
                self.energias.append(self._parcial / self.segmento)
                self._parcial, self._llenas = 0.0, 0

    def integrada(self):
        if self.pendiente.shape[1]:
            self._filtrado(self.pendiente)
            self.pendiente = self.pendiente[:, :0]
        return integrada_de(self.energias)


def integrada_de(energias):
    """Gated integrated loudness from mean squares of consecutive 100 ms segments:
    400 ms blocks every 100 ms, absolute gate at -70 LKFS, relative gate 10 LU down."""
    e = np.asarray(energias, dtype=np.float64)
    if e.size < 4:
        if e.size == 0:
            return -np.inf
        bloques = np.array([e.mean()])
    else:
        bloques = (e[:-3] + e[1:-2] + e[2:-1] + e[3:]) / 4.0
    sonoridad = -0.691 + nivel_db(bloques)
    activos = bloques[sonoridad > -70.0]
    if activos.size == 0:
        return -np.inf
    relativo = -0.691 + nivel_db(activos.mean()) - 10.0
    activos = bloques[(sonoridad > -70.0) & (sonoridad > relativo)]
    if activos.size == 0:
        return -np.inf
    return float(-0.691 + nivel_db(activos.mean()))


@functools.lru_cache(maxsize=8)
def respuesta_k_en(frecuencia, nfft):
    """|H(f)|^2 of the K-weighting filter on the bins of an nfft-point real FFT (read-only:
    computed once per rate and frame size)."""
    z = np.exp(-1j * np.pi * np.arange(nfft // 2 + 1) / (nfft // 2))
    h = np.ones(z.size, dtype=complex)
    for fila in coeficientes_k(frecuencia):
        b, a = fila[:3], fila[3:]
        h *= (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)
    h = np.abs(h) ** 2
    h.setflags(write=False)
    return h


class SonoridadEspectral:
    """The same measurement taken from STFT frames the chain computes anyway.

    With the square-root Hann frames at 50 % overlap the frame energies add up to the
    signal's energy (Parseval), so weighting each bin's power by the K filter's |H(f)|^2
    gives the K-weighted energy without filtering the signal again. Each frame counts in
    the 100 ms segment that holds its centre.
    """

    def __init__(self, frecuencia, nfft):
        self.hop = nfft // 2
        peso = respuesta_k_en(frecuencia, nfft) * 2.0 / nfft
        peso[0] /= 2.0
        peso[-1] /= 2.0
        self.peso = peso.astype(np.float32)
        self.segmento = max(1, int(round(0.1 * frecuencia)))
        self.tramas = 0
        self.suma = np.zeros(0)

    def agregar(self, espectro):
        self.agregar_potencia((espectro.real * espectro.real + espectro.imag * espectro.imag).sum(axis=0))

    def agregar_potencia(self, potencia):
        """potencia: power summed over the channels, (tramas, bins)."""
        t = potencia.shape[0]
        if t == 0:
            return
        energia = (potencia @ self.peso).astype(np.float64)  # (tramas,)
        segmentos = ((self.tramas + np.arange(t)) * self.hop) // self.segmento
        self.tramas += t
        cuenta = np.bincount(segmentos, weights=energia)
        if cuenta.size > self.suma.size:
            self.suma = np.concatenate([self.suma, np.zeros(cuenta.size - self.suma.size)])
        self.suma[:cuenta.size] += cuenta

    def integrada(self, muestras):
        completos = int(muestras) // self.segmento
        return integrada_de(self.suma[:completos] / self.segmento)


# --------------------------------------------------------------------------- safeguard

BANDAS_HZ = (0.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 24000.0)


class Guardian:
    """Half-second statistics of the natural and the studio version."""

    def __init__(self, frecuencia, nfft):
        self.frecuencia = frecuencia
        self.hop = nfft // 2
        self.largo = int(round(VENTANA_GUARDIAN_S * frecuencia))
        f = np.linspace(0.0, frecuencia / 2.0, nfft // 2 + 1)
        bordes = [b for b in BANDAS_HZ if b < frecuencia / 2.0] + [frecuencia / 2.0 + 1.0]
        self.banda = np.searchsorted(np.asarray(bordes[1:]), f, side='right')
        self.nbandas = len(bordes) - 1
        self.energia = {'n': [], 's': []}
        self.pico = {'n': [], 's': []}
        self.bandas = {'n': [], 's': []}
        self._tramas = 0
        self._muestras = {'n': 0, 's': 0}

    def _asegurar(self, lista, indice, forma=None):
        while len(lista) <= indice:
            lista.append(np.zeros(forma) if forma else 0.0)

    def agregar_potencias(self, natural, estudio):
        """Band energies per window, each frame counted in the window of its centre.
        natural, estudio: power summed over the channels, (tramas, bins)."""
        t = natural.shape[0]
        if t == 0:
            return
        centros = (self._tramas + np.arange(t)) * self.hop
        ventana = centros // self.largo
        for clave, p in (('n', natural), ('s', estudio)):
            por_banda = np.zeros((t, self.nbandas))
            for b in range(self.nbandas):
                por_banda[:, b] = p[:, self.banda == b].sum(axis=1)
            for w in np.unique(ventana):
                self._asegurar(self.bandas[clave], int(w), (self.nbandas,))
                self.bandas[clave][int(w)] += por_banda[ventana == w].sum(axis=0)
        self._tramas += t

    def agregar_muestras(self, clave, bloque):
        """Energy and peak per window of a time-domain block (canales, n)."""
        n = bloque.shape[1]
        i = 0
        while i < n:
            pos = self._muestras[clave]
            w = pos // self.largo
            toma = min(self.largo - pos % self.largo, n - i)
            trozo = bloque[:, i:i + toma]
            self._asegurar(self.energia[clave], w)
            self._asegurar(self.pico[clave], w)
            self.energia[clave][w] += float(np.square(trozo, dtype=np.float64).sum())
            self.pico[clave][w] = max(self.pico[clave][w], float(np.abs(trozo).max()))
            self._muestras[clave] += toma
            i += toma

    def decidir(self, g_estudio, g_natural, canales):
        """Weight of the studio version per window: 1 keeps it, 0 falls back to natural."""
        nw = max(len(self.energia['n']), len(self.energia['s']))
        en = np.zeros(nw)
        es = np.zeros(nw)
        en[:len(self.energia['n'])] = self.energia['n']
        es[:len(self.energia['s'])] = self.energia['s']
        pn = np.zeros(nw)
        ps = np.zeros(nw)
        pn[:len(self.pico['n'])] = self.pico['n']
        ps[:len(self.pico['s'])] = self.pico['s']
        por = float(self.largo * max(canales, 1))
        ln = nivel_db(en * g_natural ** 2 / por)
        ls = nivel_db(es * g_estudio ** 2 / por)
        if nw == 0:
            return np.ones(0)
        activo = (ln > np.percentile(ln, 90) - 25.0) & (ln > -70.0)
        # Both versions are compared at the target loudness, so over the speech they agree
        # on average and only the leveller's local moves (up to 6 dB) are expected.
        diferencia = ls - ln
        peso = np.ones(nw)
        # The studio version would clip where the natural one would not.
        peso[(ps * g_estudio > TECHO_PICO) & (pn * g_natural <= TECHO_PICO)] = 0.0
        # Speech lost or blown up by the chain.
        peso[activo & (np.abs(diferencia) > 7.0)] = 0.0
        # Noise pumped up in the pauses.
        peso[~activo & (diferencia > 4.0)] = 0.0
        # Spectral balance moved far from the usual one.
        nb = min(len(self.bandas['n']), len(self.bandas['s']), nw)
        if nb and activo[:nb].any():
            bn = nivel_db(np.asarray(self.bandas['n'][:nb]))
            bs = nivel_db(np.asarray(self.bandas['s'][:nb]))
            d = bs - bn
            d = d - d.mean(axis=1, keepdims=True)
            # The EQ's fixed tilt is what the chain does everywhere: judge departures from it.
            d = d - np.median(d[activo[:nb]], axis=0)
            # Bands that carry almost nothing (above the speech, below the voice) do not count.
            peso_banda = (bn > (bn.max(axis=1, keepdims=True) - 40.0)).astype(float)
            distancia = np.sqrt((d * d * peso_banda).sum(axis=1) / np.maximum(peso_banda.sum(axis=1), 1.0))
            peso[:nb][activo[:nb] & (distancia > 6.0)] = 0.0
        return peso

    def curva(self, peso, inicio, n):
        """Per-sample studio weight for samples inicio .. inicio+n, with short crossfades."""
        nw = peso.size
        if nw == 0:
            return np.ones(n, dtype=np.float32)
        medio = 0.5 * min(int(round(FUNDIDO_S * self.frecuencia)), self.largo // 2)
        bordes = np.arange(nw) * self.largo
        x = np.empty(2 * nw)
        y = np.empty(2 * nw)
        x[0::2] = bordes + medio
        x[1::2] = bordes + self.largo - medio
        y[0::2] = peso
        y[1::2] = peso
        x[0] = 0.0
        t = np.arange(inicio, inicio + n, dtype=np.float64)
        return np.interp(t, x, y).astype(np.float32)
