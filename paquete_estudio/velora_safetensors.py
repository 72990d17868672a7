"""Reading and writing the safetensors format: an 8-byte little-endian header length, a JSON
header naming each tensor's dtype, shape and byte range, then the raw little-endian data.

The file is untrusted input: sizes are bounded before anything is allocated, every range is
checked against the data and against the others, and only finite float32 values are accepted.
Failures raise ``ValueError`` with a short reason; the caller turns it into its own error.
"""

import json
import os
import struct

import numpy as np

TAMANO_MAXIMO = 64 << 20        # whole file
CABECERA_MAXIMA = 1 << 20        # JSON header
TENSORES_MAXIMOS = 4096
_TIPOS = {'F32': np.dtype('<f4')}


def leer(ruta):
    """Returns (tensors: {name: float32 array}, metadata: {str: str})."""
    try:
        tamano = os.path.getsize(ruta)
    except OSError as e:
        raise ValueError('no está: %s' % e.strerror)
    if tamano > TAMANO_MAXIMO:
        raise ValueError('archivo demasiado grande (%d bytes)' % tamano)
    try:
        with open(ruta, 'rb') as f:
            datos = f.read(TAMANO_MAXIMO + 1)
    except OSError as e:
        raise ValueError('no se puede leer: %s' % e.strerror)
    return desde_bytes(datos)


def desde_bytes(datos):
    if len(datos) < 8:
        raise ValueError('truncado: sin cabecera')
    (n,) = struct.unpack('<Q', datos[:8])
    if n > CABECERA_MAXIMA:
        raise ValueError('cabecera de %d bytes, demasiado larga' % n)
    if 8 + n > len(datos):
        raise ValueError('truncado: cabecera incompleta')
    try:
        cabecera = json.loads(datos[8:8 + n].decode('utf-8'))
    except (UnicodeDecodeError, ValueError, RecursionError):
        raise ValueError('cabecera que no es JSON')
    if not isinstance(cabecera, dict):
        raise ValueError('cabecera que no es un objeto')
    cuerpo = memoryview(datos)[8 + n:]
    metadatos = cabecera.pop('__metadata__', {})
    if not isinstance(metadatos, dict) or not all(isinstance(k, str) and isinstance(v, str)
                                                  for k, v in metadatos.items()):
        raise ValueError('metadatos que no son texto')
    if len(cabecera) > TENSORES_MAXIMOS:
        raise ValueError('demasiados tensores')
    rangos = []
    tensores = {}
    for nombre, d in cabecera.items():
        if not isinstance(d, dict) or set(d) != {'dtype', 'shape', 'data_offsets'}:
            raise ValueError('descripción inválida de %r' % nombre[:40])
        tipo = _TIPOS.get(d['dtype'])
        if tipo is None:
            raise ValueError('tipo %r no admitido' % str(d['dtype'])[:10])
        forma, rango = d['shape'], d['data_offsets']
        if (not isinstance(forma, list) or len(forma) > 8
                or not all(type(x) is int and 0 <= x <= TAMANO_MAXIMO for x in forma)):
            raise ValueError('forma inválida de %r' % nombre[:40])
        if not isinstance(rango, list) or len(rango) != 2 or not all(type(x) is int for x in rango):
            raise ValueError('rango inválido de %r' % nombre[:40])
        inicio, fin = rango
        elementos = int(np.prod(forma, dtype=np.int64)) if forma else 1
        if not 0 <= inicio <= fin <= len(cuerpo) or fin - inicio != elementos * tipo.itemsize:
            raise ValueError('datos de %r fuera del archivo o de otro tamaño' % nombre[:40])
        rangos.append((inicio, fin))
        valores = np.frombuffer(cuerpo[inicio:fin], dtype=tipo).reshape(forma).astype(np.float32)
        if not np.all(np.isfinite(valores)):
            raise ValueError('valores no finitos en %r' % nombre[:40])
        tensores[nombre] = valores
    rangos.sort()
    for (a0, a1), (b0, b1) in zip(rangos, rangos[1:]):
        if b0 < a1:
            raise ValueError('tensores que se solapan')
    if (rangos[-1][1] if rangos else 0) != len(cuerpo):
        raise ValueError('bytes de más tras los tensores')
    return tensores, metadatos


def a_bytes(tensores, metadatos=None):
    """The file's bytes for {name: array} (stored as float32, in name order)."""
    cabecera = {}
    trozos = []
    pos = 0
    for nombre in sorted(tensores):
        v = np.ascontiguousarray(tensores[nombre], dtype='<f4')
        b = v.tobytes()
        cabecera[nombre] = {'dtype': 'F32', 'shape': list(v.shape), 'data_offsets': [pos, pos + len(b)]}
        trozos.append(b)
        pos += len(b)
    if metadatos:
        cabecera['__metadata__'] = {str(k): str(v) for k, v in metadatos.items()}
    texto = json.dumps(cabecera, separators=(',', ':')).encode('utf-8')
    texto += b' ' * (-len(texto) % 8)       # data aligned to 8 bytes
    return struct.pack('<Q', len(texto)) + texto + b''.join(trozos)


def escribir(ruta, tensores, metadatos=None):
    temporal = ruta + '.nuevo'
    with open(temporal, 'wb') as f:
        f.write(a_bytes(tensores, metadatos))
    os.replace(temporal, ruta)
