"""Noisy speech made on the fly from the corpus: the training examples and the validation cases.

Everything is drawn from a numpy Generator, so a seed gives the same material. ``Fuentes``
holds one side of the split (training or validation): its speakers and its real noise
sources; synthetic noises are made here (coloured, hum with harmonics, amplitude-modulated,
impulsive clicks and crackle, babble of the same side's speakers) and, for training only,
procedural textures with random parameters (``texturas``: droplet and bubble fields, wind,
fire-like crackle, machine beds with wandering tonal lines, random and morphing AR spectra),
so that the model meets kinds of sound the packages have few recordings of.

Training examples are varied as recordings vary (``ejemplo``): speech speed and pitch
(resampling, new "speakers"), microphone EQ, rooms, band limits (through 8 to 22 kHz, the speech
alone or the whole recording), levels; real noises resampled, reversed, equalised and layered;
babble of 3 to 20 talkers at different levels; clean speech and high SNRs.
"""

import numpy as np
import scipy.signal

import corpus
import particion
import texturas

SR = corpus.SR
TIPOS_SINTETICOS = ('coloreado', 'zumbido', 'modulado', 'impulsivo', 'balbuceo')
# Opciones de ``ejemplo`` (probabilities and ranges), recorded with each training run.
OPCIONES = {'limpio': 0.15, 'sala': 0.3, 'eq': 0.7, 'real': 0.4, 'textura': 0.35, 'capas': 0.3,
            'snr': (-5.0, 25.0), 'velocidad': 0.5, 'velocidad_rango': (0.85, 1.15), 'banda': 0.2,
            'nivel_db': (-45.0, -6.0), 'ruido_velocidad': 0.5, 'ruido_al_reves': 0.3, 'ruido_eq': 0.5,
            'balbuceo_hablantes': (3, 20)}


class Fuentes:
    def __init__(self, indice, validacion):
        self.indice = indice
        self.hablantes = particion.hablantes(indice, validacion)
        self.ruidos = particion.ruidos(indice, validacion)
        self._habla = {h: corpus.senal(indice, 'habla', h) for h in self.hablantes}
        self._ruido = {r: corpus.senal(indice, 'ruido', r) for r in self.ruidos}
        segundos = np.array([indice['ruidos'][r]['segundos'] for r in self.ruidos], dtype=np.float64)
        # Long music tracks should not swamp the short effect families: weight by sqrt(duration).
        self.peso_ruido = np.sqrt(segundos) / np.sqrt(segundos).sum()
        dur = np.array([indice['hablantes'][h]['segundos'] for h in self.hablantes], dtype=np.float64)
        self.peso_hablante = np.sqrt(dur) / np.sqrt(dur).sum()

    def sexo(self, h):
        return self.indice['hablantes'][h]['sexo']

    def frase(self, h, i):
        f = self.indice['hablantes'][h]['frases'][i]
        x = np.asarray(self._habla[h][f['inicio']:f['inicio'] + f['n']], dtype=np.float64) / 32767.0
        return x, f['ancho_hz']

    def voz(self, rng, segundos, h=None):
        """Utterances of one speaker with pauses between them: (x, bandwidth Hz, speaker)."""
        if h is None:
            h = self.hablantes[rng.choice(len(self.hablantes), p=self.peso_hablante)]
        n = int(segundos * SR)
        frases = self.indice['hablantes'][h]['frases']
        partes = [np.zeros(int(rng.uniform(0.0, 0.6) * SR))]
        total = partes[0].size
        ancho = SR / 2.0
        intentos = 0
        while total < n and intentos < 200:
            intentos += 1
            x, a = self.frase(h, int(rng.integers(len(frases))))
            x = x * 10 ** (rng.uniform(-6, 0) / 20.0)
            ancho = min(ancho, a)
            partes += [x, np.zeros(int(rng.uniform(0.1, 0.9) * SR))]
            total += x.size + partes[-1].size
        x = np.concatenate(partes)
        if x.size > n:
            # Long utterances: start anywhere, so clips also begin and end mid-speech.
            inicio = int(rng.integers(0, x.size - n + 1)) if rng.random() < 0.5 else 0
            x = x[inicio:inicio + n]
        return np.pad(x, (0, n - x.size)), ancho, h

    def ruido_real(self, rng, n, fuente=None):
        if fuente is None:
            fuente = self.ruidos[rng.choice(len(self.ruidos), p=self.peso_ruido)]
        s = self._ruido[fuente]
        partes, total = [], 0
        fundido = int(0.02 * SR)
        while total < n:
            largo = min(s.size, n - total + SR)
            inicio = int(rng.integers(0, s.size - largo + 1))
            partes.append(np.asarray(s[inicio:inicio + largo], dtype=np.float64) / 32767.0)
            total += largo - (min(fundido, largo, total) if total else 0)
        y = _unir_con_fundido(partes, fundido)[:n]
        return y, fuente


def _unir_con_fundido(partes, fundido=int(0.02 * SR)):
    y = partes[0]
    for p in partes[1:]:
        f = min(fundido, y.size, p.size)
        if f:
            r = np.linspace(0.0, 1.0, f)
            y[-f:] = y[-f:] * (1 - r) + p[:f] * r
        y = np.concatenate([y, p[f:]])
    return y


def activo(x):
    """Active speech power: 20 ms frames within 30 dB of the loudest decile."""
    n = int(0.02 * SR)
    m = x.size // n
    if m == 0:
        return float(np.mean(x ** 2) + 1e-20)
    e = np.mean(x[:m * n].reshape(m, n) ** 2, axis=1)
    db = 10 * np.log10(e + 1e-20)
    return float(np.mean(e[db > np.percentile(db, 90) - 30.0]) + 1e-20)


# ------------------------------------------------------------------ synthetic noise

def coloreado(n, rng, pendiente_db=None):
    """Gaussian noise with a spectral slope in dB per octave (white 0, pink -3, brown -6)."""
    if pendiente_db is None:
        pendiente_db = rng.uniform(-7.0, 2.0)
    w = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / SR)
    forma = (np.maximum(f, 20.0) / 1000.0) ** (pendiente_db / (20.0 * np.log10(2.0)))
    if rng.random() < 0.5:      # a broad resonance, as machines and fans have
        fc = np.exp(rng.uniform(np.log(100), np.log(6000)))
        forma *= 1.0 + rng.uniform(1, 6) * np.exp(-0.5 * (np.log(np.maximum(f, 1.0) / fc) / 0.3) ** 2)
    return np.fft.irfft(w * forma, n)


def zumbido(n, rng):
    t = np.arange(n) / SR
    f0 = rng.choice([50.0, 60.0]) * rng.uniform(0.99, 1.01)
    y = np.zeros(n)
    for k in range(1, int(rng.integers(3, 16))):
        y += rng.uniform(0.05, 1.0) / k ** rng.uniform(0, 1) * np.sin(2 * np.pi * k * f0 * t + rng.uniform(0, 6.3))
    return y + rng.uniform(0.0, 0.1) * np.std(y) * coloreado(n, rng) / (np.std(coloreado(64, rng)) + 1)


def modulado(n, rng):
    t = np.arange(n) / SR
    base = coloreado(n, rng)
    f = rng.uniform(0.3, 8.0)
    fase = rng.uniform(0, 6.3)
    if rng.random() < 0.5:
        m = 1.0 + rng.uniform(0.5, 0.95) * np.sin(2 * np.pi * f * t + fase)
    else:                       # on/off bursts with soft edges
        m = (np.sin(2 * np.pi * f * t + fase) > rng.uniform(-0.5, 0.5)).astype(float)
        m = scipy.signal.lfilter([0.002], [1, -0.998], m) + rng.uniform(0.0, 0.2)
    return base * m


def impulsivo(n, rng):
    """Clicks (decaying bursts at a Poisson rate) and crackle (dense small impulses)."""
    y = np.zeros(n)
    if rng.random() < 0.6:
        tasa = rng.uniform(0.5, 15.0)
        k = rng.poisson(tasa * n / SR)
        for pos in rng.integers(0, n, k):
            largo = int(rng.uniform(0.001, 0.03) * SR)
            e = rng.standard_normal(largo) * np.exp(-np.arange(largo) / (largo / 5.0 + 1))
            fin = min(n, pos + largo)
            y[pos:fin] += rng.lognormal(0, 0.7) * e[:fin - pos]
    if rng.random() < 0.6 or not y.any():
        dens = rng.uniform(20, 400)
        imp = (rng.random(n) < dens / SR) * rng.lognormal(0, 1.0, n) * rng.choice([-1, 1], n)
        b, a = scipy.signal.butter(2, rng.uniform(500, 8000) / (SR / 2), 'high')
        y += 0.3 * scipy.signal.lfilter(b, a, imp)
    return y + 1e-3 * np.std(y) * rng.standard_normal(n)


def balbuceo(n, rng, fuentes, excluir=None, hablantes=(3, 8), variado=False):
    """Talkers of the same side of the split, speaking over each other. ``variado``: each at
    its own level (0 to -12 dB), some faster or slower, some in a room (training)."""
    otros = [h for h in fuentes.hablantes if h != excluir]
    y = np.zeros(n)
    cuantos = int(rng.integers(hablantes[0], hablantes[1] + 1))
    for h in rng.choice(otros, size=min(len(otros), cuantos), replace=cuantos > len(otros)):
        v, _, _ = fuentes.voz(rng, n / SR, h)
        nivel = 0.0
        if variado:
            if rng.random() < 0.5:
                v = velocidad(v, rng.uniform(0.85, 1.15), n)
            if rng.random() < 0.3:
                v = scipy.signal.fftconvolve(v, sala(rng)[0])[:n]
            nivel = rng.uniform(-12.0, 0.0)
        y += v / np.sqrt(activo(v)) * 10 ** (nivel / 20.0)
    return y


def sintetico(tipo, n, rng, fuentes, hablante=None):
    if tipo == 'coloreado':
        return coloreado(n, rng)
    if tipo == 'zumbido':
        return zumbido(n, rng)
    if tipo == 'modulado':
        return modulado(n, rng)
    if tipo == 'impulsivo':
        return impulsivo(n, rng)
    return balbuceo(n, rng, fuentes, hablante)


# ------------------------------------------------------------------ colouring and rooms

def colorear(x, rng):
    """Microphone and room EQ: high-pass, a few peaks and dips, a shelf, sometimes a band limit."""
    sos = []
    if rng.random() < 0.6:
        sos.append(scipy.signal.butter(2, rng.uniform(40, 250) / (SR / 2), 'high', output='sos'))
    for _ in range(int(rng.integers(0, 3))):
        sos.append(_pico(rng.uniform(150, 12000), rng.uniform(-8, 8), rng.uniform(0.5, 3)))
    if rng.random() < 0.15:
        sos.append(scipy.signal.butter(4, rng.uniform(5000, 16000) / (SR / 2), 'low', output='sos'))
    if not sos:
        return x
    return scipy.signal.sosfilt(np.concatenate(sos), x)


def _pico(f0, ganancia_db, q):
    a = 10 ** (ganancia_db / 40.0)
    w = 2 * np.pi * f0 / SR
    alfa = np.sin(w) / (2 * q)
    b = np.array([1 + alfa * a, -2 * np.cos(w), 1 - alfa * a])
    den = np.array([1 + alfa / a, -2 * np.cos(w), 1 - alfa / a])
    return np.concatenate([b / den[0], den / den[0]])[None, :]


def sala(rng, t60=None):
    """(full response, early part): exponential decay, sparse early reflections, direct sound at 0."""
    if t60 is None:
        t60 = rng.uniform(0.2, 1.0)
    n = int(1.1 * t60 * SR)
    t = np.arange(n) / SR
    h = rng.standard_normal(n) * np.exp(-6.9 * t / t60)
    retardo = int(rng.uniform(0.002, 0.01) * SR)
    h[:retardo] = 0.0
    drr = rng.uniform(-3.0, 8.0)
    h *= np.sqrt(10 ** (-drr / 10.0) / max(np.sum(h ** 2), 1e-20))
    for _ in range(int(rng.integers(3, 10))):
        h[int(rng.uniform(0.002, 0.05) * SR)] += rng.uniform(-0.6, 0.6)
    h[0] = 1.0
    temprana = h.copy()
    corte = int(0.05 * SR)
    temprana[corte:] = 0.0
    return h, temprana


# ------------------------------------------------------------------ examples

def velocidad(x, factor, n=None):
    """x played ``factor`` times faster (pitch and formants move with it), cut or padded to n."""
    from fractions import Fraction
    r = Fraction(1.0 / factor).limit_denominator(40)
    y = scipy.signal.resample_poly(x, r.numerator, r.denominator) if r != 1 else np.asarray(x, dtype=np.float64)
    if n is None:
        return y
    return np.pad(y, (0, max(0, n - y.size)))[:n]


FRECUENCIAS_BANDA = (8000, 11025, 16000, 22050)


def limitar_banda(x, frecuencia):
    """x as if recorded at ``frecuencia`` and brought back to 48 kHz (nothing above its Nyquist)."""
    g = np.gcd(SR, int(frecuencia))
    y = scipy.signal.resample_poly(x, int(frecuencia) // g, SR // g)
    return np.pad(scipy.signal.resample_poly(y, SR // g, int(frecuencia) // g), (0, x.size))[:x.size]


def ruido_variado(fuentes, rng, n, o, hablante):
    """One noise for a training example: a real recording (resampled, reversed, equalised), a
    procedural texture or one of the synthetic families, drawn as ``o`` says."""
    u = rng.random()
    if u < o['real']:
        f = rng.uniform(0.7, 1.4) if rng.random() < o['ruido_velocidad'] else 1.0
        r, _ = fuentes.ruido_real(rng, int(n * f) + 64)
        r = velocidad(r, f, n) if f != 1.0 else r[:n]
        if rng.random() < o['ruido_al_reves']:
            r = r[::-1].copy()
        if rng.random() < o['ruido_eq']:
            r = colorear(r, rng)
        return r
    if u < o['real'] + o['textura']:
        return texturas.textura(n, rng, SR)
    tipo = TIPOS_SINTETICOS[int(rng.integers(len(TIPOS_SINTETICOS)))]
    if tipo == 'balbuceo':
        return balbuceo(n, rng, fuentes, hablante, o['balbuceo_hablantes'], variado=True)
    return sintetico(tipo, n, rng, fuentes, hablante)


def ejemplo(fuentes, rng, segundos, opciones=None):
    """One training example: dict with 'ruidoso', 'limpio' (the target), 'ancho_hz' (the band the
    source speech really has; the loss ignores what lies above it)."""
    o = dict(OPCIONES)
    o.update(opciones or {})
    n = int(segundos * SR)
    f = rng.uniform(*o['velocidad_rango']) if rng.random() < o['velocidad'] else 1.0
    voz, ancho, h = fuentes.voz(rng, segundos * f + 0.05)
    if f != 1.0:
        voz = velocidad(voz, f, n)
        ancho = min(SR / 2.0, ancho * f)
    else:
        voz = voz[:n]
    if rng.random() < o['eq']:
        voz = colorear(voz, rng)
    # A band-limited recording: the speech alone (an old or phone recording with today's noise
    # on it) or, below, the whole mixture. The target loses the band too, so the model learns
    # to take the noise out above such speech.
    banda = FRECUENCIAS_BANDA[int(rng.integers(len(FRECUENCIAS_BANDA)))] if rng.random() < o['banda'] else None
    toda = banda is not None and rng.random() < 0.5
    if banda and not toda:
        voz = limitar_banda(voz, banda)
    seca = voz
    if rng.random() < o['sala']:
        r, temprana = sala(rng)
        voz = scipy.signal.fftconvolve(seca, r)[:n]
        objetivo = scipy.signal.fftconvolve(seca, temprana)[:n]
    else:
        objetivo = voz
    ruido = np.zeros(n)
    if rng.random() >= o['limpio']:
        capas = int(rng.integers(2, 5)) if rng.random() < o['capas'] else 1
        for _ in range(capas):
            r = ruido_variado(fuentes, rng, n, o, h)
            ruido += r / np.sqrt(np.mean(r ** 2) + 1e-20) * 10 ** (rng.uniform(-10, 0) / 20.0)
        snr = rng.uniform(*o['snr'])
        ruido *= np.sqrt(activo(voz) / (np.mean(ruido ** 2) + 1e-20) / 10 ** (snr / 10.0))
    mezcla = voz + ruido
    if toda:
        mezcla = limitar_banda(mezcla, banda)
        objetivo = limitar_banda(objetivo, banda)
    pico = np.abs(mezcla).max() + 1e-12
    escala = 10 ** (rng.uniform(*o['nivel_db']) / 20.0) / pico
    return {'ruidoso': (mezcla * escala).astype(np.float32), 'limpio': (objetivo * escala).astype(np.float32),
            'ancho_hz': float(ancho), 'hablante': h, 'banda': banda or 0, 'toda': toda}
