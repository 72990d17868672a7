#!/usr/bin/python3
"""Quality and speed of the reference engine (paquete_estudio), beside sox noisered.

    bench/motor_calidad.py [--largo] [--minutos N]

Material: espeak-ng speech at 48 kHz, preceded by one second of noise alone, mixed with
white, pink, mains hum, amplitude-modulated and babble noise at 0, 5 and 10 dB SNR.
Every case runs through the engine ("natural" and "estudio") and through sox noisered
(profile from the noise-only lead-in, amounts 0.21 and 0.5) in the same run; quality is
SI-SDR against the clean speech, computed here in numpy. Speed is measured on one core
(taskset, one thread per numeric library) on a longer clip, mono and stereo; memory is
the peak resident size of the engine process for a short and a long clip (--largo: a
2-hour 48 kHz stereo clip, which needs about 8 GB of free disk for the estudio mode).
Prints the goals as PASS/FAIL lines.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.signal
import soundfile as sf

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MOTOR = os.path.join(RAIZ, 'paquete_estudio', 'velora_estudio.py')
SR = 48000
FRASES = [
    ('es', 'La grabación de esta mañana tiene un ruido constante que no deja oír bien las palabras.'),
    ('en', 'Please remember to check the microphone level before every take in the studio.'),
    ('es+f3', 'Mañana volveremos a grabar la entrevista en la sala pequeña, que suena mucho mejor.'),
]
BALBUCEO = [
    ('en+m3', 'The weather report says it will rain again over the weekend in the north.'),
    ('es+f2', 'Los precios del mercado subieron un poco durante la semana pasada.'),
    ('en+f4', 'We should order more paper for the printer on the second floor.'),
    ('es+m2', 'El tren de las ocho llega con retraso por las obras en la estación.'),
]


def hablar(voz, texto, carpeta, nombre):
    ruta = os.path.join(carpeta, nombre + '.wav')
    subprocess.run(['espeak-ng', '-v', voz, '-s', '155', '-w', ruta, texto], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x, sr = sf.read(ruta, dtype='float64')
    g = np.gcd(SR, sr)
    return scipy.signal.resample_poly(x, SR // g, sr // g)


def sisdr(ref, est):
    if est.size != ref.size:  # sox noisered drops the last partial window
        est = np.concatenate([est, np.zeros(max(0, ref.size - est.size))])[:ref.size]
    ref = ref - ref.mean()
    est = est - est.mean()
    a = np.dot(est, ref) / max(np.dot(ref, ref), 1e-20)
    e = est - a * ref
    return 10.0 * np.log10(max(np.dot(a * ref, a * ref), 1e-30) / max(np.dot(e, e), 1e-30))


def ruidos(n, rng, balbuceo):
    t = np.arange(n) / SR
    blanco = rng.standard_normal(n)
    rosa = scipy.signal.lfilter([0.049922035, -0.095993537, 0.050612699, -0.004408786],
                                [1.0, -2.494956002, 2.017265875, -0.522189400], rng.standard_normal(n))
    zumbido = sum(a * np.sin(2 * np.pi * f * t + rng.uniform(0, 6.28))
                  for f, a in ((50, 1.0), (100, 0.4), (150, 0.6), (250, 0.3), (350, 0.15)))
    zumbido = zumbido + 0.05 * rng.standard_normal(n)
    modulado = rosa * (1.0 + 0.8 * np.sin(2 * np.pi * 3.0 * t))
    charla = np.zeros(n)
    for i, b in enumerate(balbuceo):
        pos = 0
        desfase = int(0.37 * SR * i)
        while pos < n:
            trozo = b[:max(0, min(b.size, n - pos))]
            charla[pos:pos + trozo.size] += np.roll(trozo, desfase)
            pos += b.size
    return {'blanco': blanco, 'rosa': rosa, 'zumbido': zumbido, 'modulado': modulado, 'balbuceo': charla}


def motor(entrada, salida, modo, extra=(), una_cpu=False):
    orden = [sys.executable, '-I', MOTOR, entrada, '--modo', modo, '--salida', salida] + list(extra)
    if una_cpu and shutil.which('taskset'):
        orden = ['taskset', '-c', '0'] + orden
    entorno = dict(os.environ, OMP_NUM_THREADS='1', OPENBLAS_NUM_THREADS='1', MKL_NUM_THREADS='1',
                   PYTHONDONTWRITEBYTECODE='1')
    inicio = time.perf_counter()
    fin = subprocess.run(orden, env=entorno, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    segundos = time.perf_counter() - inicio
    texto = fin.stdout.decode('utf-8', 'replace')
    if 'LISTO' not in texto:
        raise RuntimeError('el motor falló: ' + texto[-400:])
    return segundos


def pico_memoria_mb(orden):
    """Peak resident size of one run, measured by GNU time."""
    fin = subprocess.run(['/usr/bin/time', '-f', '%M'] + orden, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=dict(os.environ, OMP_NUM_THREADS='1', OPENBLAS_NUM_THREADS='1'))
    ultima = fin.stderr.decode().strip().splitlines()[-1]
    if b'LISTO' not in fin.stdout:
        raise RuntimeError('el motor falló: ' + fin.stdout.decode()[-300:])
    return int(ultima) / 1024.0


def sox_noisered(entrada, salida, cantidad, carpeta):
    perfil = os.path.join(carpeta, 'perfil.prof')
    subprocess.run(['sox', entrada, '-n', 'trim', '0', '0.9', 'noiseprof', perfil], check=True,
                   stderr=subprocess.DEVNULL)
    subprocess.run(['sox', entrada, salida, 'noisered', perfil, str(cantidad)], check=True,
                   stderr=subprocess.DEVNULL)


def leer(ruta):
    x, _ = sf.read(ruta, dtype='float64')
    return x[:, 0] if x.ndim > 1 else x


def escribir_largo(ruta, base, segundos, canales):
    """A long clip made of the base material repeated, written block by block."""
    total = int(segundos * SR)
    with sf.SoundFile(ruta, 'w', SR, canales, 'PCM_16', format='RF64' if total * canales * 2 > 3.9e9 else 'WAV') as f:
        hechos = 0
        while hechos < total:
            n = min(base.size, total - hechos)
            bloque = base[:n]
            if canales == 2:
                bloque = np.stack([bloque, 0.8 * np.roll(bloque, 7)], axis=1)
            f.write(np.clip(bloque, -1, 1))
            hechos += n


def main():
    opciones = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    opciones.add_argument('--largo', action='store_true', help='measure memory on a 2-hour stereo clip')
    opciones.add_argument('--minutos', type=float, default=2.0, help='length of the speed clip')
    args = opciones.parse_args()
    for programa in ('espeak-ng', 'sox'):
        if shutil.which(programa) is None:
            print('falta %s: apt-get install %s' % (programa, programa))
            return 1
    carpeta = tempfile.mkdtemp(prefix='velora-bench-')
    rng = np.random.default_rng(2026)
    try:
        voces = [hablar(v, t, carpeta, 'voz%d' % i) for i, (v, t) in enumerate(FRASES)]
        charla = [hablar(v, t, carpeta, 'charla%d' % i) for i, (v, t) in enumerate(BALBUCEO)]
        filas = []
        print('%-9s %-4s %-3s %8s %8s %8s %8s %8s' % ('ruido', 'voz', 'snr', 'ruidoso', 'natural', 'estudio',
                                                    'sox0.21', 'sox0.5'))
        for iv, voz in enumerate(voces):
            limpio = np.concatenate([np.zeros(SR), voz, np.zeros(SR // 2)])
            limpio = 0.25 * limpio / np.max(np.abs(limpio))
            activo = np.mean(limpio[np.abs(limpio) > 1e-4] ** 2)
            for nombre, r in ruidos(limpio.size, rng, charla).items():
                for snr in (0, 5, 10):
                    rr = r * np.sqrt(activo / np.mean(r ** 2) / 10 ** (snr / 10.0))
                    ruidoso = limpio + rr
                    escala = 0.95 / max(1.0, np.max(np.abs(ruidoso)) / 0.95)
                    ruidoso *= escala
                    ref = limpio * escala
                    base = os.path.join(carpeta, 'caso')
                    sf.write(base + '.wav', ruidoso, SR, subtype='FLOAT')
                    motor(base + '.wav', base + '_n.wav', 'natural')
                    motor(base + '.wav', base + '_e.wav', 'estudio')
                    sox_noisered(base + '.wav', base + '_s1.wav', 0.21, carpeta)
                    sox_noisered(base + '.wav', base + '_s2.wav', 0.5, carpeta)
                    valores = [sisdr(ref, ruidoso)] + [sisdr(ref, leer(base + s + '.wav'))
                                                       for s in ('_n', '_e', '_s1', '_s2')]
                    filas.append((nombre, iv, snr, valores))
                    print('%-9s %-4d %-3d %8.2f %8.2f %8.2f %8.2f %8.2f' % ((nombre, iv, snr) + tuple(valores)))
        v = np.array([f[3] for f in filas])
        mejora = v[:, 1:] - v[:, :1]
        print('\nmejora media de SI-SDR (dB): natural %.2f, estudio %.2f, sox 0.21 %.2f, sox 0.5 %.2f'
              % tuple(mejora.mean(axis=0)))
        for nombre in ('blanco', 'rosa', 'zumbido', 'modulado', 'balbuceo'):
            sel = np.array([f[0] == nombre for f in filas])
            print('  %-9s natural %+.2f  estudio %+.2f  sox0.21 %+.2f  sox0.5 %+.2f'
                  % ((nombre,) + tuple(mejora[sel].mean(axis=0))))
        resultados = []
        mejor_sox = max(mejora[:, 2].mean(), mejora[:, 3].mean())
        resultados.append(('natural: mejora media >= mejor sox + 1 dB (%.2f frente a %.2f)'
                           % (mejora[:, 0].mean(), mejor_sox + 1.0), mejora[:, 0].mean() >= mejor_sox + 1.0))
        peor = mejora[:, 0].min()
        resultados.append(('natural: ningún caso peor que el ruidoso en más de 0.5 dB (peor %+.2f dB)' % peor,
                           peor >= -0.5))
        peor_e = mejora[:, 1].min()
        print('estudio: peor caso %+.2f dB (la cadena de estudio cambia la voz a propósito; solo informativo)'
              % peor_e)

        # Clean speech passes unharmed.
        limpio = np.concatenate([np.zeros(SR // 2)] + [np.concatenate([v, np.zeros(SR // 4)]) for v in voces])
        limpio = 0.25 * limpio / np.max(np.abs(limpio))
        base = os.path.join(carpeta, 'limpio')
        sf.write(base + '.wav', limpio, SR, subtype='FLOAT')
        motor(base + '.wav', base + '_n.wav', 'natural')
        y = leer(base + '_n.wav')
        s = sisdr(limpio, y)
        nivel = 10 * np.log10(np.mean(y ** 2) / np.mean(limpio ** 2))
        resultados.append(('voz limpia: SI-SDR %.1f dB >= 25 y nivel %+.2f dB dentro de 0.5 dB' % (s, nivel),
                           s >= 25.0 and abs(nivel) <= 0.5))

        # Speed, one core, 48 kHz.
        base_larga = np.concatenate([np.concatenate([v, np.zeros(SR // 3)]) for v in voces])
        base_larga = 0.25 * base_larga / np.max(np.abs(base_larga))
        base_larga = base_larga + ruidos(base_larga.size, rng, charla)['rosa'] * 0.01
        segundos = args.minutos * 60.0
        mono = os.path.join(carpeta, 'largo_mono.wav')
        estereo = os.path.join(carpeta, 'largo_estereo.wav')
        escribir_largo(mono, base_larga, segundos, 1)
        escribir_largo(estereo, base_larga, segundos, 2)
        arranque = min(motor(os.path.join(carpeta, 'voz0.wav'), os.path.join(carpeta, 'x.wav'), 'natural',
                             una_cpu=True) for _ in range(2))
        velocidades = {}
        for modo in ('natural', 'estudio'):
            for nombre, ruta in (('mono', mono), ('estéreo', estereo)):
                t = motor(ruta, os.path.join(carpeta, 'sal.wav'), modo, una_cpu=True)
                velocidades[(modo, nombre)] = t
                print('velocidad %-8s %-8s %.2f s para %.0f s de audio: %.0fx tiempo real'
                      % (modo, nombre, t, segundos, segundos / t))
        print('(arranque del intérprete y los módulos: %.2f s, incluido arriba)' % arranque)
        for modo, meta in (('natural', 80.0), ('estudio', 50.0)):
            x = segundos / velocidades[(modo, 'mono')]
            resultados.append(('%s mono 48 kHz en un núcleo: %.0fx >= %.0fx tiempo real' % (modo, x, meta), x >= meta))
            r = velocidades[(modo, 'estéreo')] / velocidades[(modo, 'mono')]
            resultados.append(('%s: estéreo cuesta %.2fx el mono <= 1.3x' % (modo, r), r <= 1.3))

        # Memory: it must not grow with the clip's length.
        corto = os.path.join(carpeta, 'corto_estereo.wav')
        escribir_largo(corto, base_larga, 60.0, 2)
        largo = estereo
        horas = segundos
        if args.largo:
            largo = os.path.join(carpeta, 'dos_horas.wav')
            horas = 7200.0
            escribir_largo(largo, base_larga, horas, 2)
        for modo in ('natural', 'estudio'):
            orden = [sys.executable, '-I', MOTOR, None, '--modo', modo, '--salida', os.path.join(carpeta, 'm.wav'),
                     '--pistas', os.path.join(carpeta, 'pistas_' + modo)]
            orden[3] = corto
            m_corto = pico_memoria_mb(orden)
            orden[3] = largo
            m_largo = pico_memoria_mb(orden)
            print('memoria %-8s estéreo: %.0f MB para 60 s, %.0f MB para %.0f s' % (modo, m_corto, m_largo, horas))
            resultados.append(('%s: la memoria no crece con la duración (%.0f MB frente a %.0f MB)'
                               % (modo, m_largo, m_corto), m_largo <= m_corto * 1.15 + 20.0))
            if args.largo:
                resultados.append(('%s: un clip estéreo de 2 horas a 48 kHz por debajo de 500 MB (%.0f MB)'
                                   % (modo, m_largo), m_largo < 500.0))
        print()
        for texto, ok in resultados:
            print('%s %s' % ('PASS' if ok else 'FAIL', texto))
        return 0 if all(ok for _, ok in resultados) else 1
    finally:
        shutil.rmtree(carpeta, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
