# A stand-in engine for the tests. It does what the variable VELORA_PRUEBA_GUION says, one command per line:
#   di TEXT        print TEXT and a line feed on standard output
#   err TEXT       the same on standard error
#   crudo TEXT     print TEXT without a line feed
#   rafaga N       print N progress lines as fast as possible
#   duerme S       sleep S seconds
#   cuelga         sleep for ever
#   nieto          start a helper that keeps the output pipe open and sleeps for ever
#   parcial        write the partial result "<result>.velora-tmp"
#   resultado      write the result file itself (a few bytes of text)
#   audio          write a usable result: a float WAV with the clip's rate, channels and length (a low constant)
#   marca PATH     create the file PATH (tells a test how far the engine got)
#   sal N          exit with status N
# VELORA_PRUEBA_REGISTRO names a JSON file that receives the argv, the environment and the pid.
# VELORA_PRUEBA_TIEMPOS names a file that gets "inicio <time> <pid>" and "fin <time> <pid>" lines appended.
import json
import os
import struct
import subprocess
import sys
import time


def anotar_tiempo(palabra):
    ruta = os.environ.get("VELORA_PRUEBA_TIEMPOS")
    if ruta:
        with open(ruta, "a") as f:
            f.write("%s %.6f %d\n" % (palabra, time.time(), os.getpid()))


def resultado():
    args = sys.argv[1:]
    if "--salida" in args:
        return args[args.index("--salida") + 1]
    return args[0] if args else "sin-resultado"


def forma_del_clip(ruta):
    """(rate, channels, frames) of the clip; 48 kHz mono, one second, when soundfile cannot read it."""
    try:
        import soundfile
        info = soundfile.info(ruta)
        return int(info.samplerate), int(info.channels), int(info.frames)
    except Exception:
        return 48000, 1, 48000


def escribir_audio(ruta, entrada):
    frecuencia, canales, frames = forma_del_clip(entrada)
    muestra = struct.pack("<f", 0.01)
    datos = muestra * (frames * canales)
    bloque = 4 * canales
    cabecera = b"RIFF" + struct.pack("<I", 36 + len(datos)) + b"WAVE"
    cabecera += b"fmt " + struct.pack("<IHHIIHH", 16, 3, canales, frecuencia, frecuencia * bloque, bloque, 32)
    cabecera += b"data" + struct.pack("<I", len(datos))
    with open(ruta, "wb") as f:
        f.write(cabecera)
        f.write(datos)


def main():
    anotar_tiempo("inicio")
    registro = os.environ.get("VELORA_PRUEBA_REGISTRO")
    nietos = []
    if registro:
        with open(registro + ".tmp", "w") as f:
            json.dump({"argv": sys.argv, "env": dict(os.environ), "pid": os.getpid(),
                       "pgid": os.getpgid(0), "nice": os.nice(0)}, f)
        os.replace(registro + ".tmp", registro)

    for orden in os.environ.get("VELORA_PRUEBA_GUION", "").split("\n"):
        palabra, _, resto = orden.partition(" ")
        if palabra == "di":
            sys.stdout.write(resto + "\n")
            sys.stdout.flush()
        elif palabra == "err":
            sys.stderr.write(resto + "\n")
            sys.stderr.flush()
        elif palabra == "crudo":
            sys.stdout.write(resto)
            sys.stdout.flush()
        elif palabra == "rafaga":
            n = int(resto)
            sys.stdout.write("".join("PROGRESO %.6f\n" % (i / n) for i in range(n)))
            sys.stdout.flush()
        elif palabra == "duerme":
            time.sleep(float(resto))
        elif palabra == "espera":
            while not os.path.exists(resto):
                time.sleep(0.02)
        elif palabra == "cuelga":
            while True:
                time.sleep(1000)
        elif palabra == "nieto":
            p = subprocess.Popen([sys.executable, "-c", "import time\nwhile True: time.sleep(1000)"])
            nietos.append(p.pid)
            if registro:
                with open(registro + ".nieto", "w") as f:
                    f.write(str(p.pid))
        elif palabra == "parcial":
            with open(resultado() + ".velora-tmp", "w") as f:
                f.write("parcial")
        elif palabra == "resultado":
            with open(resultado(), "w") as f:
                f.write("resultado")
        elif palabra == "audio":
            escribir_audio(resultado(), sys.argv[1] if len(sys.argv) > 1 else "")
        elif palabra == "marca":
            open(resto, "w").close()
        elif palabra == "sal":
            anotar_tiempo("fin")
            os._exit(int(resto))

    anotar_tiempo("fin")


main()
