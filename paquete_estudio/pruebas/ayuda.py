"""Fixtures and helpers shared by the engine tests: short generated clips, running the
engine the way the app does, and the app's reading of an "ERROR " text."""

import os
import subprocess
import sys
import tempfile

import numpy as np
import soundfile as sf

PAQUETE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(PAQUETE, 'velora_estudio.py')
if PAQUETE not in sys.path:
    sys.path.insert(0, PAQUETE)

PREFIJOS = ('PROGRESO ', 'ETAPA ', 'LISTO', 'PISTAS ok', 'ERROR ')


def voz_sintetica(sr=48000, segundos=1.5, semilla=1, amplitud=0.3):
    """Speech-like test signal: voiced 'syllables' of a gliding harmonic tone with a
    falling spectrum, separated by short pauses, after 0.3 s of silence."""
    rng = np.random.default_rng(semilla)
    n = int(sr * segundos)
    t = np.arange(n) / sr
    f0 = 140.0 + 40.0 * np.sin(2 * np.pi * 0.7 * t)
    fase = 2 * np.pi * np.cumsum(f0) / sr
    x = np.zeros(n)
    for h in range(1, 30):
        if h * 220 > sr / 2.2:
            break
        x += np.sin(h * fase + rng.uniform(0, 6.28)) / h
    env = np.zeros(n)
    pos = int(0.3 * sr)
    while pos < n:
        largo = int(rng.uniform(0.15, 0.3) * sr)
        trozo = np.hanning(largo)[:max(0, min(largo, n - pos))]
        env[pos:pos + trozo.size] = trozo * rng.uniform(0.5, 1.0)
        pos += largo + int(rng.uniform(0.05, 0.15) * sr)
    x *= env
    return amplitud * x / np.max(np.abs(x))


def ruido_blanco(n, snr_db, referencia, semilla=2):
    rng = np.random.default_rng(semilla)
    r = rng.standard_normal(n)
    activo = np.mean(referencia[np.abs(referencia) > 1e-4] ** 2)
    return r * np.sqrt(activo / np.mean(r ** 2) / 10 ** (snr_db / 10.0))


def sisdr(ref, est):
    ref = ref - ref.mean()
    est = est - est.mean()
    a = np.dot(est, ref) / np.dot(ref, ref)
    e = est - a * ref
    return 10 * np.log10(np.dot(a * ref, a * ref) / max(np.dot(e, e), 1e-30))


def escribir(ruta, datos, sr=48000, subtype='PCM_24', format=None):
    sf.write(ruta, datos, sr, subtype=subtype, format=format)
    return ruta


def correr(*args, entorno=None):
    """Runs the engine as the app does (isolated interpreter); returns (status, lines)."""
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE='1', OMP_NUM_THREADS='1')
    if entorno:
        env.update(entorno)
    fin = subprocess.run([sys.executable, '-I', SCRIPT] + [str(a) for a in args], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    lineas = [l.strip() for l in fin.stdout.decode('utf-8').split('\n') if l.strip()]
    return fin.returncode, lineas


def protocolo(lineas):
    """Only the lines the app reads (the interpreter could print others)."""
    return [l for l in lineas if l.startswith(PREFIJOS)]


def etapas(lineas):
    return [l[len('ETAPA '):] for l in lineas if l.startswith('ETAPA ')]


def errores(lineas):
    return [l[len('ERROR '):] for l in lineas if l.startswith('ERROR ')]


# The app's fragment table for engine errors, row by row, as the user gets them.
FILAS_ERROR = (
    (1, ('no se pudo leer el audio', 'LibsndfileError')),
    (2, ('MemoryError', 'alloc', 'Cannot allocate')),
    (3, ('Errno 28', 'No space')),
    (4, ('Errno 13', 'Errno 30', 'Permission', 'Read-only')),
    (5, ('No such file', 'Errno 2')),
)


def fila_error(texto):
    for fila, fragmentos in FILAS_ERROR:
        if any(f in texto for f in fragmentos):
            return fila
    return 6


class Carpeta:
    """A temporary folder for one test."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix='velora-prueba-')
        self.ruta = self._tmp.name

    def __call__(self, *partes):
        return os.path.join(self.ruta, *partes)

    def limpiar(self):
        self._tmp.cleanup()


def bytes_de(ruta):
    with open(ruta, 'rb') as f:
        return f.read()


def correr_aqui(*args):
    """Runs the engine's entry point in this process (no interpreter start-up per run);
    returns (status, lines) like ``correr``."""
    import contextlib
    import io
    import velora_estudio
    salida = io.StringIO()
    with contextlib.redirect_stdout(salida):
        estado = velora_estudio.main([str(a) for a in args])
    return estado, [l.strip() for l in salida.getvalue().split('\n') if l.strip()]
