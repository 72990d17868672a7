"""The noise-suppression stages the driver can run, built by name.

Every cleaner is a stage on STFT frames with the same small interface:

    retraso            frames its output lags its input (0: each frame comes back at once)
    empujar(esp, pot)  esp complex64 (canales, tramas, bins) of the next frames, pot = |esp|^2;
                       returns (esp_limpio, g) for the frames now ready, in order (maybe fewer
                       than given, none too); g is the real gain applied per bin
    terminar()         returns (esp_limpio, g) for every frame still held

Over a clip the frames returned equal the frames given, in order, and a stage holds no
whole-clip arrays, so its memory stays bounded whatever the clip's length.
"""

import numpy as np

from velora_limpieza import Limpiador, SueloPausas

NOMBRES = ('rapido', 'v1', 'v2')


def crear(nombre, frecuencia, nfft, canales, ruido_inicial, compartido, carpeta_modelos=None):
    """The cleaner stage called ``nombre`` for a clip of this rate and channel count.

    ruido_inicial: noise power per channel and bin learned from the clip's pauses,
    (canales, bins). compartido: one gain from all channels (keeps the stereo image)
    instead of one per channel. carpeta_modelos: where the learned cleaners' files are."""
    if nombre == 'rapido':
        return Rapido(frecuencia, nfft, canales, ruido_inicial, compartido)
    if nombre in ('v1', 'v2'):
        # The learned cleaners (velora_red): their model is read and checked here, before any frame.
        import velora_red
        return velora_red.crear(nombre, frecuencia, nfft, canales, ruido_inicial, compartido, carpeta_modelos)
    raise ValueError('limpiador desconocido: %s' % nombre)


def vacio(canales, bins):
    """What a stage returns when no frame is ready."""
    return (np.zeros((canales, 0, bins), dtype=np.complex64), np.zeros((canales, 0, bins), dtype=np.float32))


class Rapido:
    """The classical suppressor (``velora_limpieza.Limpiador``), frame for frame, no delay, with
    its gains taken down to their floor where no speech is present (``SueloPausas``)."""

    retraso = 0

    def __init__(self, frecuencia, nfft, canales, ruido_inicial, compartido):
        self.canales = int(canales)
        self.bins = int(nfft) // 2 + 1
        self.limpiador = Limpiador(frecuencia, int(nfft) // 2, ruido_inicial, compartido=compartido)
        self.suelo = SueloPausas(frecuencia, nfft, ruido_inicial, compartido=compartido)

    def empujar(self, esp, pot):
        g = self.suelo.aplicar(self.limpiador.ganancias(pot), pot)
        return esp * g, g

    def terminar(self):
        return vacio(self.canales, self.bins)
