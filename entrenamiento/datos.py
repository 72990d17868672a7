"""Training examples as the engine sees them: the mixture through the engine's own STFT and
classical cleaner, and the features of ``velora_red`` computed by the same numpy code."""

import os
import sys

import numpy as np

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), 'paquete_estudio'))
import velora_red  # noqa: E402
from velora_limpieza import ruido_de_pausas  # noqa: E402
from velora_stft import Bloques, tamano_trama  # noqa: E402

import mezclas  # noqa: E402

SR = mezclas.SR
NFFT = tamano_trama(SR)


def espectro(x):
    b = Bloques(NFFT, 1)
    return b.analizar(np.concatenate([x[None, :], b.relleno_final()], axis=1))[0]


def preparar(ruidoso, limpio, ancho_hz, n_bandas):
    """Arrays for one example: features, ln classical gain, bin deviation, noisy and clean spectra,
    and the number of bins below the speech's bandwidth (the loss ignores the rest)."""
    x = espectro(ruidoso)
    s = espectro(limpio)
    p = (x.real ** 2 + x.imag ** 2)[None]
    rasgos = velora_red.Rasgos(SR, NFFT, n_bandas, ruido_de_pausas(p))
    r, lgc, dev = rasgos.empujar(p, final=True)
    k = int(min(x.shape[-1], np.ceil(ancho_hz * NFFT / SR) + 1))
    return {'rasgos': r[0], 'lgc': lgc[0], 'desvio': dev[0], 'x': x.astype(np.complex64),
            's': s.astype(np.complex64), 'k': k}


def generador(fuentes, semilla, segundos, n_bandas, opciones=None):
    rng = np.random.default_rng(semilla)
    while True:
        e = mezclas.ejemplo(fuentes, rng, segundos, opciones)
        yield preparar(e['ruidoso'], e['limpio'], e['ancho_hz'], n_bandas)
