# A stand-in engine for the Resolve panel's tests: a clip run that can deliver stems and their manifest, and
# a remix run. It speaks the engine's line protocol and accepts the engine's options:
#   <clip> --modo M [--salida S] [--limpiador L] [--pistas CARPETA]
#   <resultado> --mezclar CARPETA --intensidad I --fondo F
# Every file it writes as a result is also copied into VELORA_PRUEBA_COPIAS (when set) as "resultado.wav" or
# "mezcla.wav", so a test can compare a destination with what the engine produced after the work folder
# is gone. Each run appends its argv as one JSON line to VELORA_PRUEBA_ARGUMENTOS (when set).
# VELORA_PRUEBA_AJUSTE holds words that change what it does:
#   falla          the clip run fails ("ERROR " line, no "LISTO")
#   sin-pistas     no stems even when asked for them
#   pistas-rotas   stems written as 16-bit integers (the application must refuse them), "PISTAS ok" anyway
#   falla-mezcla   the remix run fails
#   aviso          a safeguard stage note during the clip run
#   lento          the clip run takes about 2 s, reporting progress (time to cancel it)
#   rafaga         the clip run reports its progress 200 times in 2 s, in steps of half a percent
#   grande         a 16 MB result: the clip's frames after a 16 MB padding chunk (time to interrupt its hand-over)
#   cuelga         the clip run never ends
#   pausado        the clip run's progress goes with the clock over VELORA_PRUEBA_PAUSA seconds (6 by default)
# VELORA_PRUEBA_TIEMPOS, when set, names a file that gets "inicio <time> <clip>" and "fin <time> <clip>" lines
# for each clip run.
# VELORA_PRUEBA_INFORME, when set, is printed as "INFORME <its text>" just before "LISTO" (clip runs and
# remixes alike). The loudness and core-count options are accepted and only recorded; this text does not
# name them, so it declares neither: a copy that should declare them gets them named in a comment.
# VELORA_PRUEBA_FALLA_CLIP, when set, makes the clip run fail for clips whose file name contains it.
# As the engine contract asks, a result keeps the clip's rate, channels and length (read with soundfile;
# a clip it cannot read, such as a stand-in video, gets 8 kHz mono); a remix keeps those of the clip its
# stems came from (the stand-in notes them in the manifest under "clip"). The stems themselves are 8 kHz
# mono.
import json
import os
import shutil
import struct
import sys
import time

FRECUENCIA = 8000
MUESTRAS = 4000


def palabras():
    return os.environ.get("VELORA_PRUEBA_AJUSTE", "").split()


def decir(texto):
    sys.stdout.write(texto + "\n")
    sys.stdout.flush()


def wav(ruta, muestras, flotante=True, veces=1, frecuencia=FRECUENCIA, canales=1, relleno=0):
    """Writes a WAV at `frecuencia`, `muestras` repeated `veces` times in every channel (frame by frame):
    32-bit float, or 16-bit integer; `relleno` bytes of a JUNK chunk before the samples."""
    muestras = [m for m in muestras for _ in range(canales)]
    if flotante:
        datos = struct.pack("<%df" % len(muestras), *muestras) * veces
        formato, bits = 3, 32
    else:
        datos = struct.pack("<%dh" % len(muestras), *[int(m * 32000) for m in muestras]) * veces
        formato, bits = 1, 16
    bloque = bits // 8 * canales
    junk = b"JUNK" + struct.pack("<I", relleno) + b"\0" * relleno if relleno else b""
    cabecera = b"RIFF" + struct.pack("<I", 36 + len(junk) + len(datos)) + b"WAVE"
    cabecera += b"fmt " + struct.pack("<IHHIIHH", 16, formato, canales, frecuencia, frecuencia * bloque, bloque, bits)
    cabecera += junk
    cabecera += b"data" + struct.pack("<I", len(datos))
    temporal = ruta + ".velora-tmp"
    with open(temporal, "wb") as f:
        f.write(cabecera)
        f.write(datos)
    os.replace(temporal, ruta)


def senal(semilla, muestras=MUESTRAS):
    return [((i * semilla) % 200 - 100) / 400.0 for i in range(muestras)]


def forma_del_clip(ruta):
    """(rate, channels, frames) of the clip, or 8 kHz mono MUESTRAS when it is not audio soundfile reads."""
    try:
        import soundfile
        info = soundfile.info(ruta)
        return int(info.samplerate), int(info.channels), int(info.frames)
    except Exception:
        return FRECUENCIA, 1, MUESTRAS


def resultado(ruta, semilla, forma, relleno=0):
    frecuencia, canales, frames = forma
    wav(ruta, senal(semilla, frames), True, 1, frecuencia, canales, relleno)


def guardar_copia(ruta, nombre):
    carpeta = os.environ.get("VELORA_PRUEBA_COPIAS")
    if carpeta:
        os.makedirs(carpeta, exist_ok=True)
        shutil.copyfile(ruta, os.path.join(carpeta, nombre))


def opcion(args, nombre, defecto=None):
    return args[args.index(nombre) + 1] if nombre in args else defecto


def anotar_argumentos():
    ruta = os.environ.get("VELORA_PRUEBA_ARGUMENTOS")
    if ruta:
        with open(ruta, "a") as f:
            f.write(json.dumps(sys.argv) + "\n")


def informar():
    informe = os.environ.get("VELORA_PRUEBA_INFORME")
    if informe:
        decir("INFORME " + informe)


def mezcla(args):
    salida = args[0]
    carpeta = opcion(args, "--mezclar")
    intensidad = float(opcion(args, "--intensidad", "100"))
    fondo = float(opcion(args, "--fondo", "0"))
    if "falla-mezcla" in palabras():
        decir("ERROR la mezcla no salió")
        return
    if not os.path.exists(os.path.join(carpeta, "pistas.json")):
        decir("ERROR faltan las pistas")
        return
    with open(os.path.join(carpeta, "pistas.json")) as f:
        forma = tuple(json.load(f).get("clip", [FRECUENCIA, 1, MUESTRAS]))
    resultado(salida, int(intensidad * 10 + fondo) + 7, forma)
    guardar_copia(salida, "mezcla.wav")
    informar()
    decir("LISTO")


def clip(args):
    entrada = args[0]
    salida = opcion(args, "--salida", entrada)
    pistas = opcion(args, "--pistas")
    modo = opcion(args, "--modo", "estudio")
    w = palabras()

    decir("ETAPA Limpiando el ruido")
    if "pausado" not in w:
        decir("PROGRESO 0.2")
    if "aviso" in w:
        decir("ETAPA El guardián usó la versión natural en 2 s del clip.")
    if "rafaga" in w:
        for i in range(200):
            time.sleep(0.01)
            decir("PROGRESO %.3f" % (i / 200.0))
    if "pausado" in w:
        # Progress in step with the clock: PROGRESO t/S every tenth of a second for S seconds.
        total = float(os.environ.get("VELORA_PRUEBA_PAUSA", "6"))
        inicio = time.monotonic()
        while time.monotonic() - inicio < total:
            time.sleep(0.1)
            decir("PROGRESO %.4f" % min((time.monotonic() - inicio) / total, 0.999))
    if "lento" in w:
        for i in range(20):
            time.sleep(0.1)
            decir("PROGRESO %.3f" % (0.2 + i * 0.03))
    if "cuelga" in w:
        while True:
            time.sleep(1000)
    falla_clip = os.environ.get("VELORA_PRUEBA_FALLA_CLIP")
    if "falla" in w or (falla_clip and falla_clip in os.path.basename(entrada)):
        decir("ERROR el motor se rompió")
        return

    if modo == "estudio":
        decir("ETAPA Regenerando la voz")
        decir("ETAPA Uniendo con los agudos")
    decir("PROGRESO 0.9")

    forma = forma_del_clip(entrada)
    resultado(salida, 3, forma, 16 << 20 if "grande" in w else 0)
    guardar_copia(salida, "resultado.wav")

    if pistas and "sin-pistas" not in w:
        os.makedirs(pistas, exist_ok=True)
        nombres = ["original", "natural"] + (["estudio", "estudio_fase"] if modo == "estudio" else [])
        for k, nombre in enumerate(nombres):
            wav(os.path.join(pistas, nombre + ".wav"), senal(11 + k), "pistas-rotas" not in w)
        with open(os.path.join(pistas, "pistas.json"), "w") as f:
            json.dump({"sr": FRECUENCIA, "muestras": MUESTRAS, "pistas": nombres, "clip": list(forma)}, f)
        decir("PISTAS ok")

    decir("PROGRESO 1")
    informar()
    decir("LISTO")


def anotar_tiempo(palabra, clip_):
    ruta = os.environ.get("VELORA_PRUEBA_TIEMPOS")
    if ruta:
        with open(ruta, "a") as f:
            f.write("%s %.6f %s\n" % (palabra, time.time(), clip_))


def main():
    anotar_argumentos()
    args = sys.argv[1:]
    if "--mezclar" in args:
        mezcla(args)
    else:
        anotar_tiempo("inicio", args[0] if args else "")
        clip(args)
        anotar_tiempo("fin", args[0] if args else "")


main()
