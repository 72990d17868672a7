"""Procedural noise textures with random parameters, for training only.

The packages have few recordings of water, wind, fire or machines (and the validation holds out
every one of them), so training meets those kinds of sound as textures drawn here, every one
with its parameters at random so that no single recipe is learned:

* ``gotas``: droplet and bubble fields (rain on surfaces, streams, boiling): damped resonant
  blips with upward chirps at Poisson rates from sparse to dense, over a hiss bed;
* ``viento``: noise low-passed at a slowly wandering cutoff, gusting, sometimes whistling;
* ``crepitar``: fire-like crackle: bursts of short pops of heavy-tailed size over a roar;
* ``maquina``: engine, motor and traffic beds: harmonic lines whose fundamental wanders, a
  rotation-rate modulation, a resonant noise bed, pass-bys;
* ``golpes``: impacts (knocks, clangs, thuds, footsteps, things dropped): sparse events, each a
  short burst of random colour ringing in a few damped modes;
* ``ar``: random all-pole spectra, still or morphing from one to another over time;
* ``envolvente``: Gaussian noise under a spectral envelope that changes smoothly in time.

``textura(n, rng, sr)`` draws one of them. The broadband textures are made in a short-time
Fourier domain (random-phase frames under an envelope, overlap-added), which is cheap.
"""

import numpy as np
import scipy.signal

NFFT = 1024
HOP = NFFT // 2
TIPOS = ('gotas', 'viento', 'crepitar', 'maquina', 'golpes', 'ar', 'envolvente')


def lento(m, rng, tramas):
    """A smooth random process of m values, unit standard deviation, correlated over ``tramas``."""
    x = rng.standard_normal(m + int(6 * tramas) + 1)
    k = np.exp(-0.5 * (np.arange(-3 * tramas, 3 * tramas + 1) / max(tramas, 1e-3)) ** 2)
    y = np.convolve(x, k / np.sqrt(np.sum(k ** 2)), mode='valid')[:m]
    return (y - y.mean()) / (y.std() + 1e-12)


def bajo_envolvente(n, amplitud, rng):
    """Noise whose short-time spectrum magnitude follows ``amplitud`` (tramas, NFFT/2+1): Gaussian
    random-phase frames, sqrt-Hann windowed and overlap-added at 50 %."""
    tramas, bins = amplitud.shape
    z = (rng.standard_normal((tramas, bins)) + 1j * rng.standard_normal((tramas, bins))) * amplitud
    ventana = np.sqrt(0.5 - 0.5 * np.cos(2 * np.pi * np.arange(NFFT) / NFFT))
    cuadros = np.fft.irfft(z, NFFT, axis=1) * ventana
    y = np.zeros((tramas + 1) * HOP)
    y[:tramas * HOP] += cuadros[:, :HOP].reshape(-1)
    y[HOP:(tramas + 1) * HOP] += cuadros[:, HOP:].reshape(-1)
    return y[HOP:HOP + n]


def _tramas(n):
    return n // HOP + 3


def _frecuencias(sr):
    return np.maximum(np.fft.rfftfreq(NFFT, 1.0 / sr), 1.0)


def _pendiente(f, db_por_octava):
    return (f / 1000.0) ** (db_por_octava / (20.0 * np.log10(2.0)))


def gotas(n, rng, sr):
    """Droplets and bubbles: each class of drop is a damped sinusoid (a small resonating cavity)
    whose pitch rises as it decays, struck at Poisson instants with lognormal sizes."""
    y = np.zeros(n)
    tasa_total = np.exp(rng.uniform(np.log(20.0), np.log(3000.0)))
    clases = int(rng.integers(4, 14))
    centro = np.exp(rng.uniform(np.log(400.0), np.log(5000.0)))
    # Dense fields come in waves (a gust of rain, a stream's surges).
    olas = np.exp(rng.uniform(0.0, 1.2) * lento(n // 256 + 1, rng, rng.uniform(20, 400)))
    olas = np.repeat(olas, 256)[:n]
    for _ in range(clases):
        f0 = centro * np.exp(rng.normal(0.0, 0.6))
        f0 = min(f0, 0.45 * sr)
        tau = rng.uniform(0.002, 0.03)
        largo = int(5 * tau * sr) + 1
        t = np.arange(largo) / sr
        subida = rng.uniform(0.0, 3.0)           # octaves per second of decay: a bubble's chirp
        fase = 2 * np.pi * f0 * (t + subida * t ** 2 / 2)
        nucleo = np.sin(fase) * np.exp(-t / tau)
        golpes = (rng.random(n) < tasa_total / clases / sr * olas) * rng.lognormal(0.0, rng.uniform(0.4, 1.2), n)
        if golpes.any():
            y += scipy.signal.fftconvolve(golpes, nucleo)[:n]
    if not y.any():
        y = rng.standard_normal(n) * 1e-3
    # The hiss of many far drops, and the surface's colour.
    nivel = np.sqrt(np.mean(y ** 2))
    lecho = bajo_envolvente(n, np.broadcast_to(_pendiente(_frecuencias(sr), rng.uniform(-6, 1)),
                                               (_tramas(n), NFFT // 2 + 1)), rng)
    y += lecho / (np.std(lecho) + 1e-12) * nivel * 10 ** (rng.uniform(-25, 0) / 20.0)
    return y


def viento(n, rng, sr):
    """Low-passed noise whose cutoff and level wander slowly (gusts); sometimes a whistle."""
    m = _tramas(n)
    f = _frecuencias(sr)
    ritmo = rng.uniform(5, 80)                          # frames per gust (~0.05-1 s at 48 kHz)
    corte = np.exp(np.log(rng.uniform(80, 1500)) + rng.uniform(0.3, 1.2) * lento(m, rng, ritmo))
    orden = rng.uniform(1.0, 3.0)
    nivel = 10 ** (rng.uniform(4, 15) * lento(m, rng, ritmo * rng.uniform(0.5, 2)) / 20.0)
    amp = nivel[:, None] / (1.0 + (f[None, :] / corte[:, None]) ** orden)
    if rng.random() < 0.4:
        centro = np.exp(np.log(rng.uniform(300, 2500)) + 0.2 * lento(m, rng, ritmo))
        ancho = rng.uniform(0.03, 0.15)
        amp = amp + rng.uniform(0.5, 4) * amp.max() * 0.05 * np.exp(
            -0.5 * (np.log(f[None, :] / centro[:, None]) / ancho) ** 2) * nivel[:, None]
    return bajo_envolvente(n, amp, rng)


def crepitar(n, rng, sr):
    """Fire: pops in bursts (a rate that flares and calms), each a short click of random colour
    and heavy-tailed size, over the low roar of the flames and a hiss."""
    y = np.zeros(n)
    tasa = np.exp(rng.uniform(np.log(3.0), np.log(300.0)))
    rafagas = np.exp(rng.uniform(0.5, 2.0) * lento(n // 256 + 1, rng, rng.uniform(10, 200)))
    rafagas = np.repeat(rafagas, 256)[:n]
    golpes = (rng.random(n) < tasa / sr * rafagas / rafagas.mean())
    posiciones = np.flatnonzero(golpes)
    tamanos = rng.lognormal(0.0, rng.uniform(0.8, 1.6), posiciones.size)
    for pos, a in zip(posiciones, tamanos):
        largo = int(rng.uniform(0.0002, 0.004) * sr) + 2
        e = rng.standard_normal(largo) * np.exp(-np.arange(largo) / (largo / 4.0))
        fin = min(n, pos + largo)
        y[pos:fin] += a * e[:fin - pos]
    if posiciones.size:
        b, a_ = scipy.signal.butter(2, rng.uniform(300, 4000) / (sr / 2), 'high')
        y = scipy.signal.lfilter(b, a_, y)
    nivel = np.sqrt(np.mean(y ** 2)) + 1e-9
    m = _tramas(n)
    f = _frecuencias(sr)
    corte = rng.uniform(150, 900)
    llama = 10 ** (rng.uniform(2, 8) * lento(m, rng, rng.uniform(5, 40)) / 20.0)
    rugido = bajo_envolvente(n, llama[:, None] / (1.0 + (f[None, :] / corte) ** 2), rng)
    y += rugido / (np.std(rugido) + 1e-12) * nivel * 10 ** (rng.uniform(-20, 5) / 20.0)
    silbido = bajo_envolvente(n, np.broadcast_to(_pendiente(f, rng.uniform(-3, 2)), (m, f.size)), rng)
    y += silbido / (np.std(silbido) + 1e-12) * nivel * 10 ** (rng.uniform(-35, -10) / 20.0)
    return y


def maquina(n, rng, sr):
    """Engines, motors, fans, traffic: harmonic lines of a wandering fundamental (a random walk
    of the speed), some inharmonic partials, modulated at the rotation rate, over a resonant
    noise bed; traffic adds pass-bys that swell and fade."""
    t = np.arange(n) / sr
    f0 = np.exp(rng.uniform(np.log(15.0), np.log(250.0)))
    deriva = np.repeat(lento(n // 480 + 1, rng, rng.uniform(5, 200)), 480)[:n]
    f0t = f0 * np.exp(rng.uniform(0.0, 0.25) * deriva)
    fase = 2 * np.pi * np.cumsum(f0t) / sr
    y = np.zeros(n)
    pendiente = rng.uniform(0.3, 1.5)
    for k in range(1, int(rng.integers(4, 40))):
        if k * f0 * 1.3 > 0.45 * sr:
            break
        y += rng.uniform(0.2, 1.0) / k ** pendiente * np.sin(k * fase + rng.uniform(0, 6.3))
    for _ in range(int(rng.integers(0, 4))):            # gears, bearings: lines of their own
        fi = np.exp(rng.uniform(np.log(200.0), np.log(6000.0)))
        y += rng.uniform(0.05, 0.4) * np.sin(2 * np.pi * fi * (1 + 0.01 * deriva) * t + rng.uniform(0, 6.3))
    y *= 1.0 + rng.uniform(0.0, 0.6) * np.sin(fase / max(1, int(rng.integers(1, 5))))
    nivel = np.sqrt(np.mean(y ** 2)) + 1e-9
    m = _tramas(n)
    f = _frecuencias(sr)
    forma = _pendiente(f, rng.uniform(-8, 0))
    for _ in range(int(rng.integers(1, 4))):
        fc = np.exp(rng.uniform(np.log(100), np.log(5000)))
        forma = forma * (1.0 + rng.uniform(1, 8) * np.exp(-0.5 * (np.log(f / fc) / rng.uniform(0.1, 0.5)) ** 2))
    ganancia = np.ones(m)
    if rng.random() < 0.4:                               # traffic: vehicles passing
        pasos = np.arange(m)
        ganancia = np.full(m, 10 ** (rng.uniform(-20, -5) / 20.0))
        for _ in range(int(rng.integers(1, 6))):
            c, w = rng.uniform(0, m), rng.uniform(20, 200)
            ganancia = ganancia + rng.uniform(0.3, 1.0) * np.exp(-0.5 * ((pasos - c) / w) ** 2)
    lecho = bajo_envolvente(n, ganancia[:, None] * forma[None, :], rng)
    return y + lecho / (np.std(lecho) + 1e-12) * nivel * 10 ** (rng.uniform(-15, 10) / 20.0)


def golpes(n, rng, sr):
    """Impacts at a Poisson rate: a noise burst of random colour and length (a knock, a step, a
    thud) exciting a few damped resonant modes (wood rings briefly, metal long), heavy-tailed sizes,
    over a faint bed."""
    y = np.zeros(n)
    tasa = np.exp(rng.uniform(np.log(0.3), np.log(6.0)))
    instantes = np.flatnonzero(rng.random(n) < tasa / sr)
    if instantes.size == 0:
        instantes = np.array([int(rng.integers(n))])
    metal = rng.random() < 0.4
    for pos in instantes:
        largo = int(rng.uniform(0.03, 0.6 if metal else 0.25) * sr)
        t = np.arange(largo) / sr
        rafaga = int(rng.uniform(0.001, 0.02) * sr) + 1
        golpe = np.zeros(largo)
        golpe[:rafaga] = rng.standard_normal(rafaga) * np.exp(-np.arange(rafaga) / (rafaga / 3.0))
        fc = np.exp(rng.uniform(np.log(200.0), np.log(0.45 * sr)))
        b, a = scipy.signal.butter(2, fc / (sr / 2), 'low' if rng.random() < 0.6 else 'high')
        golpe = scipy.signal.lfilter(b, a, golpe)
        for _ in range(int(rng.integers(0, 7))):
            fm = np.exp(rng.uniform(np.log(80.0), np.log(min(9000.0, 0.45 * sr))))
            tau = rng.uniform(0.05, 0.4) if metal else rng.uniform(0.005, 0.06)
            golpe += rng.uniform(0.05, 0.6) * np.sin(2 * np.pi * fm * t + rng.uniform(0, 6.3)) * np.exp(-t / tau)
        fin = min(n, pos + largo)
        y[pos:fin] += rng.lognormal(0.0, rng.uniform(0.3, 1.0)) * golpe[:fin - pos] / (np.abs(golpe).max() + 1e-12)
    nivel = np.sqrt(np.mean(y ** 2)) + 1e-9
    return y + rng.standard_normal(n) * nivel * 10 ** (rng.uniform(-50, -20) / 20.0)


def _espectro_ar(f, sr, rng):
    """|1/A(e^jw)| of a random all-pole filter (2-6 resonances)."""
    w = 2 * np.pi * f / sr
    a = np.ones_like(w, dtype=np.complex128)
    for _ in range(int(rng.integers(2, 7))):
        r = rng.uniform(0.5, 0.985)
        th = 2 * np.pi * np.exp(rng.uniform(np.log(60.0), np.log(0.45 * sr))) / sr
        a *= (1 - r * np.exp(1j * th) * np.exp(-1j * w)) * (1 - r * np.exp(-1j * th) * np.exp(-1j * w))
    h = 1.0 / np.abs(a)
    return h / np.sqrt(np.mean(h ** 2))


def ar(n, rng, sr):
    """A random all-pole spectrum; half the time it morphs into others along the clip."""
    m = _tramas(n)
    f = _frecuencias(sr)
    formas = [np.log(_espectro_ar(f, sr, rng)) for _ in range(1 if rng.random() < 0.5 else int(rng.integers(2, 5)))]
    if len(formas) == 1:
        amp = np.broadcast_to(np.exp(formas[0]), (m, f.size))
    else:
        pesos = np.stack([lento(m, rng, rng.uniform(20, 200)) for _ in formas], axis=1)
        pesos = np.exp(2.0 * pesos)
        pesos /= pesos.sum(axis=1, keepdims=True)
        amp = np.exp(pesos @ np.stack(formas))
    return bajo_envolvente(n, amp, rng)


def envolvente(n, rng, sr):
    """Noise under a spectral envelope that changes smoothly in time and frequency: a random
    field in (frame, log-frequency), a slope, and a level that wanders."""
    m = _tramas(n)
    f = _frecuencias(sr)
    nodos = int(rng.integers(4, 16))
    eje = np.log(f)
    puntos = np.linspace(np.log(50.0), np.log(sr / 2.0), nodos)
    campo = np.stack([lento(m, rng, rng.uniform(5, 150)) for _ in range(nodos)], axis=1)
    profundidad = rng.uniform(2.0, 15.0)
    db = np.stack([np.interp(eje, puntos, fila) for fila in campo]) * profundidad
    db += 20 * np.log10(_pendiente(f, rng.uniform(-6, 0)))[None, :]
    return bajo_envolvente(n, 10 ** (db / 20.0), rng)


_GENERADORES = {'gotas': gotas, 'viento': viento, 'crepitar': crepitar, 'maquina': maquina, 'golpes': golpes,
                'ar': ar, 'envolvente': envolvente}


def textura(n, rng, sr, tipo=None):
    """One texture of n samples at rate sr (a random kind unless ``tipo``), unit RMS."""
    if tipo is None:
        tipo = TIPOS[int(rng.integers(len(TIPOS)))]
    y = _GENERADORES[tipo](n, rng, sr)
    return y / (np.sqrt(np.mean(y ** 2)) + 1e-20)
