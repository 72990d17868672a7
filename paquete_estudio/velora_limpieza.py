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
"""

import numpy as np
import scipy.special

# Gain floor under speech absence: keeps a trace of the room instead of a dead silence.
GANANCIA_MINIMA_DB = -20.0
XI_MINIMO = 10.0 ** (-25.0 / 10.0)
_XI_H1 = 10.0 ** (15.0 / 10.0)  # a priori SNR assumed under speech presence for the tracker


def _tabla_lsa():
    """0.5 * E1(v) tabulated over ln(v); E1 from scipy is far too slow to call per frame."""
    x = np.linspace(np.log(1e-9), np.log(60.0), 4096)
    return x, 0.5 * scipy.special.exp1(np.exp(x))


_LN_V, _MEDIO_E1 = _tabla_lsa()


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
        ruido = np.asarray(ruido_inicial, dtype=np.float64)
        if compartido:
            ruido = ruido.mean(axis=0, keepdims=True)
        self.compartido = compartido
        self.ruido = np.maximum(ruido, 1e-12)
        forma = self.ruido.shape
        self.alfa_ruido = _constante(0.045, paso)     # noise tracker (0.8 at 10 ms steps)
        self.alfa_spp = _constante(0.095, paso)       # stagnation guard of the tracker
        self.alfa_dd = 0.98 if paso <= 0.016 else 0.96
        self.beta_zeta = _constante(0.03, paso)
        self.pbarra = np.zeros(forma)
        self.a2_previa = np.zeros(forma)
        self.zeta = np.zeros(forma)
        self.gmin = 10.0 ** (GANANCIA_MINIMA_DB / 20.0)
        self.log_gmin = np.log(self.gmin)
        self._c1 = 1.0 + _XI_H1
        self._c2 = _XI_H1 / (1.0 + _XI_H1)
        self._lz_min = np.log10(10.0 ** (-10.0 / 10.0))
        self._lz_rango = np.log10(10.0 ** (-5.0 / 10.0)) - self._lz_min

    def ganancias(self, potencias):
        """Gains for a block of frames. potencias: (canales, tramas, bins) -> same shape."""
        if self.compartido:
            p = potencias.mean(axis=0, keepdims=True)
        else:
            p = potencias
        p = np.ascontiguousarray(np.moveaxis(p, 1, 0), dtype=np.float64)  # (tramas, c, bins)
        g = np.empty_like(p)
        ruido, pbarra, a2p, zeta = self.ruido, self.pbarra, self.a2_previa, self.zeta
        an, aspp, add, bz = self.alfa_ruido, self.alfa_spp, self.alfa_dd, self.beta_zeta
        c1, c2, lgmin = self._c1, self._c2, self.log_gmin
        lzmin, lzr = self._lz_min, self._lz_rango
        exp, log, minimum, maximum, interp = np.exp, np.log, np.minimum, np.maximum, np.interp
        for k in range(p.shape[0]):
            pk = p[k]
            # Noise tracking: posterior speech presence from the last noise estimate.
            ph1 = 1.0 / (1.0 + c1 * exp(-c2 * pk / ruido))
            pbarra = aspp * pbarra + (1.0 - aspp) * ph1
            ph1 = np.where(pbarra > 0.99, minimum(ph1, 0.99), ph1)
            ruido = maximum(an * ruido + (1.0 - an) * (ph1 * ruido + (1.0 - ph1) * pk), 1e-12)
            # Decision-directed a priori SNR and the LSA gain.
            gamma = minimum(pk / ruido, 1e4)
            xi = maximum(add * a2p / ruido + (1.0 - add) * maximum(gamma - 1.0, 0.0), XI_MINIMO)
            r = xi / (1.0 + xi)
            v = maximum(r * gamma, 1e-9)
            gh1 = minimum(r * exp(interp(log(v), _LN_V, _MEDIO_E1)), 1.0)
            a2p = gh1 * gh1 * pk
            # Speech presence from the a priori SNR smoothed in time and across frequency.
            zeta = bz * zeta + (1.0 - bz) * xi
            zl = zeta.copy()
            zl[..., 1:-1] = 0.25 * zeta[..., :-2] + 0.5 * zeta[..., 1:-1] + 0.25 * zeta[..., 2:]
            ploc = np.clip((np.log10(zl) - lzmin) / lzr, 0.0, 1.0)
            q = minimum(1.0 - ploc, 0.95)
            pres = 1.0 / (1.0 + q / (1.0 - q) * (1.0 + xi) * exp(-minimum(v, 700.0)))
            g[k] = exp(pres * log(gh1) + (1.0 - pres) * lgmin)
        self.ruido, self.pbarra, self.a2_previa, self.zeta = ruido, pbarra, a2p, zeta
        g = np.moveaxis(g, 0, 1)
        if self.compartido and potencias.shape[0] > 1:
            g = np.broadcast_to(g, potencias.shape)
        return g.astype(np.float32)
