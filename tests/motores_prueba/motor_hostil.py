# A stand-in engine that misbehaves on purpose, for the batch's hostile-input tests. A clip run only; it
# prints the usual stage and progress lines, leaves what VELORA_PRUEBA_HOSTIL says at its result path, then
# "LISTO" (as if all were well):
#   cero                a WAV with no frames
#   un-fotograma-8k     one frame at 8 kHz, mono
#   nan                 the clip's layout, every sample NaN
#   un-nan              the clip's layout, one NaN sample
#   inf                 the clip's layout, +Inf and -Inf samples
#   canales-64          the clip's rate and length in 64 channels
#   segundo-streaminfo  the bytes of VELORA_PRUEBA_ARCHIVO (a FLAC with a second STREAMINFO) as the result
#   escribe-entrada     writes over its input (truncates it, writes garbage), then a good result, or the
#                       result of the mode named after it ("escribe-entrada nan")
#   bueno               a good result: the clip's layout, a quiet tone
#   enlace-entrada      the result is a symbolic link to its input
#   nodo-entrada        the result is a second name (a hard link) of its input
#   por-nombre          each clip as its file name says: "nan.wav" as nan, "bueno.mp4" as bueno…
# VELORA_PRUEBA_ESPERA, when set, is how many seconds to sleep before writing (two runs at once).
# VELORA_PRUEBA_PROGRESO, when set, is printed after "PROGRESO " once per word (nan, -nan, inf…).
# VELORA_PRUEBA_MARCA, when set, is a file that receives the engine's pid once it has started (a test waits
# for it, and may end the engine by it).
import math
import os
import shutil
import struct
import sys
import time


def decir(texto):
    sys.stdout.write(texto + "\n")
    sys.stdout.flush()


def forma_del_clip(ruta):
    try:
        import soundfile
        info = soundfile.info(ruta)
        return int(info.samplerate), int(info.channels), int(info.frames)
    except Exception:
        return 48000, 1, 48000


def wav_flotante(ruta, frecuencia, canales, frames, muestra):
    datos = bytearray()
    for i in range(frames):
        for c in range(canales):
            datos += struct.pack("<f", muestra(c, i))
    bloque = 4 * canales
    cabecera = b"RIFF" + struct.pack("<I", 36 + len(datos)) + b"WAVE"
    cabecera += b"fmt " + struct.pack("<IHHIIHH", 16, 3, canales, frecuencia, frecuencia * bloque, bloque, 32)
    cabecera += b"data" + struct.pack("<I", len(datos))
    with open(ruta, "wb") as f:
        f.write(cabecera)
        f.write(datos)


def tono(c, i):
    return 0.2 * math.sin(0.03 * (i + 5 * c))


def main():
    args = sys.argv[1:]
    entrada = args[0]
    salida = args[args.index("--salida") + 1] if "--salida" in args else entrada
    modo = os.environ.get("VELORA_PRUEBA_HOSTIL", "bueno")
    if modo == "por-nombre":
        modo = os.path.basename(entrada).split(".")[0]
    palabras = modo.split()
    escribe = "escribe-entrada" in palabras
    modo = ([p for p in palabras if p != "escribe-entrada"] or ["escribe-entrada" if escribe else "bueno"])[0]
    marca = os.environ.get("VELORA_PRUEBA_MARCA")
    if marca:
        with open(marca + ".tmp", "w") as f:
            f.write(str(os.getpid()))
        os.replace(marca + ".tmp", marca)

    decir("ETAPA Limpiando el ruido")
    decir("PROGRESO 0.2")
    for valor in os.environ.get("VELORA_PRUEBA_PROGRESO", "").split():
        decir("PROGRESO " + valor)
    espera = float(os.environ.get("VELORA_PRUEBA_ESPERA", "0"))
    if espera > 0:
        time.sleep(espera)
    frecuencia, canales, frames = forma_del_clip(entrada)
    if escribe:
        try:
            with open(entrada, "r+b") as f:
                f.truncate(0)
                f.write(b"el motor estuvo aqui" * 100)
            decir("ETAPA escribi la entrada")
        except OSError:
            decir("ETAPA la entrada no se puede escribir")

    if modo == "cero":
        wav_flotante(salida, frecuencia, canales, 0, tono)
    elif modo == "un-fotograma-8k":
        wav_flotante(salida, 8000, 1, 1, tono)
    elif modo == "nan":
        wav_flotante(salida, frecuencia, canales, frames, lambda c, i: float("nan"))
    elif modo == "un-nan":
        wav_flotante(salida, frecuencia, canales, frames, lambda c, i: float("nan") if i == frames // 2 else tono(c, i))
    elif modo == "inf":
        wav_flotante(salida, frecuencia, canales, frames, lambda c, i: (float("inf") if i % 2 else -float("inf")) if i % 1000 == 0 else tono(c, i))
    elif modo == "canales-64":
        wav_flotante(salida, frecuencia, 64, frames, tono)
    elif modo == "segundo-streaminfo":
        shutil.copyfile(os.environ["VELORA_PRUEBA_ARCHIVO"], salida)
    elif modo == "enlace-entrada":
        os.symlink(os.path.abspath(entrada), salida)
    elif modo == "nodo-entrada":
        os.link(entrada, salida)
    else:
        wav_flotante(salida, frecuencia, canales, frames, tono)

    decir("PROGRESO 1")
    decir("LISTO")


main()
