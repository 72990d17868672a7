"""Speech-preserving noise suppression for the "natural" mode.

Per STFT frame, vectorised over the bins:

* noise power tracking by speech presence probability (SPP-based MMSE noise estimate,
  Gerkmann and Hendriks 2012), started from a noise spectrum learned in the pauses of
  the clip (``ruido_de_pausas``);
* a priori SNR by the decision-directed rule;
* the optimally-modified log-spectral amplitude gain (Cohen 2001): the LSA gain under
  speech presence, weighted by a speech presence probability from a locally smoothed
  a priori SNR, with a gain floor under speech absence;
* smoothing of the presence probability across frequency, which keeps isolated bins
  from flickering on and off (the source of "musical" noise).

With ``compartido`` one gain is computed from the mean power of all channels and applied
to each, which keeps the stereo image; otherwise every channel is tracked on its own.

``SueloPausas`` is a separate step after those gains (which stay as they are: the learned
cleaners read them): where no speech is present it takes them down to the floor.
"""

import functools

import numpy as np
import scipy.special

# Gain floor under speech absence: keeps a faint trace of the room, never a dead silence.
GANANCIA_MINIMA_DB = -28.0
XI_MINIMO = 10.0 ** (-25.0 / 10.0)
_XI_H1 = 10.0 ** (12.0 / 10.0)  # a priori SNR assumed under speech presence by the tracker
# Tuned on espeak-ng speech in white, pink, hum, modulated and babble noise, and on the real
# speech, noise and rooms of bench/motor_real.py.


# 0.5 * E1(v) tabulated on a uniform grid of ln(v): scipy's E1 is far too slow to call
# per frame, and a direct index is much cheaper than a search.
_LN_V_MIN, _LN_V_MAX, _PUNTOS = np.log(1e-9), np.log(80.0), 8192
_PASO_INV = (_PUNTOS - 1) / (_LN_V_MAX - _LN_V_MIN)
_MEDIO_E1 = (0.5 * scipy.special.exp1(np.exp(np.linspace(_LN_V_MIN, _LN_V_MAX, _PUNTOS)))).astype(np.float32)
_MEDIO_E1[-1] = 0.0


def _constante(tau_s, paso_s):
    """Smoothing coefficient of a first-order recursion with time constant tau_s."""
    return float(np.exp(-paso_s / tau_s))


def ruido_de_pausas(potencias, fraccion=0.1):
    """Noise power per bin from the quietest frames of an excerpt.

    potencias: (canales, tramas, bins). The frames whose total power lies in the lowest
    ``fraccion`` (at least three frames) are taken as pauses and averaged.
    """
    c, t, f = potencias.shape
    if t == 0:
        return np.full((c, f), 1e-12)
    energia = potencias.sum(axis=2)  # (c, t)
    n = max(3, int(np.ceil(t * fraccion)))
    n = min(n, t)
    indices = np.argsort(energia, axis=1)[:, :n]
    ruido = np.take_along_axis(potencias, indices[:, :, None], axis=1).mean(axis=1)
    return np.maximum(ruido, 1e-12)


class Limpiador:
    """Noise suppression state carried from block to block."""

    def __init__(self, frecuencia, hop, ruido_inicial, compartido=True):
        paso = hop / float(frecuencia)
        ruido = np.asarray(ruido_inicial, dtype=np.float32)
        if compartido:
            ruido = ruido.mean(axis=0, keepdims=True)
        self.compartido = compartido
        # Bins under the lowest voice pitch carry no speech, and as real-valued (or nearly so)
        # bins their power swings far more than the exponential model expects, so noise there
        # passes as "speech": they get at most the median gain of the 60-240 Hz bins.
        self.bins_graves = int(np.ceil(60.0 / (frecuencia / (2.0 * hop))))
        self.ruido = np.maximum(ruido, np.float32(1e-12))
        forma = self.ruido.shape
        # A slow tracker: the pause-learned start is good, and a fast one leaks speech in.
        self.alfa_ruido = _constante(0.8, paso)
        self.alfa_spp = _constante(0.095, paso)       # stagnation guard of the tracker
        # Decision-directed weight: 0.92 lets the a priori SNR rise faster at onsets and keeps
        # more of the weak speech (STOI) for a little SI-SDR in steady noise.
        self.alfa_dd = 0.92
        self.beta_zeta = _constante(0.03, paso)
        self.pbarra = np.zeros(forma, dtype=np.float32)
        self.a2_previa = np.zeros(forma, dtype=np.float32)
        self.zeta = np.zeros(forma, dtype=np.float32)
        self.gmin = 10.0 ** (GANANCIA_MINIMA_DB / 20.0)
        self.log_gmin = np.log(self.gmin)
        self.q_maximo = 0.95
        # Broadband noise level followed within about 20 ms (modulated noise, swells), upwards
        # only: from frames where at least 10 % of the bins are noise, up to 20 dB over the
        # starting estimate (which the quietest frames of modulated noise put in its troughs),
        # and seen by the gains only beyond a 30 % rise.
        self.seguir_nivel = True
        self.beta_nivel = _constante(0.02, paso)
        self.fraccion_nivel = 0.1
        self.nivel_rango = (1.0, 100.0)
        self.holgura_nivel = 1.3
        self.nivel = np.ones(forma[:-1] + (1,), dtype=np.float32)
        # Stagnation guard: a long vowel must not turn into noise (0.99 does within a second).
        self.tope_spp = 0.999
        self._c1 = 1.0 + _XI_H1
        self._c2 = _XI_H1 / (1.0 + _XI_H1)
        self._lz_min = np.log10(10.0 ** (-8.0 / 10.0))
        self._lz_rango = np.log10(10.0 ** (-3.0 / 10.0)) - self._lz_min

    def rastrear(self, potencias, efectivo=None):
        """Only the noise tracking of ``ganancias`` (the same arithmetic, so the same state).
        With ``efectivo`` ((tramas, filas, bins) float32, filas 1 when channels are cleaned
        together) each frame's noise as the gains see it is written there: a long clip's
        blocks then make their gains on other cores without tracking again."""
        self.ganancias(potencias, solo_ruido=True, efectivo=efectivo)

    def ganancias(self, potencias, solo_ruido=False, efectivo=None):
        """Gains for a block of frames. potencias: (canales, tramas, bins) -> same shape.
        ``efectivo``, when not tracking: each frame's noise as ``rastrear`` wrote it (the
        tracker's state is then neither used nor changed)."""
        if self.compartido:
            p = potencias.mean(axis=0, keepdims=True)
        else:
            p = potencias
        # float32 throughout: exp and log run several times faster than in double precision.
        p = np.ascontiguousarray(np.moveaxis(p, 1, 0), dtype=np.float32)  # (tramas, c, bins)
        g = np.empty_like(p)
        ruido, pbarra, a2p, zeta = self.ruido, self.pbarra, self.a2_previa, self.zeta
        forma = ruido.shape

        # Constants as whole arrays: a ufunc on two arrays of one shape skips the costly
        # scalar casting rules, and this loop runs once per frame.
        def c(valor):
            return np.full(forma, valor, dtype=np.float32)

        uno, cero = c(1.0), c(0.0)
        menos_c2, c1 = c(-self._c2), c(self._c1)
        a_spp, a_spp1 = c(self.alfa_spp), c(1.0 - self.alfa_spp)
        a_n, a_n1 = c(self.alfa_ruido), c(1.0 - self.alfa_ruido)
        a_dd, a_dd1 = c(self.alfa_dd), c(1.0 - self.alfa_dd)
        b_z, b_z1 = c(self.beta_zeta), c(1.0 - self.beta_zeta)
        casi_uno, piso, techo_gamma = c(self.tope_spp), c(1e-12), c(1e4)
        xi_min, v_min, v_max = c(XI_MINIMO), c(1e-9), c(80.0)
        ln_v_min, paso_inv, ultimo = c(_LN_V_MIN), c(_PASO_INV), c(_PUNTOS - 1)
        lz_min, lz_inv = c(self._lz_min * np.log(10.0)), c(1.0 / (self._lz_rango * np.log(10.0)))
        s_min = c(1.0 - self.q_maximo)
        lgmin, cuarto, dos, menos = c(self.log_gmin), c(0.25), c(2.0), c(-1.0)
        tabla = _MEDIO_E1
        nivel = self.nivel
        seguir_nivel = self.seguir_nivel
        medio = c(0.5)
        minimo_bins = max(8, int(forma[-1] * self.fraccion_nivel))
        una_fila = forma[0] == 1
        # Mean of an exponential variable below the ph1 = 0.5 threshold, relative to its mean.
        umbral = np.log(self._c1) / self._c2
        sesgo = np.float32((1.0 - (1.0 + umbral) * np.exp(-umbral)) / (1.0 - np.exp(-umbral)))
        b_nivel = np.float32(self.beta_nivel)
        nivel_min, nivel_max = (np.float32(x) for x in self.nivel_rango)
        inv_holgura = np.float32(1.0 / self.holgura_nivel)
        t1, t2, ph1, gam, xi, lr, v, lg, zl, s_, r, rg = (np.empty(forma, dtype=np.float32) for _ in range(12))
        indice = np.empty(forma, dtype=np.intp)
        mascara = np.empty(forma, dtype=bool)
        ex, lo = np.exp, np.log
        mul, add, sub, div, mn, mx = np.multiply, np.add, np.subtract, np.divide, np.minimum, np.maximum
        centro = (Ellipsis, slice(1, -1))
        izq, der = (Ellipsis, slice(None, -2)), (Ellipsis, slice(2, None))
        dado = None if solo_ruido else efectivo
        niveles = np.empty((p.shape[0],) + nivel.shape, dtype=np.float32) if solo_ruido and efectivo is not None \
            else None
        for k in range(p.shape[0]):
            pk = p[k]
            if dado is None:
                # Noise tracking: posterior speech presence from the last noise estimate, which
                # is a slowly tracked spectral shape times a fast broadband level.
                div(pk, ruido, out=r)
                div(r, nivel, out=t1)
                mul(t1, menos_c2, out=t1)
                ex(t1, out=t1)
                mul(t1, c1, out=t1)
                add(t1, uno, out=t1)
                div(uno, t1, out=ph1)
                mul(pbarra, a_spp, out=pbarra)
                mul(ph1, a_spp1, out=t1)
                add(pbarra, t1, out=pbarra)
                np.greater(pbarra, casi_uno, out=mascara)
                if mascara.any():                        # stagnation guard
                    # (a masked copy: the same values as a minimum "where", several times faster)
                    mn(ph1, casi_uno, out=t1)
                    np.putmask(ph1, mascara, t1)
                if seguir_nivel:
                    # The level: mean ratio to the shape over the bins where noise dominates
                    # (corrected for the bias of choosing the weaker bins).
                    np.less(ph1, medio, out=mascara)
                    if una_fila:
                        # One row (mono, or channels cleaned together): a plain count is far cheaper.
                        cuantos = np.float32(np.count_nonzero(mascara))
                        basta = cuantos >= minimo_bins
                    else:
                        cuantos = np.count_nonzero(mascara, axis=-1).reshape(nivel.shape).astype(np.float32)
                        basta = cuantos.min() >= minimo_bins
                    if basta:
                        mul(r, mascara, out=t2)
                        instante = np.add.reduce(t2, axis=-1, keepdims=True) / (cuantos * sesgo)
                        nivel = b_nivel * nivel + (1.0 - b_nivel) * instante
                        mx(nivel, nivel_min, out=nivel)
                        mn(nivel, nivel_max, out=nivel)
                # shape = a*shape + (1-a)*(ph1*shape + (1-ph1)*p/level)
                div(pk, nivel, out=t2)
                sub(ruido, t2, out=t1)
                mul(t1, ph1, out=t1)
                add(t1, t2, out=t1)
                mul(t1, a_n1, out=t1)
                mul(ruido, a_n, out=ruido)
                add(ruido, t1, out=ruido)
                mx(ruido, piso, out=ruido)
                if solo_ruido:
                    if efectivo is not None:
                        # The gains' noise (below) once the frames are tracked: the same values.
                        efectivo[k] = ruido
                        niveles[k] = nivel
                    continue
                # Gains see the level only where it clearly rises: the small wander of the
                # estimate above 1 in steady noise would just cost speech.
                mul(ruido, mx(nivel * inv_holgura, 1.0), out=rg)
            else:
                rg = dado[k]
            # Decision-directed a priori SNR.
            div(pk, rg, out=gam)
            mn(gam, techo_gamma, out=gam)
            div(a2p, rg, out=xi)
            mul(xi, a_dd, out=xi)
            sub(gam, uno, out=t1)
            mx(t1, cero, out=t1)
            mul(t1, a_dd1, out=t1)
            add(xi, t1, out=xi)
            mx(xi, xi_min, out=xi)
            # LSA gain in logarithms: ln G = ln(xi/(1+xi)) + E1(v)/2, at most 0.
            div(uno, xi, out=t1)
            add(t1, uno, out=t1)
            lo(t1, out=lr)                           # -ln(xi/(1+xi))
            div(gam, t1, out=v)                      # v = gamma * xi / (1 + xi)
            mx(v, v_min, out=t2)
            lo(t2, out=t2)
            sub(t2, ln_v_min, out=t2)
            mul(t2, paso_inv, out=t2)
            mn(t2, ultimo, out=t2)
            indice[...] = t2
            sub(tabla[indice], lr, out=lg)
            mn(lg, cero, out=lg)
            mul(lg, dos, out=t1)
            ex(t1, out=t1)
            mul(t1, pk, out=a2p)                     # |A|^2 of this frame for the next one
            # Speech presence from the a priori SNR smoothed in time and across frequency.
            mul(zeta, b_z, out=zeta)
            mul(xi, b_z1, out=t1)
            add(zeta, t1, out=zeta)
            zl[...] = zeta
            add(zeta[izq], zeta[der], out=zl[centro])
            add(zl[centro], zeta[centro], out=zl[centro])
            add(zl[centro], zeta[centro], out=zl[centro])
            mul(zl[centro], cuarto[centro], out=zl[centro])
            lo(zl, out=s_)
            sub(s_, lz_min, out=s_)
            mul(s_, lz_inv, out=s_)
            mx(s_, s_min, out=s_)
            mn(s_, uno, out=s_)                      # s = 1 - q
            sub(uno, s_, out=t2)
            div(t2, s_, out=t2)                      # q / (1 - q)
            mn(v, v_max, out=t1)
            mul(t1, menos, out=t1)
            ex(t1, out=t1)
            mul(t2, t1, out=t2)
            add(xi, uno, out=t1)
            mul(t2, t1, out=t2)
            add(t2, uno, out=t2)                     # 1 / presence
            # G = G_lsa^presence * Gmin^(1-presence)
            sub(lg, lgmin, out=t1)
            div(t1, t2, out=t1)
            add(t1, lgmin, out=t1)
            ex(t1, out=g[k])
        self.ruido, self.pbarra, self.a2_previa, self.zeta, self.nivel = ruido, pbarra, a2p, zeta, nivel
        if solo_ruido:
            if niveles is not None:
                mul(efectivo, mx(niveles * inv_holgura, 1.0), out=efectivo)
            return None
        k = self.bins_graves
        if 0 < k and 4 * k < g.shape[-1]:
            np.minimum(g[..., :k], np.median(g[..., k:4 * k], axis=-1, keepdims=True), out=g[..., :k])
        g = np.moveaxis(g, 0, 1)
        if self.compartido and potencias.shape[0] > 1:
            g = np.broadcast_to(g, potencias.shape)
        return g


# --------------------------------------------------------------------------- pause floor

def _erb(f):
    """ERB-rate (Glasberg and Moore) of frequencies in Hz."""
    return 21.4 * np.log10(1.0 + 0.00437 * np.asarray(f, dtype=np.float64))


def _db(x):
    return 10.0 * np.log10(np.maximum(x, 1e-30))


@functools.lru_cache(maxsize=8)
def _bandas_suelo(frecuencia, nfft, ancho_erb):
    """The pause floor's bands for a rate and frame size (read-only, once per process):
    (bins -> bands sum (nb, bins), bands -> bins interpolation (bins, nb), bins per band,
    bands the level fit uses, speech bands)."""
    bins = nfft // 2 + 1
    f = np.arange(bins) * frecuencia / nfft
    e = _erb(f)
    banda = (e / ancho_erb).astype(np.int64)
    _, banda = np.unique(banda, return_inverse=True)
    nb = int(banda.max()) + 1
    suma = np.zeros((nb, bins), dtype=np.float32)
    suma[banda, np.arange(bins)] = 1.0
    centros = np.array([f[banda == k].mean() for k in range(nb)])
    # Back to the bins: linear interpolation between band centres on the ERB scale.
    ec = _erb(centros)
    k = np.clip(np.searchsorted(ec, e), 1, max(1, nb - 1))
    interp = np.zeros((bins, nb), dtype=np.float32)
    if nb == 1:
        interp[:, 0] = 1.0
    else:
        w = np.clip((e - ec[k - 1]) / np.maximum(ec[k] - ec[k - 1], 1e-9), 0.0, 1.0)
        interp[np.arange(bins), k - 1] = 1.0 - w
        interp[np.arange(bins), k] += w
    anchos = suma.sum(axis=1).astype(np.float64)
    ajuste = centros > 200.0
    if not ajuste.any():
        ajuste[:] = True
    habla = (centros > 300.0) & (centros < 4000.0)
    if not habla.any():
        habla[:] = True
    salida = (suma, interp, anchos, ajuste, habla)
    for x in salida:
        x.setflags(write=False)
    return salida


class SueloPausas:
    """Takes the cleaner's gains down to its floor where no speech is present.

    The gain rule alone leaves the pauses well above its floor: wherever the noise rises over
    its tracked estimate (level-modulated noise, a swell) or fluctuates (isolated bins, the
    "musical" noise) the gains open. This step works on bands 1.5 ERB wide, after the gains:

    * the noise is a band shape (from the pauses the clip starts with, kept up to date in
      frames without speech) times a level fitted to every frame, the low decile of the
      frame's bands over that shape (at most 20 dB over it): a noise whose level moves is
      followed frame by frame; the level is held (rising at most 0.3 dB a frame) while a
      frame stands clearly out of the shape, so speech does not pass for noise;
    * a band is speech where it stands 4-10 dB over the fitted noise; a frame is speech where
      its three strongest 300-4000 Hz bands stand 8-14 dB over it, or the whole 300-4000 Hz
      range 3-7 dB over it; presence rises at once and falls in about 80 ms (bands) and
      120 ms (frames), which keeps the tails of words;
    * the gain becomes g^P * floor^(1-P) (never above g) with P the band presence (at least
      the frame's) spread over the bins: 1 leaves the cleaner's gain as it was, 0 gives a flat
      floor, without the bins that flicker.

    ``aplicar(g, pot)`` takes the gains and powers of the next frames, (canales, tramas,
    bins), and returns the new gains; the state goes on from block to block.
    """

    BANDA_ERB = 1.5
    DECIL = 0.1
    TOPE_DB = 20.0                 # the fitted level stays within 20 dB over the learned shape
    SUBIDA_HABLA_DB = 0.3          # per frame, while speech stands out
    BANDA_DB = (4.0, 10.0)
    TRAMA_DB = (8.0, 14.0)
    ANCHA_DB = (3.0, 7.0)
    # Thresholds chosen on the held-out validation split of the training packages
    # (entrenamiento/validacion.py), with a second set of their other speakers as a check.
    CAIDA_BANDA_S = 0.08
    CAIDA_TRAMA_S = 0.12
    FORMA_S = 3.0

    def __init__(self, frecuencia, nfft, ruido_inicial, compartido=True, piso_db=GANANCIA_MINIMA_DB):
        hop = int(nfft) // 2
        paso = hop / float(frecuencia)
        self.suma, self.interp, self.anchos, self.ajuste, self.habla = _bandas_suelo(float(frecuencia), int(nfft),
                                                                                    self.BANDA_ERB)
        self.nb = self.suma.shape[0]
        self.tres = min(3, int(self.habla.sum()))
        self.caida_banda = _constante(self.CAIDA_BANDA_S, paso)
        self.caida_trama = _constante(self.CAIDA_TRAMA_S, paso)
        self.a_forma = _constante(self.FORMA_S, paso)
        self.compartido = compartido
        ruido = np.asarray(ruido_inicial, dtype=np.float64)
        if ruido.ndim == 1:
            ruido = ruido[None]
        if compartido:
            ruido = ruido.mean(axis=0, keepdims=True)
        filas = ruido.shape[0]
        self.forma = np.maximum(ruido @ self.suma.T.astype(np.float64), 1e-20)     # (filas, nb)
        self.nivel = np.zeros(filas)             # fitted level, dB over the shape
        self.trama = np.zeros(filas)             # frame presence, held
        self.bandas = np.zeros((filas, self.nb))
        self.log_piso = np.float32(np.log(10.0 ** (piso_db / 20.0)))

    def aplicar(self, g, pot):
        g = np.asarray(g)
        if g.shape[1] == 0:
            return g
        return self.aplicar_presencias(g, self.presencias(pot))

    def presencias(self, pot):
        """Follows the frames (as ``aplicar`` does) and returns their band presence,
        (filas, tramas, bands) float32: what ``aplicar_presencias`` needs of them, so a long
        clip's blocks take the floor down on other cores from what one process followed."""
        return self.presencias_de_bandas(self.en_bandas(pot))

    def en_bandas(self, pot):
        """The frames' band powers, (filas, tramas, bands): all the follower reads of them."""
        p = self._filas(pot)
        return np.stack([p[c] @ self.suma.T for c in range(p.shape[0])])

    def presencias_de_bandas(self, bandas):
        """``presencias`` from the frames' band powers (``en_bandas``)."""
        salida = np.empty(bandas.shape, dtype=np.float32)
        for c in range(bandas.shape[0]):
            salida[c] = self._presencia(c, bandas[c])
        return salida

    def aplicar_presencias(self, g, presencias):
        """The gains g (canales, tramas, bins) taken down by ``presencias`` of the same frames;
        the state is not used."""
        g = np.asarray(g)
        if g.shape[1] == 0:
            return g
        gf = g[:1] if self.compartido else g
        salida = np.empty(gf.shape, dtype=np.float32)
        for c in range(presencias.shape[0]):
            pb = presencias[c] @ self.interp.T                                  # (tramas, bins)
            lg = np.log(np.maximum(gf[c], np.float32(1e-6)))
            np.minimum(gf[c], np.exp(pb * (lg - self.log_piso) + self.log_piso), out=salida[c])
        if self.compartido and g.shape[0] > 1:
            return np.broadcast_to(salida, g.shape)
        return salida

    def rastrear(self, pot):
        """Follows the frames without making gains: the state then is what ``aplicar`` would
        have left (it depends on the powers only), for a block of the clip started elsewhere."""
        p = self._filas(pot)
        for c in range(p.shape[0]):
            self._presencia(c, p[c] @ self.suma.T)

    def estado(self):
        return tuple(x.copy() for x in (self.forma, self.nivel, self.trama, self.bandas))

    def fijar_estado(self, estado):
        self.forma, self.nivel, self.trama, self.bandas = (np.array(x, dtype=np.float64) for x in estado)

    def _filas(self, pot):
        return pot.mean(axis=0, keepdims=True) if self.compartido else pot

    def _presencia(self, c, b):
        """Band presence 0..1 of one row's frames; b: band powers (tramas, nb). Frame by
        frame, so the state never depends on how the frames were grouped into blocks."""
        b = b.astype(np.float64)
        t = b.shape[0]
        forma, nivel, trama, anterior = self.forma[c], self.nivel[c], self.trama[c], self.bandas[c]
        b_lo, b_hi = self.TRAMA_DB
        a_lo, a_hi = self.ANCHA_DB
        lo, hi = self.BANDA_DB
        caida_b, caida_t, a_f = self.caida_banda, self.caida_trama, self.a_forma
        habla, tres = self.habla, self.tres
        salida = np.empty((t, self.nb))
        suma_habla = b[:, habla].sum(axis=1)          # the 300-4000 Hz power of every frame
        forma_habla = forma[habla].sum()
        usadas = self._usadas(forma)
        n_h = int(habla.sum())
        cero, uno = np.zeros(self.nb), np.ones(self.nb)
        lr = np.empty(self.nb)
        pb = np.empty(self.nb)
        log10, maximo, minimo, particion = np.log10, np.maximum, np.minimum, np.partition
        for k in range(t):
            log10(maximo(b[k] / forma, 1e-30), out=lr)
            lr *= 10.0
            fit = lr[usadas]
            q = int(self.DECIL * (fit.size - 1))
            candidato = min(float(particion(fit, q)[q]), self.TOPE_DB)
            fuertes = float(particion(lr[habla], n_h - tres)[-tres:].sum()) / tres
            if fuertes - candidato > hi:
                nivel = min(candidato, nivel + self.SUBIDA_HABLA_DB)
            else:
                nivel = candidato
            ancha = 10.0 * np.log10(max(suma_habla[k] / forma_habla, 1e-30))
            pt = min(max((fuertes - nivel - b_lo) / (b_hi - b_lo), 0.0), 1.0)
            pt = max(pt, min(max((ancha - nivel - a_lo) / (a_hi - a_lo), 0.0), 1.0))
            trama = max(pt, caida_t * trama)
            np.subtract(lr, nivel + lo, out=pb)
            pb *= 1.0 / (hi - lo)
            minimo(maximo(pb, cero, out=pb), uno, out=pb)
            maximo(pb[1:-1], 0.5 * (pb[:-2] + pb[2:]), out=pb[1:-1])
            anterior = maximo(pb, caida_b * anterior)
            maximo(anterior, trama, out=salida[k])
            if pt < 0.1:
                # The noise shape follows the frames without speech.
                forma = maximo(a_f * forma + (1.0 - a_f) * b[k] / 10.0 ** (nivel / 10.0), 1e-20)
                forma_habla = forma[habla].sum()
                usadas = self._usadas(forma)
        self.forma[c], self.nivel[c], self.trama[c], self.bandas[c] = forma, nivel, trama, anterior
        return salida

    def _usadas(self, forma):
        """Bands the noise leaves empty (a band-limited recording, a resampled one) say nothing
        of its level: the fit uses the bands within 40 dB of the densest one."""
        densidad = forma / self.anchos
        usadas = self.ajuste & (densidad > densidad[self.ajuste].max() * 1e-4)
        return usadas if usadas.sum() >= 3 else self.ajuste
