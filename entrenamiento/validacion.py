#!/usr/bin/python3
"""The validation cases: held-out speakers, noise categories and sources only (``particion.py``), seeded.

    entrenamiento/validacion.py CARPETA

``material(carpeta) -> (hablantes, casos)`` writes, like bench/motor_real.py, for every case
``<nombre>.wav`` (noisy), ``<nombre>_ref.wav`` (the clean or dry reference) and
``<nombre>_ruido.wav`` (the noise alone), float WAV at 48 kHz, and returns the speakers
(name, median pitch, sex) and the case dicts (nombre, canales, snr, ruido, hablante, t60).
"""

import glob
import json
import os
import sys

import numpy as np
import scipy.signal
import soundfile as sf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
import mezclas  # noqa: E402
import particion  # noqa: E402

SR = corpus.SR
VERSION_MATERIAL = 2
SEGUNDOS = 8.0
SNRS = (0, 5, 10, 15, 20, 25)
# Seen families (synthetic, validation seeds), the crowd of unseen talkers, the real categories
# training never hears (water, wind, fire, machines) and unseen recordings of the seen ones.
SINTETICOS = ('coloreado', 'zumbido', 'modulado', 'impulsivo')
NO_VISTAS = ('agua', 'viento', 'fuego', 'maquina')
RUIDOS = SINTETICOS + ('balbuceo',) + NO_VISTAS + ('musica', 'ambiente', 'efecto')
BANDAS = (8000, 11025, 16000)


def _ruido(tipo, n, rng, fuentes, hablante):
    if tipo == 'balbuceo':
        return mezclas.balbuceo(n, rng, fuentes, hablante, hablantes=(3, 20))
    if tipo in mezclas.TIPOS_SINTETICOS:
        return mezclas.sintetico(tipo, n, rng, fuentes, hablante)
    lista = [r for r in fuentes.ruidos if fuentes.indice['ruidos'][r].get('categoria') == tipo]
    if not lista:
        raise SystemExit('el corpus no tiene ruido de validación de la categoría %s (corpus.py)' % tipo)
    return fuentes.ruido_real(rng, n, lista[int(rng.integers(len(lista)))])[0]


def material(carpeta, indice=None):
    """Writes the validation cases into ``carpeta`` (kept while the split and this version hold)
    and returns (speakers, cases). Every case names its noise kind ('ruido'), SNR and speaker;
    band-limited ones carry 'banda' (the rate the recording went through) and 'toda' (the noise
    went through it too); the unseen categories carry 'no_vista'."""
    os.makedirs(carpeta, exist_ok=True)
    ruta_indice = os.path.join(carpeta, 'casos.json')
    if os.path.exists(ruta_indice):
        with open(ruta_indice) as f:
            datos = json.load(f)
        if datos.get('version') == VERSION_MATERIAL and datos.get('particion') == _huella():
            return datos['hablantes'], datos['casos']
    for viejo in glob.glob(os.path.join(carpeta, '*.wav')):
        os.remove(viejo)
    indice = indice or corpus.cargar()
    fuentes = mezclas.Fuentes(indice, validacion=True)
    rng = np.random.default_rng(particion.SEMILLA_VALIDACION)
    hablantes = [{'nombre': h, 'tono_hz': indice['hablantes'][h]['tono_hz'], 'sexo': fuentes.sexo(h)}
                 for h in fuentes.hablantes]
    n = int(SEGUNDOS * SR)
    casos = []

    def guardar(nombre, limpio, r, snr, canales=1, extra=None, seco=None, banda=None, toda=False):
        ref = limpio if seco is None else seco
        if r is None:
            ruidoso, rr = limpio.copy(), np.zeros_like(limpio)
        else:
            nivel = mezclas.activo(limpio if limpio.ndim == 1 else limpio[:, 0])
            rr = r * np.sqrt(nivel / np.mean(r ** 2) / 10 ** (snr / 10.0))
            if toda:
                rr = mezclas.limitar_banda(rr, banda)
            ruidoso = limpio + rr
        escala = min(1.0, 0.9 / np.abs(ruidoso).max()) * 10 ** (rng.uniform(-20, 0) / 20.0)
        base = os.path.join(carpeta, nombre)
        sf.write(base + '.wav', ruidoso * escala, SR, subtype='FLOAT')
        sf.write(base + '_ref.wav', ref * escala, SR, subtype='FLOAT')
        sf.write(base + '_ruido.wav', rr * escala, SR, subtype='FLOAT')
        caso = {'nombre': nombre, 'canales': canales, 'snr': snr}
        caso.update(extra or {})
        if banda:
            caso.update(banda=banda, toda=bool(toda))
        casos.append(caso)

    def voz(h, banda=None):
        v, _, _ = fuentes.voz(rng, SEGUNDOS, h)
        if banda:
            v = mezclas.limitar_banda(v, banda)
        return 0.3 * v / (np.abs(v).max() + 1e-12)

    k = 0
    nh = len(fuentes.hablantes)
    for tipo in RUIDOS:
        for snr in SNRS:
            h = fuentes.hablantes[k % nh]
            k += 1
            v = voz(h)
            guardar('%s_%02d_%s' % (tipo, snr, h), v, _ruido(tipo, n, rng, fuentes, h), snr,
                    extra={'ruido': tipo, 'hablante': h, 'no_vista': tipo in NO_VISTAS})
    # Band-limited recordings (old, phone, low-rate files): the speech through a lower rate, the
    # noise too in every other case.
    otros = ('agua', 'coloreado', 'balbuceo', 'maquina', 'musica', 'viento', 'fuego', 'modulado', 'ambiente')
    j = 0
    for banda in BANDAS:
        for snr in (5, 15, 25):
            h = fuentes.hablantes[(2 * j + 3) % nh]
            tipo = otros[j % len(otros)]
            toda = j % 2 == 1
            j += 1
            guardar('banda%d_%s_%02d_%s' % (banda, tipo, snr, h), voz(h, banda), _ruido(tipo, n, rng, fuentes, h),
                    snr, banda=banda, toda=toda,
                    extra={'ruido': 'banda+' + tipo, 'hablante': h, 'no_vista': tipo in NO_VISTAS})
    for i, (t60, tipo, snr) in enumerate(((0.5, None, None), (0.8, None, None), (0.5, 'coloreado', 10),
                                          (0.8, 'ambiente', 5), (0.6, 'agua', 15))):
        h = fuentes.hablantes[(3 * i + 1) % nh]
        seco = voz(h)
        r, _ = mezclas.sala(rng, t60)
        hum = scipy.signal.fftconvolve(seco, r)[:n]
        ruido = _ruido(tipo, n, rng, fuentes, h) if tipo else None
        guardar('sala%.1f_%s_%s' % (t60, tipo or 'sin_ruido', h), hum, ruido, snr, seco=seco,
                extra={'ruido': 'sala' if tipo is None else 'sala+' + tipo, 'hablante': h, 't60': t60})
    for i, (tipo, snr) in enumerate((('balbuceo', 5), ('musica', 10), ('maquina', 20))):
        h = fuentes.hablantes[(5 * i + 2) % nh]
        v = voz(h)
        limpio = np.stack([v, 0.7 * np.roll(v, 24)], axis=1)
        r = np.stack([_ruido(tipo, n, rng, fuentes, h), _ruido(tipo, n, rng, fuentes, h)], axis=1)
        guardar('estereo_%s_%02d_%s' % (tipo, snr, h), limpio, r, snr, canales=2,
                extra={'ruido': 'estéreo+' + tipo, 'hablante': h})
    # Clean speech: every held-out speaker full-band, and three through lower rates.
    for h in fuentes.hablantes:
        guardar('limpia_%s' % h, voz(h), None, None, extra={'ruido': 'limpia', 'hablante': h})
    for i, banda in enumerate(BANDAS):
        h = fuentes.hablantes[(2 * i + 1) % nh]
        guardar('limpia%d_%s' % (banda, h), voz(h, banda), None, None, banda=banda,
                extra={'ruido': 'limpia', 'hablante': h})
    with open(ruta_indice, 'w') as f:
        json.dump({'version': VERSION_MATERIAL, 'particion': _huella(), 'hablantes': hablantes, 'casos': casos},
                  f, indent=1)
    return hablantes, casos


def _huella():
    return '%s|%s|%s' % (','.join(particion.HABLANTES_VALIDACION), ','.join(particion.RUIDOS_VALIDACION),
                         ','.join(particion.CATEGORIAS_VALIDACION))


if __name__ == '__main__':
    hs, cs = material(sys.argv[1])
    for h in hs:
        print('%-32s %3d Hz %s' % (h['nombre'], h['tono_hz'], h['sexo']))
    print('casos: %d' % len(cs))
