#!/usr/bin/python3
"""Training corpus from Debian data packages: real speech and real sounds, 48 kHz.

    entrenamiento/corpus.py [--carpeta DIR]      (default ~/.cache/velora-corpus)

Speech comes only from fillets-ng-data-cs, fillets-ng-data-nl (the dialogue), megaglest-data
(the units' spoken acknowledgements), klettres-data (letters and syllables) and freedroidrpg-data
(voice samples); real noise and music from megaglest-data, freedroidrpg-data and fillets-ng-data.
Nothing else is read. The installed versions are checked against the ones the manifest was made
from (``--otras-versiones`` accepts others and records them).

The cache holds, per speaker and per noise source, one int16 array of its utterances (trimmed,
each peak-normalised, resampled to 48 kHz) and ``indice.json`` with the offsets, the speakers'
median pitch (the sex is read from it, nobody listened), each utterance's bandwidth and the
held-out split (``particion.py``). ``manifiesto.json`` beside this script is the committed summary.
"""

import argparse
import glob
import hashlib
import json
import os
import re
import subprocess
import sys

import numpy as np
import scipy.signal
import soundfile as sf

SR = 48000
VERSION_CORPUS = 3
AQUI = os.path.dirname(os.path.abspath(__file__))
MANIFIESTO = os.path.join(AQUI, 'manifiesto.json')

# The versions the committed models were trained on.
VERSIONES = {
    'fillets-ng-data-cs': '1.0.1-1.1',
    'fillets-ng-data-nl': '1.0.1-1.1',
    'fillets-ng-data': '1.0.1-1.1',
    'megaglest-data': '3.13.0-3',
    'klettres-data': '4:22.12.3-1',
    'freedroidrpg-data': '1.0-1',
}
# Licence of the files used, and a phrase of /usr/share/doc/<pkg>/copyright that states it.
LICENCIAS = {
    'fillets-ng-data-cs': ('GPL-2', 'GNU General Public License as published by\n   the Free Software Foundation; version 2'),
    'fillets-ng-data-nl': ('GPL-2', 'GNU General Public License as published by\n   the Free Software Foundation; version 2'),
    'fillets-ng-data': ('GPL-2', 'GNU General Public License as published by\n   the Free Software Foundation; version 2'),
    'megaglest-data': ('CC-BY-SA-3.0', 'License: CC-BY-SA-3.0'),
    'klettres-data': ('GPL-2+', 'License: GPL-2+'),
    'freedroidrpg-data': ('GPL-2+', 'License: GPL-2+'),
}

FILLETS = '/usr/share/games/fillets-ng'
MEGAGLEST = '/usr/share/games/megaglest'
KLETTRES = '/usr/share/klettres'
FREEDROID = '/usr/share/freedroidrpg/data/sound'
# megaglest: spoken lines are the acknowledgements and selections; animals and monsters are sounds.
_MG_VOZ = re.compile(r'^((?P<voz>[a-z_]+?)_)?(ack|select|sel)\d*\.(wav|ogg)$')
_MG_NO_HUMANO = ('chicken', 'cow', 'pig', 'bull', 'sheep', 'dragon', 'evil_dragon', 'eagle', 'behemoth', 'golem',
                 'ele', 'dr', 'carpet', 'ghost_armor')


def version(paquete):
    fin = subprocess.run(['dpkg-query', '-W', '-f=${Status} ${Version}', paquete], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    partes = fin.stdout.split()
    return partes[-1] if fin.returncode == 0 and 'installed' in partes else None


def comprobar_paquetes(otras_versiones=False):
    """Installed version and licence of every package; SystemExit when one is missing or differs."""
    datos = {}
    for p, esperada in VERSIONES.items():
        v = version(p)
        if v is None:
            raise SystemExit('falta el paquete %s: entrenamiento/instalar-dependencias' % p)
        if v != esperada and not otras_versiones:
            raise SystemExit('%s %s instalado, el corpus se hizo con %s (--otras-versiones para aceptarlo)'
                             % (p, v, esperada))
        licencia, frase = LICENCIAS[p]
        with open('/usr/share/doc/%s/copyright' % p, encoding='utf-8', errors='replace') as f:
            texto = f.read()
        if frase not in texto:
            raise SystemExit('la licencia de %s no es la esperada (%s)' % (p, licencia))
        datos[p] = {'version': v, 'licencia': licencia}
    return datos


def archivos_de(paquete):
    fin = subprocess.run(['dpkg', '-L', paquete], stdout=subprocess.PIPE, text=True, check=True)
    return sorted(r for r in fin.stdout.splitlines() if r.endswith(('.ogg', '.wav')) and os.path.isfile(r))


# ------------------------------------------------------------------ sources

def fuentes_habla():
    """{speaker id: [paths]}, from file names and folders."""
    hablantes = {}

    def poner(h, r):
        hablantes.setdefault(h, []).append(r)

    for idioma in ('cs', 'nl'):
        for r in archivos_de('fillets-ng-data-' + idioma):
            partes = os.path.splitext(os.path.basename(r))[0].split('-')
            nivel = r.split('/sound/')[1].split('/')[0]
            # Dialogue files are "<level>-<role>-<word>" or "<role>-<word>": the two fish are m and v,
            # every other role belongs to its level.
            rol = next((t for t in partes[:2] if t in ('m', 'v')), None)
            poner('fillets-%s-%s' % (idioma, rol) if rol else 'fillets-%s-otros-%s' % (idioma, nivel), r)
    for r in archivos_de('megaglest-data'):
        m = _MG_VOZ.match(os.path.basename(r))
        if not m or m.group('voz') in _MG_NO_HUMANO or '/techs/' not in r:
            continue
        faccion = r.split('/factions/')[1].split('/')[0] if '/factions/' in r else 'comun'
        # A unit whose lines carry no voice prefix ("ack1.wav") is named by its folder.
        voz = m.group('voz') or r.split('/units/')[1].split('/')[0]
        poner('megaglest-%s-%s' % (faccion, voz), r)
    for r in archivos_de('klettres-data'):
        idioma = r[len(KLETTRES) + 1:].split('/')[0]
        poner('klettres-' + idioma, r)
    for r in archivos_de('freedroidrpg-data'):
        if '/voice_samples/' in r:
            poner('freedroid-voces', r)
        elif '/tux_ingame_comments/' in r:
            poner('freedroid-tux', r)
    return hablantes


# Sound families that are voices (screams, war cries, chant, robot speech, non-human units' spoken
# lines): as noise they would teach the model to remove voices like the training speakers' own.
_RUIDO_CON_VOZ = ('megaglest-efecto-die', 'megaglest-efecto-indiattack', 'megaglest-efecto-minarett',
                  'freedroid-bot_sounds')
# freedroid effects that are a voice (the hero's screams, a spoken line).
_FREEDROID_VOZ = ('Influencer_Scream', 'ThouArtDefeated')
# Units whose attack and hit sounds are their actors' shouts and grunts (they also speak).
_MG_UNIDADES_HUMANAS = ('archer', 'archmage', 'axe_thrower', 'battlemage', 'cudgel', 'daemon', 'genie', 'guard',
                        'horseman', 'initiate', 'mummy', 'princess', 'shaman', 'spearman', 'stickfighter',
                        'summoner', 'swordman', 'technician', 'valkyrie', 'warrior', 'worker')
# megaglest sounds grouped by what they are rather than where they sit: every water-, wind-, fire-
# and machine-like recording is one source of its category, so the validation can hold out whole
# categories (particion.CATEGORIAS_VALIDACION).
_MG_CATEGORIA = (
    (re.compile(r'/tilesets/[^/]+/sounds/rain\.'), 'megaglest-lluvia'),
    (re.compile(r'/water_sounds/'), 'megaglest-agua'),
    (re.compile(r'/tilesets/[^/]+/sounds/wind\.'), 'megaglest-viento'),
    (re.compile(r'/techs/.*/([a-z]+_)?(fire|firearrowhit)\d*\.(wav|ogg)$'), 'megaglest-fuego'),
    (re.compile(r'/techs/.*/(machine_(walk|attack)|catapult_walk|airship_fly|orni_fly|orni_standing|bee)\d*[a-z]?'
                r'\.(wav|ogg)$'), 'megaglest-maquina'),
)
# The category of every noise source (particion holds out whole categories).
CATEGORIAS = {'megaglest-lluvia': 'agua', 'megaglest-agua': 'agua', 'fillets-burbujas': 'agua',
              'megaglest-viento': 'viento', 'megaglest-fuego': 'fuego', 'megaglest-maquina': 'maquina'}


def categoria(fuente):
    """What kind of sound a noise source is: agua, viento, fuego, maquina, musica, ambiente, animal, efecto."""
    if fuente in CATEGORIAS:
        return CATEGORIAS[fuente]
    if '-musica-' in fuente:
        return 'musica'
    if '-ambiente-' in fuente:
        return 'ambiente'
    if '-animal-' in fuente:
        return 'animal'
    return 'efecto'


def fuentes_ruido():
    """{noise source id: [paths]}: real sounds and music, no speech (babble is made from the speakers)."""
    fuentes = {}

    def poner(h, r):
        fuentes.setdefault(h, []).append(r)

    for r in archivos_de('megaglest-data'):
        nombre = os.path.basename(r)
        grupo = next((g for patron, g in _MG_CATEGORIA if patron.search(r)), None)
        if grupo:
            poner(grupo, r)
        elif '/tilesets/' in r:
            poner('megaglest-ambiente-' + r.split('/tilesets/')[1].split('/')[0], r)
        elif '/menu/music/' in r or '/music/' in r:
            poner('megaglest-musica-' + os.path.splitext(nombre)[0], r)
        elif '/techs/' in r and not _MG_VOZ.match(nombre):
            clase = re.sub(r'\d*\.(wav|ogg)$', '', nombre)
            tipo = clase.split('_')[-1] if '_' in clase else clase
            unidad = re.sub(r'_(attack|hit)\d*[a-z]?$', '', clase)
            if re.search(r'_(attack|hit)\d*[a-z]?$', clase) and unidad in _MG_UNIDADES_HUMANAS:
                continue
            poner('megaglest-efecto-' + tipo, r)
        elif '/techs/' in r:
            m = _MG_VOZ.match(nombre)
            # Animals' calls are sounds; the spoken lines of monsters and riders are neither speech
            # nor noise here.
            if m.group('voz') in ('chicken', 'cow', 'pig', 'bull', 'sheep', 'dragon', 'evil_dragon', 'eagle',
                                  'behemoth'):
                poner('megaglest-animal-' + m.group('voz'), r)
    for r in archivos_de('freedroidrpg-data'):
        if '/music/' in r:
            poner('freedroid-musica-' + os.path.splitext(os.path.basename(r))[0], r)
        elif '/effects/' in r and '/voice_samples/' not in r and '/tux_ingame_comments/' not in r:
            if os.path.basename(r).startswith(_FREEDROID_VOZ):
                continue
            carpeta = os.path.dirname(r).split('/effects')[1].strip('/') or 'efectos'
            poner('freedroid-' + carpeta.replace('/', '-'), r)
    for nombre in _RUIDO_CON_VOZ:
        fuentes.pop(nombre, None)
    for r in archivos_de('fillets-ng-data'):
        if '/music/' in r and '/sound/' not in r:
            poner('fillets-musica-' + os.path.splitext(os.path.basename(r))[0], r)
        elif '/sound/share/' in r and '/en/' not in r and os.path.dirname(r).endswith('/share'):
            poner('fillets-burbujas' if 'bubles' in os.path.basename(r) else 'fillets-efectos', r)
    return fuentes


# ------------------------------------------------------------------ audio

def leer_48k(ruta):
    x, sr = sf.read(ruta, dtype='float64', always_2d=True)
    x = x.mean(axis=1)
    if sr != SR:
        g = np.gcd(SR, int(sr))
        x = scipy.signal.resample_poly(x, SR // g, int(sr) // g)
    return x, int(sr)


def recortar(x, db=50.0):
    """Drops the silence around an utterance (``db`` under its peak, 10 ms margin)."""
    e = np.abs(x)
    if e.size == 0 or e.max() <= 0:
        return x[:0]
    i = np.flatnonzero(e > e.max() * 10 ** (-db / 20.0))
    m = int(0.01 * SR)
    return x[max(0, i[0] - m):i[-1] + m]


def ancho_de_banda(x, sr_original):
    """Highest frequency (Hz) under which 99.999 % of the energy lies, at most the original Nyquist."""
    if x.size < 2048:
        return float(sr_original) / 2.0
    f, p = scipy.signal.welch(x, SR, nperseg=2048)
    acumulada = np.cumsum(p) / max(p.sum(), 1e-30)
    k = int(np.searchsorted(acumulada, 1.0 - 1e-5))
    return float(min(f[min(k, f.size - 1)], sr_original / 2.0))


def tono(x):
    """Median pitch (Hz) of the voiced 40 ms frames, by autocorrelation."""
    n = int(0.04 * SR)
    f0 = []
    ventana = np.hanning(n)
    umbral = 0.05 * np.abs(x).max() if x.size else 0.0
    lo, hi = SR // 400, SR // 60
    for i in range(0, x.size - n, n):
        fr = x[i:i + n] * ventana
        if np.sqrt(np.mean(fr ** 2)) < umbral:
            continue
        ac = np.fft.irfft(np.abs(np.fft.rfft(fr, 2 * n)) ** 2)[:n]
        k = lo + int(np.argmax(ac[lo:hi]))
        if ac[k] > 0.5 * ac[0]:
            f0.append(SR / k)
    return float(np.median(f0)) if f0 else 0.0


def _guardar(carpeta, nombre, trozos):
    datos = np.concatenate(trozos) if trozos else np.zeros(0)
    q = np.clip(np.round(datos * 32767.0), -32767, 32767).astype(np.int16)
    np.save(os.path.join(carpeta, nombre + '.npy'), q)
    return q.size


def construir(carpeta, otras_versiones=False, registro=print):
    import particion
    paquetes = comprobar_paquetes(otras_versiones)
    os.makedirs(carpeta, exist_ok=True)
    vistos = set()
    hablantes = {}
    for h, rutas in sorted(fuentes_habla().items()):
        trozos, frases = [], []
        pos = 0
        for r in rutas:
            with open(r, 'rb') as f:
                huella = hashlib.sha1(f.read()).hexdigest()
            if huella in vistos:        # megaglest shares files between units
                continue
            vistos.add(huella)
            x, sr0 = leer_48k(r)
            x = recortar(x)
            if x.size < 0.12 * SR:
                continue
            x = 0.9 * x / np.abs(x).max()
            frases.append({'inicio': pos, 'n': int(x.size), 'ancho_hz': round(ancho_de_banda(x, sr0)),
                           'archivo': os.path.relpath(r, '/usr/share')})
            trozos.append(x)
            pos += x.size
        if not frases:
            continue
        f0 = tono(np.concatenate(trozos)[:SR * 120])
        _guardar(carpeta, 'habla_' + h, trozos)
        hablantes[h] = {'paquete': _paquete_de(rutas[0]), 'frases': frases, 'segundos': round(pos / SR, 1),
                        'tono_hz': round(f0), 'sexo': 'f' if f0 > 165.0 else 'm',
                        'validacion': particion.hablante_de_validacion(h)}
        registro('habla %-40s %4d frases %7.1f s  %3d Hz %s%s' % (h, len(frases), pos / SR, f0,
                 hablantes[h]['sexo'], '  (validación)' if hablantes[h]['validacion'] else ''))
    ruidos = {}
    for fuente, rutas in sorted(fuentes_ruido().items()):
        trozos = []
        for r in rutas:
            with open(r, 'rb') as f:
                huella = hashlib.sha1(f.read()).hexdigest()
            if huella in vistos:
                continue
            vistos.add(huella)
            x, _ = leer_48k(r)
            if x.size < 0.05 * SR or np.abs(x).max() <= 0:
                continue
            trozos.append(0.9 * x / np.abs(x).max())
        if not trozos:
            continue
        n = _guardar(carpeta, 'ruido_' + fuente, trozos)
        ruidos[fuente] = {'paquete': _paquete_de(rutas[0]), 'archivos': len(trozos), 'segundos': round(n / SR, 1),
                          'categoria': categoria(fuente), 'validacion': particion.ruido_de_validacion(fuente)}
        registro('ruido %-40s %-8s %4d archivos %7.1f s%s' % (fuente, categoria(fuente), len(trozos), n / SR,
                 '  (validación)' if ruidos[fuente]['validacion'] else ''))
    indice = {'version': VERSION_CORPUS, 'sr': SR, 'paquetes': paquetes, 'hablantes': hablantes, 'ruidos': ruidos}
    with open(os.path.join(carpeta, 'indice.json'), 'w') as f:
        json.dump(indice, f, indent=0)
    return indice


def _paquete_de(ruta):
    fin = subprocess.run(['dpkg', '-S', ruta], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return fin.stdout.split(':')[0] if fin.returncode == 0 else '?'


def resumen(indice):
    """What the committed manifest records: packages, licences, hours, speakers, split."""
    def horas(sel):
        return round(sum(v['segundos'] for v in sel) / 3600.0, 3)
    h, r = indice['hablantes'], indice['ruidos']
    return {
        'version': indice['version'], 'sr': indice['sr'], 'paquetes': indice['paquetes'],
        'habla_horas': {'entrenamiento': horas(v for v in h.values() if not v['validacion']),
                        'validacion': horas(v for v in h.values() if v['validacion'])},
        'ruido_horas': {'entrenamiento': horas(v for v in r.values() if not v['validacion']),
                        'validacion': horas(v for v in r.values() if v['validacion'])},
        'hablantes': {k: {'paquete': v['paquete'], 'frases': len(v['frases']), 'segundos': v['segundos'],
                          'tono_hz': v['tono_hz'], 'sexo': v['sexo'], 'validacion': v['validacion']}
                      for k, v in sorted(h.items())},
        'ruidos': {k: dict(v) for k, v in sorted(r.items())},
    }


def cargar(carpeta=None, construir_si_falta=True, registro=print):
    """The corpus index; builds the cache when it is missing or of another version."""
    carpeta = carpeta or carpeta_por_defecto()
    ruta = os.path.join(carpeta, 'indice.json')
    if os.path.exists(ruta):
        with open(ruta) as f:
            indice = json.load(f)
        if indice.get('version') == VERSION_CORPUS:
            indice['carpeta'] = carpeta
            return indice
    if not construir_si_falta:
        raise SystemExit('no hay corpus en %s: entrenamiento/corpus.py' % carpeta)
    indice = construir(carpeta, registro=registro)
    indice['carpeta'] = carpeta
    return indice


def carpeta_por_defecto():
    return os.environ.get('VELORA_CORPUS') or os.path.join(os.path.expanduser('~'), '.cache', 'velora-corpus')


def senal(indice, tipo, nombre):
    """The int16 samples of one speaker ('habla') or noise source ('ruido'), memory-mapped."""
    return np.load(os.path.join(indice['carpeta'], '%s_%s.npy' % (tipo, nombre)), mmap_mode='r')


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--carpeta', default=carpeta_por_defecto())
    p.add_argument('--otras-versiones', action='store_true')
    a = p.parse_args()
    sys.path.insert(0, AQUI)
    indice = construir(a.carpeta, a.otras_versiones)
    with open(MANIFIESTO, 'w') as f:
        json.dump(resumen(indice), f, indent=1, ensure_ascii=False)
        f.write('\n')
    print('manifiesto: %s' % MANIFIESTO)


if __name__ == '__main__':
    sys.path.insert(0, AQUI)
    main()
