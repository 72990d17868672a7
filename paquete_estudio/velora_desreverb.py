"""Dereverberation by weighted prediction error for whole clips.

Nakatani, Yoshioka, Kinoshita, Miyoshi and Juang, "Speech dereverberation based on
variance-normalized delayed linear prediction", IEEE TASLP 2010: in every frequency bin
the late reverberation of frame t is predicted linearly from frames t-D .. t-D-K+1 and
subtracted; the prediction filter minimises the prediction error weighted by the inverse
of the speech power, which keeps the direct sound and the early reflections (here with
equal weights, see ``agregar``).

The room does not change within a clip, so one filter per bin is learned from the whole
clip in a first pass (statistics summed block by block, a few kilobytes per bin whatever
the clip's length) and applied in a second pass, with the frames the prediction needs
carried from block to block. Only bins below ``FRECUENCIA_MAXIMA`` are predicted: above
it the voice has little energy and the late-reverberation gains handle the tail.
"""

import numpy as np

FRECUENCIA_MAXIMA = 8000.0
ORDEN = 8              # frames of the prediction (about 170 ms at 21 ms steps)
RETARDO = 1            # frames skipped: the direct sound and early reflections stay


class Desreverberador:

    def __init__(self, frecuencia, nfft, canales, orden=ORDEN, retardo=RETARDO, compartido=True):
        self.K, self.D = int(orden), int(retardo)
        bins = nfft // 2 + 1
        self.nb = int(min(bins, np.floor(FRECUENCIA_MAXIMA / (frecuencia / float(nfft))) + 1))
        self.canales = int(canales)
        # Channels of one recording share the room: learn it once from their mean.
        self.compartido = compartido
        h = self.K + self.D - 1
        self._hist_est = np.zeros((1 if compartido else self.canales, h, self.nb), dtype=np.complex64)
        self._hist_apl = np.zeros((self.canales, h, self.nb), dtype=np.complex64)
        self.correlacion = np.zeros((self.D + self.K, self.nb), dtype=np.complex128)
        self.tramas = 0
        self.G = None
        self.intensidad = None

    def _pasado(self, historia, x):
        """x: (t, nb) of one channel -> the delayed frames (K, t, nb) and the new history."""
        t = x.shape[0]
        todo = np.concatenate([historia, x], axis=0)
        h = historia.shape[0]
        pasado = np.stack([todo[h - self.D - k:h - self.D - k + t] for k in range(self.K)])
        return pasado, todo[-h:]

    def agregar(self, espectro):
        """espectro: (canales, tramas, bins), the (noise-reduced) clip; adds its statistics.

        With equal weights (the variance-normalised weights of a single pass, taken from the
        observed power, followed the pauses and learned much weaker filters) the normal
        equations only need the clip's correlation between frames m apart, m = 0 .. D+K-1:
        a few numbers per bin and lag instead of a K x K product per frame."""
        x = espectro[:, :, :self.nb]
        t = x.shape[1]
        if t == 0:
            return
        if self.compartido and x.shape[0] > 1:
            x = x.mean(axis=0, keepdims=True)
        h = self._hist_est.shape[1]
        for c in range(x.shape[0]):
            todo = np.concatenate([self._hist_est[c], x[c]], axis=0)
            actual = todo[h:]
            for m in range(self.D + self.K):
                self.correlacion[m] += np.einsum('tf,tf->f', actual, np.conj(todo[h - m:h - m + t]))
            self._hist_est[c] = todo[-h:]
            self.tramas += t

    def preparar(self):
        """Solves for the filters once the whole clip was seen."""
        c = self.correlacion                                            # c[m] = sum x_t x*_(t-m)
        k = np.arange(self.K)
        # R[k, l] = sum x_(t-D-k) x*_(t-D-l) = c[l-k] (c[-m] = conj c[m]); r[k] = conj c[D+k].
        d = k[None, :] - k[:, None]
        R = np.where((d >= 0)[None], c[np.abs(d)].transpose(2, 0, 1), np.conj(c[np.abs(d)].transpose(2, 0, 1)))
        r = np.conj(c[self.D + k]).T                                    # (nb, K)
        carga = np.real(c[0])
        R = R + (1e-3 * carga + 1e-20)[:, None, None] * np.eye(self.K)[None]
        self.G = np.linalg.solve(R, r[:, :, None])[:, :, 0]
        pred = np.real(np.einsum('fk,fkl,fl->f', np.conj(self.G), R, self.G))
        self.fraccion = pred / np.maximum(carga, 1e-30)
        self.G = self.G.astype(np.complex64)                            # (nb, K)

    def decidir(self, intensidad):
        """How much of the predicted reverberation to take out, 0..1: the room decision,
        taken from the clip's decays (``velora_cadena.EstimadorSala``). Predictability alone
        reads sustained notes, chords and singing as a room."""
        self.intensidad = float(np.clip(intensidad, 0.0, 1.0))

    def reverberacion(self):
        """0 for a dry clip, 1 for a clearly reverberant one, from the share of the energy
        the past frames predict: about 0.15 on dry speech, whose voiced sounds are a little
        predictable 20 ms ahead, and 0.3 or more in a room."""
        if self.G is None:
            return 0.0
        return float(np.clip((np.median(self.fraccion) - 0.18) / 0.1, 0.0, 1.0))

    def aplicar(self, espectro):
        """Returns the spectrum with the predicted late reverberation taken out."""
        if self.G is None or espectro.shape[1] == 0:
            return espectro
        y = espectro.copy()
        # Only as much as the clip shows a room: on dry speech the prediction would eat
        # into the voice itself.
        intensidad = self.reverberacion() if self.intensidad is None else self.intensidad
        if intensidad <= 0.0:
            return espectro
        conj = (np.conj(self.G).T * np.float32(intensidad)).astype(np.complex64)   # (K, nb)
        for c in range(self.canales):
            pasado, self._hist_apl[c] = self._pasado(self._hist_apl[c], espectro[c, :, :self.nb])
            y[c, :, :self.nb] -= np.einsum('ktf,kf->tf', pasado, conj)
        return y
