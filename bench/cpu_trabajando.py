"""App CPU while an engine works: the app serves a clip with the panel shown while the scripted test engine
reports progress for a while; the app process's CPU time (all threads, not the engine's) over the wall time
of the working phase. Two patterns of progress: creeping (0.15 % a second, a long clip) and by steps (a
sixth every two seconds, as a real engine reports a short clip). Beside them in the same run, the trivial
window of the same JUCE library kept open just as long (its idle cost). Needs an X server (run it under
xvfb-run). Goal: <= 3 % of a core whatever the pattern."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proceso_comun as pc

SEGUNDOS = float(os.environ.get("SEGUNDOS", "12"))


def guion_lento(segundos):
    # A slow engine: a stage, then one progress line a second, each 0.15 % further, as a clip that takes
    # about eleven minutes gives (a two-hour clip moves ten times slower still).
    lineas = ["di ETAPA Limpiando el audio"]
    for i in range(int(segundos) + 6):
        lineas.append("di PROGRESO %.4f" % (0.02 + 0.0015 * i))
        lineas.append("duerme 1")
    return "\n".join(lineas)


def guion_escalones(segundos):
    # A short clip's engine: a sixth more every two seconds; past five sixths it keeps the panel working
    # (steps of a sixth again from there, held below the end) for as long as the measurement lasts.
    lineas = ["di ETAPA Limpiando el audio"]
    for i in range(int(segundos) // 2 + 4):
        lineas.append("di PROGRESO %.4f" % min((i + 1) / 6.0, 0.97))
        lineas.append("duerme 2")
    return "\n".join(lineas)


PATRONES = (("lento", guion_lento), ("escalones", guion_escalones))


def medir_app(app, guion):
    carpeta, env = pc.usuario(guion(SEGUNDOS))
    env["VELORA_ESTUDIO_AJUSTAR"] = "0"
    try:
        clip = os.path.join(carpeta, "toma.wav")
        pc.escribir_clip(clip, 60)
        p = subprocess.Popen([app, clip], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        if pc.linea_del_registro(carpeta, "primer fotograma: ", 20) is None:
            raise SystemExit("cpu_trabajando: el panel no llegó a pintar")
        time.sleep(2.0)         # past the fade-in and the clip picture
        c0, t0 = pc.cpu_segundos(p.pid), time.time()
        time.sleep(SEGUNDOS)
        c1, t1 = pc.cpu_segundos(p.pid), time.time()
        vivo = p.poll() is None
        os.killpg(p.pid, 9)
        p.wait()
        if not vivo:
            raise SystemExit("cpu_trabajando: la app terminó antes de tiempo")
        return (c1 - c0) / (t1 - t0) * 100.0
    finally:
        shutil.rmtree(carpeta, ignore_errors=True)


def medir_trivial(trivial):
    # The trivial window, kept open and idle for the same time.
    p = subprocess.Popen([trivial, "--quedarse"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2.0)
    if p.poll() is not None:
        return None
    c0, t0 = pc.cpu_segundos(p.pid), time.time()
    time.sleep(SEGUNDOS)
    c1, t1 = pc.cpu_segundos(p.pid), time.time()
    p.kill()
    p.wait()
    return (c1 - c0) / (t1 - t0) * 100.0


def main():
    if not os.environ.get("DISPLAY"):
        raise SystemExit("cpu_trabajando: hace falta un servidor X (xvfb-run -a python3 ...)")
    app = pc.compilado("velora-voice-studio")
    trivial = pc.compilado("velora_ventana_trivial")
    veces = int(os.environ.get("VECES", "3"))
    apps = {nombre: [] for nombre, _ in PATRONES}
    triviales = []
    for _ in range(veces):
        for nombre, guion in PATRONES:
            apps[nombre].append(medir_app(app, guion))
        triviales.append(medir_trivial(trivial))
    for nombre, _ in PATRONES:
        print("cpu app trabajando, progreso %-9s %% de un núcleo: mediana %.2f  (%s)"
              % (nombre, pc.mediana(apps[nombre]), " ".join("%.2f" % x for x in apps[nombre])))
    if None not in triviales:
        print("cpu ventana trivial                     %% de un núcleo: mediana %.2f  (%s)"
              % (pc.mediana(triviales), " ".join("%.2f" % x for x in triviales)))
    print("objetivo: app <= 3 %")


if __name__ == "__main__":
    main()
