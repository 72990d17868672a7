#!/usr/bin/python3
"""The clip picture's analysis written with numpy, as the comparison for the native one.

Usage: espectro_numpy.py CLIP.wav COLUMNS -> prints the seconds the analysis took (file read included)
and a checksum of the picture, so the run beside the native one can be checked for doing the same work.
Reads 16-bit PCM WAV files only (the benchmark writes one).
"""
import sys
import time
import wave

import numpy as np


def analizar(ruta, columnas):
    with wave.open(ruta, "rb") as w:
        canales, sr, total = w.getnchannels(), w.getframerate(), w.getnframes()
        datos = np.frombuffer(w.readframes(total), dtype="<i2").reshape(total, canales)
    muestras = datos.astype(np.float32) / 32768.0
    ch = min(canales, 2)
    mono = muestras[:, 0] if ch == 1 else (muestras[:, 0] + muestras[:, 1]) / ch

    F = 6 * columnas
    f = np.arange(F, dtype=np.int64)
    s = f * total // F
    L = np.maximum((f + 1) * total // F - s, 1)
    hop = np.maximum(L // 3, 1024)
    c = s + L // 2
    inicios = []
    for k in (-1, 0, 1):
        p = np.where(c + k * hop < 2048, 0, np.minimum(c - 2048 + k * hop, max(total - 4096, 0)))
        inicios.append(p)
    inicios = np.stack(inicios, axis=1).reshape(-1)

    relleno = np.concatenate([mono, np.zeros(4096, dtype=np.float32)])
    indices = inicios[:, None] + np.arange(4096)[None, :]
    ventana = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(4096) / 4095)
    bloques = relleno[indices] * ventana
    potencia = np.abs(np.fft.rfft(bloques, axis=1)) ** 2 / 3.0
    acumulado = potencia.reshape(F, 3, 2049).sum(axis=1)

    fmax = min(0.95 * sr / 2, 11000.0)
    bordes = 55.0 * (fmax / 55.0) ** (np.arange(161) / 160) * 4096 / sr
    bandas = np.empty((F, 160))
    for b in range(160):
        lo, hi = bordes[b], bordes[b + 1]
        if np.floor(hi) < np.ceil(lo):
            x = (lo + hi) / 2
            i = int(min(max(np.floor(x), 0), 2047))
            bandas[:, b] = acumulado[:, i] + (x - i) * (acumulado[:, i + 1] - acumulado[:, i])
        elif np.ceil(lo) > 2048:
            bandas[:, b] = 0.0
        else:
            bandas[:, b] = acumulado[:, int(np.ceil(lo)):int(min(np.floor(hi), 2048)) + 1].max(axis=1)

    db = 10 * np.log10(np.maximum(bandas, 1e-20))
    mayor = max(db.max(), -200.0)
    anterior = np.vstack([db[:1], db[:-1]])
    posterior = np.vstack([db[1:], db[-1:]])
    x = (0.5 * db + 0.25 * anterior + 0.25 * posterior - mayor + 64) / 64
    return np.where(x < 0, 0.0, np.clip(x, 0.0, 1.0) ** 1.45).astype(np.float32)


if __name__ == "__main__":
    inicio = time.perf_counter()
    imagen = analizar(sys.argv[1], int(sys.argv[2]))
    segundos = time.perf_counter() - inicio
    print(f"{segundos:.6f} {float(imagen.sum()):.3f}")
