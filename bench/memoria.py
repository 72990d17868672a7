#!/usr/bin/python3
"""Memory of one long clip through the reference engine, on one core and on four.

    nice -n 5 bench/memoria.py [--minutos 10] [--cpus 11-14] [--modos natural,estudio]
                               [--motor OTRO/velora_estudio.py] [--app build/velora-voice-studio]
                               [--carpeta DIR]

Per run: wall and CPU time (the engine and all its processes; the machine is shared, so the
CPU time is the figure a busy machine does not inflate), the peak of the summed proportional
set sizes of the engine's process tree (pages shared after a fork count once) and the
processes it was made of at that peak. With --motor the same runs are made with another copy
of the engine (an older checkout, say) beside this one, and the results are compared sample by
sample (identical, or the SI-SDR between them). With --app the same clip also goes through the app's
batch mode (`mejorar`, an isolated user whose engine is this tree's): the app and its engine together.

Material: the engine tests' synthetic speech in a noise whose level drifts (as bench/lote.py's
long clip), mono 16-bit at 48 kHz.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np
import soundfile as sf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lote  # noqa: E402
import proceso_comun  # noqa: E402


def correr(motor, cpus, clip, modo, nucleos, salida):
    """One engine run pinned to ``cpus``; returns (wall s, CPU s, peak PSS MB, PSS MB per process)."""
    return vigilado(lote._pinned(cpus, [lote.PYTHON, '-I', motor, clip, '--modo', modo, '--salida', salida,
                                        '--nucleos', str(nucleos)]),
                    lote._env(tempfile.gettempdir()), lambda texto: 'LISTO' in texto.split('\n'))


def correr_app(app, env, cpus, clip, modo, nucleos, carpeta):
    """The clip through the app's batch mode into ``carpeta``, pinned to ``cpus``."""
    os.makedirs(carpeta, exist_ok=True)
    return vigilado(lote._pinned(cpus, [app, 'mejorar', '--modo', modo, '--salida', carpeta, '--nucleos', str(nucleos),
                                        clip]), env, lambda texto: True)


def vigilado(orden, env, bien):
    inicio = time.perf_counter()
    p = subprocess.Popen(orden, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    pico = [0, {}]
    hecho = threading.Event()

    def vigilar():
        while not hecho.is_set():
            pids = [p.pid] + lote._descendientes(p.pid)
            cada = {q: lote._pss_kb(q) for q in pids}
            if sum(cada.values()) > pico[0]:
                pico[0], pico[1] = sum(cada.values()), cada
            hecho.wait(0.05)

    hilo = threading.Thread(target=vigilar, daemon=True)
    hilo.start()
    texto = p.stdout.read().decode('utf-8', 'replace')
    hecho.set()
    hilo.join()
    _, estado, uso = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(estado) != 0 or not bien(texto):
        raise SystemExit('falló %s:\n%s' % (orden, texto[-2000:]))
    return (time.perf_counter() - inicio, uso.ru_utime + uso.ru_stime, pico[0] / 1024.0,
            sorted((round(v / 1024.0) for v in pico[1].values()), reverse=True))


def comparar(a, b):
    with sf.SoundFile(a) as fa, sf.SoundFile(b) as fb:
        iguales = fa.frames == fb.frames and fa.channels == fb.channels
        while iguales:
            x = fa.read(lote.SR * 60, dtype='float32')
            if not len(x):
                break
            iguales = np.array_equal(x, fb.read(lote.SR * 60, dtype='float32'))
    if iguales:
        return 'identical samples'
    return '%.1f dB SI-SDR' % lote.sisdr_archivos(a, b)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--minutos', type=float, default=10.0)
    ap.add_argument('--cpus', default='11-14', help='four CPUs to pin to (the one-core run takes the first)')
    ap.add_argument('--modos', default='natural,estudio')
    ap.add_argument('--motor', help='another engine script to run beside this one')
    ap.add_argument('--app', help='the app executable: the clip through its batch mode too')
    ap.add_argument('--carpeta', help='where the clip and the results go (default: a temporary folder)')
    args = ap.parse_args()
    base = args.carpeta or tempfile.mkdtemp(prefix='velora-bench-memoria-')
    os.makedirs(base, exist_ok=True)
    segundos = int(args.minutos * 60)
    clip = os.path.join(base, 'largo-%d.wav' % segundos)
    if not os.path.exists(clip) or sf.info(clip).frames != segundos * lote.SR:
        lote.clip_largo(clip, segundos)
    cpus = lote.cpus_de(args.cpus)
    uno, cuatro = str(cpus[0]), lote.lista(cpus[:4])
    motores = [('this', lote.MOTOR)] + ([('other', os.path.abspath(args.motor))] if args.motor else [])
    print('clip %.1f min | CPUs %s | load %s' % (args.minutos, lote.lista(cpus[:4]),
                                                open('/proc/loadavg').read().split()[:3]))
    print('%-7s %-8s %-5s %9s %9s %9s  %s' % ('engine', 'mode', 'cores', 'wall s', 'CPU s', 'PSS MB', 'per process'))
    for modo in args.modos.split(','):
        salidas = {}
        for n, cpu in ((1, uno), (4, cuatro)):
            for nombre, motor in motores:
                salida = os.path.join(base, 'r-%s-%s-%d.wav' % (nombre, modo, n))
                pared, cpu_s, pss, cada = correr(motor, cpu, clip, modo, n, salida)
                salidas[(nombre, n)] = salida
                print('%-7s %-8s %-5d %9.1f %9.1f %9.0f  %s' % (nombre, modo, n, pared, cpu_s, pss, cada),
                      flush=True)
        print('  %s, 4 cores against 1: %s' % (modo, comparar(salidas[('this', 1)], salidas[('this', 4)])))
        if args.motor:
            for n in (1, 4):
                print('  %s, %d core(s), this against the other engine: %s'
                      % (modo, n, comparar(salidas[('other', n)], salidas[('this', n)])))
        for s in salidas.values():
            os.remove(s)
        if args.app:
            env = proceso_comun.usuario_app(base)
            for n, cpu in ((1, uno), (4, cuatro)):
                carpeta = os.path.join(base, 'app-%s-%d' % (modo, n))
                pared, cpu_s, pss, cada = correr_app(os.path.abspath(args.app), env, cpu, clip, modo, n, carpeta)
                print('%-7s %-8s %-5d %9.1f %9.1f %9.0f  %s' % ('app', modo, n, pared, cpu_s, pss, cada), flush=True)
                shutil.rmtree(carpeta, ignore_errors=True)


if __name__ == '__main__':
    main()
