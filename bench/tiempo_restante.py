#!/usr/bin/python3
"""How true the batch's time left is: the seconds its plain progress lines print, against the time that
was really left, beside a naive estimate made from the same lines.

    nice -n 5 bench/tiempo_restante.py [--app build/velora-voice-studio] [--cpu 3] [--modo estudio]
                                       [--segundos 900,1800,600] [--detalle]

The release app's batch mode (`mejorar`, plain output, one core pinned with taskset, `--nucleos 1`) runs
the reference engine of this tree on a few synthetic speech clips of the given lengths, as an isolated
user. Every output line is stamped when it arrives. For every `progreso N/T P clip lote` line from 10 %
of its clip on (and below 100 %):
* the clip's figure against the real time to that clip's `listo` line;
* the batch's figure against the real time to the summary (from the second clip on, when the batch has a
  pace of its own to go by);
* beside them, the naive estimate: the clip's time so far times (1 - P) / P, from its `archivo` line.
Prints the median and the worst relative error of each, and the goal (within 15 % once 10 % of a clip is
done) as PASS/FAIL. A timing measured here, on a machine's real load, is what a unit test cannot assert.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAQUETE = os.path.join(RAIZ, 'paquete_estudio')
sys.path.insert(0, PAQUETE)

from pruebas import ayuda  # noqa: E402
import proceso_comun  # noqa: E402


def clips(carpeta, segundos):
    rutas = []
    for i, s in enumerate(segundos):
        voz = ayuda.voz_sintetica(segundos=s, semilla=30 + i)
        x = voz + ayuda.ruido_blanco(voz.size, 10.0, voz, semilla=60 + i)
        rutas.append(ayuda.escribir(os.path.join(carpeta, 'clip%d.wav' % (i + 1)), x, subtype='PCM_16'))
    return rutas


def correr(app, cpu, modo, rutas, base):
    salida = tempfile.mkdtemp(prefix='salida-', dir=base)
    orden = ['taskset', '-c', str(cpu), app, 'mejorar', '--modo', modo, '--nucleos', '1', '--salida', salida] + rutas
    p = subprocess.Popen(orden, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=proceso_comun.usuario_app(base))
    lineas = []
    for crudo in p.stdout:
        lineas.append((time.monotonic(), crudo.decode('utf-8', 'replace').rstrip('\n')))
    if p.wait() != 0:
        print('\n'.join(l for _, l in lineas[-20:]))
        raise SystemExit('the batch failed')
    return lineas


def errores(lineas, total):
    fin = lineas[-1][0]                     # the summary
    inicio, listo = {}, {}
    for t, l in lineas:
        partes = l.split(' ')
        if len(partes) >= 2 and partes[0] in ('archivo', 'listo'):
            n = int(partes[1].split('/')[0])
            (inicio if partes[0] == 'archivo' else listo)[n] = t
    clip, lote, ingenuo = [], [], []
    for t, l in lineas:
        partes = l.split(' ')
        if partes[0] != 'progreso' or len(partes) != 5:
            continue
        n = int(partes[1].split('/')[0])
        p = int(partes[2]) / 100.0
        if p < 0.1 or p >= 1.0 or n not in listo:
            continue
        real = listo[n] - t
        if real <= 0.5:
            continue                        # the last half second is the output's own timing
        if partes[3] != '?':
            clip.append((abs(float(partes[3]) - real) / real, '%s (real %.1f)' % (l, real)))
        pasado = t - inicio[n]
        ingenuo.append((abs(pasado * (1.0 - p) / p - real) / real, '%s (naive %.1f, real %.1f)' % (l, pasado * (1.0 - p) / p, real)))
        if n >= 2 and partes[4] != '?':
            real_lote = fin - t
            lote.append((abs(float(partes[4]) - real_lote) / real_lote, '%s (real %.1f)' % (l, real_lote)))
    return clip, lote, ingenuo


def fila(nombre, valores, detalle):
    if not valores:
        print('%-44s %s' % (nombre, 'no lines'))
        return None
    v = np.array([e for e, _ in valores])
    print('%-44s median %5.1f %%  worst %5.1f %%  (%d lines)' % (nombre, 100 * np.median(v), 100 * v.max(), v.size))
    if detalle:
        for e, l in sorted(valores, reverse=True)[:3]:
            print('    %5.1f %%  %s' % (100 * e, l))
    return v.max()


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument('--app', default=os.path.join(RAIZ, 'build', 'velora-voice-studio'))
    a.add_argument('--cpu', type=int, default=os.sched_getaffinity(0).__iter__().__next__())
    a.add_argument('--modo', default='estudio', choices=('estudio', 'natural'))
    a.add_argument('--segundos', default='900,1800,600')
    a.add_argument('--detalle', action='store_true', help='the three worst lines of each measure')
    args = a.parse_args()
    segundos = [float(s) for s in args.segundos.split(',')]
    if not os.access(args.app, os.X_OK):
        raise SystemExit('no app at %s (scripts/build)' % args.app)

    base = tempfile.mkdtemp(prefix='velora-tiempo-restante-')
    try:
        rutas = clips(base, segundos)
        lineas = correr(args.app, args.cpu, args.modo, rutas, base)
        clip, lote, ingenuo = errores(lineas, len(rutas))
        print('%d clips (%s s), %s, one core (cpu %d): %.1f s' % (len(rutas), args.segundos, args.modo, args.cpu,
                                                                 lineas[-1][0] - lineas[0][0]))
        peor_clip = fila('clip: printed time left vs real', clip, args.detalle)
        peor_lote = fila('batch: printed time left vs real', lote, args.detalle)
        fila('clip: naive elapsed*(1-p)/p vs real', ingenuo, args.detalle)
        for nombre, peor in (('clip', peor_clip), ('batch', peor_lote)):
            cumple = peor is not None and peor <= 0.15
            print('%s %s time left within 15 %% once 10 %% is done' % ('PASS' if cumple else 'FAIL', nombre))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == '__main__':
    main()
