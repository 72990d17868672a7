#!/usr/bin/python3
"""Speed of the reference engine's remix ("--mezclar") beside a plain C mix of the same stems.

    bench/motor_mezcla.py [--minutos 60] [--veces 5]

Builds a 48 kHz stereo estudio stem set of the given length (four float WAV stems, about
1.4 GB each at 60 minutes), compiles bench/mezcla_c.c with cc, and times, alternately and
pinned to one core, the engine run as the app starts it and the C mix, for a new float
result and for a 24-bit clip being replaced. The page cache is warmed by one untimed run
of each first. Prints medians, the ratio and the goal (ratio at most 2) as PASS/FAIL.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import soundfile as sf

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MOTOR = os.path.join(RAIZ, 'paquete_estudio', 'velora_estudio.py')
SR = 48000
INTENSIDAD, FONDO = 60.0, 10.0
OBJETIVO = 2.0


def ganancias():
    sys.path.insert(0, os.path.join(RAIZ, 'paquete_estudio'))
    import velora_mezcla
    return velora_mezcla.ganancias(INTENSIDAD / 100.0, FONDO / 100.0, True)


def juego(carpeta, frames):
    rng = np.random.default_rng(1)
    trozo = 10 * SR
    base = rng.uniform(-0.4, 0.4, (trozo, 2)).astype(np.float32)
    for i, nombre in enumerate(('original', 'natural', 'estudio', 'estudio_fase')):
        with sf.SoundFile(os.path.join(carpeta, nombre + '.wav'), 'w', SR, 2, 'FLOAT', format='WAV') as f:
            hecho = 0
            while hecho < frames:
                n = min(trozo, frames - hecho)
                f.write(np.roll(base, 977 * (i + 1), axis=0)[:n] * np.float32(1.0 + 0.3 * i))
                hecho += n
    with open(os.path.join(carpeta, 'pistas.json'), 'w') as f:
        json.dump({'sr': SR, 'muestras': frames, 'pistas': ['original', 'natural', 'estudio', 'estudio_fase']}, f)


def cronometrar(orden, entorno):
    t = time.perf_counter()
    fin = subprocess.run(orden, env=entorno, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    dt = time.perf_counter() - t
    if fin.returncode != 0 or (b'ERROR' in fin.stdout):
        raise SystemExit('falló: %s\n%s' % (' '.join(orden), fin.stdout.decode()[-2000:]))
    return dt


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--minutos', type=float, default=60.0)
    p.add_argument('--veces', type=int, default=5)
    args = p.parse_args()
    frames = int(args.minutos * 60 * SR)
    trabajo = tempfile.mkdtemp(prefix='velora-bench-mezcla-')
    try:
        binario = os.path.join(trabajo, 'mezcla_c')
        subprocess.run(['cc', '-O2', '-o', binario, os.path.join(RAIZ, 'bench', 'mezcla_c.c'), '-lm'], check=True)
        carpeta = os.path.join(trabajo, 'pistas')
        os.mkdir(carpeta)
        print('juego de pistas: %.0f min, 48 kHz estéreo, 4 pistas float' % args.minutos, flush=True)
        juego(carpeta, frames)
        entorno = dict(os.environ, OMP_NUM_THREADS='1', OPENBLAS_NUM_THREADS='1', MKL_NUM_THREADS='1',
                       PYTHONDONTWRITEBYTECODE='1')
        nucleo = ['taskset', '-c', '2']
        g = ['%.9g' % float(x) for x in ganancias()]
        print('ganancias (original, natural, estudio, estudio_fase): %s' % ', '.join(g))
        ok = True
        for bits, nombre in ((32, 'resultado nuevo, float'), (24, 'clip de 24 bits sustituido')):
            salida_m = os.path.join(trabajo, 'motor.wav')
            salida_c = os.path.join(trabajo, 'c.wav')

            def motor():
                if bits == 24:
                    sf.write(salida_m, np.zeros((4, 2)), SR, subtype='PCM_24')
                elif os.path.exists(salida_m):
                    os.remove(salida_m)
                return cronometrar(nucleo + ['/usr/bin/python3', '-I', MOTOR, salida_m, '--mezclar', carpeta,
                                             '--intensidad', '%.1f' % INTENSIDAD, '--fondo', '%.1f' % FONDO], entorno)

            def c():
                return cronometrar(nucleo + [binario, salida_c, str(bits)] + g + [carpeta, str(frames)], entorno)

            motor()
            c()
            tiempos_m, tiempos_c = [], []
            for _ in range(args.veces):
                tiempos_m.append(motor())
                tiempos_c.append(c())
            info = sf.info(salida_m)
            a, _ = sf.read(salida_m, frames=SR * 20, dtype='float32')
            b, _ = sf.read(salida_c, frames=SR * 20, dtype='float32')
            diferencia = float(np.abs(a - b).max())
            m, cm = statistics.median(tiempos_m), statistics.median(tiempos_c)
            print('%s: motor %.2f s (%s), C %.2f s, razón %.2f; formato del motor %s, %d frames; '
                  'diferencia máxima con C en los primeros 20 s %.2g'
                  % (nombre, m, ' '.join('%.2f' % t for t in tiempos_m), cm, m / cm, info.subtype, info.frames,
                     diferencia))
            bien = m / cm <= OBJETIVO and info.frames == frames and info.subtype == ('FLOAT' if bits == 32 else 'PCM_24')
            ok = ok and bien
            print('%s: mezcla del motor <= %.1f x la mezcla en C (%s)' % ('PASS' if bien else 'FAIL', OBJETIVO, nombre))
            os.remove(salida_c)
            os.remove(salida_m)
        return 0 if ok else 1
    finally:
        shutil.rmtree(trabajo, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
