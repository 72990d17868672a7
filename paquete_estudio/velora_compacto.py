"""Compact work files: the engine's intermediate versions of a clip at 16 bits per sample.

A work file is read back only by the engine's own later passes, so it needs neither a
header nor a float's range: each stretch of ``TRAMO`` frames is stored as 16-bit integers
scaled to that stretch's own peak (the scales stay in memory, four bytes per stretch).
That is half a float file, no more than a 16-bit result, and keeps every stretch about
90 dB above its own rounding, whatever its level (a quiet clip is not rounded against full
scale, and a later gain of +30 dB still leaves the rounding far below the noise floor).
"""

import ctypes
import os

import numpy as np

TRAMO = 65536                 # frames per scaled stretch
_MAXIMO = 32767.0


class EscritorCompacto:
    """Written forwards in blocks of any size (canales, n) float32, like ``velora_archivos.Escritor``;
    ``terminar`` hands back the reader's description of what was written."""

    def __init__(self, ruta, canales):
        self.destino = ruta
        self.canales = int(canales)
        self.escalas = []
        self.frames = 0
        self._pendiente = np.zeros((self.canales, 0), dtype=np.float32)
        self._fd = os.open(ruta, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o600)

    def escribir(self, bloque):
        bloque = np.asarray(bloque, dtype=np.float32)
        if self._pendiente.shape[1]:
            bloque = np.concatenate([self._pendiente, bloque], axis=1)
        llenos = (bloque.shape[1] // TRAMO) * TRAMO
        for i in range(0, llenos, TRAMO):
            self._tramo(bloque[:, i:i + TRAMO])
        self._pendiente = bloque[:, llenos:].copy()

    def _tramo(self, x):
        pico = float(np.max(np.abs(x))) if x.size else 0.0
        if not np.isfinite(pico):
            raise ValueError('muestras no finitas en un archivo de trabajo')
        escala = pico / _MAXIMO if pico > 0.0 else 1.0
        q = np.rint(x.T * np.float32(1.0 / escala)).astype('<i2')
        datos = q.tobytes()
        vista = memoryview(datos)
        while vista:
            n = os.write(self._fd, vista)
            vista = vista[n:]
        self.escalas.append(escala)
        self.frames += x.shape[1]

    def terminar(self):
        if self._pendiente.shape[1]:
            self._tramo(self._pendiente)
            self._pendiente = self._pendiente[:, :0]
        os.close(self._fd)
        self._fd = -1
        return self

    def abandonar(self):
        if self._fd >= 0:
            os.close(self._fd)
            self._fd = -1
        try:
            os.remove(self.destino)
        except OSError:
            pass


class _Liberador:
    """Gives the disk back behind the last reader of a file (Linux: a punched hole keeps the
    file's size and frees its blocks), so a pass that reads a work file for the last time
    while it writes the result never holds both whole. Where the file system cannot punch,
    nothing is freed early."""

    _fallocate = None

    def __init__(self, ruta):
        self.hecho = 0
        self.fd = -1
        if _Liberador._fallocate is None:
            try:
                f = ctypes.CDLL(None, use_errno=True).fallocate
                f.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int64, ctypes.c_int64]
                f.restype = ctypes.c_int
                _Liberador._fallocate = f
            except (OSError, AttributeError):
                _Liberador._fallocate = False
        if _Liberador._fallocate:
            try:
                self.fd = os.open(ruta, os.O_WRONLY | os.O_CLOEXEC)
            except OSError:
                self.fd = -1

    def hasta(self, byte):
        paso = 1 << 20
        byte = (byte // paso) * paso
        if self.fd < 0 or byte <= self.hecho:
            return
        # FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE
        if _Liberador._fallocate(self.fd, 3, self.hecho, byte - self.hecho) != 0:
            os.close(self.fd)
            self.fd = -1
            return
        self.hecho = byte

    def cerrar(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


class Liberando:
    """A source read once from start to end (a decoded container) whose file gives its blocks
    back to the disk behind the reading. The header stays (the first megabyte), and a margin
    of two megabytes behind the reader is kept for the library's own buffering."""

    def __init__(self, fuente):
        self._fuente = fuente
        self._liberador = _Liberador(fuente.ruta)
        self._por_frame = 4 * fuente.canales        # decoded containers are float files

    def __getattr__(self, nombre):
        return getattr(self._fuente, nombre)

    def bloques(self, tamano):
        leidos = 0
        try:
            for x, ultimo in self._fuente.bloques(tamano):
                leidos += x.shape[1]
                yield x, ultimo
                margen = leidos * self._por_frame - (2 << 20)
                if margen > (1 << 20):
                    self._liberador.hecho = max(self._liberador.hecho, 1 << 20)
                    self._liberador.hasta(margen)
        finally:
            self._liberador.cerrar()


class FuenteCompacta:
    """Reads a finished compact file with the interface of ``velora_fuente.Fuente``; with
    ``ultima_lectura`` what was read (or skipped) is given back to the disk as it goes."""

    def __init__(self, escrito, frecuencia, ultima_lectura=False):
        self.ruta = escrito.destino
        self.canales = escrito.canales
        self.frames = escrito.frames
        self.frecuencia = frecuencia
        self.info = None
        self._escalas = list(escrito.escalas)
        self._f = open(self.ruta, 'rb', buffering=0)
        self._pos = 0
        self._liberador = _Liberador(self.ruta) if ultima_lectura else None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.cerrar()

    def cerrar(self):
        self._f.close()
        if self._liberador is not None:
            self._liberador.cerrar()

    def _avanzado(self):
        if self._liberador is not None:
            self._liberador.hasta(self._pos * self.canales * 2)

    def _leer(self, n):
        n = int(max(0, min(n, self.frames - self._pos)))
        salida = np.empty((self.canales, n), dtype=np.float32)
        hechos = 0
        while hechos < n:
            tramo, dentro = divmod(self._pos, TRAMO)
            toma = min(n - hechos, TRAMO - dentro, self.frames - self._pos)
            self._f.seek(self._pos * self.canales * 2)
            datos = self._f.read(toma * self.canales * 2)
            if len(datos) != toma * self.canales * 2:
                raise OSError('el archivo de trabajo terminó antes de tiempo: %s' % self.ruta)
            q = np.frombuffer(datos, dtype='<i2').reshape(toma, self.canales).T
            np.multiply(q, np.float32(self._escalas[tramo]), out=salida[:, hechos:hechos + toma], casting='unsafe')
            hechos += toma
            self._pos += toma
        self._avanzado()
        return salida

    def inicio(self, n):
        self._pos = 0
        x = self._leer(int(min(n, self.frames)))
        self._pos = 0
        return x

    def bloques(self, tamano):
        self._pos = 0
        while True:
            x = self._leer(tamano)
            ultimo = x.shape[1] < tamano
            yield x, ultimo
            if ultimo:
                return

    def leer(self, n):
        return self._leer(n)

    def saltar(self, n):
        self._pos = min(self.frames, self._pos + int(n))
        self._avanzado()


def bytes_compactos(frames, canales):
    return int(frames) * int(canales) * 2
