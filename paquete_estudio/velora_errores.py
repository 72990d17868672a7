"""Failures the engine reports with words of its own (the app matches fragments of them)."""


class ErrorUso(ValueError):
    """Bad command line."""


class ErrorAudio(ValueError):
    """The clip's audio cannot be read; the text always holds "no se pudo leer el audio"."""

    def __init__(self, detalle):
        super().__init__('no se pudo leer el audio: ' + detalle)


class Interrumpido(Exception):
    """The process was asked to stop (SIGTERM)."""


class ErrorModelo(ValueError):
    """A cleaner's model file is missing, damaged or not the one this engine expects. The text
    always holds "el modelo <name> no se pudo leer; reinstala el motor" (the app matches the type name)."""

    def __init__(self, nombre, detalle=''):
        texto = 'el modelo %s no se pudo leer; reinstala el motor' % nombre
        super().__init__(texto + (' (%s)' % detalle if detalle else ''))
