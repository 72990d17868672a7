"""The Resolve panel's first frame: milliseconds from starting the app with a clip until the panel's first
paint has ended (its log line "primer fotograma: "), beside the same for the trivial window built from the
same JUCE library, alternated run by run. Needs an X server (run it under xvfb-run).
Goal: the panel within 2x the trivial window."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proceso_comun as pc

VECES = int(os.environ.get("VECES", "7"))


def una_vez_app(app):
    carpeta, env = pc.usuario("duerme 30")
    try:
        clip = os.path.join(carpeta, "toma.wav")
        pc.escribir_clip(clip, 60)
        inicio = time.time() * 1000.0
        p = subprocess.Popen([app, clip], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        linea = pc.linea_del_registro(carpeta, "primer fotograma: ", 20)
        os.killpg(p.pid, 9)
        p.wait()
        return None if linea is None else float(linea) - inicio
    finally:
        shutil.rmtree(carpeta, ignore_errors=True)


def una_vez_trivial(trivial):
    inicio = time.time() * 1000.0
    salida = subprocess.run([trivial], capture_output=True, text=True, timeout=20).stdout
    for linea in salida.splitlines():
        if linea.startswith("primer fotograma "):
            return float(linea.split()[2]) - inicio
    return None


def main():
    if not os.environ.get("DISPLAY"):
        raise SystemExit("primer_fotograma: hace falta un servidor X (xvfb-run -a python3 ...)")
    app = pc.compilado("velora-voice-studio")
    trivial = pc.compilado("velora_ventana_trivial")
    una_vez_app(app)            # warm the page cache and the font cache
    una_vez_trivial(trivial)
    panel, ventana = [], []
    for _ in range(VECES):
        panel.append(una_vez_app(app))
        ventana.append(una_vez_trivial(trivial))
    if None in panel or None in ventana:
        raise SystemExit("primer_fotograma: una ejecución no llegó a pintar")
    mp, mv = pc.mediana(panel), pc.mediana(ventana)
    print("primer fotograma panel   ms: mediana %.1f  (%s)" % (mp, " ".join("%.0f" % x for x in panel)))
    print("primer fotograma trivial ms: mediana %.1f  (%s)" % (mv, " ".join("%.0f" % x for x in ventana)))
    print("relacion panel/trivial: %.2f  (objetivo <= 2)" % (mp / mv))


if __name__ == "__main__":
    main()
