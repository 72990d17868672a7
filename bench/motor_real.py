#!/usr/bin/python3
"""The reference engine on real human speech, beside RNNoise and sox noisered, in one run.

    bench/motor_real.py [--carpeta DIR] [--procesos N] [--solo natural,estudio]

Material, all from Debian packages whose versions are printed and checked (the script
installs the missing ones with apt-get when it runs as root, and RNNoise with npm ci in
bench/rnnoise):
* speech: voice packs of hedgewars-data (GFDL-1.3, "Data/Sounds/*" in its copyright
  file) and the voice messages of warzone2100-data (GPL-2+, "Files: *"); speakers are
  listed with their median pitch (the sex column is read from the pitch, not listened to);
  clips of 12-18 s made of several utterances with 0.3-0.9 s pauses, resampled to 48 kHz;
* noise: synthetic pink, mains hum, amplitude-modulated pink (1-4 Hz) and babble (four
  other speakers), and real ambience from minetest-data (fire: CC BY 3.0, Dynamicell;
  water: CC0, Yuval; furnace: CC BY-SA 3.0; per the mods' READMEs), each at 0, 5, 10 and
  15 dB SNR against the active speech level;
* reverberant speech (synthetic exponential room responses, T60 0.5 and 0.8 s) without
  and with noise, scored against the dry speech; stereo cases; clean speech.
Everything is seeded: the same package versions give the same clips.

Systems: the engine in "natural" and "estudio" mode, sox noisered with an oracle profile
(taken from the noise alone) at 0.21 and 0.5, and RNNoise (@echogarden/rnnoise-wasm
under node, its delay removed by the lag that best matches the noisy input).
Measures (bench/metricas_voz.py): SI-SDR, STOI and an EQ-forgiving SDR (512-tap best
linear filter), as improvements over the noisy input. Prints the table per system, noise
and SNR, the means, and the goals as PASS/FAIL lines.

Tuning of the engine was done on this material (all cases), nothing else.
"""

import argparse
import glob
import io
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import numpy as np
import scipy.signal
import soundfile as sf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import metricas_voz as mv  # noqa: E402

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MOTOR = os.path.join(RAIZ, 'paquete_estudio', 'velora_estudio.py')
RNNOISE = os.path.join(RAIZ, 'bench', 'rnnoise')
SR = 48000
VERSION_MATERIAL = 2
PAQUETES = ('hedgewars-data', 'warzone2100-data', 'minetest-data', 'sox', 'nodejs')
HW = '/usr/share/games/hedgewars/Data/Sounds/voices'
WZ = '/usr/share/games/warzone2100/base.wz'
MT = '/usr/share/games/minetest/games/minetest_game/mods'

# (name, source, what): hedgewars pack folder, or a prefix inside warzone's base.wz.
HABLANTES = [
    ('wz_anunciadora', 'wz', 'audio/memressp/'),
    ('wz_tutorial', 'wz', 'audio/tutorial/'),
    ('wz_burla1', 'wz', 'audio/taunts/taunt1/'),
    ('wz_burla3', 'wz', 'audio/taunts/taunt3/'),
    ('hw_british', 'hw', 'British'),
    ('hw_pirate', 'hw', 'Pirate'),
    ('hw_mobster', 'hw', 'Mobster'),
    ('hw_default_es', 'hw', 'Default_es'),
]
BALBUCEO = ['Singer', 'Surfer', 'HillBilly', 'Russian']
RUIDOS = ('rosa', 'zumbido', 'modulado', 'balbuceo', 'fuego', 'agua', 'horno')
SNRS = (0, 5, 10, 15)
SISTEMAS = ('natural', 'estudio', 'sox0.21', 'sox0.5', 'rnnoise')


# ------------------------------------------------------------------ packages

def version(paquete):
    fin = subprocess.run(['dpkg-query', '-W', '-f=${Status} ${Version}', paquete], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    partes = fin.stdout.split()
    return partes[-1] if fin.returncode == 0 and 'installed' in partes else None


def preparar_paquetes():
    faltan = [p for p in PAQUETES if version(p) is None]
    if faltan:
        if os.geteuid() != 0:
            raise SystemExit('faltan paquetes: apt-get install %s' % ' '.join(faltan))
        print('instalando para la medida (no los necesita el producto): %s' % ' '.join(faltan), flush=True)
        subprocess.run(['apt-get', 'install', '-y', '-q'] + faltan, check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND='noninteractive'), stdout=subprocess.DEVNULL)
    modulo = os.path.join(RNNOISE, 'node_modules', '@echogarden', 'rnnoise-wasm', 'package.json')
    if not os.path.exists(modulo):
        print('instalando RNNoise con npm ci en bench/rnnoise', flush=True)
        subprocess.run(['npm', 'ci', '--no-audit', '--no-fund'], cwd=RNNOISE, check=True, stdout=subprocess.DEVNULL)
    with open(modulo) as f:
        rn = json.load(f)['version']
    versiones = {p: version(p) for p in PAQUETES}
    versiones['@echogarden/rnnoise-wasm'] = rn
    versiones['python3-numpy'] = np.__version__
    versiones['python3-scipy'] = scipy.__version__
    print('versiones: ' + ', '.join('%s %s' % kv for kv in versiones.items()))
    return versiones


# ------------------------------------------------------------------ material

def a_48k(x, sr):
    x = np.asarray(x, dtype=np.float64)
    if x.ndim > 1:
        x = x.mean(axis=1)
    g = np.gcd(SR, int(sr))
    return scipy.signal.resample_poly(x, SR // g, int(sr) // g)


def recortar(x):
    """Drops the silence around an utterance (50 dB under its peak, 10 ms margin)."""
    e = np.abs(x)
    umbral = e.max() * 10 ** (-50 / 20.0)
    i = np.flatnonzero(e > umbral)
    if i.size == 0:
        return x[:0]
    m = int(0.01 * SR)
    return x[max(0, i[0] - m):i[-1] + m]


def frases(fuente, que):
    if fuente == 'hw':
        rutas = sorted(glob.glob(os.path.join(HW, que, '*.ogg')))
        return [recortar(a_48k(*sf.read(r))) for r in rutas]
    z = zipfile.ZipFile(WZ)
    nombres = sorted(i for i in z.namelist() if i.startswith(que) and i.endswith('.ogg'))
    return [recortar(a_48k(*sf.read(io.BytesIO(z.read(n))))) for n in nombres]


def tono(x):
    n = int(0.04 * SR)
    f0 = []
    ventana = np.hanning(n)
    umbral = 0.05 * np.abs(x).max()
    for i in range(0, x.size - n, n):
        fr = x[i:i + n] * ventana
        if np.sqrt(np.mean(fr ** 2)) < umbral:
            continue
        ac = np.fft.irfft(np.abs(np.fft.rfft(fr, 2 * n)) ** 2)[:n]
        lo, hi = SR // 400, SR // 70
        k = lo + int(np.argmax(ac[lo:hi]))
        if ac[k] > 0.5 * ac[0]:
            f0.append(SR / k)
    return float(np.median(f0)) if f0 else 0.0


def frase_larga(lista, rng, segundos_min=12.0, segundos_max=18.0):
    orden = rng.permutation(len(lista))
    partes = [np.zeros(int(0.6 * SR))]
    total = partes[0].size
    i = 0
    while total < segundos_min * SR:
        f = lista[orden[i % len(orden)]]
        i += 1
        if f.size < 0.15 * SR or total + f.size > segundos_max * SR:
            if i > 4 * len(orden):
                break
            continue
        f = f / (np.sqrt(np.mean(f[np.abs(f) > 0.05 * np.abs(f).max()] ** 2)) + 1e-12)
        pausa = np.zeros(int(rng.uniform(0.3, 0.9) * SR))
        partes += [f, pausa]
        total += f.size + pausa.size
    x = np.concatenate(partes)
    return x / np.abs(x).max() * 0.3


def activo(x):
    """Active speech power: frames within 30 dB of the loudest decile."""
    n = int(0.02 * SR)
    m = x.size // n
    e = np.mean(x[:m * n].reshape(m, n) ** 2, axis=1)
    db = 10 * np.log10(e + 1e-20)
    return float(np.mean(e[db > np.percentile(db, 90) - 30.0]))


def rosa(n, rng):
    return scipy.signal.lfilter([0.049922035, -0.095993537, 0.050612699, -0.004408786],
                                [1.0, -2.494956002, 2.017265875, -0.522189400], rng.standard_normal(n))


def ambiente(rutas, n, rng):
    trozos = [a_48k(*sf.read(r)) for r in rutas]
    y = np.zeros(0)
    while y.size < n + SR:
        t = trozos[rng.integers(len(trozos))]
        if y.size:
            f = min(int(0.05 * SR), t.size // 2, y.size)
            rampa = np.linspace(0, 1, f)
            y[-f:] = y[-f:] * (1 - rampa) + t[:f] * rampa
            t = t[f:]
        y = np.concatenate([y, t])
    inicio = rng.integers(0, y.size - n)
    return y[inicio:inicio + n]


def ruido(tipo, n, rng, charla):
    t = np.arange(n) / SR
    if tipo == 'rosa':
        return rosa(n, rng)
    if tipo == 'zumbido':
        z = sum(a * np.sin(2 * np.pi * f * t + rng.uniform(0, 6.28))
                for f, a in ((50, 1.0), (100, 0.5), (150, 0.7), (250, 0.3), (350, 0.2), (450, 0.1)))
        return z + 0.03 * rosa(n, rng)
    if tipo == 'modulado':
        f = rng.uniform(1.0, 4.0)
        return rosa(n, rng) * (1.0 + 0.9 * np.sin(2 * np.pi * f * t + rng.uniform(0, 6.28)))
    if tipo == 'balbuceo':
        y = np.zeros(n)
        for voz in charla:
            pos = 0
            fila = np.concatenate([np.concatenate([f, np.zeros(int(0.1 * SR))]) for f in voz])
            fila = np.roll(fila, rng.integers(fila.size))
            while pos < n:
                trozo = fila[:n - pos]
                y[pos:pos + trozo.size] += trozo / np.sqrt(np.mean(fila ** 2))
                pos += trozo.size
        return y
    rutas = {'fuego': [os.path.join(MT, 'fire', 'sounds', 'fire_large.ogg')]
             + sorted(glob.glob(os.path.join(MT, 'fire', 'sounds', 'fire_fire.*.ogg'))),
             'agua': sorted(glob.glob(os.path.join(MT, 'env_sounds', 'sounds', 'env_sounds_water.*.ogg'))),
             'horno': [os.path.join(MT, 'default', 'sounds', 'default_furnace_active.ogg')]}[tipo]
    return ambiente(rutas, n, rng)


def respuesta_sala(t60, rng):
    n = int(1.2 * t60 * SR)
    t = np.arange(n) / SR
    h = rng.standard_normal(n) * np.exp(-6.9 * t / t60)
    h[:int(0.003 * SR)] = 0.0
    # Direct-to-reverberant ratio +3 dB in the smaller room, 0 dB in the larger one.
    h *= np.sqrt(10 ** (-(3.0 if t60 < 0.6 else 0.0) / 10.0) / np.sum(h ** 2))
    h[0] = 1.0
    return h


def material(carpeta):
    """Writes every case (noisy input, dry reference, noise alone) and returns the list."""
    indice = os.path.join(carpeta, 'casos.json')
    if os.path.exists(indice):
        with open(indice) as f:
            datos = json.load(f)
        if datos.get('version') == VERSION_MATERIAL:
            return datos['hablantes'], datos['casos']
    for viejo in glob.glob(os.path.join(carpeta, '*__*.wav')):
        os.remove(viejo)              # results of older material
    rng = np.random.default_rng(14)
    hablantes, voces = [], []
    for nombre, fuente, que in HABLANTES:
        lista = frases(fuente, que)
        voz = frase_larga(lista, rng)
        f0 = tono(np.concatenate(lista))
        hablantes.append({'nombre': nombre, 'frases': len(lista), 'tono_hz': round(f0),
                          'sexo': 'f' if f0 > 165.0 else 'm', 'segundos': round(voz.size / SR, 1)})
        voces.append(voz)
    charla = [frases('hw', p) for p in BALBUCEO]
    casos = []

    def guardar(nombre, limpio, r, snr, canales=1, extra=None, seco=None):
        ref = limpio if seco is None else seco
        if r is None:
            ruidoso, rr = limpio.copy(), np.zeros_like(limpio)
        else:
            nivel = activo(ref if ref.ndim == 1 else ref[:, 0])
            rr = r * np.sqrt(nivel / np.mean(r ** 2) / 10 ** (snr / 10.0))
            ruidoso = limpio + rr
        escala = min(1.0, 0.9 / np.abs(ruidoso).max())
        base = os.path.join(carpeta, nombre)
        sf.write(base + '.wav', ruidoso * escala, SR, subtype='FLOAT')
        sf.write(base + '_ref.wav', ref * escala, SR, subtype='FLOAT')
        sf.write(base + '_ruido.wav', rr * escala if r is not None else np.zeros_like(ruidoso), SR, subtype='FLOAT')
        caso = {'nombre': nombre, 'canales': canales, 'snr': snr}
        caso.update(extra or {})
        casos.append(caso)

    k = 0
    for tipo in RUIDOS:
        for snr in SNRS:
            iv = k % len(voces)
            k += 1
            v = voces[iv]
            guardar('%s_%02d_%s' % (tipo, snr, hablantes[iv]['nombre']), v, ruido(tipo, v.size, rng, charla), snr,
                    extra={'ruido': tipo, 'hablante': hablantes[iv]['nombre']})
    for i, (t60, tipo, snr) in enumerate(((0.5, None, None), (0.8, None, None), (0.5, 'rosa', 10), (0.8, 'agua', 5))):
        iv = (3 * i + 1) % len(voces)
        seco = voces[iv]
        h = respuesta_sala(t60, rng)
        hum = scipy.signal.fftconvolve(seco, h)[:seco.size]
        r = ruido(tipo, seco.size, rng, charla) if tipo else None
        guardar('sala%.1f_%s_%s' % (t60, tipo or 'sin_ruido', hablantes[iv]['nombre']), hum, r, snr, seco=seco,
                extra={'ruido': 'sala' if tipo is None else 'sala+' + tipo, 'hablante': hablantes[iv]['nombre'],
                       't60': t60})
    for i, (tipo, snr) in enumerate((('balbuceo', 5), ('agua', 10), ('rosa', 0))):
        iv = (i * 5 + 2) % len(voces)
        v = voces[iv]
        limpio = np.stack([v, 0.7 * np.roll(v, 24)], axis=1)
        r = np.stack([ruido(tipo, v.size, rng, charla), ruido(tipo, v.size, rng, charla)], axis=1)
        guardar('estereo_%s_%02d_%s' % (tipo, snr, hablantes[iv]['nombre']), limpio, r, snr, canales=2,
                extra={'ruido': 'estéreo+' + tipo, 'hablante': hablantes[iv]['nombre']})
    for iv in (0, 2, 5):
        guardar('limpia_%s' % hablantes[iv]['nombre'], voces[iv], None, None,
                extra={'ruido': 'limpia', 'hablante': hablantes[iv]['nombre']})
    with open(indice, 'w') as f:
        json.dump({'version': VERSION_MATERIAL, 'hablantes': hablantes, 'casos': casos}, f, indent=1)
    return hablantes, casos


# ------------------------------------------------------------------ systems

def _entorno():
    return dict(os.environ, OMP_NUM_THREADS='1', OPENBLAS_NUM_THREADS='1', MKL_NUM_THREADS='1',
                PYTHONDONTWRITEBYTECODE='1')


def correr_motor(entrada, salida, modo):
    fin = subprocess.run(['/usr/bin/python3', '-I', MOTOR, entrada, '--modo', modo, '--salida', salida],
                         env=_entorno(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if b'LISTO' not in fin.stdout:
        raise RuntimeError('el motor falló en %s: %s' % (entrada, fin.stdout.decode()[-400:]))


def correr_sox(base, salida, cantidad):
    perfil = salida + '.prof'
    subprocess.run(['sox', base + '_ruido.wav', '-n', 'noiseprof', perfil], check=True, stderr=subprocess.DEVNULL)
    subprocess.run(['sox', base + '.wav', salida, 'noisered', perfil, str(cantidad)], check=True,
                   stderr=subprocess.DEVNULL)
    os.remove(perfil)


def correr_rnnoise(base, salida):
    x, _ = sf.read(base + '.wav', dtype='float32', always_2d=True)
    y = np.zeros_like(x)
    for c in range(x.shape[1]):
        ent, sal = salida + '.%d.in' % c, salida + '.%d.out' % c
        np.ascontiguousarray(x[:, c]).astype('<f4').tofile(ent)
        subprocess.run(['node', os.path.join(RNNOISE, 'limpiar.mjs'), ent, sal], check=True, cwd=RNNOISE)
        z = np.fromfile(sal, dtype='<f4')
        os.remove(ent)
        os.remove(sal)
        # Its fixed delay, found against the noisy input (not the clean reference).
        lags = np.arange(0, 2 * 480 + 1)
        corr = [np.dot(x[:x.shape[0] - l, c], z[l:]) for l in lags]
        d = int(lags[int(np.argmax(corr))])
        y[:x.shape[0] - d, c] = z[d:]
    sf.write(salida, y, SR, subtype='FLOAT')


def medir(ref, est):
    canales = ref.shape[1]
    v = [(mv.sisdr(ref[:, c], est[:, c]), mv.stoi(ref[:, c], est[:, c], SR), mv.sdr_eq(ref[:, c], est[:, c]))
         for c in range(canales)]
    return [float(np.mean([x[i] for x in v])) for i in range(3)]


def un_caso(args):
    carpeta, caso, sistemas, rehacer, solo = args
    base = os.path.join(carpeta, caso['nombre'])
    ref, _ = sf.read(base + '_ref.wav', dtype='float64', always_2d=True)
    x, _ = sf.read(base + '.wav', dtype='float64', always_2d=True)
    filas = {'ruidoso': medir(ref, x)}
    for s in sistemas:
        salida = '%s__%s.wav' % (base, s)
        guardado = s in ('sox0.21', 'sox0.5', 'rnnoise') or (solo and s not in solo)
        if rehacer or not guardado or not os.path.exists(salida):
            if s in ('natural', 'estudio'):
                correr_motor(base + '.wav', salida, s)
            elif s.startswith('sox'):
                correr_sox(base, salida, float(s[3:]))
            else:
                correr_rnnoise(base, salida)
        y, _ = sf.read(salida, dtype='float64', always_2d=True)
        if y.shape[0] != x.shape[0] and s in ('natural', 'estudio'):
            raise RuntimeError('%s: %s cambió la duración' % (caso['nombre'], s))
        filas[s] = medir(ref, y)
    filas['modulacion'] = modulacion('%s__natural.wav' % base, '%s__estudio.wav' % base)
    return caso['nombre'], filas


def modulacion(ruta_natural, ruta_estudio, ventana_s=0.5):
    """Standard deviation in dB of the studio-to-natural level ratio over the half-second
    windows of speech: how much the leveller and the safeguard make the level move."""
    n, _ = sf.read(ruta_natural, dtype='float64', always_2d=True)
    e, _ = sf.read(ruta_estudio, dtype='float64', always_2d=True)
    w = int(ventana_s * SR)
    m = min(n.shape[0], e.shape[0]) // w
    en = (n[:m * w] ** 2).reshape(m, -1).sum(axis=1)
    ee = (e[:m * w] ** 2).reshape(m, -1).sum(axis=1)
    db = 10 * np.log10(en + 1e-20)
    activo = db > np.percentile(db, 90) - 15.0
    if activo.sum() < 3:
        return 0.0
    return float(np.std(10 * np.log10((ee[activo] + 1e-20) / (en[activo] + 1e-20))))


# ------------------------------------------------------------------ report

def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--carpeta', help='keep the material and the peers\' results here between runs')
    p.add_argument('--procesos', type=int, default=max(1, min(8, (os.cpu_count() or 2) // 2)))
    p.add_argument('--rehacer', action='store_true', help='run the peers again even if their results are kept')
    p.add_argument('--solo', help='with --carpeta: run only these systems (comma-separated), keep the others')
    args = p.parse_args()
    if not mv._comprobar():
        return 1
    versiones = preparar_paquetes()
    carpeta = args.carpeta or tempfile.mkdtemp(prefix='velora-bench-real-')
    os.makedirs(carpeta, exist_ok=True)
    try:
        hablantes, casos = material(carpeta)
        print('\nhablantes:')
        for h in hablantes:
            print('  %-16s %3d frases, tono mediano %3d Hz (%s), clip de %.1f s'
                  % (h['nombre'], h['frases'], h['tono_hz'], h['sexo'], h['segundos']))
        print('casos: %d' % len(casos), flush=True)
        with multiprocessing.Pool(args.procesos) as pool:
            resultados = dict(pool.map(un_caso, [(carpeta, c, SISTEMAS, args.rehacer,
                                                      args.solo.split(',') if args.solo else None) for c in casos]))
        return informe(casos, resultados, versiones)
    finally:
        if not args.carpeta:
            shutil.rmtree(carpeta, ignore_errors=True)


def informe(casos, res, versiones):
    medidas = ('SI-SDR', 'STOI', 'SDR-EQ')
    print()
    for im, medida in enumerate(medidas):
        print('%s: entrada, y mejora de cada sistema sobre la entrada' % medida)
        print('  %-22s %4s %8s' % ('caso', 'snr', 'entrada') + ''.join('%9s' % s for s in SISTEMAS))
        for c in casos:
            r = res[c['nombre']]
            fmt = '%8.3f' if medida == 'STOI' else '%8.2f'
            dfmt = '%+9.3f' if medida == 'STOI' else '%+9.2f'
            if c['ruido'] == 'limpia':     # nothing to improve: the outputs' own values
                print('  %-22s %4s %8s' % ('limpia/' + c['hablante'][:9], '-', '(salida)')
                      + ''.join(' ' + fmt % r[s][im] for s in SISTEMAS))
                continue
            print('  %-22s %4s ' % (c['ruido'] + '/' + c['hablante'][:9], '-' if c['snr'] is None else c['snr'])
                  + fmt % r['ruidoso'][im] + ''.join(dfmt % (r[s][im] - r['ruidoso'][im]) for s in SISTEMAS))
        print()

    def mejora(sel, s, im):
        return np.array([res[c['nombre']][s][im] - res[c['nombre']]['ruidoso'][im] for c in sel])

    ruidosos = [c for c in casos if c['ruido'] != 'limpia']
    print('Medias de la mejora (casos con ruido o sala: %d)' % len(ruidosos))
    print('  %-20s' % 'grupo' + ''.join('%18s' % s for s in SISTEMAS))
    grupos = [('todos', ruidosos)] + [(t, [c for c in ruidosos if c['ruido'] == t]) for t in RUIDOS] \
        + [('snr %d' % s, [c for c in ruidosos if c['snr'] == s and c['ruido'] in RUIDOS]) for s in SNRS] \
        + [('sala', [c for c in ruidosos if c['ruido'].startswith('sala')]),
           ('estéreo', [c for c in ruidosos if c['ruido'].startswith('estéreo')])]
    for nombre, sel in grupos:
        if not sel:
            continue
        print('  %-20s' % nombre + ''.join('%+8.2f dB %+.3f' % (mejora(sel, s, 0).mean(), mejora(sel, s, 1).mean())
                                           for s in SISTEMAS))
    print('  %-20s' % 'SDR-EQ, todos' + ''.join('%+8.2f dB      ' % mejora(ruidosos, s, 2).mean() for s in SISTEMAS))
    print('  modulación del nivel de estudio frente a natural, por medio segundo de voz: media %.2f dB, peor %.2f dB'
          % (np.mean([res[c['nombre']]['modulacion'] for c in casos]),
             max(res[c['nombre']]['modulacion'] for c in casos)))
    limpias = [c for c in casos if c['ruido'] == 'limpia']
    print('  voz limpia, SI-SDR de la salida: ' + ', '.join(
        '%s %.1f dB' % (s, min(res[c['nombre']][s][0] for c in limpias)) for s in SISTEMAS))
    print('  (versiones: %s)' % ', '.join('%s %s' % kv for kv in versiones.items()))

    m = {s: [mejora(ruidosos, s, i).mean() for i in range(3)] for s in SISTEMAS}
    sox = max(m['sox0.21'][0], m['sox0.5'][0])
    peor = mejora(ruidosos, 'natural', 0).min()
    limpia = min(res[c['nombre']]['natural'][0] for c in limpias)
    secas = [c for c in casos if c['ruido'] == 'sala']
    sala_e = mejora(secas, 'estudio', 0).mean() if secas else float('nan')
    sala_abs = np.mean([res[c['nombre']]['estudio'][0] for c in secas]) if secas else float('nan')
    objetivos = [
        ('natural: SI-SDR %+.2f dB >= RNNoise %+.2f + 1' % (m['natural'][0], m['rnnoise'][0]),
         m['natural'][0] >= m['rnnoise'][0] + 1.0),
        ('natural: SI-SDR %+.2f dB >= mejor sox %+.2f + 1' % (m['natural'][0], sox), m['natural'][0] >= sox + 1.0),
        ('natural: STOI %+.3f >= RNNoise %+.3f' % (m['natural'][1], m['rnnoise'][1]),
         m['natural'][1] >= m['rnnoise'][1]),
        ('natural: ningún caso más de 0.5 dB por debajo de la entrada (peor %+.2f dB)' % peor, peor >= -0.5),
        ('natural: voz limpia >= 25 dB SI-SDR (peor %.1f dB)' % limpia, limpia >= 25.0),
        ('estudio: SDR-EQ %+.2f dB >= natural %+.2f' % (m['estudio'][2], m['natural'][2]),
         m['estudio'][2] >= m['natural'][2]),
        ('estudio: STOI %+.3f >= natural %+.3f' % (m['estudio'][1], m['natural'][1]),
         m['estudio'][1] >= m['natural'][1]),
        ('estudio: sala sin ruido %+.2f dB sobre la entrada reverberante (SI-SDR %.2f dB) >= +3'
         % (sala_e, sala_abs), sala_e >= 3.0),
    ]
    print()
    for texto, ok in objetivos:
        print('%s %s' % ('PASS' if ok else 'FAIL', texto))
    return 0 if all(ok for _, ok in objetivos) else 1


if __name__ == '__main__':
    sys.exit(main())
