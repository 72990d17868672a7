# A stand-in serving engine for the tests: started as "<script> --servir [--nucleos N]", it reads one command a
# line on standard input ("TRABAJO <id> <JSON array>", "CANCELAR <id>") and runs each job as a child process of
# motor_ajuste.py (beside this file, or VELORA_PRUEBA_MOTOR_CLIP) with the job's arguments, N at a time, the
# others waiting in arrival order. Every line a job's child prints comes out as "@<id> <line>", then one final
# "@<id> LISTO" or "@<id> FIN". End of input: the jobs sent are finished, then it exits. SIGTERM: every job is
# stopped and gets "@<id> FIN". Its text names both options, so the application's probes find them, and so
# are named here the options its jobs take: --pistas and --limpiador.
# VELORA_PRUEBA_SERVIDOR holds words that change what it does:
#   lento-arranque             half a second of "imports" before "SIRVIENDO 1"
#   muere-trabajador=TEXTO     the job whose clip path contains TEXTO: its child is killed as it starts
#                              ("@<id> ERROR ErrorTrabajador: …", then "@<id> FIN"); the others go on
#   basura                     before each job's lines, lines no app may trust: other jobs' final lines, ids
#                              that are not numbers or too long, a bare tag, invalid UTF-8, a 100 KB line
#   muere-motor=TEXTO          the whole engine exits at once when that job has printed its first line (only
#                              the first engine that meets it: a marker file beside the event log says so)
# VELORA_PRUEBA_SERVIDOR_REGISTRO names a file that gets one line per event: "arranque <pid> <N>",
# "trabajo <id> <time> <clip>", "cancelar <id>", "fin <id> LISTO|FIN <time>".
import json
import os
import signal
import subprocess
import sys
import threading
import time

candado = threading.Lock()
hay_sitio = threading.Condition(candado)


def palabras():
    return os.environ.get("VELORA_PRUEBA_SERVIDOR", "").split()


def palabra(prefijo):
    for p in palabras():
        if p.startswith(prefijo + "="):
            return p[len(prefijo) + 1:]
    return None


def anotar(texto):
    ruta = os.environ.get("VELORA_PRUEBA_SERVIDOR_REGISTRO")
    if ruta:
        with candado_registro:
            with open(ruta, "a") as f:
                f.write(texto + "\n")


candado_registro = threading.Lock()
candado_salida = threading.Lock()


def decir(texto):
    with candado_salida:
        sys.stdout.write(texto + "\n")
        sys.stdout.flush()


class Trabajo:
    def __init__(self, ident, argv):
        self.ident = ident
        self.argv = argv
        self.hijo = None
        self.cancelado = False
        self.terminado = False


activos = {}
cola = []
nucleos = 1
en_marcha = 0


def clip_de(argv):
    return argv[0] if argv else ""


def correr(t):
    global en_marcha
    motor_clip = os.environ.get("VELORA_PRUEBA_MOTOR_CLIP",
                                os.path.join(os.path.dirname(os.path.abspath(__file__)), "motor_ajuste.py"))
    anotar("trabajo %d %.6f %s" % (t.ident, time.time(), clip_de(t.argv)))
    if "basura" in palabras():
        with candado_salida:
            for linea in (b"@%d LISTO" % (t.ident + 1000), b"@%d FIN" % (t.ident + 7), b"@abc LISTO", b"@99999999999 LISTO",
                          b"@-1 FIN", b"@", b"@%d" % t.ident, b"@%dLISTO" % t.ident, b"@ %d LISTO" % t.ident,
                          b"@%d \xff\xfe ETAPA rota" % t.ident, b"@0 LISTO", b"SIRVIENDO 1", b"ERROR suelto",
                          b"@%d PROGRESO nan" % t.ident, b"@%d INFORME {\"version\": 1, \"pico_dbtp\": 1e999}" % t.ident,
                          b"@%d " % t.ident + b"x" * 100000):
                sys.stdout.buffer.write(linea + b"\n")
            sys.stdout.flush()
    final = "FIN"
    try:
        if not t.cancelado:
            t.hijo = subprocess.Popen([sys.executable, motor_clip] + t.argv, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            matar = palabra("muere-trabajador")
            morir = palabra("muere-motor")
            if matar and matar in clip_de(t.argv):
                t.hijo.kill()
            primera = True
            for crudo in t.hijo.stdout:
                linea = crudo.decode("utf-8", "replace").rstrip("\n")
                if t.cancelado:
                    continue
                if linea.startswith("LISTO"):
                    final = "LISTO"
                    continue
                decir("@%d %s" % (t.ident, linea))
                if primera:
                    primera = False
                    marca = (os.environ.get("VELORA_PRUEBA_SERVIDOR_REGISTRO") or "/nonexistent") + ".murio"
                    if morir and morir in clip_de(t.argv) and not os.path.exists(marca):
                        open(marca, "w").close()
                        os._exit(3)
            codigo = t.hijo.wait()
            if codigo < 0 and not t.cancelado:
                final = "FIN"
                decir("@%d ERROR ErrorTrabajador: el proceso que mejoraba este clip terminó de golpe (la señal %d)"
                      % (t.ident, -codigo))
    finally:
        if t.cancelado and final != "LISTO":
            final = "FIN"
        decir("@%d %s" % (t.ident, final))
        anotar("fin %d %s %.6f" % (t.ident, final, time.time()))
        with hay_sitio:
            t.terminado = True
            activos.pop(t.ident, None)
            en_marcha -= 1
            repartir()
            hay_sitio.notify_all()


def repartir():
    """Called with the lock held: starts waiting jobs while there is room."""
    global en_marcha
    while cola and en_marcha < nucleos:
        t = cola.pop(0)
        en_marcha += 1
        threading.Thread(target=correr, args=(t,), daemon=True).start()


def cancelar(ident):
    with hay_sitio:
        anotar("cancelar %d" % ident)
        t = activos.get(ident)
        if t is None:
            return
        t.cancelado = True
        if t in cola:
            cola.remove(t)
            activos.pop(ident, None)
            decir("@%d FIN" % ident)
            return
        if t.hijo is not None:
            try:
                t.hijo.kill()
            except OSError:
                pass


def al_terminar(numero, marco):
    with hay_sitio:
        for t in list(activos.values()):
            t.cancelado = True
            if t.hijo is not None:
                try:
                    t.hijo.kill()
                except OSError:
                    pass
        for t in cola:
            decir("@%d FIN" % t.ident)
        cola.clear()
    time.sleep(0.2)
    os._exit(1)


def main():
    global nucleos
    args = sys.argv[1:]
    if "--servir" not in args:
        sys.stderr.write("ERROR este motor de prueba solo sirve\n")
        return 2
    if "--nucleos" in args:
        nucleos = int(args[args.index("--nucleos") + 1])
    signal.signal(signal.SIGTERM, al_terminar)
    anotar("arranque %d %d" % (os.getpid(), nucleos))
    if "lento-arranque" in palabras():
        time.sleep(0.5)
    decir("SIRVIENDO 1")
    for crudo in sys.stdin.buffer:
        linea = crudo.decode("utf-8").strip()
        orden, _, resto = linea.partition(" ")
        ident_texto, _, datos = resto.partition(" ")
        try:
            ident = int(ident_texto)
        except ValueError:
            decir("ERROR orden no válida: %s" % linea[:40])
            continue
        if orden == "TRABAJO":
            t = Trabajo(ident, json.loads(datos))
            with hay_sitio:
                activos[ident] = t
                cola.append(t)
                repartir()
        elif orden == "CANCELAR":
            cancelar(ident)
        else:
            decir("ERROR orden no válida: %s" % orden[:40])
    with hay_sitio:
        while activos or cola:
            hay_sitio.wait(0.1)
    return 0


sys.exit(main())
