"""A small ONNX executor in numpy, for the "v2" cleaner's fixed graph.

Reads the protobuf wire format itself (no onnx package at run time) and runs the handful of
operators such a graph uses: MatMul, Add, Mul, Relu, Tanh, Sigmoid, Conv (1-D), Slice,
Transpose, Identity. The file is untrusted input: every length, count, index and shape is
bounded and checked, unknown operators or attributes are refused, and any fault raises
``ValueError`` with a short reason (``cargar_v2`` turns it into ``ErrorModelo``), never a crash
or a long computation.
"""

import os
import struct

import numpy as np

TAMANO_MAXIMO = 64 << 20
NODOS_MAXIMOS = 4096
ELEMENTOS_MAXIMOS = 1 << 24          # per tensor, in the file or computed
PROFUNDIDAD_MAXIMA = 8
ARCHIVO_V2 = 'reuse_la.onnx'
_FLOAT, _INT64 = 1, 7


# ----------------------------------------------------------------------- protobuf wire format

def _varint(b, i):
    r = 0
    for k in range(10):
        if i >= len(b):
            raise ValueError('varint truncado')
        c = b[i]
        i += 1
        r |= (c & 0x7F) << (7 * k)
        if not c & 0x80:
            return r, i
    raise ValueError('varint demasiado largo')


def campos(b):
    """(field number, wire type, value) of a message: ints for varints and fixed, bytes otherwise."""
    i, n = 0, len(b)
    salida = []
    while i < n:
        clave, i = _varint(b, i)
        numero, tipo = clave >> 3, clave & 7
        if numero == 0:
            raise ValueError('campo 0')
        if tipo == 0:
            v, i = _varint(b, i)
        elif tipo == 1:
            if i + 8 > n:
                raise ValueError('campo truncado')
            v = b[i:i + 8]
            i += 8
        elif tipo == 2:
            largo, i = _varint(b, i)
            if largo > n - i:
                raise ValueError('campo más largo que el mensaje')
            v = b[i:i + largo]
            i += largo
        elif tipo == 5:
            if i + 4 > n:
                raise ValueError('campo truncado')
            v = b[i:i + 4]
            i += 4
        else:
            raise ValueError('tipo de campo %d' % tipo)
        salida.append((numero, tipo, v))
        if len(salida) > 1 << 20:
            raise ValueError('demasiados campos')
    return salida


def _texto(v, tipo):
    if tipo != 2:
        raise ValueError('texto con otro tipo de campo')
    try:
        return bytes(v).decode('utf-8')
    except UnicodeDecodeError:
        raise ValueError('texto que no es UTF-8')


def _entero(v, tipo):
    if tipo != 0:
        raise ValueError('entero con otro tipo de campo')
    return v - (1 << 64) if v >= 1 << 63 else v


def _enteros(v, tipo):
    """A repeated int64: packed (length-delimited) or one varint."""
    if tipo == 0:
        return [_entero(v, 0)]
    if tipo != 2:
        raise ValueError('lista de enteros con otro tipo de campo')
    r, i = [], 0
    while i < len(v):
        x, i = _varint(v, i)
        r.append(x - (1 << 64) if x >= 1 << 63 else x)
    return r


def tensor(b):
    dims, tipo, nombre, crudo, flotantes, enteros = [], None, '', None, [], []
    for numero, t, v in campos(b):
        if numero == 1:
            dims += _enteros(v, t)
        elif numero == 2:
            tipo = _entero(v, t)
        elif numero == 8:
            nombre = _texto(v, t)
        elif numero == 9:
            if t != 2:
                raise ValueError('raw_data con otro tipo de campo')
            crudo = bytes(v)
        elif numero == 4:
            if t == 5:
                flotantes.append(bytes(v))
            elif t == 2:
                flotantes.append(bytes(v))
            else:
                raise ValueError('float_data con otro tipo de campo')
        elif numero == 7:
            enteros += _enteros(v, t)
        elif numero in (3, 12, 13, 14, 100):    # segment, doc, external data, data location: unused
            if numero in (13, 14):
                raise ValueError('datos externos no admitidos')
        else:
            raise ValueError('campo %d de un tensor' % numero)
    if len(dims) > 8 or any(d < 0 or d > ELEMENTOS_MAXIMOS for d in dims):
        raise ValueError('dimensiones inválidas en %r' % nombre[:40])
    elementos = int(np.prod(dims, dtype=np.int64)) if dims else 1
    if elementos > ELEMENTOS_MAXIMOS:
        raise ValueError('tensor %r demasiado grande' % nombre[:40])
    if tipo == _FLOAT:
        datos = crudo if crudo is not None else b''.join(flotantes)
        if len(datos) != 4 * elementos:
            raise ValueError('datos de %r de otro tamaño' % nombre[:40])
        x = np.frombuffer(datos, dtype='<f4').astype(np.float32).reshape(dims)
        if not np.all(np.isfinite(x)):
            raise ValueError('valores no finitos en %r' % nombre[:40])
    elif tipo == _INT64:
        if crudo is not None:
            if len(crudo) != 8 * elementos:
                raise ValueError('datos de %r de otro tamaño' % nombre[:40])
            x = np.frombuffer(crudo, dtype='<i8').astype(np.int64).reshape(dims)
        else:
            if len(enteros) != elementos:
                raise ValueError('datos de %r de otro tamaño' % nombre[:40])
            x = np.array(enteros, dtype=np.int64).reshape(dims)
    else:
        raise ValueError('tipo de tensor %s no admitido' % tipo)
    return nombre, x


def _atributo(b):
    nombre, valor = None, {}
    for numero, t, v in campos(b):
        if numero == 1:
            nombre = _texto(v, t)
        elif numero == 3:
            valor['i'] = _entero(v, t)
        elif numero == 8:
            valor.setdefault('ints', []).extend(_enteros(v, t))
        elif numero == 2:
            if t != 5:
                raise ValueError('float con otro tipo de campo')
            valor['f'] = struct.unpack('<f', bytes(v))[0]
        elif numero == 20:
            _entero(v, t)
        elif numero == 4:
            valor['s'] = bytes(v) if t == 2 else b''
        else:
            raise ValueError('atributo con campo %d' % numero)
    if not nombre:
        raise ValueError('atributo sin nombre')
    return nombre, valor


def _nodo(b):
    entradas, salidas, op, dominio, atributos = [], [], None, '', {}
    for numero, t, v in campos(b):
        if numero == 1:
            entradas.append(_texto(v, t))
        elif numero == 2:
            salidas.append(_texto(v, t))
        elif numero == 4:
            op = _texto(v, t)
        elif numero == 7:
            dominio = _texto(v, t)
        elif numero == 5:
            n, a = _atributo(v)
            if n in atributos:
                raise ValueError('atributo repetido')
            atributos[n] = a
        elif numero in (3, 6):            # name, doc string
            _texto(v, t)
        else:
            raise ValueError('nodo con campo %d' % numero)
    if dominio not in ('', 'ai.onnx'):
        raise ValueError('dominio %r no admitido' % dominio[:20])
    return {'op': op, 'entradas': entradas, 'salidas': salidas, 'atributos': atributos}


def _nombre_valor(b):
    for numero, t, v in campos(b):
        if numero == 1:
            return _texto(v, t)
    raise ValueError('entrada o salida sin nombre')


def leer_modelo(datos):
    """The parts of a ModelProto this executor needs."""
    modelo = {'opset': None, 'meta': {}, 'nodos': [], 'pesos': {}, 'entradas': [], 'salidas': []}
    grafo = None
    for numero, t, v in campos(datos):
        if numero == 1:
            modelo['ir'] = _entero(v, t)
        elif numero == 7:
            if t != 2 or grafo is not None:
                raise ValueError('grafo inválido')
            grafo = v
        elif numero == 8:
            dominio, version = '', None
            for n2, t2, v2 in campos(v):
                if n2 == 1:
                    dominio = _texto(v2, t2)
                elif n2 == 2:
                    version = _entero(v2, t2)
            if dominio in ('', 'ai.onnx'):
                modelo['opset'] = version
        elif numero == 14:
            clave = valor = None
            for n2, t2, v2 in campos(v):
                if n2 == 1:
                    clave = _texto(v2, t2)
                elif n2 == 2:
                    valor = _texto(v2, t2)
            if clave is not None:
                modelo['meta'][clave] = valor or ''
        elif t == 2 and numero in (2, 3, 4, 6, 20):
            _texto(v, t)
        elif numero == 5 and t == 0:
            pass
        else:
            raise ValueError('modelo con campo %d' % numero)
    if grafo is None:
        raise ValueError('sin grafo')
    for numero, t, v in campos(grafo):
        if t != 2:
            raise ValueError('grafo con campo %d de otro tipo' % numero)
        if numero == 1:
            modelo['nodos'].append(_nodo(v))
            if len(modelo['nodos']) > NODOS_MAXIMOS:
                raise ValueError('demasiados nodos')
        elif numero == 5:
            n, x = tensor(v)
            if n in modelo['pesos']:
                raise ValueError('peso repetido')
            modelo['pesos'][n] = x
        elif numero == 11:
            modelo['entradas'].append(_nombre_valor(v))
        elif numero == 12:
            modelo['salidas'].append(_nombre_valor(v))
        elif numero in (2, 10, 13):
            pass
        else:
            raise ValueError('grafo con campo %d' % numero)
    return modelo


# ----------------------------------------------------------------------- operators

def _tamano(forma):
    t = int(np.prod(forma, dtype=np.int64)) if len(forma) else 1
    if t > ELEMENTOS_MAXIMOS * 4:
        raise ValueError('resultado demasiado grande')
    return forma


def _difundir(a, b):
    try:
        _tamano(np.broadcast_shapes(a.shape, b.shape))
    except ValueError as e:
        raise ValueError('formas incompatibles: %s' % e)


def op_matmul(nodo, a, b):
    if a.ndim < 1 or b.ndim != 2 or a.shape[-1] != b.shape[0]:
        raise ValueError('MatMul de formas %s y %s' % (a.shape, b.shape))
    _tamano(a.shape[:-1] + (b.shape[1],))
    return (np.ascontiguousarray(a).reshape(-1, a.shape[-1]) @ b).reshape(a.shape[:-1] + (b.shape[1],))


def op_binaria(f):
    def op(nodo, a, b):
        _difundir(a, b)
        return f(a, b).astype(np.float32, copy=False)
    return op


def op_conv(nodo, x, w, b=None):
    at = nodo['atributos']
    if x.ndim != 3 or w.ndim != 3 or x.shape[1] != w.shape[1]:
        raise ValueError('Conv de formas %s y %s' % (x.shape, w.shape))
    k = w.shape[2]
    d = _ints(at, 'dilations', [1])
    pads = _ints(at, 'pads', [0, 0])
    if (_ints(at, 'strides', [1]) != [1] or at.get('group', {}).get('i', 1) != 1 or len(d) != 1
            or len(pads) != 2 or _ints(at, 'kernel_shape', [k]) != [k] or not 1 <= k <= 15
            or not 1 <= d[0] <= 4096 or not all(0 <= p <= 4096 * 8 for p in pads)):
        raise ValueError('Conv con atributos no admitidos')
    if set(at) - {'dilations', 'pads', 'strides', 'group', 'kernel_shape'}:
        raise ValueError('Conv con atributos desconocidos')
    d = d[0]
    n, c, t = x.shape
    largo = t + pads[0] + pads[1] - d * (k - 1)
    if largo < 1:
        raise ValueError('Conv sobre una secuencia demasiado corta')
    _tamano((n, w.shape[0], largo))
    xp = np.zeros((n, c, t + pads[0] + pads[1]), dtype=np.float32)
    xp[:, :, pads[0]:pads[0] + t] = x
    # Output frames as one product: the k shifted copies stacked on the channel axis.
    pila = np.concatenate([xp[:, :, j * d:j * d + largo] for j in range(k)], axis=1)   # (n, k*c, largo)
    wm = np.ascontiguousarray(np.transpose(w, (0, 2, 1)).reshape(w.shape[0], k * c))
    y = np.einsum('oc,nct->not', wm, pila, optimize=True) if n > 1 else (wm @ pila[0])[None]
    if b is not None:
        if b.shape != (w.shape[0],):
            raise ValueError('sesgo de Conv de forma %s' % (b.shape,))
        y = y + b[None, :, None]
    return y.astype(np.float32, copy=False)


def op_slice(nodo, x, inicios, fines, ejes=None, pasos=None):
    if nodo['atributos']:
        raise ValueError('Slice con atributos')
    for v in (inicios, fines, ejes, pasos):
        if v is not None and (v.dtype != np.int64 or v.ndim != 1 or v.size != inicios.size):
            raise ValueError('Slice con índices inválidos')
    ejes = list(range(inicios.size)) if ejes is None else [int(e) for e in ejes]
    if pasos is not None and any(int(p) != 1 for p in pasos):
        raise ValueError('Slice con paso distinto de 1')
    corte = [slice(None)] * x.ndim
    for e, a, b in zip(ejes, inicios, fines):
        if e < 0:
            e += x.ndim
        if not 0 <= e < x.ndim:
            raise ValueError('Slice sobre un eje que no existe')
        corte[e] = slice(int(max(min(a, 1 << 40), -(1 << 40))), int(max(min(b, 1 << 40), -(1 << 40))))
    return x[tuple(corte)]


def op_transpose(nodo, x):
    perm = _ints(nodo['atributos'], 'perm', list(range(x.ndim))[::-1])
    if sorted(perm) != list(range(x.ndim)):
        raise ValueError('Transpose con una permutación inválida')
    return np.ascontiguousarray(np.transpose(x, perm))


def _unaria(f):
    def op(nodo, x):
        if nodo['atributos']:
            raise ValueError('atributos inesperados')
        return f(x).astype(np.float32, copy=False)
    return op


def _sigmoide(x):
    return 0.5 * (1.0 + np.tanh(0.5 * x))


def _ints(at, nombre, defecto):
    if nombre not in at:
        return defecto
    v = at[nombre].get('ints')
    if v is None or len(v) > 8:
        raise ValueError('atributo %s inválido' % nombre)
    return [int(x) for x in v]


OPERADORES = {
    'MatMul': (op_matmul, 2, 2),
    'Add': (op_binaria(np.add), 2, 2),
    'Mul': (op_binaria(np.multiply), 2, 2),
    'Relu': (_unaria(lambda x: np.maximum(x, 0.0)), 1, 1),
    'Tanh': (_unaria(np.tanh), 1, 1),
    'Sigmoid': (_unaria(_sigmoide), 1, 1),
    'Identity': (_unaria(lambda x: x), 1, 1),
    'Conv': (op_conv, 2, 3),
    'Slice': (op_slice, 3, 5),
    'Transpose': (op_transpose, 1, 1),
}


class Grafo:
    """A checked graph: ``ejecutar({input: array}) -> {output: array}``."""

    def __init__(self, modelo):
        if modelo['opset'] is None or not 13 <= modelo['opset'] <= 17:
            raise ValueError('versión de operadores %s no admitida' % modelo['opset'])
        self.pesos = modelo['pesos']
        self.entradas = [e for e in modelo['entradas'] if e not in self.pesos]
        self.salidas = modelo['salidas']
        self.nodos = modelo['nodos']
        self.meta = modelo['meta']
        definidos = set(self.pesos) | set(self.entradas)
        for nodo in self.nodos:
            if nodo['op'] not in OPERADORES:
                raise ValueError('operador %r no admitido' % str(nodo['op'])[:30])
            _, minimo, maximo = OPERADORES[nodo['op']]
            entradas = nodo['entradas']
            while entradas and entradas[-1] == '':
                entradas.pop()
            if not minimo <= len(entradas) <= maximo or len(nodo['salidas']) != 1:
                raise ValueError('%s con %d entradas' % (nodo['op'], len(entradas)))
            for e in entradas:
                if e not in definidos:
                    raise ValueError('entrada %r sin definir antes de usarse' % e[:40])
            if nodo['salidas'][0] in definidos or not nodo['salidas'][0]:
                raise ValueError('salida %r repetida' % nodo['salidas'][0][:40])
            definidos.add(nodo['salidas'][0])
        for s in self.salidas:
            if s not in definidos:
                raise ValueError('salida %r que nadie calcula' % s[:40])

    def ejecutar(self, entradas):
        valores = dict(self.pesos)
        for n in self.entradas:
            if n not in entradas:
                raise ValueError('falta la entrada %r' % n[:40])
            valores[n] = np.asarray(entradas[n], dtype=np.float32)
        for nodo in self.nodos:
            f = OPERADORES[nodo['op']][0]
            args = [valores[e] if e else None for e in nodo['entradas']]
            if nodo['op'] != 'Slice' and any(a is None or a.dtype != np.float32 for a in args):
                raise ValueError('%s sobre datos que no son float' % nodo['op'])
            valores[nodo['salidas'][0]] = f(nodo, *args)
        return {s: valores[s] for s in self.salidas}


def leer(ruta):
    try:
        tamano = os.path.getsize(ruta)
    except OSError as e:
        raise ValueError('no está: %s' % e.strerror)
    if tamano > TAMANO_MAXIMO:
        raise ValueError('archivo demasiado grande')
    try:
        with open(ruta, 'rb') as f:
            datos = f.read(TAMANO_MAXIMO + 1)
    except OSError as e:
        raise ValueError('no se puede leer: %s' % e.strerror)
    return Grafo(leer_modelo(memoryview(datos)))


# ----------------------------------------------------------------------- the v2 network

class RedOnnx:
    """The "v2" network: the same interface as velora_red.Red, computed by the graph."""

    def __init__(self, grafo, c):
        self.grafo = grafo
        self.c = c
        import velora_red
        self.alcance = velora_red.alcance(c)
        if grafo.entradas != ['rasgos'] or sorted(grafo.salidas) != ['salida', 'suelo']:
            raise ValueError('entradas o salidas que no son las de un limpiador')
        # Convolutions over time keep the length ("same" padding) and, together, reach no further
        # than the declared context: otherwise chunks of a long clip would not join.
        alcance = 0
        for nodo in grafo.nodos:
            if nodo['op'] == 'Conv':
                w = grafo.pesos.get(nodo['entradas'][1])
                if w is None or w.ndim != 3 or w.shape[2] % 2 != 1:
                    raise ValueError('Conv sin pesos fijos de núcleo impar')
                d = _ints(nodo['atributos'], 'dilations', [1])[0]
                medio = d * (w.shape[2] - 1) // 2
                if _ints(nodo['atributos'], 'pads', [0, 0]) != [medio, medio]:
                    raise ValueError('Conv que no conserva la longitud')
                alcance += medio
        if alcance > self.alcance:
            raise ValueError('el alcance del grafo (%d) es mayor que el declarado (%d)' % (alcance, self.alcance))
        # A trial run: shapes, finiteness and the receptive field the metadata declares.
        n = c['bandas']
        prueba = np.zeros((1, 2 * self.alcance + 3, velora_red.RASGOS_POR_BANDA * n), dtype=np.float32)
        prueba[0, self.alcance + 1] = 1.0
        with np.errstate(all='ignore'):
            r = grafo.ejecutar({'rasgos': prueba})
            base = grafo.ejecutar({'rasgos': np.zeros_like(prueba)})['salida']
        if r['salida'].shape != (1, prueba.shape[1], 3 * n) or r['suelo'].shape != (n,):
            raise ValueError('salidas de forma %s y %s' % (r['salida'].shape, r['suelo'].shape))
        if not (np.all(np.isfinite(r['salida'])) and np.all(np.isfinite(r['suelo']))):
            raise ValueError('salidas no finitas')
        # What a frame changes must stay within the declared reach (else chunks would not join).
        cambio = np.abs(r['salida'] - base).max(axis=(0, 2))
        if cambio[0] > 1e-6 or cambio[-1] > 1e-6:
            raise ValueError('el alcance del grafo es mayor que el declarado')
        self.suelo = r['suelo'].astype(np.float32)

    def __call__(self, x):
        from velora_errores import ErrorModelo
        x = np.asarray(x, dtype=np.float32)
        try:
            with np.errstate(all='ignore'):
                y = self.grafo.ejecutar({'rasgos': x})['salida']
        except (ValueError, IndexError, MemoryError) as e:
            raise ErrorModelo('v2', str(e)[:200])
        if y.shape != x.shape[:2] + (3 * self.c['bandas'],):
            raise ErrorModelo('v2', 'salida de forma %s' % (y.shape,))
        if not np.all(np.isfinite(y)):
            raise ErrorModelo('v2', 'salida no finita')
        return y


def cargar_v2(carpeta_modelos):
    import velora_red
    from velora_errores import ErrorModelo
    try:
        grafo = leer(os.path.join(carpeta_modelos, ARCHIVO_V2))
        meta = grafo.meta
        if meta.get('formato') != 'velora-red':
            raise ValueError('no es un modelo de limpiador')
        if meta.get('version') != '1':
            raise ValueError('versión %s del modelo' % str(meta.get('version', '?'))[:10])
        c = velora_red.configuracion(meta)
        return RedOnnx(grafo, c)
    except (ValueError, IndexError, KeyError, TypeError, OverflowError, struct.error, MemoryError) as e:
        raise ErrorModelo('v2', str(e)[:200])
