"""Noisy speech made on the fly from the corpus: the training examples and the validation cases.

Everything is drawn from a numpy Generator, so a seed gives the same material. ``Fuentes``
holds one side of the split (training or validation): its speakers and its real noise
sources; synthetic noises are made here (coloured, hum with harmonics, amplitude-modulated,
impulsive clicks and crackle, babble of the same side's speakers).
"""

import numpy as np
import scipy.signal

import corpus
import particion

SR = corpus.SR
TIPOS_SINTETICOS = ('coloreado', 'zumbido', 'modulado', 'impulsivo', 'balbuceo')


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


def balbuceo(n, rng, fuentes, excluir=None):
    otros = [h for h in fuentes.hablantes if h != excluir]
    y = np.zeros(n)
    for h in rng.choice(otros, size=min(len(otros), int(rng.integers(3, 8))), replace=False):
        v, _, _ = fuentes.voz(rng, n / SR, h)
        y += v / np.sqrt(activo(v))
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

def ejemplo(fuentes, rng, segundos, opciones=None):
    """One training example: dict with 'ruidoso', 'limpio' (the target), 'ancho_hz'."""
    o = {'limpio': 0.1, 'sala': 0.3, 'eq': 0.7, 'real': 0.5, 'dos_ruidos': 0.25, 'snr': (-5.0, 20.0)}
    o.update(opciones or {})
    n = int(segundos * SR)
    voz, ancho, h = fuentes.voz(rng, segundos)
    if rng.random() < o['eq']:
        voz = colorear(voz, rng)
    seca = voz
    if rng.random() < o['sala']:
        r, temprana = sala(rng)
        voz = scipy.signal.fftconvolve(seca, r)[:n]
        objetivo = scipy.signal.fftconvolve(seca, temprana)[:n]
    else:
        objetivo = voz
    if rng.random() < o['limpio']:
        ruido = np.zeros(n)
    else:
        ruido = np.zeros(n)
        for _ in range(2 if rng.random() < o['dos_ruidos'] else 1):
            if rng.random() < o['real']:
                r, _ = fuentes.ruido_real(rng, n)
            else:
                r = sintetico(TIPOS_SINTETICOS[int(rng.integers(len(TIPOS_SINTETICOS)))], n, rng, fuentes, h)
            ruido += r / np.sqrt(np.mean(r ** 2) + 1e-20) * 10 ** (rng.uniform(-6, 0) / 20.0)
        snr = rng.uniform(*o['snr'])
        ruido *= np.sqrt(activo(voz) / (np.mean(ruido ** 2) + 1e-20) / 10 ** (snr / 10.0))
    mezcla = voz + ruido
    pico = np.abs(mezcla).max() + 1e-12
    escala = 10 ** (rng.uniform(-40.0, -6.0) / 20.0) / pico
    return {'ruidoso': (mezcla * escala).astype(np.float32), 'limpio': (objetivo * escala).astype(np.float32),
            'ancho_hz': float(ancho), 'hablante': h}
