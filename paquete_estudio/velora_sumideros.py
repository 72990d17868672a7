"""Where a run's output goes: the result and stem writers, kept as one group so that a
failure abandons all of them, and the progress each pass reports."""

import os

import velora_archivos as archivos


class Escritores:
    """Everything written by one run: abandoned together on failure."""

    def __init__(self):
        self.abiertos = []
        self.terminados = []

    def nuevo(self, *args, **kw):
        return self.agregar(archivos.Escritor(*args, **kw))

    def agregar(self, e):
        """Any writer with ``destino``, ``terminar`` and ``abandonar`` (a work file too)."""
        self.abiertos.append(e)
        return e

    def terminar(self, e):
        """Renames a finished file into place; it is removed again if the run fails later."""
        e.terminar()
        self.abiertos.remove(e)
        self.terminados.append(e.destino)

    def colocar(self, e):
        """Renames the run's result into place, last: nothing is removed after this."""
        e.terminar()
        self.abiertos.remove(e)

    def abandonar(self, borrar_terminados):
        for e in self.abiertos:
            e.abandonar()
        self.abiertos = []
        for ruta in borrar_terminados:
            try:
                os.remove(ruta)
            except OSError:
                pass


class Progreso:
    """Progress of one pass over ``total`` frames, reported as the run's fraction
    ``desde`` .. ``hasta``."""

    def __init__(self, protocolo, desde, hasta, total):
        self.protocolo = protocolo
        self.desde = float(desde)
        self.hasta = float(hasta)
        self.total = max(int(total), 1)

    def avanzar(self, hechos):
        self.protocolo.progreso(self.desde + (self.hasta - self.desde) * hechos / self.total)


class Pistas:
    """The stem files of a run, by name, in ``carpeta`` (None: no stems asked for)."""

    FLOTANTE = archivos.Formato('WAV', 'FLOAT')

    def __init__(self, carpeta):
        self.carpeta = carpeta

    def __bool__(self):
        return bool(self.carpeta)

    def ruta(self, nombre):
        return os.path.join(self.carpeta, nombre + '.wav')

    def nueva(self, escritores, nombre, frecuencia, canales, frames):
        return escritores.nuevo(self.ruta(nombre), frecuencia, canales, self.FLOTANTE, frames)
