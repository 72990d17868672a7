"""Failures the engine reports with words of its own (the app matches fragments of them)."""


class ErrorUso(ValueError):
    """Bad command line."""


class ErrorAudio(ValueError):
    """The clip's audio cannot be read; the text always holds "no se pudo leer el audio"."""

    def __init__(self, detalle):
        super().__init__('no se pudo leer el audio: ' + detalle)


class Interrumpido(Exception):
    """The process was asked to stop (SIGTERM)."""
