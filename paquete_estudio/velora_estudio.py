#!/usr/bin/python3
"""Velora Voice Studio reference engine: speech enhancement with a classical cleaner ("rapido")
and two learned ones ("v1", "v2") whose models live in the models folder.

Clip run:
    velora_estudio.py CLIP --modo estudio|natural [--salida RESULT] [--limpiador rapido|v1|v2]
                      [--pistas FOLDER] [--sonoridad -16|-14|-23|-24|mantener]
Remix run:
    velora_estudio.py RESULT --mezclar FOLDER --intensidad 0.0-100.0 --fondo 0.0-100.0
                      [--sonoridad -16|-14|-23|-24|mantener]
Serve mode (one process for many jobs, see velora_servicio):
    velora_estudio.py --servir [--nucleos N]
Either run takes --nucleos N too: how many cores the engine may use.

It talks to the app in lines on standard output, each flushed at once: "PROGRESO <0..1>"
(never going down), "ETAPA <Spanish stage text>", "PISTAS ok" once the stems are written,
"INFORME <json>" once the result is in place (what was measured of the clip and of the
result: see velora_acabado.informe), "ERROR <exception text>" on failure, and "LISTO" last,
only when the result is complete.

--sonoridad: the integrated loudness of the result's speech, in LUFS (BS.1770-4, gated by
the engine's speech presence), or "mantener" (no loudness gain). Every result is held at or
under -1.0 dBTP by a true-peak limiter whatever the choice. Without it: "estudio" aims at
-16, "natural" keeps its level, and a remix takes the clip run's choice (kept in the stems'
"pistas.json"), else keeps its level.
The result is written to RESULT.velora-tmp and renamed over RESULT when finished.
Models folder: $VELORA_ESTUDIO_MODELOS when set and not empty, else "modelos" beside this script.
"""

import os
import sys

# Run with -I the script's folder is not on the module path; the helpers live beside it.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# -I also ignores PYTHONDONTWRITEBYTECODE, which the app sets: honour it here, so the
# package folder (possibly read-only) never gets bytecode caches.
sys.dont_write_bytecode = True

from velora_errores import ErrorAudio, ErrorModelo, ErrorUso, Interrumpido  # noqa: E402


class Protocolo:
    """The engine's side of the line protocol."""

    def __init__(self, salida=None):
        self._salida = salida or sys.stdout
        self._ultimo = -1.0
        self.terminado = False

    def _linea(self, texto):
        self._salida.write(texto.replace('\r', ' ').replace('\n', ' ') + '\n')
        self._salida.flush()

    def progreso(self, fraccion, paso=0.005):
        """Reports progress only when it grew by at least ``paso`` (or reaches the end)."""
        fraccion = min(max(float(fraccion), 0.0), 1.0)
        if fraccion <= self._ultimo or (fraccion - self._ultimo < paso and fraccion < 1.0):
            return
        self._ultimo = fraccion
        self._linea('PROGRESO %.4f' % fraccion)

    def etapa(self, texto):
        self._linea('ETAPA ' + texto)

    def pistas_ok(self):
        self._linea('PISTAS ok')

    def listo(self):
        """Once: a run may announce its result before it removes its work files."""
        if not self.terminado:
            self.terminado = True
            self._linea('LISTO')

    def error(self, texto):
        self._linea('ERROR ' + texto)

    def informe(self, datos):
        """The report of a finished run: one line of JSON, every number finite."""
        import json
        self._linea('INFORME ' + json.dumps(datos, ensure_ascii=False, allow_nan=False, separators=(',', ':')))


def texto_de_error(e):
    """The exception's type and text: the app looks for fragments such as "MemoryError",
    "LibsndfileError", "[Errno 28]" or "no se pudo leer el audio" in it."""
    mensaje = str(e).strip()
    nombre = type(e).__name__
    return nombre + (': ' + mensaje if mensaje else '')


# ----------------------------------------------------------------------- arguments

_OPCIONES = ('--modo', '--salida', '--limpiador', '--pistas', '--mezclar', '--intensidad', '--fondo', '--nucleos',
             '--sonoridad')
SONORIDADES = ('-16', '-14', '-23', '-24', 'mantener')
_SOLO_CLIP = ('--modo', '--salida', '--limpiador', '--pistas')
MODOS = ('estudio', 'natural')
_MODELOS_LIMPIADOR = {'v1': 'denoiser.safetensors', 'v2': 'reuse_la.onnx'}


def leer_argumentos(argv):
    """Returns a dict with 'ruta' and the options given. Raises ErrorUso on anything odd."""
    ruta = None
    valores = {}
    i = 0
    while i < len(argv):
        a = argv[i]
        if a in _OPCIONES:
            if i + 1 >= len(argv):
                raise ErrorUso('falta el valor de %s' % a)
            if a in valores:
                raise ErrorUso('%s aparece dos veces' % a)
            valores[a] = argv[i + 1]
            i += 2
        elif a.startswith('--'):
            raise ErrorUso('opción desconocida: %s' % a)
        else:
            if ruta is not None:
                raise ErrorUso('sobra un argumento: %s' % a)
            ruta = a
            i += 1
    if ruta is None or ruta == '':
        raise ErrorUso('falta la ruta del clip o del resultado')
    pedido = {'ruta': os.path.abspath(ruta)}
    if '--nucleos' in valores:
        pedido['nucleos'] = leer_nucleos(valores['--nucleos'])
    if '--sonoridad' in valores:
        if valores['--sonoridad'] not in SONORIDADES:
            raise ErrorUso('sonoridad desconocida: %s (-16, -14, -23, -24 o mantener)' % valores['--sonoridad'])
        pedido['sonoridad'] = valores['--sonoridad']
    if '--mezclar' in valores:
        sobran = [o for o in _SOLO_CLIP if o in valores]
        if sobran:
            raise ErrorUso('--mezclar no admite %s' % ', '.join(sobran))
        pedido['mezclar'] = os.path.abspath(valores['--mezclar'])
        pedido['intensidad'] = _numero(valores.get('--intensidad', '100.0'), '--intensidad')
        pedido['fondo'] = _numero(valores.get('--fondo', '0.0'), '--fondo')
        return pedido
    for o in ('--intensidad', '--fondo'):
        if o in valores:
            raise ErrorUso('%s solo vale con --mezclar' % o)
    modo = valores.get('--modo')
    if modo is None:
        raise ErrorUso('falta --modo (estudio o natural)')
    if modo not in MODOS:
        raise ErrorUso('modo desconocido: %s (estudio o natural)' % modo)
    pedido['modo'] = modo
    pedido['salida'] = os.path.abspath(valores.get('--salida', ruta))
    limpiador = valores.get('--limpiador', 'rapido')
    if limpiador in _MODELOS_LIMPIADOR:
        # Checked here so a missing model fails at once; its contents are checked when it loads.
        carpeta = carpeta_modelos()
        ruta = os.path.join(carpeta, _MODELOS_LIMPIADOR[limpiador])
        if not os.path.isfile(ruta):
            raise ErrorModelo(limpiador, 'falta %s' % ruta)
        pedido['modelos'] = carpeta
    elif limpiador != 'rapido':
        raise ErrorUso('limpiador desconocido: %s' % limpiador)
    pedido['limpiador'] = limpiador
    if '--pistas' in valores:
        pedido['pistas'] = os.path.abspath(valores['--pistas'])
    return pedido


def carpeta_modelos():
    carpeta = os.environ.get('VELORA_ESTUDIO_MODELOS', '')
    return carpeta if carpeta else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'modelos')


def leer_nucleos(texto):
    if not (texto.isascii() and texto.isdigit()) or len(texto) > 6 or int(texto) < 1:
        raise ErrorUso('--nucleos necesita un entero de 1 en adelante: %s' % texto)
    return int(texto)


def _numero(texto, opcion):
    try:
        valor = float(texto)
    except ValueError:
        raise ErrorUso('%s necesita un número: %s' % (opcion, texto))
    if valor != valor:
        raise ErrorUso('%s necesita un número: %s' % (opcion, texto))
    return valor


# ----------------------------------------------------------------------- decoding

# Everything here goes through ffmpeg; the app reads this literal to know which files it may hand over.
CONTENEDORES = ('.mp4', '.mov', '.m4v', '.mp3', '.m4a', '.aac', '.caf', '.mkv', '.webm', '.opus', '.ogg',
                '.oga', '.wma', '.avi', '.mts', '.m2ts', '.mpg', '.mpeg', '.3gp', '.flv', '.mxf', '.ac3', '.m4b')


def ffmpeg_disponible():
    import shutil
    return shutil.which('ffmpeg') or (os.path.exists('/usr/bin/ffmpeg') and '/usr/bin/ffmpeg')


def decodificar(entrada, carpeta):
    """Decodes the first audio stream of a video or compressed-audio container with ffmpeg
    into a float WAV in ``carpeta`` and returns its path."""
    import subprocess
    ffmpeg = ffmpeg_disponible()
    if not ffmpeg:
        raise ErrorAudio('este tipo de archivo necesita ffmpeg, que no está instalado')
    destino = os.path.join(carpeta, 'decodificado.wav')
    orden = [ffmpeg, '-nostdin', '-hide_banner', '-loglevel', 'error', '-y', '-i', entrada,
             '-map', '0:a:0', '-vn', '-c:a', 'pcm_f32le', '-rf64', 'auto', '-f', 'wav', destino]
    proceso = subprocess.run(orden, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    if proceso.returncode != 0 or not os.path.exists(destino):
        detalle = proceso.stderr.decode('utf-8', 'replace').strip().splitlines()
        raise ErrorAudio('ffmpeg no pudo decodificar el archivo (%s)' % (detalle[-1] if detalle else 'sin audio'))
    return destino


# ----------------------------------------------------------------------- main

def conservar_memoria_liberada():
    """Keeps freed block-sized arrays in the heap for the next block (glibc): otherwise
    every block's temporaries are fresh pages the kernel has to fault in and zero."""
    try:
        import ctypes
        libc = ctypes.CDLL(None)
        m_trim_threshold, m_mmap_threshold = -1, -3
        libc.mallopt(m_mmap_threshold, 32 << 20)   # the largest glibc takes
        libc.mallopt(m_trim_threshold, 1 << 30)
    except (OSError, AttributeError):
        pass


def principal(argv, protocolo):
    pedido = leer_argumentos(argv)
    conservar_memoria_liberada()
    if 'nucleos' in pedido and 'numpy' not in sys.modules:
        # The cores are used by processes, each with one thread of its numeric libraries.
        import velora_servicio
        velora_servicio.hilos_numericos(1)
    # Numeric modules load after the arguments are checked, so a bad call fails fast.
    import velora_motor
    if 'mezclar' in pedido:
        velora_motor.mezclar(pedido, protocolo)
    else:
        velora_motor.mejorar(pedido, protocolo, decodificar, CONTENEDORES)
    protocolo.progreso(1.0)
    protocolo.listo()


def leer_servir(argv):
    """The serve-mode command line: --servir [--nucleos N]. Returns N (None: the affinity's count)."""
    resto = [a for a in argv if a != '--servir']
    if len(resto) != len(argv) - 1:
        raise ErrorUso('--servir aparece dos veces')
    if not resto:
        return None
    if len(resto) == 2 and resto[0] == '--nucleos':
        return leer_nucleos(resto[1])
    raise ErrorUso('--servir solo admite --nucleos N')


def servir(argv):
    """Serve mode: the numeric modules are imported once here, before the workers fork."""
    import velora_servicio
    nucleos = leer_servir(argv)
    velora_servicio.hilos_numericos(1)
    conservar_memoria_liberada()
    import gc
    import velora_archivos
    import velora_mezcla
    import velora_motor  # numpy, scipy, soundfile and the stages
    # Work folders of killed runs go after a day; the workers' jobs only see their own folder.
    viejos = getattr(velora_motor, '_limpiar_trabajos_viejos', None)
    if viejos is not None:
        viejos()
    # Objects that exist now stay out of the collector's reach, so the workers' collections
    # do not copy the pages they share with this process.
    gc.collect()
    gc.freeze()
    import velora_paralelo

    def usa_nucleos(argv):
        try:
            return velora_paralelo.conviene_pedido(leer_argumentos(argv))
        except Exception:
            return False

    try:
        import velora_red  # noqa: F401  (the learned cleaners, when a job asks for one)
    except Exception:
        pass
    motor = velora_servicio.Motor(principal, Protocolo, texto_de_error, Interrumpido, leer_argumentos,
                                  velora_archivos.SUFIJO_TEMPORAL, velora_mezcla.NOMBRES, usa_nucleos)
    return velora_servicio.servir(motor, nucleos)


def main(argv=None):
    import signal

    argv = sys.argv[1:] if argv is None else argv
    if '--servir' in argv:
        try:
            return servir(argv)
        except ErrorUso as e:
            Protocolo().error(texto_de_error(e))
            return 2

    def al_terminar(numero, marco):
        raise Interrumpido('interrumpido por la señal %d' % numero)

    signal.signal(signal.SIGTERM, al_terminar)
    protocolo = Protocolo()
    try:
        principal(argv, protocolo)
    except BaseException as e:  # every failure becomes one ERROR line and a non-zero status
        try:
            protocolo.error(texto_de_error(e))
        except Exception:
            pass
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
