#!/usr/bin/python3
"""Quick scorer on the validation split: the engine as the app runs it ("natural" mode) with each
cleaner, SI-SDR and STOI against the held-out references, and the noise left in the pauses.

    entrenamiento/puntuar.py --casos DIR [--modelos DIR] [--sistemas rapido,v1,v2] [--procesos 3]

Cases come from validacion.py (written to --casos when missing). Results are cached per system
in DIR/<case>__<system>.wav unless --rehacer. A system is a cleaner's name, or ``label=cleaner:DIR``
for a cleaner with the models of DIR (e.g. ``v1_nuevo=v1:/tmp/run/modelos``) to compare versions.
"""

import argparse
import json
import multiprocessing
import os
import subprocess
import sys

import numpy as np
import soundfile as sf

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(AQUI)
sys.path.insert(0, AQUI)
sys.path.insert(0, os.path.join(RAIZ, 'bench'))
import metricas_voz as mv  # noqa: E402

MOTOR = os.path.join(RAIZ, 'paquete_estudio', 'velora_estudio.py')
SR = 48000


def pausas_db(ref, x, y):
    """How far the output's level in the reference's pauses lies under the input's (dB)."""
    n = int(0.02 * SR)
    m = ref.shape[0] // n
    e = (ref[:m * n] ** 2).reshape(m, n, -1).mean(axis=(1, 2))
    db = 10 * np.log10(e + 1e-20)
    pausa = db < np.percentile(db, 90) - 45.0
    if pausa.sum() < 5:
        return None
    ex = (x[:m * n] ** 2).reshape(m, n, -1).mean(axis=(1, 2))[pausa].mean()
    ey = (y[:m * n] ** 2).reshape(m, n, -1).mean(axis=(1, 2))[pausa].mean()
    return float(10 * np.log10((ex + 1e-20) / (ey + 1e-20)))


def bandas_db(ref, y, nfft=2048):
    """Level of ``y`` against the reference ``ref`` (samples x channels) over the reference's active
    frames (within 40 dB of its loudest), dB, in 0.3-6 kHz and in 6-24 kHz. A cleaner that leaves a
    clean voice alone keeps both near 0; a top band lower than the middle one is a cut of the high band
    that SI-SDR and STOI hardly see."""
    w = np.hanning(nfft)
    m = (min(ref.shape[0], y.shape[0]) - nfft) // (nfft // 2) + 1
    if m < 1:
        return None, None
    idx = np.arange(nfft)[None, :] + (nfft // 2) * np.arange(m)[:, None]
    f = np.fft.rfftfreq(nfft, 1.0 / SR)

    def potencia(x):
        return sum(np.abs(np.fft.rfft(x[idx, c] * w, axis=1)) ** 2 for c in range(x.shape[1]))
    pr, py = potencia(ref), potencia(y)
    e = pr.sum(axis=1)
    activas = e > e.max() * 1e-4
    medio, alto = (f >= 300) & (f < 6000), f >= 6000

    def cambio(banda):
        return float(10 * np.log10((py[activas][:, banda].sum() + 1e-30) / (pr[activas][:, banda].sum() + 1e-30)))
    return cambio(medio), cambio(alto)


def medir(ref, est):
    v = [(mv.sisdr(ref[:, c], est[:, c]), mv.stoi(ref[:, c], est[:, c], SR)) for c in range(ref.shape[1])]
    return [float(np.mean([x[i] for x in v])) for i in range(2)]


def un_caso(args):
    carpeta, caso, sistemas, modelos, rehacer = args
    base = os.path.join(carpeta, caso['nombre'])
    ref, _ = sf.read(base + '_ref.wav', dtype='float64', always_2d=True)
    x, _ = sf.read(base + '.wav', dtype='float64', always_2d=True)
    fila = {'ruidoso': medir(ref, x)}
    for s in sistemas:
        etiqueta, limpiador, carpeta_modelos = s, s, modelos
        if '=' in s:
            etiqueta, resto = s.split('=', 1)
            limpiador, carpeta_modelos = resto.split(':', 1)
        salida = '%s__%s.wav' % (base, etiqueta)
        if rehacer or not os.path.exists(salida):
            env = dict(os.environ, OMP_NUM_THREADS='1', OPENBLAS_NUM_THREADS='1', PYTHONDONTWRITEBYTECODE='1')
            if carpeta_modelos:
                env['VELORA_ESTUDIO_MODELOS'] = carpeta_modelos
            fin = subprocess.run(['/usr/bin/python3', '-I', MOTOR, base + '.wav', '--modo', 'natural',
                                  '--limpiador', limpiador, '--salida', salida], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
            if b'LISTO' not in fin.stdout:
                raise RuntimeError('%s con %s: %s' % (caso['nombre'], s, fin.stdout.decode()[-300:]))
        y, _ = sf.read(salida, dtype='float64', always_2d=True)
        fila[etiqueta] = medir(ref, y) + [pausas_db(ref, x, y)]
        if caso['ruido'] == 'limpia' and 'banda' not in caso:
            fila[etiqueta] += list(bandas_db(ref, y))
    return caso['nombre'], fila


def informe(hablantes, casos, res, sistemas, salida=print):
    """Prints the tables; returns per system the figures decisions are taken on: mean SI-SDR and
    STOI improvement and pause drop over the noisy cases, the unseen categories, band-limited
    and high-SNR groups, the worst case, the male/female gap, the clean speech's worst and, over the
    full-band clean voices, how far the 6-24 kHz band drops under the 0.3-6 kHz one and the level change."""
    sexo = {h['nombre']: h['sexo'] for h in hablantes}
    ruidosos = [c for c in casos if c['ruido'] != 'limpia']

    def mejora(sel, s, i):
        return np.array([res[c['nombre']][s][i] - res[c['nombre']]['ruidoso'][i] for c in sel])

    def pausa(sel, s):
        v = [res[c['nombre']][s][2] for c in sel if res[c['nombre']][s][2] is not None]
        return float(np.mean(v)) if v else float('nan')

    simples = [c for c in ruidosos if 'banda' not in c and 'sala' not in c['ruido']
               and not c['ruido'].startswith('estéreo')]
    grupos = [('todos', ruidosos)]
    for t in sorted({c['ruido'] for c in simples}):
        grupos.append((t, [c for c in simples if c['ruido'] == t]))
    grupos.append(('no vistas', [c for c in ruidosos if c.get('no_vista')]))
    grupos.append(('banda limitada', [c for c in ruidosos if 'banda' in c]))
    grupos.append(('sala', [c for c in ruidosos if 'sala' in c['ruido']]))
    grupos.append(('estéreo', [c for c in ruidosos if c['ruido'].startswith('estéreo')]))
    for snr in sorted({c['snr'] for c in simples if c['snr'] is not None}):
        grupos.append(('snr %d' % snr, [c for c in simples if c['snr'] == snr]))
    grupos.append(('snr 15-25', [c for c in ruidosos if c['snr'] is not None and c['snr'] >= 15]))
    grupos.append(('0-5 mod+imp', [c for c in simples if c['snr'] in (0, 5) and c['ruido'] in
                                   ('modulado', 'impulsivo')]))
    for sx in ('f', 'm'):
        grupos.append(('sexo ' + sx, [c for c in ruidosos if sexo.get(c['hablante']) == sx]))
    salida('%-15s' % 'grupo' + ''.join('%28s' % s for s in sistemas))
    for nombre, sel in grupos:
        if sel:
            salida('%-15s' % ('%s (%d)' % (nombre, len(sel)))[:15] + ''.join(
                '  %+6.2f dB %+.3f %5.1f dBp' % (mejora(sel, s, 0).mean(), mejora(sel, s, 1).mean(), pausa(sel, s))
                for s in sistemas))
    medias = {}
    limpias = [c for c in casos if c['ruido'] == 'limpia']
    for s in sistemas:
        m = mejora(ruidosos, s, 0)
        g = {n: sel for n, sel in grupos}
        medias[s] = {
            'sisdr': float(m.mean()), 'stoi': float(mejora(ruidosos, s, 1).mean()), 'pausas': pausa(ruidosos, s),
            'no_vistas': float(mejora(g['no vistas'], s, 0).mean()),
            'banda': float(mejora(g['banda limitada'], s, 0).mean()),
            'snr_alta': float(mejora(g['snr 15-25'], s, 0).mean()),
            'peor': float(m.min()), 'peor_caso': ruidosos[int(np.argmin(m))]['nombre'],
            'casos_bajo_entrada': int(np.sum(m < -0.5)),
            'brecha_sexo': float(mejora(g['sexo m'], s, 0).mean() - mejora(g['sexo f'], s, 0).mean()),
            'limpia_sisdr': min(res[c['nombre']][s][0] for c in limpias),
            'limpia_stoi': min(res[c['nombre']][s][1] for c in limpias),
        }
        # Full-band clean voices: the largest drop of the 6-24 kHz band under the 0.3-6 kHz one, and the
        # largest level change of the middle band.
        plenas = [res[c['nombre']][s][3:5] for c in limpias if len(res[c['nombre']][s]) >= 5]
        plenas = [v for v in plenas if None not in v]
        if plenas:
            medias[s]['limpia_agudos_db'] = min(alto - medio for medio, alto in plenas)
            medias[s]['limpia_nivel_db'] = min(medio for medio, _ in plenas)
    salida('%-15s' % 'peor caso' + ''.join('  %+6.2f dB %-17s' % (medias[s]['peor'], medias[s]['peor_caso'][:17])
                                           for s in sistemas))
    salida('%-15s' % '< -0.5 dB' + ''.join('  %6d casos %15s' % (medias[s]['casos_bajo_entrada'], '')
                                           for s in sistemas))
    salida('%-15s' % 'brecha m-f' + ''.join('  %+6.2f dB %17s' % (medias[s]['brecha_sexo'], '') for s in sistemas))
    salida('%-15s' % 'voz limpia' + ''.join('  %6.1f dB %.3f %11s' % (medias[s]['limpia_sisdr'],
                                            medias[s]['limpia_stoi'], '') for s in sistemas))
    salida('%-15s' % 'limpia 6-24 kHz' + ''.join(
        '  %+6.2f dB nivel %+6.2f dB  ' % (medias[s].get('limpia_agudos_db', float('nan')),
                                          medias[s].get('limpia_nivel_db', float('nan'))) for s in sistemas))
    return medias


def por_caso(casos, res, sistemas, salida=print):
    """One line per case: the input's SI-SDR and each system's improvement."""
    for c in casos:
        r = res[c['nombre']]
        salida('%-44s %7.2f' % (c['nombre'][:44], r['ruidoso'][0]) + ''.join(
            '  %s %+7.2f' % (s, r[s][0] - r['ruidoso'][0]) for s in sistemas))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--casos', required=True)
    p.add_argument('--modelos')
    p.add_argument('--sistemas', default='rapido,v1')
    p.add_argument('--procesos', type=int, default=2)
    p.add_argument('--por-caso', action='store_true', help='one line per case too')
    p.add_argument('--rehacer', default='', help='systems to run again (comma-separated)')
    a = p.parse_args()
    import validacion
    hablantes, casos = validacion.material(a.casos)
    nombres = a.sistemas.split(',')
    rehacer = a.rehacer.split(',') if a.rehacer else []
    trabajos = [(a.casos, c, nombres, a.modelos, False) for c in casos]
    for s in rehacer:
        for c in casos:
            salida = os.path.join(a.casos, '%s__%s.wav' % (c['nombre'], s.split('=', 1)[0]))
            if os.path.exists(salida):
                os.remove(salida)
    with multiprocessing.Pool(a.procesos) as pool:
        res = dict(pool.map(un_caso, trabajos))
    sistemas = [s.split('=', 1)[0] for s in nombres]
    if a.por_caso:
        por_caso(casos, res, sistemas)
    medias = informe(hablantes, casos, res, sistemas)
    print(json.dumps(medias))


if __name__ == '__main__':
    main()
