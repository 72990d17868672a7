#!/usr/bin/python3
"""Quick scorer on the validation split: the engine as the app runs it ("natural" mode) with each
cleaner, SI-SDR and STOI against the held-out references, and the noise left in the pauses.

    entrenamiento/puntuar.py --casos DIR [--modelos DIR] [--sistemas rapido,v1,v2] [--procesos 3]

Cases come from validacion.py (written to --casos when missing). Results are cached per system
in DIR/<case>__<system>.wav unless --rehacer.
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
        salida = '%s__%s.wav' % (base, s)
        if rehacer or not os.path.exists(salida):
            env = dict(os.environ, OMP_NUM_THREADS='1', OPENBLAS_NUM_THREADS='1', PYTHONDONTWRITEBYTECODE='1')
            if modelos:
                env['VELORA_ESTUDIO_MODELOS'] = modelos
            fin = subprocess.run(['/usr/bin/python3', '-I', MOTOR, base + '.wav', '--modo', 'natural',
                                  '--limpiador', s, '--salida', salida], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
            if b'LISTO' not in fin.stdout:
                raise RuntimeError('%s con %s: %s' % (caso['nombre'], s, fin.stdout.decode()[-300:]))
        y, _ = sf.read(salida, dtype='float64', always_2d=True)
        fila[s] = medir(ref, y) + [pausas_db(ref, x, y)]
    return caso['nombre'], fila


def informe(hablantes, casos, res, sistemas):
    sexo = {h['nombre']: h['sexo'] for h in hablantes}
    ruidosos = [c for c in casos if c['ruido'] != 'limpia']

    def mejora(sel, s, i):
        return np.array([res[c['nombre']][s][i] - res[c['nombre']]['ruidoso'][i] for c in sel])

    def pausa(sel, s):
        v = [res[c['nombre']][s][2] for c in sel if res[c['nombre']][s][2] is not None]
        return float(np.mean(v)) if v else float('nan')

    grupos = [('todos', ruidosos)]
    for t in sorted({c['ruido'] for c in ruidosos}):
        grupos.append((t, [c for c in ruidosos if c['ruido'] == t]))
    for snr in (0, 5, 10, 15):
        grupos.append(('snr %d' % snr, [c for c in ruidosos if c['snr'] == snr and 'sala' not in c['ruido']]))
    grupos.append(('0-5 mod+imp', [c for c in ruidosos if c['snr'] in (0, 5) and c['ruido'] in
                                   ('modulado', 'impulsivo')]))
    for sx in ('f', 'm'):
        grupos.append(('sexo ' + sx, [c for c in ruidosos if sexo.get(c['hablante']) == sx]))
    print('%-14s' % 'grupo' + ''.join('%28s' % s for s in sistemas))
    for nombre, sel in grupos:
        if sel:
            print('%-14s' % nombre + ''.join('  %+6.2f dB %+.3f %5.1f dBp' % (mejora(sel, s, 0).mean(),
                                             mejora(sel, s, 1).mean(), pausa(sel, s)) for s in sistemas))
    print('%-14s' % 'peor caso' + ''.join('  %+6.2f dB %24s' % (mejora(ruidosos, s, 0).min(), '') for s in sistemas))
    limpias = [c for c in casos if c['ruido'] == 'limpia']
    print('%-14s' % 'voz limpia' + ''.join('  %6.1f dB %.3f %13s' % (min(res[c['nombre']][s][0] for c in limpias),
                                           min(res[c['nombre']][s][1] for c in limpias), '') for s in sistemas))
    return {s: {'sisdr': float(mejora(ruidosos, s, 0).mean()), 'stoi': float(mejora(ruidosos, s, 1).mean()),
                'pausas': pausa(ruidosos, s)} for s in sistemas}


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--casos', required=True)
    p.add_argument('--modelos')
    p.add_argument('--sistemas', default='rapido,v1')
    p.add_argument('--procesos', type=int, default=3)
    p.add_argument('--rehacer', default='', help='systems to run again (comma-separated)')
    a = p.parse_args()
    import validacion
    hablantes, casos = validacion.material(a.casos)
    sistemas = a.sistemas.split(',')
    rehacer = a.rehacer.split(',') if a.rehacer else []
    trabajos = [(a.casos, c, sistemas, a.modelos, False) for c in casos]
    for s in rehacer:
        for c in casos:
            salida = os.path.join(a.casos, '%s__%s.wav' % (c['nombre'], s))
            if os.path.exists(salida):
                os.remove(salida)
    with multiprocessing.Pool(a.procesos) as pool:
        res = dict(pool.map(un_caso, trabajos))
    medias = informe(hablantes, casos, res, sistemas)
    print(json.dumps(medias))


if __name__ == '__main__':
    main()
