"""What the process-level benchmarks share: an isolated user (with the scripted test engine or this tree's
reference engine), a clip, and the CPU time of a running process read from /proc."""
import os
import struct
import tempfile
import time
import wave

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MOTOR = os.path.join(RAIZ, "tests", "motores_prueba", "motor.py")
MOTOR_REFERENCIA = os.path.join(RAIZ, "paquete_estudio", "velora_estudio.py")
TICKS = os.sysconf("SC_CLK_TCK")


def compilado(nombre):
    """A built executable: build/<nombre> or build/bench/<nombre>; BANCO_APP names another build of the
    app to measure instead (an earlier commit's, for a before-and-after)."""
    if nombre == "velora-voice-studio" and os.environ.get("BANCO_APP"):
        return os.environ["BANCO_APP"]
    for ruta in (os.path.join(RAIZ, "build", nombre), os.path.join(RAIZ, "build", "bench", nombre)):
        if os.access(ruta, os.X_OK):
            return ruta
    raise SystemExit("no está compilado: " + nombre)


def escribir_clip(ruta, segundos, frecuencia=48000):
    """A stereo 16-bit WAV with a quiet tone, written in one go."""
    n = int(segundos * frecuencia)
    uno = struct.pack("<hh", 1200, 1200) + struct.pack("<hh", -1200, -1200)
    with wave.open(ruta, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(frecuencia)
        w.writeframes(uno * (n // 2))


def entorno_aislado(carpeta, motor, idioma, **otras):
    """The environment of an isolated user whose home is `carpeta` and whose engine is the script `motor`:
    this process's own without any VELORA_ variable, the XDG folders and TMPDIR in that home, a private lock
    folder, the language `idioma`, and the variables `otras`."""
    run = os.path.join(carpeta, "run")
    os.makedirs(run, mode=0o700)
    env = {k: v for k, v in os.environ.items() if not k.startswith("VELORA_")}
    env.update({
        "HOME": carpeta,
        "XDG_CONFIG_HOME": os.path.join(carpeta, ".config"),
        "XDG_CACHE_HOME": os.path.join(carpeta, ".cache"),
        "XDG_DATA_HOME": os.path.join(carpeta, ".local", "share"),
        "XDG_RUNTIME_DIR": run,
        "TMPDIR": carpeta,
        "VELORA_ESTUDIO_PYTHON": "/usr/bin/python3",
        "VELORA_ESTUDIO_SCRIPT": motor,
        "VELORA_VOZ_IDIOMA": idioma,
    })
    env.update(otras)
    return env


def usuario(guion):
    """An isolated home whose engine is the scripted test engine doing `guion`; returns (folder, env)."""
    carpeta = tempfile.mkdtemp(prefix="velora-banco-")
    return carpeta, entorno_aislado(carpeta, MOTOR, "es", VELORA_PRUEBA_GUION=guion)


def usuario_app(base):
    """The environment of an isolated user, in a new folder under `base`, whose engine is this tree's
    reference engine, speaking English."""
    return entorno_aislado(tempfile.mkdtemp(prefix="usuario-", dir=base), MOTOR_REFERENCIA, "en")


def cpu_segundos(pid):
    """User plus system CPU time of a process (all its threads, not its children)."""
    with open("/proc/%d/stat" % pid) as f:
        campos = f.read().rsplit(")", 1)[1].split()
    return (int(campos[11]) + int(campos[12])) / TICKS


def linea_del_registro(carpeta, prefijo, limite_s):
    """Waits for a line starting with `prefijo` in the app's log under `carpeta`; its rest, or None."""
    fin = time.time() + limite_s
    while time.time() < fin:
        for raiz, _, archivos in os.walk(carpeta):
            if "Velora Voice Studio.log" in archivos:
                with open(os.path.join(raiz, "Velora Voice Studio.log"), errors="replace") as f:
                    for linea in f:
                        if linea.startswith(prefijo):
                            return linea[len(prefijo):].strip()
        time.sleep(0.005)
    return None


def mediana(valores):
    v = sorted(valores)
    n = len(v)
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])
