#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: a few valid inputs per harness, made here so that nothing binary is kept
in the tree. Usage: semillas.py <folder>; one sub-folder per harness (named as its executable without
"fuzz_") is emptied and refilled. semillas.py --empaquetar <stem folder> <file> packs a stem folder as the
loader's harness reads it, to replay a folder through that harness."""

import json
import math
import os
import shutil
import struct
import sys


def senal(frames, canales, canal_base=0):
    """A quiet tone and a slower one, per channel, in -1..1."""
    return [[0.4 * math.sin(2 * math.pi * (220 + 110 * (c + canal_base)) * k / 48000.0)
             + 0.1 * math.sin(2 * math.pi * 3 * k / 48000.0) for c in range(canales)] for k in range(frames)]


def muestras_pcm(frames, canales, bits, flotante, gran_final=False):
    orden = '>' if gran_final else '<'
    salida = bytearray()
    for fila in senal(frames, canales):
        for v in fila:
            if flotante:
                salida += struct.pack(orden + 'f', v)
            else:
                entero = int(round(v * (2 ** (bits - 1) - 1)))
                b = entero.to_bytes(4, 'big' if gran_final else 'little', signed=True)
                salida += b[4 - bits // 8:] if gran_final else b[:bits // 8]
    return bytes(salida)


def codificar(datos_wav, tipo):
    """The WAV file `datos_wav` encoded by sox as `tipo` (flac, ogg); empty when sox is missing (scripts/setup
    installs it) or cannot write that type."""
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as carpeta:
        entrada, salida = os.path.join(carpeta, 'a.wav'), os.path.join(carpeta, 'a.' + tipo)
        with open(entrada, 'wb') as f:
            f.write(datos_wav)
        try:
            subprocess.run(['sox', '-R', entrada, salida], check=True, capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            return b''
        with open(salida, 'rb') as f:
            return f.read()


def flac(frames, canales, bits, bloque, sin_total=False, relleno=False, id3=False):
    """A FLAC stream made by the `flac` encoder (scripts/setup installs it) from a quiet tone: `bloque` frames
    per block, and with `sin_total` the STREAMINFO total set to 0 ("unknown", as streaming encoders write
    it). Empty when the encoder is missing."""
    import subprocess
    import tempfile
    amplitud = 0.0001 if bloque > 8192 else 0.3   # big blocks of a near-silent tone stay small
    crudo = bytearray()
    for fila in senal(frames, canales):
        for v in fila:
            crudo += int(round(v * amplitud * (2 ** (bits - 1) - 1))).to_bytes(bits // 8, 'little', signed=True)
    with tempfile.TemporaryDirectory() as carpeta:
        entrada, salida = os.path.join(carpeta, 'a.raw'), os.path.join(carpeta, 'a.flac')
        with open(entrada, 'wb') as f:
            f.write(crudo)
        orden = ['flac', '-s', '-f', '--lax', '--force-raw-format', '--endian=little', '--sign=signed',
                 '--channels=%d' % canales, '--bps=%d' % bits, '--sample-rate=48000', '-b', str(bloque),
                 '-o', salida, entrada]
        if not relleno:
            orden[4:4] = ['--no-padding', '--no-seektable']
        try:
            subprocess.run(orden, check=True, capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            return b''
        with open(salida, 'rb') as f:
            datos = bytearray(f.read())
    if sin_total:
        # STREAMINFO starts at byte 8; its 36-bit total is the low nibble of byte 21, then bytes 22..25.
        datos[21] &= 0xf0
        datos[22:26] = b'\0\0\0\0'
    if id3:
        datos = b'ID3\x04\x00\x00\x00\x00\x00\x0a' + b'\0' * 10 + datos
    return bytes(datos)


def flacs():
    """FLAC seeds for the readers' harnesses: block sizes from 16 to 65535, 1 to 8 channels, 8 to 32 bits,
    known and unknown totals, with and without padding, seek table and a leading ID3 tag."""
    casos = {
        'flac_b16_1c_8b': (300, 1, 8, 16, False, False, False),
        'flac_b192_2c_16b_sin_total': (1000, 2, 16, 192, True, False, False),
        'flac_b576_3c_24b': (1300, 3, 24, 576, False, True, False),
        'flac_b1152_4c_16b_sin_total': (2400, 4, 16, 1152, True, False, False),
        'flac_b4096_5c_24b': (5000, 5, 24, 4096, False, False, True),
        'flac_b4608_6c_8b_sin_total': (5000, 6, 8, 4608, True, True, False),
        'flac_b16384_7c_16b': (17000, 7, 16, 16384, False, False, False),
        'flac_b65535_2c_8b_sin_total': (66000, 2, 8, 65535, True, False, False),
        'flac_b4096_1c_32b': (4500, 1, 32, 4096, False, False, False),
        'flac_b1024_8c_24b_sin_total': (3000, 8, 24, 1024, True, False, True),
    }
    salida = {}
    for nombre, argumentos in casos.items():
        datos = flac(*argumentos)
        if datos:
            salida[nombre] = datos
    return salida


def trozo(nombre, datos):
    relleno = b'\0' if len(datos) % 2 else b''
    return nombre + struct.pack('<I', len(datos)) + datos + relleno


def wav(frames, canales, bits, flotante=False, extensible=False, basura=0, rf64=False, frecuencia=48000):
    alineacion = canales * bits // 8
    codigo = 0xfffe if extensible else (3 if flotante else 1)
    fmt = struct.pack('<HHIIHH', codigo, canales, frecuencia, frecuencia * alineacion, alineacion, bits)
    if extensible:
        sub = (b'\x03' if flotante else b'\x01') + b'\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
        fmt += struct.pack('<HHI', 22, bits, 4 if canales == 1 else 3) + sub
    datos = muestras_pcm(frames, canales, bits, flotante)
    cuerpo = b'WAVE'
    if basura:
        cuerpo += trozo(b'JUNK', b'\x5a' * basura)
    if rf64:
        ds64 = struct.pack('<QQQI', 0, len(datos), frames, 0)
        cuerpo += trozo(b'ds64', ds64) + trozo(b'fmt ', fmt) + b'data' + struct.pack('<I', 0xffffffff) + datos
        if len(datos) % 2:
            cuerpo += b'\0'
        total = len(cuerpo)
        cuerpo = cuerpo.replace(b'ds64' + struct.pack('<I', 28) + struct.pack('<Q', 0),
                                b'ds64' + struct.pack('<I', 28) + struct.pack('<Q', total), 1)
        return b'RF64' + struct.pack('<I', 0xffffffff) + cuerpo
    cuerpo += trozo(b'fmt ', fmt) + trozo(b'data', datos)
    return b'RIFF' + struct.pack('<I', len(cuerpo)) + cuerpo


def extendido_80(x):
    """An IEEE 754 80-bit extended number, as AIFF stores the sample rate."""
    exponente = int(math.floor(math.log2(x)))
    mantisa = int(x / 2 ** exponente * (1 << 63))
    return struct.pack('>HQ', exponente + 16383, mantisa)


def aiff(frames, canales, bits, compresion=None, frecuencia=48000):
    flotante = compresion == b'fl32'
    gran_final = compresion != b'sowt'
    if compresion is None:
        gran_final = True
    comm = struct.pack('>hIh', canales, frames, bits) + extendido_80(frecuencia)
    if compresion is not None:
        comm += compresion + b'\x00'
    datos = muestras_pcm(frames, canales, bits, flotante, gran_final)
    ssnd = struct.pack('>II', 0, 0) + datos
    forma = b'AIFC' if compresion is not None else b'AIFF'
    cuerpo = forma
    if compresion is not None:
        cuerpo += b'FVER' + struct.pack('>II', 4, 0xA2805140)
    for nombre, contenido in ((b'COMM', comm), (b'SSND', ssnd)):
        cuerpo += nombre + struct.pack('>I', len(contenido)) + contenido + (b'\0' if len(contenido) % 2 else b'')
    return b'FORM' + struct.pack('>I', len(cuerpo)) + cuerpo


def paquete(archivos):
    """A stem folder for the loader's harness: records (index, length, bytes)."""
    indices = {'pistas.json': 0, 'original.wav': 1, 'natural.wav': 2, 'estudio.wav': 3, 'estudio_fase.wav': 4}
    salida = bytearray()
    for nombre, contenido in archivos:
        salida += bytes([indices[nombre]]) + struct.pack('<I', len(contenido)) + contenido
    return bytes(salida)


def conjunto(frames, canales, con_estudio, extra=None):
    nombres = ['original', 'natural'] + (['estudio', 'estudio_fase'] if con_estudio else [])
    manifiesto = {'sr': 48000.0, 'muestras': frames, 'pistas': nombres}
    manifiesto.update(extra or {})
    archivos = [('pistas.json', json.dumps(manifiesto, ensure_ascii=False, indent=1).encode('utf-8') + b'\n')]
    archivos += [(n + '.wav', wav(frames, canales, 32, flotante=True)) for n in nombres]
    return paquete(archivos)


def semillas():
    pcm = {
        'wav16_estereo': wav(600, 2, 16),
        'wav24_mono': wav(500, 1, 24),
        'wav32_entero': wav(300, 2, 32),
        'wav_float': wav(400, 2, 32, flotante=True),
        'wav_extensible16': wav(400, 2, 16, extensible=True),
        'wav_extensible_float': wav(300, 1, 32, flotante=True, extensible=True),
        'wav_basura': wav(300, 2, 16, basura=7),
        'rf64_float': wav(300, 2, 32, flotante=True, rf64=True),
        'aiff16': aiff(500, 2, 16),
        'aiff24': aiff(300, 1, 24),
        'aifc_sowt': aiff(400, 2, 16, b'sowt'),
        'aifc_fl32': aiff(300, 2, 32, b'fl32'),
    }
    flotantes = {
        'mono': wav(700, 1, 32, flotante=True),
        'estereo': wav(600, 2, 32, flotante=True),
        'extensible': wav(400, 2, 32, flotante=True, extensible=True),
        'basura_impar': wav(300, 2, 32, flotante=True, basura=5),
        'rf64': wav(300, 1, 32, flotante=True, rf64=True),
        'tres_canales': wav(200, 3, 32, flotante=True),
    }
    pistas = {
        'natural_estereo': conjunto(900, 2, False),
        'estudio_estereo': conjunto(700, 2, True),
        'estudio_mono': conjunto(600, 1, True, {'guardian': 12}),
    }
    preferencias = {
        'completas': {'modo': 'natural', 'limpiador': 'v1', 'ajustar': False, 'intensidad': 70, 'fondo': 20},
        'vacias': {},
        'desconocidas': {'modo': 'estudio', 'ventana': {'x': 10, 'y': [1, 2.5, None]}, 'nota': 'añadida'},
        'numeros': {'intensidad': 100.0, 'fondo': 0, 'ajustar': True, 'limpiador': 'v2'},
    }
    protocolo = {
        'trabajo': 'ETAPA Leyendo clip.wav (estéreo)\nPROGRESO 0.0500\nETAPA Limpiando el ruido…\n'
                   'PROGRESO 0.5000\nETAPA Regenerando la voz…\nPROGRESO 0.9000\n'
                   'ETAPA El guardián usó la versión natural en 12 % del clip\nPISTAS ok\nLISTO\n',
        'error': 'Traceback (most recent call last):\n  File "x.py", line 1\nERROR No se pudo leer el clip\n',
        'espacios': '  PROGRESO   0.25  \r\nETAPA Uniendo con los agudos…\r\nLISTO ok\n',
        'informe': 'PROGRESO 1.0000\nINFORME ' + json.dumps({
            'version': 1, 'modo': 'estudio', 'limpiador': 'rapido', 'ruido_pausas_db': [-41.2, -78.4],
            'habla_db': [-27.3, -16.2], 'snr_db': [13.9, 62.2], 'sonoridad_lufs': -16.04,
            'sonoridad_habla_lufs': -16.0, 'pico_dbtp': -1.02, 'objetivo_lufs': -16, 'objetivo_alcanzado': True,
            'limitador_db': 3.5, 'natural_fraccion': 0.04, 'mezcla': {'intensidad': 70.0, 'fondo': 20.0}}) + '\nLISTO\n',
        'informe_vacio': 'INFORME {"version": 1, "habla_db": [null, null], "sonoridad_lufs": null}\nLISTO\n',
    }
    espectro = {nombre: bytes([i % 4 if not nombre.startswith('aif') else 1]) + datos
                for i, (nombre, datos) in enumerate(pcm.items())}
    # FLAC and Ogg Vorbis clips too (first byte 2: named clip.flac, 4: clip.ogg), made by sox from WAV seeds.
    for nombre, (frames, canales, bits, tipo, primero) in {'flac16': (900, 1, 16, 'flac', 2),
                                                          'flac24': (500, 2, 24, 'flac', 2),
                                                          'ogg_mono': (4800, 1, 16, 'ogg', 4),
                                                          'ogg_estereo': (2400, 2, 16, 'ogg', 4)}.items():
        datos = codificar(wav(frames, canales, bits), tipo)
        if datos:
            espectro[nombre] = bytes([primero]) + datos
    # And the FLAC corpus: every block size, layout and unknown total the decoder meets.
    corpus_flac = flacs()
    espectro.update({nombre: b'\x02' + datos for nombre, datos in corpus_flac.items()})
    numeros = ['0', '-0', '1e308', '2.2250738585072014e-308', '0.1', '123456789012345678901', '-1.5e-7',
               '0.000000000000000000001', '6.02214076e23', '37.0']
    argumentos = {
        'simple': b'mejorar\0toma.wav',
        'opciones': b'mejorar\0--modo\0natural\0--intensidad\x0037.5\0--fondo=12\0--formato\0flac\0a.wav\0b.wav',
        'separador': b'enhance\0--salida\0fuera\0--\0-raro.wav',
        'nombre_raro': 'mejorar\0toma\n\x1b]0;t\x07 ñ.wav'.encode('utf-8'),
    }
    return {
        'json': {'numeros': ('[' + ', '.join(numeros) + ']').encode('utf-8'),
                 'objeto': json.dumps({'sr': 48000.0, 'muestras': 9000, 'pistas': ['original', 'natural'],
                                       'nota': 'M\u00fasica \U0001f3b5', 'x': {'y': [1, 2.5, None, True]}}).encode('utf-8'),
                 # A repeated key: JUCE keeps it at its first place with its last value.
                 'clave_repetida': b'{"sr": 48000.0, "muestras": 9001, "pistas": ["original", "natu:al"], '
                                   b'"notas": 9001, "pistas": [1, 2]}}'},
        'argumentos': argumentos,
        'lector_flac': corpus_flac,
        'lectura_pcm': pcm,
        'muestras_mapeadas': flotantes,
        'carga_pistas': pistas,
        'preferencias': {k: json.dumps(v, ensure_ascii=False, indent=2).encode('utf-8') for k, v in preferencias.items()},
        'protocolo': {k: v.encode('utf-8') for k, v in protocolo.items()},
        'espectro': espectro,
    }


def reproductores(hostiles):
    """The reproducers kept in tests/hostiles, per harness that reads their kind, so that each is replayed
    before the fuzzing starts: {harness: {name: bytes}}."""
    import glob

    def leer(patron, prefijo=b''):
        salida = {}
        for ruta in sorted(glob.glob(os.path.join(hostiles, patron))):
            if os.path.isfile(ruta):
                with open(ruta, 'rb') as f:
                    salida['hostil_' + os.path.relpath(ruta, hostiles).replace(os.sep, '_')] = prefijo + f.read()
        return salida

    flacs_hostiles = {}
    for patron in ('flac-*/*.flac', 'espectro-flac-*/*.flac'):
        flacs_hostiles.update(leer(patron))
    # The clip picture decodes a whole FLAC twice (and measures it once more): ten minutes of 8 channels take
    # 5-8 s under the fuzzing build, too close to its 10 s budget on a slower machine. Those two files are
    # replayed by the test suites (CabeceraFlac, HostilesApp) instead.
    espectro = {nombre: b'\x02' + datos for nombre, datos in flacs_hostiles.items() if 'longitud-desconocida' not in nombre}
    jsons = {}
    for patron in ('json-*/*.json', 'juce-ub-varios/*.json', 'preferencias-clave-perdida/*.json'):
        jsons.update(leer(patron))
    protocolo = {}
    for patron in ('progreso-nan/*', 'protocolo-utf8/*.txt', 'protocolo-utf8/*.bin'):
        protocolo.update(leer(patron))
    return {'lector_flac': flacs_hostiles, 'espectro': espectro, 'json': jsons, 'preferencias': dict(jsons),
            'protocolo': protocolo}


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--empaquetar':
        archivos = []
        for nombre in ('pistas.json', 'original.wav', 'natural.wav', 'estudio.wav', 'estudio_fase.wav'):
            ruta = os.path.join(sys.argv[2], nombre)
            if os.path.isfile(ruta):
                with open(ruta, 'rb') as f:
                    archivos.append((nombre, f.read()))
        with open(sys.argv[3], 'wb') as f:
            f.write(paquete(archivos))
        return
    if len(sys.argv) not in (2, 3):
        sys.exit('uso: semillas.py <carpeta> [tests/hostiles] | semillas.py --empaquetar <carpeta de pistas> <archivo>')
    raiz = sys.argv[1]
    todas = semillas()
    if len(sys.argv) == 3:
        for arnes, archivos in reproductores(sys.argv[2]).items():
            todas.setdefault(arnes, {}).update(archivos)
    for arnes, archivos in todas.items():
        carpeta = os.path.join(raiz, arnes)
        shutil.rmtree(carpeta, ignore_errors=True)
        os.makedirs(carpeta)
        for nombre, datos in archivos.items():
            with open(os.path.join(carpeta, nombre), 'wb') as f:
                f.write(datos)


if __name__ == '__main__':
    main()
