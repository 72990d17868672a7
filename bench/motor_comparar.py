#!/usr/bin/python3
"""Compares the results of two copies of the reference engine on the same clips.

    bench/motor_comparar.py BASE_PACKAGE [--nuevo PACKAGE] [--extra ARG ...]

BASE_PACKAGE is another copy of paquete_estudio (for example one laid out by
``git archive <commit> paquete_estudio | tar -x -C /tmp/base``); the new one is this
tree's. Both run, as the app runs them, over the clips the engine's tests use (generated
speech with white noise: mono, stereo, two different channels, 44.1 and 16 kHz, a clip
shorter than a frame, silence) in both modes, with stems, and a remix of each stem set
at a few blends. For every result and stem it prints the SI-SDR of the new output
against the old one and their largest difference; a refactor that keeps the results
reads "idéntico" (bit for bit) or a very high SI-SDR. Exits non-zero when a pair is
below --umbral dB (default 60).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import soundfile as sf

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, 'paquete_estudio'))

from pruebas import ayuda  # noqa: E402


def clips(carpeta):
    voz = ayuda.voz_sintetica(segundos=2.0)
    ruidosa = voz + ayuda.ruido_blanco(voz.size, 5.0, voz)
    otra = ayuda.voz_sintetica(segundos=2.0, semilla=9)
    otra = np.roll(otra, 9000) + ayuda.ruido_blanco(otra.size, 5.0, otra, semilla=5)
    v44 = ayuda.voz_sintetica(segundos=1.5, sr=44100)
    v16 = ayuda.voz_sintetica(segundos=1.5, sr=16000)
    largo = ayuda.voz_sintetica(segundos=9.0, semilla=4)
    casos = {
        'mono': (ruidosa, 48000, 'FLOAT'),
        'estereo': (np.stack([ruidosa, 0.8 * ruidosa], axis=1), 48000, 'PCM_24'),
        'dos_personas': (np.stack([ruidosa, otra], axis=1), 48000, 'PCM_16'),
        'a44': (v44 + ayuda.ruido_blanco(v44.size, 10.0, v44), 44100, 'PCM_24'),
        'a16': (v16 + ayuda.ruido_blanco(v16.size, 10.0, v16), 16000, 'PCM_16'),
        'largo': (largo + ayuda.ruido_blanco(largo.size, 8.0, largo), 48000, 'FLOAT'),
        'corto': (voz[:769], 48000, 'FLOAT'),
        'silencio': (np.zeros(30000), 48000, 'FLOAT'),
    }
    rutas = {}
    for nombre, (datos, sr, subtipo) in casos.items():
        rutas[nombre] = ayuda.escribir(os.path.join(carpeta, nombre + '.wav'), datos, sr=sr, subtype=subtipo)
    return rutas


def correr(paquete, argumentos):
    orden = [sys.executable, '-I', os.path.join(paquete, 'velora_estudio.py')] + argumentos
    entorno = dict(os.environ, PYTHONDONTWRITEBYTECODE='1', OMP_NUM_THREADS='1')
    fin = subprocess.run(orden, env=entorno, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    texto = fin.stdout.decode('utf-8', 'replace')
    if 'LISTO' not in texto.split('\n'):
        raise RuntimeError('%s falló: %s' % (' '.join(argumentos), texto[-500:]))


def comparar(a, b):
    """(SI-SDR of b against a in dB, largest difference, note): the note gives the level
    difference and where in the clip the samples differ."""
    x, sr = sf.read(a, dtype='float64', always_2d=True)
    y, _ = sf.read(b, dtype='float64', always_2d=True)
    if x.shape != y.shape:
        return None, float('inf'), 'forma %s frente a %s' % (x.shape, y.shape)
    if np.array_equal(x, y):
        return float('inf'), 0.0, 'idéntico'
    d = np.abs(x - y)
    energia = float(np.sum(x * x))
    if energia == 0.0:
        return -float('inf'), float(d.max()), 'distinto sobre silencio'
    escala = float(np.sum(x * y)) / max(float(np.sum(y * y)), 1e-300)
    error = float(np.sum((x - escala * y) ** 2))
    sisdr = 10.0 * np.log10(energia / max(error, 1e-300))
    donde = np.flatnonzero(d.max(axis=1) > 1e-3 * max(float(np.abs(x).max()), 1e-12))
    tramo = ('difiere en %.3f-%.3f s de %.3f s' % (donde[0] / sr, (donde[-1] + 1) / sr, x.shape[0] / sr)
             if donde.size else 'diferencias < 60 dB bajo el pico')
    return sisdr, float(d.max()), 'nivel %+.3f dB, %s' % (-20.0 * np.log10(max(escala, 1e-300)), tramo)


def main():
    opciones = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    opciones.add_argument('base')
    opciones.add_argument('--nuevo', default=os.path.join(RAIZ, 'paquete_estudio'))
    opciones.add_argument('--umbral', type=float, default=60.0)
    opciones.add_argument('--extra', nargs='*', default=[], help='arguments added to the new engine\'s clip runs')
    args = opciones.parse_args()
    carpeta = tempfile.mkdtemp(prefix='velora-comparar-')
    peor = float('inf')
    try:
        rutas = clips(carpeta)
        print('%-34s %12s %10s' % ('salida', 'SI-SDR dB', 'dif. máx.'))
        for nombre, clip in rutas.items():
            for modo in ('natural', 'estudio'):
                salidas = {}
                for lado, paquete, extra in (('a', args.base, []), ('b', args.nuevo, args.extra)):
                    pistas = os.path.join(carpeta, '%s-%s-%s' % (nombre, modo, lado))
                    salida = os.path.join(pistas, 'resultado.wav')
                    os.makedirs(pistas)
                    correr(paquete, [clip, '--modo', modo, '--salida', salida, '--pistas', pistas] + extra)
                    sola = os.path.join(carpeta, '%s-%s-%s-solo.wav' % (nombre, modo, lado))
                    correr(paquete, [clip, '--modo', modo, '--salida', sola] + extra)
                    salidas[lado] = (pistas, salida, sola)
                    for intensidad, fondo in (('100.0', '0.0'), ('60.0', '20.0')):
                        remezcla = os.path.join(pistas, 'remezcla-%s-%s.wav' % (intensidad, fondo))
                        correr(paquete, [remezcla, '--mezclar', pistas, '--intensidad', intensidad,
                                         '--fondo', fondo])
                pa, pb = salidas['a'][0], salidas['b'][0]
                pares = [('resultado', salidas['a'][1], salidas['b'][1]),
                         ('sin pistas', salidas['a'][2], salidas['b'][2])]
                for f in sorted(os.listdir(pa)):
                    if f.endswith('.wav') and f != 'resultado.wav':
                        pares.append((f[:-4], os.path.join(pa, f), os.path.join(pb, f)))
                for etiqueta, a, b in pares:
                    s, d, nota = comparar(a, b)
                    if s is None:
                        s = -float('inf')
                    peor = min(peor, s)
                    print('%-34s %12s %10.2e %s' % ('%s %s %s' % (nombre, modo, etiqueta),
                                                    'inf' if s == float('inf') else '%.1f' % s, d, nota))
        print('\npeor SI-SDR: %s dB (umbral %.0f dB)' % ('inf' if peor == float('inf') else '%.1f' % peor,
                                                          args.umbral))
        return 0 if peor >= args.umbral else 1
    finally:
        shutil.rmtree(carpeta, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
