"""Where a run's samples come from: the clip (a container decoded first) or a work file,
handed out block by block as float32 (canales, n) arrays.

A float clip can hold what is not audio: NaN, infinities, or magnitudes no recording has
(beyond ``LIMITE``, about 120 dB over full scale, where the squares of a frame's spectrum
no longer fit in single precision). The clip's source hands those samples out as silence
and counts them, so no stage ever computes with them."""

import os

import numpy as np
import soundfile as sf

from velora_errores import ErrorAudio


LIMITE = float(2 ** 20)


class Fuente:
    """An open audio file read forwards in blocks. Closed by ``cerrar`` (or ``with``).

    With ``sanear`` samples that are not audio come out as 0; ``sustituidas`` counts
    those handed out by ``bloques`` (each sample of the clip once)."""

    def __init__(self, ruta, describir=False, sanear=False):
        self.ruta = ruta
        self.sanear = sanear
        self.sustituidas = 0
        self._archivo = sf.SoundFile(ruta, 'r')
        # The clip's own description when it is read directly (None for a decoded container
        # or a work file): the result's format follows it.
        self.info = sf.info(ruta) if describir else None
        self.frecuencia = self._archivo.samplerate
        self.canales = self._archivo.channels
        self.frames = self._archivo.frames

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.cerrar()

    def cerrar(self):
        self._archivo.close()

    def inicio(self, n):
        """The first ``n`` frames (fewer when the clip is shorter); the next read starts at 0."""
        self._archivo.seek(0)
        x, _ = self._leer(int(min(n, self.frames)))
        self._archivo.seek(0)
        return x

    def bloques(self, tamano):
        """(x, ultimo) for consecutive blocks of ``tamano`` frames from the start; the last
        is shorter (empty when the length is a multiple of ``tamano``)."""
        self._archivo.seek(0)
        while True:
            x, malas = self._leer(tamano)
            self.sustituidas += malas
            ultimo = x.shape[1] < tamano
            yield x, ultimo
            if ultimo:
                return

    def leer(self, n):
        """The next ``n`` frames from where the last read stopped."""
        return self._leer(n)[0]

    def saltar(self, n):
        self._archivo.seek(n, sf.SEEK_CUR)

    def ir(self, frame):
        """The next read starts at ``frame``."""
        self._archivo.seek(int(frame))

    def _leer(self, n):
        x = self._archivo.read(n, dtype='float32', always_2d=True).T
        if not self.sanear:
            return x, 0
        # One comparison catches NaN (never <= anything), the infinities and the absurd.
        buenas = np.abs(x) <= np.float32(LIMITE)
        if buenas.all():
            return x, 0
        malas = int(x.size - np.count_nonzero(buenas))
        x = np.where(buenas, x, np.float32(0.0))
        return x, malas


def comprobar_clip(entrada):
    if not os.path.exists(entrada):
        raise ErrorAudio('el clip no existe: %s' % entrada)
    if os.path.isdir(entrada):
        raise ErrorAudio('es una carpeta, no un clip: %s' % entrada)


def abrir_clip(entrada, trabajo, decodificar, contenedores):
    """The clip as a Fuente: read directly, or decoded by ``decodificar(entrada, trabajo)``
    into a float file in the work folder when its extension is one of ``contenedores``."""
    if os.path.splitext(entrada)[1].lower() in contenedores:
        return Fuente(decodificar(entrada, trabajo), sanear=True)
    return Fuente(entrada, describir=True, sanear=True)
