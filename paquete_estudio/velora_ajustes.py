"""What one clip run is asked to do and the facts of its clip, in one object the passes share."""

import dataclasses
import os

import velora_archivos as archivos
from velora_stft import tamano_trama

TRAMAS_POR_BLOQUE = 128


def carpeta_modelos_por_omision():
    """The learned cleaners' files: $VELORA_ESTUDIO_MODELOS, else the package's "modelos"."""
    return os.environ.get('VELORA_ESTUDIO_MODELOS') or os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                    'modelos')


@dataclasses.dataclass
class Ajustes:
    modo: str                         # "estudio" or "natural"
    salida: str                       # the result's path
    formato: archivos.Formato         # the result's format
    frecuencia: int
    canales: int
    frames: int
    trabajo: str                      # the run's private work folder
    carpeta_pistas: str = None        # where the stems go (None: no stems)
    limpiador: str = 'rapido'
    carpeta_modelos: str = None
    distintos: bool = False           # the channels carry different material: cleaned apart
    tramas_por_bloque: int = TRAMAS_POR_BLOQUE
    nucleos: int = 1                  # cores the run may use
    sonoridad: str = None             # "-16", "-14", "-23", "-24", "mantener"; None: the mode's own

    @property
    def valor_sonoridad(self):
        """The loudness choice in force: the one asked for, else "-16" for estudio and
        "mantener" for natural."""
        if self.sonoridad is not None:
            return self.sonoridad
        return '-16' if self.estudio else 'mantener'

    @property
    def objetivo(self):
        """The loudness target in LUFS, None for "mantener"."""
        v = self.valor_sonoridad
        return None if v == 'mantener' else float(v)

    @property
    def estudio(self):
        return self.modo == 'estudio'

    @property
    def nfft(self):
        return tamano_trama(self.frecuencia)

    @property
    def hop(self):
        return self.nfft // 2

    @property
    def bloque(self):
        """Samples per block: about a second at any rate, a whole number of frames."""
        return self.hop * self.tramas_por_bloque

    @property
    def compartido(self):
        """One set of gains for all channels, which keeps the stereo image."""
        return not self.distintos
