"""Speech quality measures for the benchmarks, in numpy/scipy.

* ``sisdr``: scale-invariant signal-to-distortion ratio.
* ``stoi``: short-time objective intelligibility (Taal, Hendriks, Heusdens and Jensen,
  "An algorithm for intelligibility prediction of time-frequency weighted noisy speech",
  IEEE TASLP 2011): 10 kHz, 256-sample Hann frames at 50 % overlap, 512-point FFT,
  15 one-third octave bands from 150 Hz, silent frames (40 dB under the loudest) removed,
  384 ms segments, clipping at -15 dB SDR, mean of the band envelope correlations.
* ``sdr_eq``: SDR after the best linear filter of ``taps`` taps from the reference to the
  estimate (least squares), which forgives a fixed EQ and a small delay.

``python3 bench/metricas_voz.py`` checks STOI: 1 for identical signals, falling with noise.
"""

import numpy as np
import scipy.linalg
import scipy.signal

_FS_STOI = 10000
_TRAMA = 256
_NFFT = 512
_BANDAS = 15
_F_MIN = 150.0
_N_SEG = 30
_BETA_DB = -15.0
_RANGO_DB = 40.0


def _igualar(ref, est):
    if est.size != ref.size:
        est = np.concatenate([est, np.zeros(max(0, ref.size - est.size))])[:ref.size]
    return ref, est


def sisdr(ref, est):
    ref, est = _igualar(np.asarray(ref, dtype=np.float64), np.asarray(est, dtype=np.float64))
    ref = ref - ref.mean()
    est = est - est.mean()
    a = np.dot(est, ref) / max(np.dot(ref, ref), 1e-20)
    e = est - a * ref
    return 10.0 * np.log10(max(np.dot(a * ref, a * ref), 1e-30) / max(np.dot(e, e), 1e-30))


def _ventana():
    # MATLAB's hanning(256): the periodic-free window without its zero end points.
    return np.hanning(_TRAMA + 2)[1:-1]


def _quitar_silencios(x, y):
    w = _ventana()
    hop = _TRAMA // 2
    n = (x.size - _TRAMA) // hop + 1
    if n < 1:
        return x, y
    idx = np.arange(_TRAMA)[None, :] + hop * np.arange(n)[:, None]
    fx, fy = x[idx] * w, y[idx] * w
    energia = 20.0 * np.log10(np.linalg.norm(fx, axis=1) / np.sqrt(_TRAMA) + 1e-20)
    activas = energia > energia.max() - _RANGO_DB
    fx, fy = fx[activas], fy[activas]
    m = fx.shape[0]
    sx = np.zeros((m - 1) * hop + _TRAMA)
    sy = np.zeros_like(sx)
    for i in range(m):
        sx[i * hop:i * hop + _TRAMA] += fx[i]
        sy[i * hop:i * hop + _TRAMA] += fy[i]
    return sx, sy


def _tercios(nfft, fs):
    f = np.linspace(0, fs, nfft + 1)[:nfft // 2 + 1]
    k = np.arange(_BANDAS)
    bajo = _F_MIN * 2.0 ** ((2 * k - 1) / 6.0)
    alto = _F_MIN * 2.0 ** ((2 * k + 1) / 6.0)
    h = np.zeros((_BANDAS, f.size))
    for i in range(_BANDAS):
        a = np.argmin(np.abs(f - bajo[i]))
        b = np.argmin(np.abs(f - alto[i]))
        h[i, a:b] = 1.0
    return h


def _envolventes(x):
    w = _ventana()
    hop = _TRAMA // 2
    n = (x.size - _TRAMA) // hop + 1
    idx = np.arange(_TRAMA)[None, :] + hop * np.arange(n)[:, None]
    esp = np.fft.rfft(x[idx] * w, n=_NFFT, axis=1)
    return np.sqrt(_tercios(_NFFT, _FS_STOI) @ (np.abs(esp) ** 2).T)  # (bandas, tramas)


def stoi(ref, est, fs):
    ref, est = _igualar(np.asarray(ref, dtype=np.float64), np.asarray(est, dtype=np.float64))
    g = np.gcd(int(fs), _FS_STOI)
    x = scipy.signal.resample_poly(ref, _FS_STOI // g, int(fs) // g)
    y = scipy.signal.resample_poly(est, _FS_STOI // g, int(fs) // g)
    x, y = _quitar_silencios(x, y)
    X, Y = _envolventes(x), _envolventes(y)
    m = X.shape[1]
    if m < _N_SEG:
        return float('nan')
    c = 10.0 ** (-_BETA_DB / 20.0)
    total = 0.0
    cuenta = 0
    for j in range(_N_SEG, m + 1):
        xs = X[:, j - _N_SEG:j]
        ys = Y[:, j - _N_SEG:j]
        alfa = np.linalg.norm(xs, axis=1, keepdims=True) / (np.linalg.norm(ys, axis=1, keepdims=True) + 1e-20)
        yp = np.minimum(alfa * ys, xs * (1.0 + c))
        xs = xs - xs.mean(axis=1, keepdims=True)
        yp = yp - yp.mean(axis=1, keepdims=True)
        num = (xs * yp).sum(axis=1)
        den = np.linalg.norm(xs, axis=1) * np.linalg.norm(yp, axis=1) + 1e-20
        total += float((num / den).sum())
        cuenta += _BANDAS
    return total / cuenta


def sdr_eq(ref, est, taps=512, adelanto=32):
    """SDR of est against the reference passed through its best ``taps``-tap filter,
    lags -adelanto .. taps-adelanto-1."""
    ref, est = _igualar(np.asarray(ref, dtype=np.float64), np.asarray(est, dtype=np.float64))
    n = ref.size
    nfft = 1 << int(np.ceil(np.log2(2 * n + taps)))
    R = np.fft.rfft(ref, nfft)
    E = np.fft.rfft(est, nfft)
    auto = np.fft.irfft(R * np.conj(R), nfft)[:taps]
    cruce = np.fft.irfft(E * np.conj(R), nfft)       # cruce[k] = sum est[i] ref[i-k]
    lags = np.arange(-adelanto, taps - adelanto)
    p = cruce[lags % nfft]
    auto = auto.copy()
    auto[0] *= 1.0 + 1e-9
    h = scipy.linalg.solve_toeplitz(auto, p)
    hf = np.zeros(nfft)
    hf[lags % nfft] = h
    objetivo = np.fft.irfft(R * np.fft.rfft(hf), nfft)[:n]
    e = est - objetivo
    return 10.0 * np.log10(max(np.dot(objetivo, objetivo), 1e-30) / max(np.dot(e, e), 1e-30))


def _comprobar():
    rng = np.random.default_rng(0)
    fs = 16000
    t = np.arange(4 * fs) / fs
    voz = np.sin(2 * np.pi * 180 * t) * (0.5 + 0.5 * np.sin(2 * np.pi * 3 * t)) ** 2
    voz += 0.3 * scipy.signal.lfilter([1], [1, -0.95], rng.standard_normal(t.size)) * (np.sin(2 * np.pi * 2 * t) > 0)
    ruido = rng.standard_normal(t.size)
    uno = stoi(voz, voz, fs)
    valores = [stoi(voz, voz + ruido * np.sqrt(np.mean(voz ** 2) / 10 ** (snr / 10.0)), fs)
               for snr in (20, 10, 5, 0, -5, -10)]
    print('STOI idéntica %.4f; con ruido a 20/10/5/0/-5/-10 dB: %s' % (uno, ' '.join('%.3f' % v for v in valores)))
    ok = abs(uno - 1.0) < 1e-6 and all(a > b for a, b in zip(valores, valores[1:]))
    h = np.array([0.6, 0.3, -0.1])
    eq = sdr_eq(voz, np.convolve(voz, h)[:voz.size] + 1e-3 * ruido)
    print('SDR con EQ de una voz filtrada con ruido a -60 dB: %.1f dB (SI-SDR %.1f dB)'
          % (eq, sisdr(voz, np.convolve(voz, h)[:voz.size])))
    ok = ok and eq > 40.0
    print('PASS' if ok else 'FAIL', 'comprobación de las medidas')
    return ok


if __name__ == '__main__':
    raise SystemExit(0 if _comprobar() else 1)
