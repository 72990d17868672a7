"""A look-ahead true-peak limiter: holds every sample's oversampled peak at or under a
ceiling with a gain that moves smoothly, never by clipping.

Per sample the gain the ceiling requires is g_req = min(1, techo / true peak), all channels
linked (one gain keeps the image). Its minimum over the next ``ataque`` samples, released
upwards smoothly, and then averaged over ``ataque`` samples gives the applied gain: every
average of that window includes the sample's own requirement, so the applied gain is
never above it, and it reaches it in a straight ramp of ``ataque`` samples that starts
before the peak. The release lets the reduction (1 - gain) fall exponentially, judged on
steps of a few samples (the averaging smooths the steps). The output lags the input by
``retraso`` samples; ``terminar`` gives the rest, so the output is exactly as long as the
input.

Everything is computed on whole blocks with numpy; only a few samples of state cross from
one block to the next.
"""

import numpy as np

from velora_pico import PicoVerdadero, extremo_adelante

TECHO_DBTP = -1.0
# The measured true peak of a result by another meter (a different interpolation filter)
# can read a little above ours: the limiter aims this much lower.
MARGEN_DB = 0.7
ATAQUE_S = 0.005
LIBERACION_S = 0.1
PASO_LIBERACION = 32


class Limitador:

    def __init__(self, frecuencia, canales, techo_dbtp=TECHO_DBTP, margen_db=MARGEN_DB, ataque_s=ATAQUE_S,
                 liberacion_s=LIBERACION_S, sobremuestreo=None):
        self.canales = int(canales)
        self.techo = float(10.0 ** ((techo_dbtp - margen_db) / 20.0))
        self.ataque = max(2, int(round(ataque_s * frecuencia)))
        # sobremuestreo=1: sample peaks only (a cheaper trial of what the ceiling will do).
        self.detector = PicoVerdadero(frecuencia, canales, factor=sobremuestreo)
        # Release: per step of PASO_LIBERACION samples the reduction keeps this share.
        self._log_beta = -PASO_LIBERACION / max(liberacion_s * frecuencia, 1.0)
        self.retraso = self.detector.retraso + self.ataque - 1
        # Input samples not yet given out, and the requirement of those the detector has seen.
        self._x = np.zeros((self.canales, 0), dtype=np.float32)
        self._req = np.zeros(0, dtype=np.float32)
        self._u_previa = 0.0                          # released reduction of the last step
        self._g_previas = np.ones(self.ataque - 1, dtype=np.float32)   # the last released gains
        self._saltar = self.detector.retraso          # leading magnitudes that belong to nothing
        self._primero = True
        self.reduccion_maxima_db = 0.0
        # al_dar(n, g): sees the gain of every stretch given out (None: unity), in order.
        self.al_dar = None

    def empujar(self, x):
        """x: (canales, n) float32. Returns the limited samples now ready (lagging)."""
        return self._procesar(np.asarray(x, dtype=np.float32), final=False)

    def terminar(self):
        """The samples still held, limited (past the end the detector sees silence)."""
        relleno = np.zeros((self.canales, self.detector.retraso + self.ataque), dtype=np.float32)
        return self._procesar(relleno, final=True)

    def _procesar(self, x, final):
        magnitudes = self.detector.magnitudes(x, umbral=self.techo)
        if self._saltar:
            quitar = min(self._saltar, magnitudes.size)
            magnitudes = magnitudes[quitar:]
            self._saltar -= quitar
        if not final:
            # A copy: the caller may reuse its buffer for the next block.
            self._x = np.concatenate([self._x, x], axis=1) if self._x.shape[1] else x.copy()
        req = np.minimum(np.float32(1.0), np.float32(self.techo) / np.maximum(magnitudes, np.float32(1e-30)))
        self._req = np.concatenate([self._req, req])
        if final:
            # The zeros pushed in are no input: only the real samples' requirements stay,
            # followed by unity for the look-ahead past the end.
            self._req = np.concatenate([self._req[:self._x.shape[1]], np.ones(self.ataque, dtype=np.float32)])
            listos = self._x.shape[1]
        else:
            listos = min(self._req.size - self.ataque + 1, self._x.shape[1])
        # Whole release steps only, except at the end.
        if not final:
            listos -= listos % PASO_LIBERACION
        if listos <= 0:
            return np.zeros((self.canales, 0), dtype=np.float32)
        req = self._req[:listos + self.ataque - 1]
        if self._u_previa == 0.0 and self._g_previas.min() >= 1.0 and req.min() >= 1.0:
            # Nothing to hold back in or around these samples: they pass as they are.
            self._primero = False
            return self._dar(listos, None)
        m = extremo_adelante(req, self.ataque, np.minimum)[:listos]
        if self._primero:
            # Nothing comes before the clip to ramp down in: it starts at the reduction its
            # first samples need, as if that gain had always been there.
            self._primero = False
            self._g_previas[:] = m[0]
            self._u_previa = float(1.0 - m[0])
        # Release on steps: the reduction of each step is the largest in it, and falls by
        # beta per step afterwards: u_r[s] = max(u[s], beta * u_r[s-1]), for the block at once
        # as a running maximum in the log domain.
        pasos = -(-listos // PASO_LIBERACION)
        u = np.zeros(pasos * PASO_LIBERACION, dtype=np.float32)
        u[:listos] = np.float32(1.0) - m
        u_paso = u.reshape(pasos, PASO_LIBERACION).max(axis=1).astype(np.float64)
        k = np.arange(pasos + 1, dtype=np.float64)
        with np.errstate(divide='ignore'):
            logu = np.log(np.concatenate([[self._u_previa], u_paso]))
        u_r = np.exp(np.maximum.accumulate(logu - k * self._log_beta) + k * self._log_beta)
        self._u_previa = float(u_r[-1]) if u_r[-1] > 1e-7 else 0.0
        # A step starts from the release of the step before it: within it the gain is the
        # step's own requirement or that released value, whichever holds back more.
        liberado = np.repeat(u_r[:-1] * np.exp(self._log_beta), PASO_LIBERACION)[:listos].astype(np.float32)
        g_r = np.float32(1.0) - np.maximum(u[:listos], liberado)
        # Average over the attack window: the ramp ends on the requirement.
        todo = np.concatenate([self._g_previas, g_r])
        suma = np.cumsum(todo, dtype=np.float64)
        suma = np.concatenate([[0.0], suma])
        g = ((suma[self.ataque:] - suma[:-self.ataque]) / self.ataque).astype(np.float32)
        self._g_previas = todo[-(self.ataque - 1):].copy()
        # Rounding in the average must not put a sample over its own requirement.
        np.minimum(g, req[:listos], out=g)
        self.reduccion_maxima_db = max(self.reduccion_maxima_db, float(-20.0 * np.log10(max(g.min(), 1e-30))))
        return self._dar(listos, g)

    def _dar(self, listos, g):
        y = self._x[:, :listos]
        if self.al_dar is not None:
            self.al_dar(listos, g)
        if g is not None:
            y = y * g
        self._x = self._x[:, listos:]
        self._req = self._req[listos:]
        return y
