"""Where a run's samples come from: the clip (a container decoded first) or a work file,
handed out block by block as float32 (canales, n) arrays."""

import os

import soundfile as sf

from velora_errores import ErrorAudio


class Fuente:
    """An open audio file read forwards in blocks. Closed by ``cerrar`` (or ``with``)."""

    def __init__(self, ruta, describir=False):
        self.ruta = ruta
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
        x = self._leer(int(min(n, self.frames)))
        self._archivo.seek(0)
        return x

    def bloques(self, tamano):
        """(x, ultimo) for consecutive blocks of ``tamano`` frames from the start; the last
        is shorter (empty when the length is a multiple of ``tamano``)."""
        self._archivo.seek(0)
        while True:
            x = self._leer(tamano)
            ultimo = x.shape[1] < tamano
            yield x, ultimo
            if ultimo:
                return

    def leer(self, n):
        """The next ``n`` frames from where the last read stopped."""
        return self._leer(n)

    def saltar(self, n):
        self._archivo.seek(n, sf.SEEK_CUR)

    def ir(self, frame):
        """The next read starts at ``frame``."""
        self._archivo.seek(int(frame))

    def _leer(self, n):
        return self._archivo.read(n, dtype='float32', always_2d=True).T


def comprobar_clip(entrada):
    if not os.path.exists(entrada):
        raise ErrorAudio('el clip no existe: %s' % entrada)
    if os.path.isdir(entrada):
        raise ErrorAudio('es una carpeta, no un clip: %s' % entrada)


def abrir_clip(entrada, trabajo, decodificar, contenedores):
    """The clip as a Fuente: read directly, or decoded by ``decodificar(entrada, trabajo)``
    into a float file in the work folder when its extension is one of ``contenedores``."""
    if os.path.splitext(entrada)[1].lower() in contenedores:
        return Fuente(decodificar(entrada, trabajo))
    return Fuente(entrada, describir=True)
