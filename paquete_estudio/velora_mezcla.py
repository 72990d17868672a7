"""Remix of a stem set: the same gain table and arithmetic as the app's stem mixer.

What the user hears on the adjust screen is the mixer's render of these stems; the
result written here must be that very sound, so the gains are computed in single
precision with the same threshold, each stem is added as out = source * gain + out
rounded to single precision once (as a fused multiply-add does), and the sum is
clipped to -1..1 at the end.
"""

import json
import os

import numpy as np
import soundfile as sf

NOMBRES = ('original', 'natural', 'estudio', 'estudio_fase')
# Single-precision value nearest 0.9995 (bits 0x3F7FDF3B): at or above it the blend
# switches to the unblended studio stem.
UMBRAL_INTENSIDAD = np.frombuffer(np.array([0x3F7FDF3B], dtype='<u4').tobytes(), dtype='<f4')[0]


class ErrorPistas(ValueError):
    pass


def _acotar(x):
    x = np.float32(x)
    if not x > np.float32(0.0):       # also a NaN, and -0 (which becomes +0, as in the app)
        return np.float32(0.0)
    return min(x, np.float32(1.0))


def ganancias(intensidad, fondo, con_estudio, solo_original=False):
    """Gains of original, natural, estudio and estudio_fase for controls in 0..1."""
    i = _acotar(intensidad)
    f = _acotar(fondo)
    uno = np.float32(1.0)
    cero = np.float32(0.0)
    if solo_original:
        return (uno, cero, cero, cero)
    if con_estudio and i >= UMBRAL_INTENSIDAD:
        return (f, np.float32(-f), uno, cero)
    if con_estudio:
        return (f, np.float32(uno - i - f), cero, i)
    return (f, np.float32(uno - f), cero, cero)


def leer_manifiesto(carpeta):
    """Reads and checks "pistas.json" the way the app does; returns (sr, muestras, nombres)."""
    ruta = os.path.join(carpeta, 'pistas.json')
    try:
        with open(ruta, 'r', encoding='utf-8') as f:
            datos = json.load(f)
    except json.JSONDecodeError as e:
        raise ErrorPistas('pistas.json no es JSON válido: %s' % e)
    if not isinstance(datos, dict):
        raise ErrorPistas('pistas.json no es un objeto')
    try:
        sr = float(datos.get('sr', 0))
        muestras = int(datos.get('muestras', 0))
    except (TypeError, ValueError):
        raise ErrorPistas('pistas.json tiene "sr" o "muestras" que no son números')
    lista = datos.get('pistas')
    if not sr > 0 or muestras < 1 or not isinstance(lista, list):
        raise ErrorPistas('pistas.json no describe un juego de pistas utilizable')
    nombres = [n for n in NOMBRES if n in lista]
    if 'original' not in nombres or 'natural' not in nombres:
        raise ErrorPistas('faltan las pistas "original" o "natural"')
    if ('estudio' in nombres) != ('estudio_fase' in nombres):
        raise ErrorPistas('"estudio" y "estudio_fase" tienen que venir juntas')
    return sr, muestras, nombres


def datos_del_juego(carpeta):
    """The manifest as an object (empty when it cannot be read): what the clip run recorded
    for the remix besides the stems."""
    try:
        with open(os.path.join(carpeta, 'pistas.json'), 'r', encoding='utf-8') as f:
            datos = json.load(f)
        return datos if isinstance(datos, dict) else {}
    except Exception:
        return {}


def formato_del_juego(carpeta):
    """(path, format, sample type) the clip run gave its result, when the manifest says."""
    try:
        with open(os.path.join(carpeta, 'pistas.json'), 'r', encoding='utf-8') as f:
            r = json.load(f).get('resultado')
        return (str(r['ruta']), str(r['formato']), str(r['subtipo']))
    except Exception:
        return None


def abrir_pistas(carpeta, muestras, nombres):
    """Opens every listed stem and checks it is a float WAV with at least ``muestras`` frames."""
    abiertas = {}
    try:
        for n in nombres:
            f = sf.SoundFile(os.path.join(carpeta, n + '.wav'), 'r')
            abiertas[n] = f
            if f.subtype not in ('FLOAT', 'DOUBLE'):
                raise ErrorPistas('la pista "%s" no tiene muestras en coma flotante' % n)
            if f.frames < muestras:
                raise ErrorPistas('la pista "%s" es más corta que "muestras"' % n)
    except BaseException:
        for f in abiertas.values():
            f.close()
        raise
    return abiertas


def mezclar_bloque(bloques, gan, canales_salida, n):
    """bloques: dict name -> (n, channels) float32 arrays; returns (n, canales_salida)."""
    mezcla = Mezcla(canales_salida, max(int(n), 1))
    for nombre, g in zip(NOMBRES, gan):
        if nombre in bloques and g != 0:
            mezcla.sumar(bloques[nombre][:n], g)
    return mezcla.resultado(n).copy()


class Mezcla:
    """The blend of one block at a time in buffers allocated once, so a long remix
    does not fault in fresh pages for every block's temporaries."""

    def __init__(self, canales, bloque):
        self.canales = int(canales)
        self.salida = np.zeros((bloque, self.canales), dtype=np.float32)
        self._doble = np.empty((bloque, self.canales), dtype=np.float64)
        self._usadas = 0

    def empezar(self):
        self._usadas = 0

    def sumar(self, fuente, g):
        """fuente: (n, channels) float32; out = fuente * g + out, rounded once to single
        precision (the float32 product is exact in double precision)."""
        n = fuente.shape[0]
        salida, doble = self.salida[:n], self._doble[:n]
        if fuente.shape[1] != self.canales:
            # A mono stem feeds both scratch channels; channels past the second are unused.
            fuente = fuente[:, [min(c, 1, fuente.shape[1] - 1) for c in range(self.canales)]]
        np.multiply(fuente, np.float64(g), out=doble)
        if self._usadas:
            np.add(doble, salida, out=doble)
        np.copyto(salida, doble, casting='same_kind')
        self._usadas += 1

    def resultado(self, n, recortar=True):
        """The blend of the block; clipped to -1..1 as the app's preview clips it, unless
        ``recortar`` is False (the remix's result goes through the true-peak limiter)."""
        salida = self.salida[:n]
        if not self._usadas:
            salida.fill(0.0)
        if recortar:
            np.clip(salida, -1.0, 1.0, out=salida)
        return salida
