#!/usr/bin/python3
"""Batches and long clips through the reference engine: per-clip overhead, cores, memory, disk.

    nice -n 5 bench/lote.py [--cpus 7-14] [--horas 3] [--sin-largo] [--app build/velora-voice-studio]

Every figure is measured in this one run and printed beside the goal it answers, as a ratio:

* per-clip overhead: 40 clips of 3 s on one core through serve mode (one engine process for the
  batch) against the real-time rate of one 120 s clip; beside it the same 40 clips with one
  engine process per clip, as an engine without serve mode is run;
* 40 short clips on 4 and 8 cores against one core (serve mode, --nucleos N, pinned with taskset);
* a long clip (3 hours by default, mono 16-bit) in "natural" and "estudio", one core against four:
  wall time, SI-SDR between the two results, peak memory of the engine (sum of the proportional
  set sizes of all its processes, so pages shared after fork count once) and peak extra disk (the
  blocks allocated by the files the run creates: its temporary folder, the result, the stems);
* with --app, the same short batch through the app's batch mode (`mejorar`).

Material: the engine tests' synthetic speech (harmonic syllables and pauses) in white noise at
10 dB SNR, 48 kHz. The long clip needs about 2.5 GB of free disk per hour of audio in "estudio".
"""

import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np
import soundfile as sf

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAQUETE = os.path.join(RAIZ, 'paquete_estudio')
MOTOR = os.path.join(PAQUETE, 'velora_estudio.py')
PYTHON = '/usr/bin/python3'
SR = 48000
sys.path.insert(0, PAQUETE)

from pruebas import ayuda  # noqa: E402
import proceso_comun  # noqa: E402


# --------------------------------------------------------------------------- material

def material(carpeta, n_cortos, segundos_corto, segundos_medio):
    cortos = []
    for i in range(n_cortos):
        voz = ayuda.voz_sintetica(segundos=segundos_corto, semilla=100 + i)
        x = voz + ayuda.ruido_blanco(voz.size, 10.0, voz, semilla=200 + i)
        cortos.append(ayuda.escribir(os.path.join(carpeta, 'corto%02d.wav' % i), x, subtype='PCM_16'))
    voz = ayuda.voz_sintetica(segundos=segundos_medio, semilla=7)
    medio = ayuda.escribir(os.path.join(carpeta, 'medio.wav'), voz + ayuda.ruido_blanco(voz.size, 10.0, voz),
                           subtype='PCM_16')
    return cortos, medio


def clip_largo(ruta, segundos):
    """A long mono 16-bit clip written a minute at a time: speech in noise whose level drifts."""
    trozo = 60
    with sf.SoundFile(ruta, 'w', samplerate=SR, channels=1, subtype='PCM_16') as f:
        hechos = 0
        i = 0
        while hechos < segundos:
            s = min(trozo, segundos - hechos)
            voz = ayuda.voz_sintetica(segundos=s, semilla=1000 + i)
            ruido = ayuda.ruido_blanco(voz.size, 8.0 + 6.0 * np.sin(i / 7.0), voz, semilla=2000 + i)
            f.write((voz + ruido).astype(np.float32))
            hechos += s
            i += 1
    return ruta


# --------------------------------------------------------------------------- watching a run

def _descendientes(pid):
    salida, pendientes = [], [pid]
    while pendientes:
        p = pendientes.pop()
        try:
            tareas = os.listdir('/proc/%d/task' % p)
        except OSError:
            continue
        for t in tareas:
            try:
                with open('/proc/%d/task/%s/children' % (p, t)) as f:
                    hijos = [int(x) for x in f.read().split()]
            except (OSError, ValueError):
                continue
            salida += hijos
            pendientes += hijos
    return salida


def _pss_kb(pid):
    try:
        with open('/proc/%d/smaps_rollup' % pid) as f:
            for linea in f:
                if linea.startswith('Pss:'):
                    return int(linea.split()[1])
    except OSError:
        pass
    return 0


def _bytes_en(carpetas):
    total = 0
    for c in carpetas:
        for raiz, _, nombres in os.walk(c):
            for n in nombres:
                try:
                    total += os.lstat(os.path.join(raiz, n)).st_blocks * 512
                except OSError:
                    pass
    return total


class Vigia:
    """Samples the memory of a process tree and the disk taken in some folders until stopped."""

    def __init__(self, pid, carpetas, paso=0.05):
        self.pid = pid
        self.carpetas = carpetas
        self.paso = paso
        self.base = _bytes_en(carpetas)
        self.pss_kb = 0
        self.disco = 0
        self._parar = threading.Event()
        self._hilo = threading.Thread(target=self._correr, daemon=True)
        self._hilo.start()

    def _correr(self):
        while not self._parar.is_set():
            pids = [self.pid] + _descendientes(self.pid)
            self.pss_kb = max(self.pss_kb, sum(_pss_kb(p) for p in pids))
            self.disco = max(self.disco, _bytes_en(self.carpetas) - self.base)
            self._parar.wait(self.paso)

    def parar(self):
        self._parar.set()
        self._hilo.join()


# --------------------------------------------------------------------------- running the engine

def _env(tmp):
    return dict(os.environ, PYTHONDONTWRITEBYTECODE='1', TMPDIR=tmp, OMP_NUM_THREADS='4')


def _pinned(cpus, orden):
    return ['taskset', '-c', cpus, 'nice', '-n', '5'] + orden


class Servido:
    """An engine in serve mode, pinned to some CPUs."""

    def __init__(self, cpus, nucleos, tmp, vigilar=()):
        self.p = subprocess.Popen(_pinned(cpus, [PYTHON, '-I', MOTOR, '--servir', '--nucleos', str(nucleos)]),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  env=_env(tmp))
        self.lineas = queue.Queue()
        threading.Thread(target=self._leer, daemon=True).start()
        primera = self.lineas.get(timeout=60)
        if primera != 'SIRVIENDO 1':
            raise SystemExit('el motor no sirve: %r' % primera)
        self.vigia = Vigia(self.p.pid, [tmp] + list(vigilar)) if vigilar is not None else None

    def _leer(self):
        for crudo in self.p.stdout:
            self.lineas.put(crudo.decode('utf-8', 'replace').rstrip('\n'))
        self.lineas.put(None)

    def lote(self, trabajos):
        """Sends every job at once and waits for all their final lines; returns (seconds, failures)."""
        inicio = time.perf_counter()
        for i, argv in enumerate(trabajos, 1):
            self.p.stdin.write(('TRABAJO %d %s\n' % (i, json.dumps(argv))).encode('utf-8'))
        self.p.stdin.flush()
        pendientes = set(range(1, len(trabajos) + 1))
        fallos = []
        while pendientes:
            linea = self.lineas.get(timeout=36000)
            if linea is None:
                raise SystemExit('el motor terminó antes de tiempo')
            if linea.startswith('@'):
                ident, _, resto = linea[1:].partition(' ')
                if resto in ('LISTO', 'FIN'):
                    pendientes.discard(int(ident))
                    if resto == 'FIN':
                        fallos.append(ident)
                elif resto.startswith('ERROR'):
                    print('   ', linea)
        return time.perf_counter() - inicio, fallos

    def cerrar(self):
        """Ends the engine; returns the CPU seconds it and its workers used (the machine is shared:
        CPU time is what a busy machine does not inflate)."""
        self.p.stdin.close()
        _, estado, uso = os.wait4(self.p.pid, 0)
        self.p.returncode = os.waitstatus_to_exitcode(estado)
        if self.vigia:
            self.vigia.parar()
        return uso.ru_utime + uso.ru_stime


def servir_lote(cpus, nucleos, tmp, trabajos, veces=3):
    """The best of a few batches through one engine in serve mode: the machine is shared, and the
    fastest run is the one least disturbed by others."""
    mejor = None
    for _ in range(veces):
        m = Servido(cpus, nucleos, tmp, vigilar=None)
        try:
            segundos, fallos = m.lote(trabajos) if trabajos else (0.0, [])
        finally:
            cpu = m.cerrar()
        if fallos:
            raise SystemExit('fallaron trabajos: %s' % fallos)
        if mejor is None or segundos < mejor[0]:
            mejor = (segundos, cpu)
    return mejor


def una_vez(cpus, tmp, argv, vigilar=None):
    """One engine process for one job; returns (seconds, peak PSS MB, peak extra disk bytes)."""
    inicio = time.perf_counter()
    p = subprocess.Popen(_pinned(cpus, [PYTHON, '-I', MOTOR] + argv), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, env=_env(tmp))
    vigia = Vigia(p.pid, [tmp] + list(vigilar)) if vigilar is not None else None
    salida = p.communicate()[0].decode('utf-8', 'replace')
    segundos = time.perf_counter() - inicio
    if vigia:
        vigia.parar()
    if p.returncode != 0 or 'LISTO' not in salida.split('\n'):
        raise SystemExit('falló %s:\n%s' % (argv, salida[-2000:]))
    return segundos, (vigia.pss_kb / 1024.0 if vigia else None), (vigia.disco if vigia else None)


def cpus_de(texto):
    salida = []
    for parte in texto.split(','):
        a, _, b = parte.partition('-')
        salida += list(range(int(a), int(b or a) + 1))
    return salida


def lista(cpus):
    return ','.join(str(c) for c in cpus)


def sisdr_archivos(a, b, bloque=SR * 60):
    """SI-SDR of b against a over whole files, read a minute at a time."""
    num = den = cruz = 0.0
    with sf.SoundFile(a) as fa, sf.SoundFile(b) as fb:
        while True:
            x = fa.read(bloque, dtype='float64', always_2d=True)
            y = fb.read(bloque, dtype='float64', always_2d=True)
            if not len(x):
                break
            cruz += float((x * y).sum())
            num += float((x * x).sum())
            den += float((y * y).sum())
    alfa = cruz / max(num, 1e-30)
    senal = alfa * alfa * num
    error = den - 2 * alfa * cruz + alfa * alfa * num
    return 10 * np.log10(senal / max(error, senal * 1e-30))


# --------------------------------------------------------------------------- the measures

def fila(medida, valor, objetivo, cumple):
    print('%-58s %-22s %-14s %s' % (medida, valor, objetivo, 'PASS' if cumple else 'FAIL'), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cpus', default='7-14', help='CPUs to pin to (at most 8 are used)')
    ap.add_argument('--horas', type=float, default=3.0, help='length of the long clip')
    ap.add_argument('--sin-largo', action='store_true', help='skip the long clip')
    ap.add_argument('--app', help='the app executable, to measure its batch too')
    ap.add_argument('--carpeta', help='where the material and results go (default: a temporary folder)')
    args = ap.parse_args()
    cpus = cpus_de(args.cpus)[:8]
    uno, cuatro, ocho = lista(cpus[:1]), lista(cpus[:4]), lista(cpus[:8])
    base = args.carpeta or tempfile.mkdtemp(prefix='velora-banco-lote-')
    os.makedirs(base, exist_ok=True)
    tmp = os.path.join(base, 'tmp')
    salidas = os.path.join(base, 'salidas')
    for c in (tmp, salidas):
        os.makedirs(c, exist_ok=True)
    print('material en', base, '| CPUs', lista(cpus), '| carga', open('/proc/loadavg').read().split()[:3],
          flush=True)
    cortos, medio = material(base, 40, 3.0, 120.0)

    def trabajos_cortos(etiqueta, modo='natural'):
        return [[c, '--modo', modo, '--salida', os.path.join(salidas, '%s-%02d.wav' % (etiqueta, i))]
                for i, c in enumerate(cortos)]

    print('%-58s %-22s %-14s %s' % ('medida', 'valor', 'objetivo', ''))
    # Per-clip overhead, one core.
    _, cpu_arranque = servir_lote(uno, 1, tmp, [])
    t_medio, cpu_medio = servir_lote(uno, 1, tmp, [[medio, '--modo', 'natural', '--salida',
                                                    os.path.join(salidas, 'm.wav')]])
    ritmo_largo = 120.0 / t_medio
    t_cortos, cpu_cortos = servir_lote(uno, 1, tmp, trabajos_cortos('s1'))
    ritmo_cortos = 40 * 3.0 / t_cortos
    extra = t_cortos / 40 - 3.0 / ritmo_largo
    fila('120 s clip, one core (natural)', '%.2f s = %.0fx' % (t_medio, ritmo_largo), '', True)
    fila('40 x 3 s, one core, serve mode', '%.2f s = %.0fx' % (t_cortos, ritmo_cortos), '', True)
    fila('per-clip overhead beyond its audio (wall)', '%.3f s' % extra, '<= 0.050 s', extra <= 0.05)
    fila('short-clip rate / long-clip rate (wall)', '%.0f %%' % (100 * ritmo_cortos / ritmo_largo), '>= 80 %',
         ritmo_cortos >= 0.8 * ritmo_largo)
    # The same in CPU time of the engine and its workers, start-up taken off.
    cpu_l = (cpu_medio - cpu_arranque) / 120.0
    cpu_c = (cpu_cortos - cpu_arranque) / (40 * 3.0)
    fila('  per-clip overhead beyond its audio (CPU)', '%.3f s' % ((cpu_c - cpu_l) * 3.0), '<= 0.050 s',
         (cpu_c - cpu_l) * 3.0 <= 0.05)
    fila('  short-clip rate / long-clip rate (CPU)', '%.0f %%' % (100 * cpu_l / cpu_c), '>= 80 %', cpu_l >= 0.8 * cpu_c)
    inicio = time.perf_counter()
    for i, c in enumerate(cortos):
        una_vez(uno, tmp, [c, '--modo', 'natural', '--salida', os.path.join(salidas, 'p-%02d.wav' % i)])
    t_procesos = time.perf_counter() - inicio
    fila('  beside: one engine process per clip (no serve mode)',
         '%.2f s = %.3f s/clip extra' % (t_procesos, t_procesos / 40 - 3.0 / ritmo_largo), '', True)

    # Short clips on several cores: one batch through 1, 4 and 8 workers.
    for modo in ('natural', 'estudio'):
        t1, c1 = servir_lote(uno, 1, tmp, trabajos_cortos('a1', modo))
        t4, c4 = servir_lote(cuatro, 4, tmp, trabajos_cortos('a4', modo))
        fila('40 x 3 s %s, 4 cores vs 1' % modo, '%.2f / %.2f s = %.2fx' % (t1, t4, t1 / t4), '>= 3.2x',
             t1 / t4 >= 3.2)
        # Engine CPU per clip for each worker count: flat when nothing in the engine serialises
        # the workers (then a missing speed-up is other processes' use of the pinned CPUs).
        cpu = '1: %.0f ms, 4: %.0f ms' % (1000 * (c1 - cpu_arranque) / 40, 1000 * (c4 - cpu_arranque) / 40)
        if len(cpus) >= 8:
            t8, c8 = servir_lote(ocho, 8, tmp, trabajos_cortos('a8', modo))
            fila('40 x 3 s %s, 8 cores vs 1' % modo, '%.2f / %.2f s = %.2fx' % (t1, t8, t1 / t8), '>= 6x',
                 t1 / t8 >= 6.0)
            cpu += ', 8: %.0f ms' % (1000 * (c8 - cpu_arranque) / 40)
        fila('  engine CPU per clip by workers', cpu, '', True)
        carga = open('/proc/loadavg').read().split()[0]
        fila('  machine load (1 min) after these runs', carga, '', True)
    for n in os.listdir(salidas):
        os.remove(os.path.join(salidas, n))

    if args.app:
        lote_app(os.path.abspath(args.app), cortos, base, uno, cuatro, ocho if len(cpus) >= 8 else None)

    if args.sin_largo:
        return
    segundos = int(args.horas * 3600)
    largo = os.path.join(base, 'largo.wav')
    if not os.path.exists(largo) or sf.info(largo).frames != segundos * SR:
        print('escribiendo un clip de %.1f h…' % args.horas, flush=True)
        clip_largo(largo, segundos)
    tamano = os.path.getsize(largo)
    for modo in ('natural', 'estudio'):
        resultados = {}
        for n, cpu in ((1, uno), (4, cuatro)):
            destino = os.path.join(salidas, 'largo-%s-%d.wav' % (modo, n))
            t, pss, disco = una_vez(cpu, tmp, [largo, '--modo', modo, '--salida', destino, '--nucleos', str(n)],
                                    vigilar=[salidas])
            resultado = os.path.getsize(destino)
            resultados[n] = (t, destino)
            fila('%.1f h %s, %d core%s' % (args.horas, modo, n, 's' if n > 1 else ''),
                 '%.1f s = %.0fx' % (t, segundos / t), '', True)
            fila('  memory (engine, all processes, PSS)', '%.0f MB' % pss, '<= 200 MB', pss <= 200)
            fila('  peak extra disk / result', '%.2f GB = %.2fx' % (disco / 1e9, disco / resultado), '<= 2x',
                 disco <= 2 * resultado)
        t1, r1 = resultados[1]
        t4, r4 = resultados[4]
        fila('%.1f h %s, 4 cores vs 1' % (args.horas, modo), '%.2fx' % (t1 / t4), '>= 3x', t1 / t4 >= 3.0)
        s = sisdr_archivos(r1, r4)
        fila('  SI-SDR of the 4-core result against the 1-core one', '%.1f dB' % s, '>= 50 dB', s >= 50.0)
        for _, r in resultados.values():
            os.remove(r)
    print('clip largo: %.2f GB' % (tamano / 1e9))
    if not args.carpeta:
        shutil.rmtree(base, ignore_errors=True)


def lote_app(app, cortos, base, uno, cuatro, ocho):
    """The same short batch through the app's batch mode (`mejorar`), as a user runs it."""
    env = proceso_comun.usuario_app(base)

    def correr(cpus, nucleos):
        salida = tempfile.mkdtemp(prefix='app-', dir=base)
        orden = _pinned(cpus, [app, 'mejorar', '--modo', 'natural', '--salida', salida, '--nucleos', str(nucleos)]
                        + cortos)
        inicio = time.perf_counter()
        p = subprocess.run(orden, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        t = time.perf_counter() - inicio
        if p.returncode != 0:
            print(p.stdout.decode('utf-8', 'replace')[-2000:])
            raise SystemExit('el lote de la app falló')
        shutil.rmtree(salida, ignore_errors=True)
        return t
    t1 = correr(uno, 1)
    t4 = correr(cuatro, 4)
    fila('app batch, 40 x 3 s natural, one core', '%.2f s = %.3f s/clip' % (t1, t1 / 40), '', True)
    fila('app batch, 4 cores vs 1', '%.2fx' % (t1 / t4), '>= 3.2x', t1 / t4 >= 3.2)
    if ocho:
        t8 = correr(ocho, 8)
        fila('app batch, 8 cores vs 1', '%.2fx' % (t1 / t8), '>= 6x', t1 / t8 >= 6.0)


if __name__ == '__main__':
    main()
