"""The learned cleaners: features, the gain rule and the stage that runs over a clip.

Both learned cleaners correct the classical one (``velora_limpieza.Limpiador``) instead of
replacing it: it runs first over the whole clip, and a small non-causal network looks at about
a second either side of every frame, in perceptual bands, at

* the band power of the input, the tracker's noise estimate in that band, their ratio, and
  the power the classical gain lets through;

and gives per band and frame three numbers (A, B, C) that set the gain of every bin:

    g = suelo + (1 - suelo) * sigmoid(A + B * ln(g_clasica) + C * desvio)

where ``desvio`` is how far the bin stands above its band (the harmonics of the voice) and
``suelo`` a floor per band learned with the rest. The bins keep the fine structure of the
classical gain, the network decides how much of it to trust; g never exceeds 1.

The network is a stack of dilated convolutions over time (kernel 3, gated residual blocks):
over a clip it is run in chunks with enough context on each side that the result equals a
run over the whole clip, so memory stays flat however long the clip is.

Bands are defined in Hz (a warped scale, ln(1 + f/300), up to 24 kHz), so one model serves
16, 44.1 and 48 kHz; bands above the clip's Nyquist frequency are silent inputs.
"""

import numpy as np

from velora_limpieza import Limpiador

F_MAXIMA = 24000.0
RASGOS_POR_BANDA = 4
SUBBLOQUE = 32           # frames per call of the classical tracker (its noise estimate per call)
DESVIO_MAXIMO = 3.0


def _escala(f):
    return np.log1p(np.asarray(f, dtype=np.float64) / 300.0)


def bandas(frecuencia, nfft, n):
    """(pooling (n, bins), spreading (bins, n)) matrices of ``n`` triangular bands."""
    bins = nfft // 2 + 1
    f = np.arange(bins) * float(frecuencia) / nfft
    puntos = np.linspace(0.0, _escala(F_MAXIMA), n + 2)
    s = _escala(f)
    w = np.zeros((n, bins))
    for b in range(n):
        izq, cen, der = puntos[b], puntos[b + 1], puntos[b + 2]
        subida = (s - izq) / (cen - izq)
        bajada = (der - s) / (der - cen)
        w[b] = np.clip(np.minimum(subida, bajada), 0.0, None)
    w[0, s <= puntos[1]] = 1.0                     # the lowest band reaches down to DC
    w[n - 1, s >= puntos[n]] = 1.0                 # the highest up to Nyquist
    filas = w.sum(axis=1, keepdims=True)
    reunir = np.where(filas > 0, w / np.maximum(filas, 1e-12), 0.0)
    columnas = w.sum(axis=0, keepdims=True)
    repartir = (w / np.maximum(columnas, 1e-12)).T
    return np.ascontiguousarray(reunir, dtype=np.float32), np.ascontiguousarray(repartir, dtype=np.float32)


def _por(x, m):
    """x (..., k) times m (k, j) as one 2-D product (BLAS), whatever the leading axes."""
    return (np.ascontiguousarray(x).reshape(-1, x.shape[-1]) @ m).reshape(x.shape[:-1] + (m.shape[1],))


class Rasgos:
    """Runs the classical cleaner and turns its state into the network's inputs, frame by frame.

    Input power p: (pistas, tramas, bins), one track per independently cleaned signal (the mean
    over the channels when they share one gain). ``empujar`` returns, for the frames whose
    sub-block of SUBBLOQUE frames is complete (``terminar`` for the rest), (band features
    (pistas, tramas, 4*n), ln of the classical gain, bin deviation), the last two (pistas, tramas,
    bins). The tracker's noise estimate is read once per sub-block, and sub-blocks are counted
    from the clip's first frame, so the features do not depend on how the frames were split.
    """

    def __init__(self, frecuencia, nfft, n_bandas, ruido_inicial):
        self.reunir, self.repartir = bandas(frecuencia, nfft, n_bandas)
        self._reunir_t = np.ascontiguousarray(self.reunir.T)
        self._repartir_t = np.ascontiguousarray(self.repartir.T)
        self.pistas = np.asarray(ruido_inicial).shape[0]
        self.limpiador = Limpiador(frecuencia, nfft // 2, ruido_inicial, compartido=False)
        self._resto = None

    def empujar(self, p, final=False):
        p = np.asarray(p, dtype=np.float32)
        if self._resto is not None:
            p = np.concatenate([self._resto, p], axis=1)
            self._resto = None
        tramas = p.shape[1] if final else p.shape[1] // SUBBLOQUE * SUBBLOQUE
        if tramas < p.shape[1]:
            self._resto = p[:, tramas:]
            p = p[:, :tramas]
        g = np.empty_like(p)
        ruido = np.empty_like(p)
        lim = self.limpiador
        for i in range(0, tramas, SUBBLOQUE):
            j = min(tramas, i + SUBBLOQUE)
            g[:, i:j] = lim.ganancias(p[:, i:j])
            # The noise the gains saw: the tracked shape times the broadband level where it rose.
            n = lim.ruido * np.maximum(lim.nivel / np.float32(lim.holgura_nivel), np.float32(1.0))
            ruido[:, i:j] = n[:, None, :]
        return self.de_clasicos(p, g, ruido)

    def terminar(self):
        return self.empujar(np.zeros((self.pistas, 0, self.reunir.shape[1]), dtype=np.float32), final=True)

    def de_clasicos(self, p, g, ruido):
        """Features from the input power, the classical gain and its noise estimate."""
        reunir = self._reunir_t
        # Denormal powers (near-silent stretches) make the products tens of times slower.
        p = np.maximum(p, np.float32(1e-20))
        pb = _por(p, reunir)
        nb = _por(ruido, reunir)
        gb = _por(np.maximum(p * g * g, np.float32(1e-20)), reunir)
        lp = np.log10(pb + 1e-10)
        ln = np.log10(nb + 1e-10)
        lg = np.log10(gb + 1e-10) - lp
        post = np.clip(lp - ln, -3.0, 6.0)
        rasgos = np.concatenate([(lp + 5.0) * 0.5, (ln + 5.0) * 0.5, np.maximum(lg, -3.0) * 0.5, post * 0.5],
                                axis=-1).astype(np.float32)
        lgc = np.log(np.maximum(g, 1e-4)).astype(np.float32)
        desvio = np.clip(np.log10(p + 1e-10) - _por(lp, self._repartir_t), -DESVIO_MAXIMO, DESVIO_MAXIMO)
        return rasgos, lgc, desvio.astype(np.float32)


def _sigmoide(x):
    return 0.5 * (1.0 + np.tanh(0.5 * x))


def ganancia(salida, suelo, lgc, desvio, repartir):
    """salida: (pistas, tramas, 3n) network output; suelo: (n,) logits of the floor;
    repartir: (bins, n). Returns the per-bin gain (pistas, tramas, bins), float32 in [0, 1]."""
    n = suelo.shape[0]
    pistas, tramas = salida.shape[:2]
    rt = np.ascontiguousarray(repartir.T, dtype=np.float32)
    abc = _por(np.asarray(salida, dtype=np.float32).reshape(pistas, tramas, 3, n), rt)
    piso = _sigmoide(suelo.astype(np.float32)) @ rt
    z = abc[:, :, 1] * lgc
    z += abc[:, :, 0]
    z += abc[:, :, 2] * desvio
    g = _sigmoide(z)
    g *= 1.0 - piso
    g += piso
    return g.astype(np.float32, copy=False)


# ----------------------------------------------------------------------- the network

def configuracion(metadatos):
    """The architecture a model file declares: bands, width, dilations."""
    try:
        c = {'bandas': int(metadatos['bandas']), 'ocultas': int(metadatos['ocultas']),
             'dilataciones': [int(x) for x in metadatos['dilataciones'].split(',')]}
    except (KeyError, ValueError):
        raise ValueError('metadatos de arquitectura ausentes o inválidos')
    if not (4 <= c['bandas'] <= 256 and 4 <= c['ocultas'] <= 1024 and 1 <= len(c['dilataciones']) <= 64
            and all(1 <= d <= 256 for d in c['dilataciones']) and sum(c['dilataciones']) <= 1024):
        raise ValueError('arquitectura fuera de rango')
    return c


def formas(c):
    """Name -> shape of every tensor of the network described by ``c``."""
    h, n = c['ocultas'], c['bandas']
    f = {'entrada.peso': (h, RASGOS_POR_BANDA * n), 'entrada.sesgo': (h,),
         'salida.peso': (3 * n, h), 'salida.sesgo': (3 * n,), 'suelo': (n,)}
    for i in range(len(c['dilataciones'])):
        f['bloque%d.peso' % i] = (2 * h, h, 3)
        f['bloque%d.sesgo' % i] = (2 * h,)
    return f


def alcance(c):
    """Frames of context each output needs on each side."""
    return int(sum(c['dilataciones']))


class Red:
    """The network in numpy: (pistas, tramas, 4n) features -> (pistas, tramas, 3n)."""

    def __init__(self, c, pesos):
        self.c = c
        self.alcance = alcance(c)
        self.w_in = np.ascontiguousarray(pesos['entrada.peso'].T)
        self.b_in = pesos['entrada.sesgo']
        self.bloques = []
        for i, d in enumerate(c['dilataciones']):
            w = pesos['bloque%d.peso' % i]                       # (2h, h, 3)
            self.bloques.append((d, np.ascontiguousarray(np.concatenate([w[:, :, k].T for k in range(3)], axis=0)),
                                 pesos['bloque%d.sesgo' % i]))
        self.w_out = np.ascontiguousarray(pesos['salida.peso'].T)
        self.b_out = pesos['salida.sesgo']
        self.suelo = pesos['suelo']

    def __call__(self, x):
        x = np.asarray(x, dtype=np.float32)
        h = np.maximum(_por(x, self.w_in) + self.b_in, 0.0)
        ocultas = h.shape[-1]
        for d, w, b in self.bloques:
            t = h.shape[1]
            rel = np.zeros((h.shape[0], t + 2 * d, ocultas), dtype=np.float32)
            rel[:, d:d + t] = h
            pila = np.concatenate([rel[:, :t], h, rel[:, 2 * d:]], axis=-1)
            u = _por(pila, w) + b
            h = h + np.tanh(u[..., :ocultas]) * _sigmoide(u[..., ocultas:])
        return _por(h, self.w_out) + self.b_out


# ----------------------------------------------------------------------- the cleaner stage

class Etapa:
    """A learned cleaner over a clip, in the engine's cleaner interface.

    ``empujar(esp, pot)`` takes the next frames (canales, tramas, bins) and returns
    (esp_limpio, g) for the frames that are ready; ``terminar()`` the rest. Frames come out in
    order, ``retraso`` frames at most after they went in.
    """

    TRAMAS_TROZO = 256

    def __init__(self, red, frecuencia, nfft, canales, ruido_inicial, compartido=True, nombre='v1'):
        self.red = red
        self.nombre = nombre
        self.compartido = bool(compartido) or canales == 1
        ruido = np.asarray(ruido_inicial, dtype=np.float32)
        if self.compartido:
            ruido = ruido.mean(axis=0, keepdims=True)
        self.rasgos = Rasgos(frecuencia, nfft, red.c['bandas'], ruido)
        self.canales = canales
        self.alcance = red.alcance
        self.retraso = self.TRAMAS_TROZO + self.alcance + SUBBLOQUE
        self._esp = []          # frames not yet given back
        self._x, self._lgc, self._dev = [], [], []    # features from (hechos - alcance) on
        self._contexto = 0      # frames of left context held in the feature buffers
        self._pendientes = 0    # frames with features not given back yet

    def empujar(self, esp, pot):
        if esp.shape[1] == 0:
            return self._vacio()
        p = pot.mean(axis=0, keepdims=True) if self.compartido else pot
        self._esp.append(esp)
        self._agregar(self.rasgos.empujar(p))
        salidas = []
        while self._pendientes >= self.TRAMAS_TROZO + self.alcance:
            salidas.append(self._trozo(self.TRAMAS_TROZO, final=False))
        return self._unir(salidas)

    def terminar(self):
        self._agregar(self.rasgos.terminar())
        salidas = []
        if self._pendientes:
            salidas.append(self._trozo(self._pendientes, final=True))
        return self._unir(salidas)

    def _agregar(self, rasgos):
        x, lgc, dev = rasgos
        if x.shape[1]:
            self._x.append(x)
            self._lgc.append(lgc)
            self._dev.append(dev)
            self._pendientes += x.shape[1]

    def _vacio(self):
        bins = self.rasgos.reunir.shape[1]
        return (np.zeros((self.canales, 0, bins), dtype=np.complex64),
                np.zeros((self.canales, 0, bins), dtype=np.float32))

    def _unir(self, salidas):
        if not salidas:
            return self._vacio()
        return (np.concatenate([s[0] for s in salidas], axis=1), np.concatenate([s[1] for s in salidas], axis=1))

    def _trozo(self, n, final):
        x = np.concatenate(self._x, axis=1)
        lgc = np.concatenate(self._lgc, axis=1)
        dev = np.concatenate(self._dev, axis=1)
        esp = np.concatenate(self._esp, axis=1)
        a = self._contexto
        fin = x.shape[1] if final else a + n + self.alcance
        y = self.red(x[:, :fin])[:, a:a + n]
        if not np.all(np.isfinite(y)):
            from velora_errores import ErrorModelo
            raise ErrorModelo(self.nombre, 'salida no finita')
        g = ganancia(y, self.red.suelo, lgc[:, a:a + n], dev[:, a:a + n], self.rasgos.repartir)
        if g.shape[0] != self.canales:
            g = np.broadcast_to(g, (self.canales,) + g.shape[1:])
        limpio = esp[:, :n] * g
        # Keep the frames still owed and the left context the next chunk needs.
        quedan = a + n
        guardar = max(0, quedan - self.alcance)
        self._x, self._lgc, self._dev = [x[:, guardar:]], [lgc[:, guardar:]], [dev[:, guardar:]]
        self._contexto = quedan - guardar
        self._esp = [esp[:, n:]]
        self._pendientes -= n
        return limpio.astype(np.complex64, copy=False), np.ascontiguousarray(g)


# ----------------------------------------------------------------------- model files

ARCHIVO_V1 = 'denoiser.safetensors'


def comprobar_pesos(c, pesos):
    """Every tensor the architecture needs, of its shape, and nothing else."""
    esperadas = formas(c)
    if set(pesos) != set(esperadas):
        faltan = sorted(set(esperadas) - set(pesos))
        raise ValueError('tensores %s' % ('ausentes: ' + ', '.join(faltan[:3]) if faltan else 'de más'))
    for n, f in esperadas.items():
        if tuple(pesos[n].shape) != f:
            raise ValueError('forma de %s: %s, se esperaba %s' % (n, tuple(pesos[n].shape), f))


def cargar_v1(carpeta_modelos):
    """The "v1" network from its safetensors file; ErrorModelo on any fault."""
    import os
    import velora_safetensors
    from velora_errores import ErrorModelo
    ruta = os.path.join(carpeta_modelos, ARCHIVO_V1)
    try:
        pesos, meta = velora_safetensors.leer(ruta)
        if meta.get('formato') != 'velora-red':
            raise ValueError('no es un modelo de limpiador')
        if meta.get('version') != '1':
            raise ValueError('versión %s del modelo' % meta.get('version', '?')[:10])
        c = configuracion(meta)
        comprobar_pesos(c, pesos)
    except ValueError as e:
        raise ErrorModelo('v1', str(e))
    return Red(c, pesos)


def crear(nombre, frecuencia, nfft, canales, ruido_inicial, compartido, carpeta_modelos):
    """The learned cleaner ``nombre`` ('v1' or 'v2') over one clip."""
    if nombre == 'v1':
        red = cargar_v1(carpeta_modelos)
    elif nombre == 'v2':
        import velora_onnx
        red = velora_onnx.cargar_v2(carpeta_modelos)
    else:
        raise ValueError('limpiador desconocido: %s' % nombre)
    return Etapa(red, frecuencia, nfft, canales, ruido_inicial, compartido, nombre)
