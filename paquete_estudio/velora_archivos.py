"""Output files: which format a result gets, and writing it without ever leaving half a file.

Every result is written to its destination path followed by ".velora-tmp" and renamed
over the destination only once it is complete; on any failure the temporary file is
removed and the destination is left as it was.
"""

import errno
import json
import os
import shutil

import numpy as np
import soundfile as sf

SUFIJO_TEMPORAL = '.velora-tmp'
# A finished temporary file read back for a corrective pass (see velora_acabado.entregar).
SUFIJO_APARTE = '.velora-tmp-1'
FORMATOS_PROPIOS = ('WAV', 'WAVEX', 'RF64', 'W64', 'AIFF', 'FLAC')
_EXTENSION_FORMATO = {'.wav': 'WAV', '.wave': 'WAV', '.aif': 'AIFF', '.aiff': 'AIFF', '.flac': 'FLAC'}
_LIMITE_WAV = 4_000_000_000  # bytes of data a plain WAV header can describe, with margin


class Formato:
    def __init__(self, formato, subtipo):
        self.formato = formato
        self.subtipo = subtipo

    @property
    def entero(self):
        """Integer samples: values outside -1..1 must be clipped before writing."""
        return self.subtipo not in ('FLOAT', 'DOUBLE')

    def __repr__(self):
        return 'Formato(%r, %r)' % (self.formato, self.subtipo)


def flotante_para(ruta):
    """The float (or deepest) format for a new file, chosen by its extension; WAV otherwise."""
    formato = _EXTENSION_FORMATO.get(os.path.splitext(ruta)[1].lower(), 'WAV')
    return Formato(formato, 'PCM_24' if formato == 'FLAC' else 'FLOAT')


def mismo_archivo(a, b):
    if os.path.abspath(a) == os.path.abspath(b):
        return True
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def formato_resultado(entrada, info_entrada, salida):
    """Format of a clip run's result.

    * Replacing the clip: the clip's own format and sample type (a 24-bit WAV stays 24-bit).
    * Beside the clip (same folder, another name): a float file, by the name's extension.
    * Elsewhere, with the clip's kind of extension (a stand-in that will later replace the
      clip): the clip's own format; otherwise a float file.
    """
    propio = info_entrada is not None and info_entrada.format in FORMATOS_PROPIOS
    if mismo_archivo(entrada, salida):
        if not propio:
            raise ValueError('no se puede sustituir este tipo de archivo por el resultado; '
                             'indica otro destino con --salida')
        return Formato(info_entrada.format, info_entrada.subtype)
    if os.path.dirname(os.path.abspath(entrada)) == os.path.dirname(os.path.abspath(salida)):
        return flotante_para(salida)
    ext_e = os.path.splitext(entrada)[1].lower()
    ext_s = os.path.splitext(salida)[1].lower()
    if propio and _EXTENSION_FORMATO.get(ext_e) is not None \
            and _EXTENSION_FORMATO.get(ext_e) == _EXTENSION_FORMATO.get(ext_s):
        return Formato(info_entrada.format, info_entrada.subtype)
    return flotante_para(salida)


def formato_mezcla(salida, del_resultado=None):
    """A remix keeps the format of the file it replaces. With nothing to replace it takes
    the format the clip run gave its result (recorded beside the stems), else a float one."""
    try:
        info = sf.info(salida)
    except Exception:
        info = None
    if info is not None and info.format in FORMATOS_PROPIOS:
        return Formato(info.format, info.subtype)
    if info is None and del_resultado is not None \
            and os.path.splitext(salida)[1].lower() == os.path.splitext(del_resultado[0])[1].lower():
        return Formato(del_resultado[1], del_resultado[2])
    return flotante_para(salida)


def _contenedor(formato, frames, canales, subtipo):
    """A WAV that would outgrow its 32-bit header is written as RF64 instead."""
    if formato in ('WAV', 'WAVEX'):
        bytes_muestra = {'PCM_16': 2, 'PCM_24': 3, 'PCM_32': 4, 'FLOAT': 4, 'DOUBLE': 8}.get(subtipo, 4)
        if frames * canales * bytes_muestra > _LIMITE_WAV:
            return 'RF64'
    return formato


class Escritor:
    """Writes one audio file through its temporary name; ``terminar`` renames it into place."""

    def __init__(self, destino, frecuencia, canales, formato, frames_previstos=0):
        self.destino = destino
        self.temporal = destino + SUFIJO_TEMPORAL
        self.formato = formato
        self.frames = 0
        self.canales = int(canales)
        self._frecuencia = int(frecuencia)
        self._contenedor = _contenedor(formato.formato, frames_previstos, canales, formato.subtipo)
        borrar_temporal(destino)
        self._abrir_temporal()

    def _abrir_temporal(self):
        # Python's open reports a missing folder, a read-only place or a full disk with its
        # errno ("[Errno 13] ..."); libsndfile would only say "System error".
        with open(self.temporal, 'wb'):
            pass
        self._archivo = sf.SoundFile(self.temporal, 'w', samplerate=self._frecuencia, channels=self.canales,
                                     subtype=self.formato.subtipo, format=self._contenedor)

    def _comprobar_completo(self):
        """Raises when the closed temporary file holds fewer frames than were written: libsndfile
        does not report a write that ran out of disk."""
        try:
            escritos = sf.info(self.temporal).frames
        except Exception:
            escritos = -1
        if escritos != self.frames:
            espacio_suficiente(os.path.dirname(self.temporal), 1 << 20)
            raise OSError(errno.EIO, 'el archivo temporal quedó incompleto', self.temporal)

    def escribir(self, bloque):
        """bloque: (canales, n) float32."""
        datos = np.ascontiguousarray(np.asarray(bloque, dtype=np.float32).T)
        if self.formato.entero:
            # Results reach here under the true-peak ceiling (velora_acabado), so this never
            # flattens a peak; it only keeps a stray sample from wrapping around.
            np.clip(datos, -1.0, 1.0, out=datos)
        self._archivo.write(datos)
        self.frames += datos.shape[0]

    def escribir_intercalado(self, datos):
        """datos: (n, canales) float32, C-contiguous, already within -1..1 when integer."""
        self._archivo.write(datos)
        self.frames += datos.shape[0]

    def terminar(self):
        reemplaza = os.path.exists(self.destino)
        if reemplaza:
            self._archivo.close()
        else:
            _cerrar_sin_sincronizar(self._archivo)
        self._comprobar_completo()
        if os.path.exists(self.destino):
            try:
                shutil.copymode(self.destino, self.temporal)
            except OSError:
                pass
        os.replace(self.temporal, self.destino)

    def abandonar(self):
        try:
            self._archivo.close()
        except Exception:
            pass
        borrar_temporal(self.destino)

    def apartar(self):
        """Closes the finished temporary file (checked as ``terminar`` checks it) and moves it
        aside, beside itself, to be read again; returns its new path. ``reabrir`` then starts
        the destination's temporary file afresh."""
        self._archivo.close()
        self._comprobar_completo()
        aparte = self.destino + SUFIJO_APARTE
        os.replace(self.temporal, aparte)
        return aparte

    def reabrir(self):
        self.frames = 0
        self._abrir_temporal()


def _cerrar_sin_sincronizar(archivo):
    """Closes a written file without libsndfile's fsync. Only a file that replaces another (the
    user's clip) needs its data on the disk before the rename; a new file costs a sync of
    several milliseconds, as much as the work on a short clip."""
    interno = getattr(archivo, '_file', None)
    cerrar = getattr(getattr(sf, '_snd', None), 'sf_close', None)
    if interno is None or cerrar is None:
        archivo.close()
        return
    archivo._file = None
    if cerrar(interno) != 0:
        raise OSError(errno.EIO, 'no se pudo cerrar el archivo temporal')


def borrar_temporal(destino):
    """Removes the temporary files of a destination, a crash's leftovers included."""
    for sufijo in (SUFIJO_TEMPORAL, SUFIJO_APARTE):
        try:
            os.remove(destino + sufijo)
        except FileNotFoundError:
            pass


def espacio_suficiente(carpeta, bytes_necesarios):
    """Raises the system's own "No space left on device" error, with how much is needed and
    how much is free, when the folder's disk (statvfs: the space open to this user) cannot
    take ``bytes_necesarios`` more."""
    try:
        libre = shutil.disk_usage(carpeta).free
    except OSError:
        return
    if libre < bytes_necesarios:
        raise OSError(errno.ENOSPC, '%s; se necesitan %s y hay %s libres'
                      % (os.strerror(errno.ENOSPC), texto_bytes(bytes_necesarios), texto_bytes(libre)), carpeta)


def texto_bytes(n):
    """A size as people read it: "2.1 GB", "350 MB", "12 kB"."""
    n = max(0, int(n))
    for unidad, tamano in (('GB', 10 ** 9), ('MB', 10 ** 6), ('kB', 10 ** 3)):
        if n >= tamano:
            valor = n / tamano
            return ('%.1f %s' if valor < 100 else '%.0f %s') % (valor, unidad)
    return '%d B' % n


def bytes_audio(frames, canales, formato):
    por_muestra = {'PCM_S8': 1, 'PCM_U8': 1, 'PCM_16': 2, 'PCM_24': 3, 'PCM_32': 4, 'FLOAT': 4,
                   'DOUBLE': 8}.get(formato.subtipo, 4)
    return int(frames) * int(canales) * por_muestra + 65536


def escribir_manifiesto(carpeta, frecuencia, muestras, nombres, extra):
    datos = {'sr': frecuencia, 'muestras': int(muestras), 'pistas': list(nombres)}
    datos.update(extra)
    ruta = os.path.join(carpeta, 'pistas.json')
    temporal = ruta + SUFIJO_TEMPORAL
    with open(temporal, 'w', encoding='utf-8') as f:
        json.dump(datos, f, ensure_ascii=False, indent=1)
        f.write('\n')
    os.replace(temporal, ruta)
