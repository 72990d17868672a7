"""App CPU while an engine works: the app serves a clip with the panel shown while the scripted test engine
reports progress for a while; the app process's CPU time (all threads, not the engine's) over the wall time
of the working phase. Beside it in the same run, the trivial window of the same JUCE library kept open just
as long (its idle cost). Needs an X server (run it under xvfb-run). Goal: <= 3 % of a core."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proceso_comun as pc

SEGUNDOS = float(os.environ.get("SEGUNDOS", "12"))


def guion(segundos):
    # A slow engine: a stage, then one progress line a second, each 0.15 % further, as a clip that takes
    # about eleven minutes gives (a two-hour clip moves ten times slower still).
    lineas = ["di ETAPA Limpiando el audio"]
    for i in range(int(segundos) + 6):
        lineas.append("di PROGRESO %.4f" % (0.02 + 0.0015 * i))
        lineas.append("duerme 1")
    return "\n".join(lineas)


def medir_app(app):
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
    apps, triviales = [], []
    for _ in range(veces):
        apps.append(medir_app(app))
        triviales.append(medir_trivial(trivial))
    print("cpu app trabajando    %% de un núcleo: mediana %.2f  (%s)" % (pc.mediana(apps), " ".join("%.2f" % x for x in apps)))
    if None not in triviales:
        print("cpu ventana trivial   %% de un núcleo: mediana %.2f  (%s)" % (pc.mediana(triviales), " ".join("%.2f" % x for x in triviales)))
    print("objetivo: app <= 3 %")


if __name__ == "__main__":
    main()
