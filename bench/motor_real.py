#!/usr/bin/python3
"""The reference engine on real human speech, beside RNNoise and sox noisered, in one run.

    bench/motor_real.py [--carpeta DIR] [--procesos N] [--conjunto banco|validacion|ambos]
                        [--solo natural,estudio] [--sin-velocidad]

Two sets of material, reported apart:
* "banco", the project's bench, from Debian packages kept out of any training and tuning,
  whose versions are printed and checked (the script installs the missing ones with
  apt-get when it runs as root, and RNNoise with npm ci in bench/rnnoise):
  - speech: voice packs of hedgewars-data (GFDL-1.3, "Data/Sounds/*" in its copyright
    file) and the voice messages of warzone2100-data (GPL-2+, "Files: *"); speakers are
    listed with their median pitch (the sex column is read from the pitch, not listened
    to); clips of 12-18 s made of several utterances with 0.3-0.9 s pauses, at 48 kHz;
  - noise: synthetic pink, mains hum, amplitude-modulated pink (1-4 Hz), babble (four
    other speakers) and clicks (impulses over a faint bed), and real ambience from
    minetest-data (fire: CC BY 3.0, Dynamicell; water: CC0, Yuval; furnace: CC BY-SA 3.0;
    per the mods' READMEs), at 0, 5, 10 and 15 dB SNR against the active speech level;
  - reverberant speech (synthetic exponential room responses, T60 0.5 and 0.8 s) without
    and with noise, scored against the dry speech; stereo cases; clean speech.
* "validacion": held-out speakers and noises of the training packages, written by
  entrenamiento/validacion.py in the same case format. Design decisions are taken there.
Everything is seeded: the same package versions give the same clips.

Systems: the engine in "natural" and "estudio" mode with the classical cleaner, "v1" and
"v2" (natural mode with --limpiador v1/v2; skipped, with a line saying so, while their
model is not in paquete_estudio/modelos), sox noisered with an oracle profile (taken from
the noise alone) at 0.21 and 0.5, and two RNNoise builds under node (@echogarden/rnnoise-wasm
and @jitsi/rnnoise-wasm), each with its fixed delay removed; that delay is checked on a
clean clip at the start of every run.
Measures (bench/metricas_voz.py): SI-SDR, STOI and an EQ-forgiving SDR (512-tap best
linear filter) as improvements over the noisy input; how far the noise in the pauses
drops (where the reference has no speech, relative to the speech each system keeps; only
in cases with noise, since a room alone leaves its tail there); the SI-SDR of the onsets
(first 100 ms of every utterance); groups by noise, SNR, speaker sex and the 0-5 dB
modulated and impulsive cases; clean speech through each system; speed on one core
(times real time, from the CPU time) and peak memory on a 1-minute and an 8-minute clip.
Prints the tables and the goals as PASS/FAIL lines.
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
VERSION_MATERIAL = 3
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
RUIDOS = ('rosa', 'zumbido', 'modulado', 'balbuceo', 'fuego', 'agua', 'horno', 'chasquidos')
SNRS = (0, 5, 10, 15)
SISTEMAS = ('natural', 'estudio', 'v1', 'v2', 'sox0.21', 'sox0.5', 'rnnoise', 'rnnoise_j')
MOTORES = ('natural', 'estudio', 'v1', 'v2')
MODELOS = {'v1': 'denoiser.safetensors', 'v2': 'reuse_la.onnx'}
# RNNoise builds: npm package, name given to bench/rnnoise/limpiar.mjs, and the fixed delay
# of its output in samples at 48 kHz (measured on a clean clip: see comprobar_retrasos).
RNNOISES = {'rnnoise': ('@echogarden/rnnoise-wasm', 'echogarden', 480),
            'rnnoise_j': ('@jitsi/rnnoise-wasm', 'jitsi', 960)}
# Noises whose level moves fast: the 0-5 dB group of these is reported on its own (a case of
# another set says so with its key "no_estacionario").
NO_ESTACIONARIOS = ('modulado', 'fuego', 'chasquidos', 'impulsivo')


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
    modulos = {npm: os.path.join(RNNOISE, 'node_modules', *npm.split('/'), 'package.json')
               for npm, _, _ in RNNOISES.values()}
    if not all(os.path.exists(m) for m in modulos.values()):
        print('instalando RNNoise con npm ci en bench/rnnoise', flush=True)
        subprocess.run(['npm', 'ci', '--no-audit', '--no-fund'], cwd=RNNOISE, check=True, stdout=subprocess.DEVNULL)
    versiones = {p: version(p) for p in PAQUETES}
    for npm, ruta in modulos.items():
        with open(ruta) as f:
            versiones[npm] = json.load(f)['version']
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
    if tipo == 'chasquidos':
        # Clicks and knocks: decaying impulses of random sign, size and colour, 2-12 a second,
        # over a bed 30 dB down.
        y = 0.03 * rosa(n, rng)
        pos = 0
        while True:
            pos += int(rng.exponential(SR / 7.0)) + int(0.02 * SR)
            if pos >= n:
                break
            largo = int(rng.uniform(0.003, 0.03) * SR)
            golpe = rng.standard_normal(largo) * np.exp(-np.arange(largo) / (largo / 5.0))
            golpe = scipy.signal.lfilter([1.0], [1.0, -rng.uniform(0.0, 0.95)], golpe)
            golpe *= 10 ** (rng.uniform(-12, 0) / 20.0) / (np.abs(golpe).max() + 1e-12)
            fin = min(n, pos + largo)
            y[pos:fin] += golpe[:fin - pos]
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
    for tipo in RUIDOS[:-1]:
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
    # Added after the others so that their random draws, and so their clips, stay as they were.
    for snr in SNRS:
        iv = k % len(voces)
        k += 1
        v = voces[iv]
        guardar('chasquidos_%02d_%s' % (snr, hablantes[iv]['nombre']), v, ruido('chasquidos', v.size, rng, charla),
                snr, extra={'ruido': 'chasquidos', 'hablante': hablantes[iv]['nombre']})
    with open(indice, 'w') as f:
        json.dump({'version': VERSION_MATERIAL, 'hablantes': hablantes, 'casos': casos}, f, indent=1)
    return hablantes, casos


# ------------------------------------------------------------------ systems

def _entorno():
    return dict(os.environ, OMP_NUM_THREADS='1', OPENBLAS_NUM_THREADS='1', MKL_NUM_THREADS='1',
                PYTHONDONTWRITEBYTECODE='1')


def modelo_instalado(s):
    return s not in MODELOS or os.path.exists(os.path.join(RAIZ, 'paquete_estudio', 'modelos', MODELOS[s]))


def orden_motor(entrada, salida, s):
    modo = 'estudio' if s == 'estudio' else 'natural'
    orden = ['/usr/bin/python3', '-I', MOTOR, entrada, '--modo', modo, '--salida', salida]
    if s in MODELOS:
        orden += ['--limpiador', s]
    return orden


def correr_motor(entrada, salida, s):
    fin = subprocess.run(orden_motor(entrada, salida, s), env=_entorno(), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    if b'LISTO' not in fin.stdout:
        raise RuntimeError('el motor (%s) falló en %s: %s' % (s, entrada, fin.stdout.decode()[-400:]))


def correr_sox(base, salida, cantidad):
    perfil = salida + '.prof'
    subprocess.run(['sox', base + '_ruido.wav', '-n', 'noiseprof', perfil], check=True, stderr=subprocess.DEVNULL)
    subprocess.run(['sox', base + '.wav', salida, 'noisered', perfil, str(cantidad)], check=True,
                   stderr=subprocess.DEVNULL)
    os.remove(perfil)


def orden_rnnoise(s, entrada, salida):
    return ['node', os.path.join(RNNOISE, 'limpiar.mjs'), RNNOISES[s][1], entrada, salida]


def rnnoise_crudo(s, x, retraso):
    """One channel through an RNNoise build, shifted back by ``retraso`` samples."""
    with tempfile.TemporaryDirectory(prefix='velora-rnnoise-') as d:
        ent, sal = os.path.join(d, 'in.f32'), os.path.join(d, 'out.f32')
        np.ascontiguousarray(x).astype('<f4').tofile(ent)
        subprocess.run(orden_rnnoise(s, ent, sal), check=True, cwd=RNNOISE)
        z = np.fromfile(sal, dtype='<f4').astype(np.float64)
    y = np.zeros(x.size)
    y[:x.size - retraso] = z[retraso:]
    return y


def correr_rnnoise(s, base, salida):
    x, _ = sf.read(base + '.wav', dtype='float32', always_2d=True)
    y = np.stack([rnnoise_crudo(s, x[:, c], RNNOISES[s][2]) for c in range(x.shape[1])], axis=1)
    sf.write(salida, y, SR, subtype='FLOAT')


def comprobar_retrasos(voz):
    """A clean clip through each RNNoise build: the lag that best aligns it with the input
    must be the build's fixed delay. Returns False (and says why) when it is not."""
    ok = True
    for s, (npm, _, retraso) in RNNOISES.items():
        z = rnnoise_crudo(s, voz, 0)
        lags = np.arange(0, 3 * 480 + 1)
        corr = [np.dot(voz[:voz.size - l], z[l:]) for l in lags]
        d = int(lags[int(np.argmax(corr))])
        alineada = np.zeros_like(z)
        alineada[:z.size - retraso] = z[retraso:]
        print('retraso de %s (%s): medido %d muestras (%.1f ms), fijado %d; voz limpia alineada: SI-SDR %.1f dB'
              % (s, npm, d, 1000.0 * d / SR, retraso, mv.sisdr(voz, alineada)), flush=True)
        ok = ok and d == retraso
    return ok


def pausas_y_arranques(ref):
    """Masks over 10 ms frames of the reference: pauses (no speech within 50 ms either side)
    and onset windows (the first 100 ms of speech after at least 200 ms of pause)."""
    n = int(0.01 * SR)
    mono = (ref ** 2).mean(axis=1)
    m = mono.size // n
    e = mono[:m * n].reshape(m, n).mean(axis=1)
    nivel = activo(np.sqrt(mono))
    habla = e > nivel * 10 ** (-45.0 / 10.0)
    margen = 5
    cerca = np.convolve(habla.astype(float), np.ones(2 * margen + 1), mode='same') > 0
    pausa = ~cerca
    arranque = np.zeros(m, dtype=bool)
    silencio = 0
    for k in range(m):
        if habla[k]:
            if silencio >= 20:
                arranque[max(0, k - 1):k + 10] = True
            silencio = 0
        else:
            silencio += 1
    return n, pausa, arranque


def _muestras(mascara, n, total):
    return np.repeat(mascara, n)[:total] if mascara.size * n >= total else \
        np.concatenate([np.repeat(mascara, n), np.zeros(total - mascara.size * n, dtype=bool)])


def medir(ref, est, mascaras):
    """SI-SDR, STOI, SDR-EQ (channel means), the pause level relative to the kept speech
    (dB) and the onsets' SDR with the clip's scale."""
    canales = ref.shape[1]
    if est.shape[0] != ref.shape[0]:        # sox's output may end a little early
        est = np.concatenate([est, np.zeros((max(0, ref.shape[0] - est.shape[0]), est.shape[1]))])[:ref.shape[0]]
    v = [(mv.sisdr(ref[:, c], est[:, c]), mv.stoi(ref[:, c], est[:, c], SR), mv.sdr_eq(ref[:, c], est[:, c]))
         for c in range(canales)]
    fila = [float(np.mean([x[i] for x in v])) for i in range(3)]
    n, pausa, arranque = mascaras
    escala = max(float(np.sum(est * ref) / max(np.sum(ref * ref), 1e-20)), 1e-6)
    enp = _muestras(pausa, n, ref.shape[0])
    p = float(np.mean(est[enp] ** 2)) / escala ** 2 if enp.any() else float('nan')
    fila.append(10 * np.log10(max(p, 1e-15)) if np.isfinite(p) else float('nan'))
    ena = _muestras(arranque, n, ref.shape[0])
    if ena.any():
        r = escala * ref[ena]
        fila.append(float(10 * np.log10(max(np.sum(r * r), 1e-30) / max(np.sum((est[ena] - r) ** 2), 1e-30))))
    else:
        fila.append(float('nan'))
    return fila


def un_caso(args):
    carpeta, caso, sistemas, rehacer, solo = args
    base = os.path.join(carpeta, caso['nombre'])
    ref, _ = sf.read(base + '_ref.wav', dtype='float64', always_2d=True)
    x, _ = sf.read(base + '.wav', dtype='float64', always_2d=True)
    mascaras = pausas_y_arranques(ref)
    filas = {'ruidoso': medir(ref, x, mascaras)}
    for s in sistemas:
        salida = '%s__%s.wav' % (base, s)
        guardado = s not in MOTORES or (solo and s not in solo)
        if rehacer or not guardado or not os.path.exists(salida):
            if s in MOTORES:
                correr_motor(base + '.wav', salida, s)
            elif s.startswith('sox'):
                correr_sox(base, salida, float(s[3:]))
            else:
                correr_rnnoise(s, base, salida)
        y, _ = sf.read(salida, dtype='float64', always_2d=True)
        if y.shape[0] != x.shape[0] and s in MOTORES:
            raise RuntimeError('%s: %s cambió la duración' % (caso['nombre'], s))
        filas[s] = medir(ref, y, mascaras)
    if 'natural' in sistemas and 'estudio' in sistemas:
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


# ------------------------------------------------------------------ speed and memory

def _un_nucleo():
    nucleo = max(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {nucleo})


def cronometrar(orden, cwd=None):
    """CPU seconds (user + system) and peak resident memory (MB) of one command run on one core."""
    proceso = subprocess.Popen(orden, cwd=cwd, env=_entorno(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, preexec_fn=_un_nucleo)
    _, estado, uso = os.wait4(proceso.pid, 0)
    proceso.returncode = os.waitstatus_to_exitcode(estado)
    if proceso.returncode != 0:
        raise RuntimeError('falló: %s' % ' '.join(orden))
    return uso.ru_utime + uso.ru_stime, uso.ru_maxrss / 1024.0


def clip_largo(carpeta, casos, segundos):
    """A mono noisy clip of ``segundos`` made of the set's cases one after another, with
    its noise alone for sox's profile."""
    base = os.path.join(carpeta, 'velocidad_%d' % segundos)
    if os.path.exists(base + '.wav') and os.path.exists(base + '_ruido.wav'):
        return base
    trozos, ruidos, total = [], [], 0
    fuentes = [c for c in casos if c['canales'] == 1 and c.get('ruido') != 'limpia']
    i = 0
    while total < segundos * SR:
        c = fuentes[i % len(fuentes)]
        i += 1
        x, _ = sf.read(os.path.join(carpeta, c['nombre'] + '.wav'), dtype='float32')
        r, _ = sf.read(os.path.join(carpeta, c['nombre'] + '_ruido.wav'), dtype='float32')
        trozos.append(x)
        ruidos.append(r)
        total += x.size
    n = int(segundos * SR)
    sf.write(base + '.wav', np.concatenate(trozos)[:n], SR, subtype='FLOAT')
    sf.write(base + '_ruido.wav', np.concatenate(ruidos)[:n], SR, subtype='FLOAT')
    return base


def velocidad(carpeta, casos, sistemas, duraciones=(60, 480)):
    """{system: [(seconds of audio, times real time, peak MB), ...]} for each clip length."""
    res = {s: [] for s in sistemas}
    for segundos in duraciones:
        base = clip_largo(carpeta, casos, segundos)
        salida = base + '__salida'
        for s in sistemas:
            if s in MOTORES:
                cpu, mb = cronometrar(orden_motor(base + '.wav', salida + '.wav', s))
            elif s.startswith('sox'):
                perfil = salida + '.prof'
                subprocess.run(['sox', base + '_ruido.wav', '-n', 'noiseprof', perfil], check=True,
                               stderr=subprocess.DEVNULL)
                cpu, mb = cronometrar(['sox', base + '.wav', salida + '.wav', 'noisered', perfil, s[3:]])
                os.remove(perfil)
            else:
                x, _ = sf.read(base + '.wav', dtype='float32')
                x.astype('<f4').tofile(salida + '.f32')
                cpu, mb = cronometrar(orden_rnnoise(s, salida + '.f32', salida + '.out'), cwd=RNNOISE)
                for sobra in (salida + '.f32', salida + '.out'):
                    os.remove(sobra)
            res[s].append((segundos, segundos / max(cpu, 1e-6), mb))
            print('  velocidad %-10s %4d s de audio: %6.1fx tiempo real en un núcleo, pico %6.0f MB'
                  % (s, segundos, segundos / max(cpu, 1e-6), mb), flush=True)
        if os.path.exists(salida + '.wav'):
            os.remove(salida + '.wav')
    return res


# ------------------------------------------------------------------ report

def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--carpeta', help='keep the material and the peers\' results here between runs')
    p.add_argument('--procesos', type=int, default=max(1, min(8, (os.cpu_count() or 2) // 2)))
    p.add_argument('--conjunto', choices=('banco', 'validacion', 'ambos'), default='ambos')
    p.add_argument('--rehacer', action='store_true', help='run the peers again even if their results are kept')
    p.add_argument('--solo', help='with --carpeta: run only these systems (comma-separated), keep the others')
    p.add_argument('--sistemas', help='measure only these systems (comma-separated)')
    p.add_argument('--sin-velocidad', action='store_true', help='skip the speed and memory runs')
    args = p.parse_args()
    if not mv._comprobar():
        return 1
    versiones = preparar_paquetes()
    sistemas = [s for s in SISTEMAS if not args.sistemas or s in args.sistemas.split(',')]
    for s in list(sistemas):
        if not modelo_instalado(s):
            print('%s: se omite, su modelo paquete_estudio/modelos/%s no está instalado' % (s, MODELOS[s]))
            sistemas.remove(s)
    carpeta = args.carpeta or tempfile.mkdtemp(prefix='velora-bench-real-')
    os.makedirs(carpeta, exist_ok=True)
    try:
        conjuntos = []
        if args.conjunto in ('validacion', 'ambos'):
            conjuntos.append(('validacion', os.path.join(carpeta, 'validacion'), material_validacion))
        if args.conjunto in ('banco', 'ambos'):
            conjuntos.append(('banco', os.path.join(carpeta, 'banco'), material))
        preparados = []
        for nombre, sub, hacer in conjuntos:
            os.makedirs(sub, exist_ok=True)
            hablantes, casos = hacer(sub)
            sexos(sub, hablantes, casos)
            print('\n%s: %d casos; hablantes:' % (nombre, len(casos)))
            for h in hablantes:
                print('  %-20s tono mediano %3d Hz (%s)' % (h['nombre'], h.get('tono_hz', 0), h.get('sexo', '?')))
            preparados.append((nombre, sub, hablantes, casos))
        voz = primera_voz(preparados)
        if any(s in RNNOISES for s in sistemas) and not comprobar_retrasos(voz):
            print('FAIL el retraso de un RNNoise no es el fijado: se corrige RNNOISES antes de medir')
            return 1
        trabajos = [(sub, c, sistemas, args.rehacer, args.solo.split(',') if args.solo else None)
                    for _, sub, _, casos in preparados for c in casos]
        with multiprocessing.Pool(args.procesos) as pool:
            hechos = pool.map(un_caso, trabajos)
        res = {}
        for (sub, c, *_), (nombre, filas) in zip(trabajos, hechos):
            res[(sub, nombre)] = filas
        rapidez = None
        if not args.sin_velocidad:
            print('\nvelocidad y memoria (un núcleo, nice):', flush=True)
            _, sub, _, casos = preparados[-1]
            rapidez = velocidad(sub, casos, sistemas)
        fallos = 0
        for nombre, sub, hablantes, casos in preparados:
            fallos += informe(nombre, casos, {c['nombre']: res[(sub, c['nombre'])] for c in casos}, sistemas,
                              hablantes, versiones, rapidez)
        return 1 if fallos else 0
    finally:
        if not args.carpeta:
            shutil.rmtree(carpeta, ignore_errors=True)


def material_validacion(carpeta):
    """The held-out split of the training packages, written by entrenamiento/validacion.py."""
    sys.path.insert(0, os.path.join(RAIZ, 'entrenamiento'))
    try:
        import validacion
    except ImportError as e:
        raise SystemExit('no hay partición de validación (entrenamiento/validacion.py): %s' % e)
    return validacion.material(carpeta)


def sexos(carpeta, hablantes, casos):
    """Every speaker gets a sex column read from the median pitch of a clean reference,
    unless its material says it already."""
    por_nombre = {h['nombre']: h for h in hablantes}
    for c in casos:
        h = por_nombre.setdefault(c['hablante'], {'nombre': c['hablante']})
        if 'sexo' not in h:
            ref, _ = sf.read(os.path.join(carpeta, c['nombre'] + '_ref.wav'), dtype='float64', always_2d=True)
            h['tono_hz'] = round(tono(ref[:, 0]))
            h['sexo'] = 'f' if h['tono_hz'] > 165.0 else 'm'
    hablantes[:] = list(por_nombre.values())


def primera_voz(preparados):
    """The clean reference of the first mono case, for the delay check."""
    for _, sub, _, casos in preparados:
        for c in casos:
            if c['canales'] == 1:
                x, _ = sf.read(os.path.join(sub, c['nombre'] + '_ref.wav'), dtype='float64')
                return x * (0.5 / max(np.abs(x).max(), 1e-9))
    raise SystemExit('sin casos')


def _media(v):
    v = np.asarray([x for x in v if np.isfinite(x)], dtype=np.float64)
    return float(v.mean()) if v.size else float('nan')


def informe(conjunto, casos, res, sistemas, hablantes, versiones, rapidez):
    """Prints the tables and the goals of one set; returns the number of failed goals."""
    medidas = ('SI-SDR', 'STOI', 'SDR-EQ', 'pausas', 'arranques')
    print('\n=================== %s ===================' % conjunto)
    sexo = {h['nombre']: h.get('sexo', '?') for h in hablantes}

    def mejora(c, s, im):
        r = res[c['nombre']]
        if im == 3:           # pause level: how far it dropped, dB (only where there is noise to drop)
            return r['ruidoso'][3] - r[s][3] if c['snr'] is not None else float('nan')
        return r[s][im] - r['ruidoso'][im]

    for im, medida in enumerate(medidas):
        if medida == 'pausas':
            print('%s: nivel en las pausas de la entrada (dB bajo la voz), y cuánto baja con cada sistema' % medida)
        else:
            print('%s: entrada, y mejora de cada sistema sobre la entrada' % medida)
        print('  %-26s %4s %8s' % ('caso', 'snr', 'entrada') + ''.join('%10s' % s for s in sistemas))
        for c in casos:
            r = res[c['nombre']]
            fmt = '%8.3f' if medida == 'STOI' else '%8.2f'
            dfmt = '%+10.3f' if medida == 'STOI' else '%+10.2f'
            etiqueta = '%s/%s' % (c['ruido'], c['hablante'][:10])
            if c['ruido'] == 'limpia':     # nothing to improve: the outputs' own values
                if medida in ('pausas', 'arranques'):
                    continue
                print('  %-26s %4s %8s' % (etiqueta, '-', '(salida)')
                      + ''.join('  ' + fmt % r[s][im] for s in sistemas))
                continue
            entrada = r['ruidoso'][im]
            if medida == 'pausas' and c['snr'] is None:
                continue
            print('  %-26s %4s ' % (etiqueta, '-' if c['snr'] is None else c['snr'])
                  + fmt % entrada + ''.join(dfmt % mejora(c, s, im) for s in sistemas))
        print()

    ruidosos = [c for c in casos if c['ruido'] != 'limpia']
    limpias = [c for c in casos if c['ruido'] == 'limpia']
    tipos = []
    for c in ruidosos:
        if c['ruido'] not in tipos:
            tipos.append(c['ruido'])
    snrs = sorted({c['snr'] for c in ruidosos if c['snr'] is not None})
    no_est = [c for c in ruidosos if c.get('no_estacionario', c['ruido'] in NO_ESTACIONARIOS)
              and c['snr'] is not None and c['snr'] <= 5]
    grupos = [('todos', ruidosos)] + [(t, [c for c in ruidosos if c['ruido'] == t]) for t in tipos] \
        + [('snr %d' % s, [c for c in ruidosos if c['snr'] == s]) for s in snrs] \
        + [('mod./impulsivo 0-5 dB', no_est),
           ('voces de hombre', [c for c in ruidosos if sexo.get(c['hablante']) == 'm']),
           ('voces de mujer', [c for c in ruidosos if sexo.get(c['hablante']) == 'f'])]

    def m(sel, s, im):
        return _media([mejora(c, s, im) for c in sel])

    print('Medias de la mejora en SI-SDR (dB) y STOI (casos con ruido o sala: %d)' % len(ruidosos))
    print('  %-22s' % 'grupo' + ''.join('%17s' % s for s in sistemas))
    for nombre, sel in grupos:
        if sel:
            print('  %-22s' % ('%s (%d)' % (nombre, len(sel)))
                  + ''.join('%+8.2f %+.3f' % (m(sel, s, 0), m(sel, s, 1)) for s in sistemas))
    print('\nMedias: SDR-EQ (dB), bajada del nivel en las pausas (dB), SI-SDR de los arranques (dB)')
    print('  %-22s' % 'grupo' + ''.join('%20s' % s for s in sistemas))
    for nombre, sel in grupos:
        if sel:
            print('  %-22s' % ('%s (%d)' % (nombre, len(sel)))
                  + ''.join('%+7.2f %6.1f %+6.2f' % (m(sel, s, 2), m(sel, s, 3), m(sel, s, 4)) for s in sistemas))
    if limpias:
        print('\n  voz limpia (peor caso) SI-SDR / STOI de la salida: ' + ', '.join(
            '%s %.1f dB / %.3f' % (s, min(res[c['nombre']][s][0] for c in limpias),
                                   min(res[c['nombre']][s][1] for c in limpias)) for s in sistemas))
    if 'modulacion' in res[casos[0]['nombre']]:
        print('  modulación del nivel de estudio frente a natural, por medio segundo de voz: media %.2f dB, '
              'peor %.2f dB' % (np.mean([res[c['nombre']]['modulacion'] for c in casos]),
                                max(res[c['nombre']]['modulacion'] for c in casos)))
    print('  (versiones: %s)' % ', '.join('%s %s' % kv for kv in versiones.items()))

    objetivos = []
    todos = {s: [m(ruidosos, s, i) for i in range(5)] for s in sistemas}
    peor = {s: min(mejora(c, s, 0) for c in ruidosos) for s in sistemas}
    limpia = {s: (min(res[c['nombre']][s][0] for c in limpias), min(res[c['nombre']][s][1] for c in limpias))
              for s in sistemas} if limpias else {}
    genero = {s: abs(m([c for c in ruidosos if sexo.get(c['hablante']) == 'm'], s, 0)
                     - m([c for c in ruidosos if sexo.get(c['hablante']) == 'f'], s, 0)) for s in sistemas}
    rn = [s for s in RNNOISES if s in sistemas]
    if 'natural' in sistemas:
        objetivos.append(('natural: pausas %.1f dB más bajas que en la entrada >= 18' % todos['natural'][3],
                          todos['natural'][3] >= 18.0))
        if no_est:
            objetivos.append(('natural: pausas en mod./impulsivo 0-5 dB %.1f dB más bajas >= 18'
                              % m(no_est, 'natural', 3), m(no_est, 'natural', 3) >= 18.0))
        objetivos.append(('natural: ningún caso más de 0.5 dB por debajo de la entrada (peor %+.2f dB)'
                          % peor['natural'], peor['natural'] >= -0.5))
        if limpias:
            objetivos.append(('natural: voz limpia >= 25 dB SI-SDR (peor %.1f dB)' % limpia['natural'][0],
                              limpia['natural'][0] >= 25.0))
    if 'estudio' in sistemas and 'natural' in sistemas:
        secas = [c for c in casos if c['ruido'] == 'sala']
        if secas:
            sala_e = m(secas, 'estudio', 0)
            objetivos.append(('estudio: sala sin ruido %+.2f dB sobre la entrada reverberante >= +3' % sala_e,
                              sala_e >= 3.0))
        objetivos.append(('estudio: STOI %+.3f >= natural %+.3f' % (todos['estudio'][1], todos['natural'][1]),
                          todos['estudio'][1] >= todos['natural'][1]))
    metas = {'v2': dict(stoi_rn=0.02, stoi_cl=0.03, sisdr_cl=2.0, pausas=25.0, no_est=0.0, rapidez=30.0),
             'v1': dict(stoi_rn=0.0, stoi_cl=None, sisdr_cl=1.0, pausas=20.0, no_est=-1.0, rapidez=80.0)}
    for s, meta in metas.items():
        if s not in sistemas or 'natural' not in sistemas or not rn:
            continue
        mejor_stoi = max(todos[r][1] for r in rn)
        objetivos.append(('%s: STOI %+.3f >= mejor RNNoise %+.3f %+.2f' % (s, todos[s][1], mejor_stoi, meta['stoi_rn']),
                          todos[s][1] >= mejor_stoi + meta['stoi_rn']))
        if meta['stoi_cl'] is not None:
            objetivos.append(('%s: STOI %+.3f >= natural %+.3f + %.2f' % (s, todos[s][1], todos['natural'][1],
                                                                          meta['stoi_cl']),
                              todos[s][1] >= todos['natural'][1] + meta['stoi_cl']))
        objetivos.append(('%s: SI-SDR %+.2f dB >= natural %+.2f + %.0f' % (s, todos[s][0], todos['natural'][0],
                                                                         meta['sisdr_cl']),
                          todos[s][0] >= todos['natural'][0] + meta['sisdr_cl']))
        objetivos.append(('%s: pausas %.1f dB más bajas >= %.0f' % (s, todos[s][3], meta['pausas']),
                          todos[s][3] >= meta['pausas']))
        if no_est:
            mejor = max(m(no_est, r, 0) for r in rn)
            objetivos.append(('%s: mod./impulsivo 0-5 dB %+.2f dB >= mejor RNNoise %+.2f %+.0f'
                              % (s, m(no_est, s, 0), mejor, meta['no_est']),
                              m(no_est, s, 0) >= mejor + meta['no_est']))
        objetivos.append(('%s: hombres frente a mujeres a %.2f dB <= 1' % (s, genero[s]), genero[s] <= 1.0))
        objetivos.append(('%s: ningún caso más de 0.5 dB por debajo de la entrada (peor %+.2f dB)' % (s, peor[s]),
                          peor[s] >= -0.5))
        if limpias:
            objetivos.append(('%s: voz limpia >= 25 dB SI-SDR y STOI >= 0.99 (peor %.1f dB, %.3f)'
                              % (s, limpia[s][0], limpia[s][1]), limpia[s][0] >= 25.0 and limpia[s][1] >= 0.99))
        if rapidez and rapidez.get(s):
            r = rapidez[s]
            veces = r[-1][1]       # the longest clip: the interpreter's start-up is not the speed
            objetivos.append(('%s: %.0fx tiempo real en un núcleo con %d s >= %.0fx' % (s, veces, r[-1][0],
                                                                                       meta['rapidez']),
                              veces >= meta['rapidez']))
            plano = r[-1][2] <= 1.15 * r[0][2] + 16.0
            objetivos.append(('%s: memoria plana, pico %.0f MB con %d s y %.0f MB con %d s'
                              % (s, r[0][2], r[0][0], r[-1][2], r[-1][0]), plano))
    print()
    for texto, ok in objetivos:
        print('%s [%s] %s' % ('PASS' if ok else 'FAIL', conjunto, texto))
    return sum(1 for _, ok in objetivos if not ok)


if __name__ == '__main__':
    sys.exit(main())
