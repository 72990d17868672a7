"""The numpy ONNX executor of the "v2" cleaner: every operator against torch, the exported graph
against the numpy network, and hostile files (damaged, mutated, oversized) refused with the model
error, never a crash or another exception."""

import os
import struct
import unittest

import numpy as np

from pruebas import ayuda
import velora_onnx
import velora_red
from velora_errores import ErrorModelo

try:
    import onnx
    from onnx import TensorProto, helper, numpy_helper
except ImportError:          # python3-onnx (scripts/setup installs it)
    onnx = None
try:
    import torch
except ImportError:          # python3-torch
    torch = None

RAIZ = os.path.dirname(ayuda.PAQUETE)
PEQUENA = {'bandas': 16, 'ocultas': 8, 'dilataciones': [1, 2, 4]}


def pesos_al_azar(c, semilla=3):
    rng = np.random.default_rng(semilla)
    return {n: (0.4 * rng.standard_normal(f)).astype(np.float32) for n, f in velora_red.formas(c).items()}


def metadatos(c):
    return {'formato': 'velora-red', 'version': '1', 'bandas': str(c['bandas']), 'ocultas': str(c['ocultas']),
            'dilataciones': ','.join(str(d) for d in c['dilataciones'])}


def modelo_de_un_nodo(op, entradas, iniciales, atributos, forma):
    """A graph of one node: float inputs named x0, x1... and constant initializers."""
    vi = [helper.make_tensor_value_info(n, TensorProto.FLOAT, list(v.shape)) for n, v in entradas.items()]
    nodo = helper.make_node(op, list(entradas) + list(iniciales), ['y'], **atributos)
    g = helper.make_graph([nodo], 'prueba', vi, [helper.make_tensor_value_info('y', TensorProto.FLOAT, forma)],
                          [numpy_helper.from_array(v, n) for n, v in iniciales.items()])
    m = helper.make_model(g, opset_imports=[helper.make_opsetid('', 13)])
    m.ir_version = 7
    onnx.checker.check_model(m)
    return m.SerializeToString()


@unittest.skipUnless(onnx is not None and torch is not None, 'python3-onnx y python3-torch')
class PruebaOperadores(unittest.TestCase):
    def test_cada_operador_como_torch(self):
        rng = np.random.default_rng(5)
        a = rng.standard_normal((2, 7, 5)).astype(np.float32)
        b = rng.standard_normal((5, 3)).astype(np.float32)
        c = rng.standard_normal((5,)).astype(np.float32)
        x = rng.standard_normal((2, 4, 30)).astype(np.float32)
        w = rng.standard_normal((6, 4, 3)).astype(np.float32)
        sesgo = rng.standard_normal((6,)).astype(np.float32)
        ta, tx = torch.from_numpy(a), torch.from_numpy(x)
        casos = [
            ('MatMul', {'x0': a}, {'w': b}, {}, ta @ torch.from_numpy(b)),
            ('Add', {'x0': a}, {'w': c}, {}, ta + torch.from_numpy(c)),
            ('Mul', {'x0': a}, {'w': c}, {}, ta * torch.from_numpy(c)),
            ('Relu', {'x0': a}, {}, {}, torch.relu(ta)),
            ('Tanh', {'x0': a}, {}, {}, torch.tanh(ta)),
            ('Sigmoid', {'x0': a}, {}, {}, torch.sigmoid(ta)),
            ('Identity', {'x0': a}, {}, {}, ta),
            ('Transpose', {'x0': a}, {}, {'perm': [0, 2, 1]}, ta.permute(0, 2, 1)),
            ('Slice', {'x0': a}, {'s': np.array([1], np.int64), 'e': np.array([4], np.int64),
                                  'ax': np.array([2], np.int64)}, {}, ta[:, :, 1:4]),
            ('Slice', {'x0': a}, {'s': np.array([-3], np.int64), 'e': np.array([100], np.int64),
                                  'ax': np.array([1], np.int64)}, {}, ta[:, -3:]),
        ]
        for d, pads in ((1, [1, 1]), (4, [4, 4]), (2, [0, 0]), (3, [5, 1])):
            casos.append(('Conv', {'x0': x}, {'w': w, 'b': sesgo}, {'dilations': [d], 'pads': pads, 'kernel_shape': [3]},
                          torch.nn.functional.conv1d(torch.nn.functional.pad(tx, pads), torch.from_numpy(w),
                                                     torch.from_numpy(sesgo), dilation=d)))
        casos.append(('Conv', {'x0': x}, {'w': w}, {'dilations': [2], 'pads': [2, 2]},
                      torch.nn.functional.conv1d(tx, torch.from_numpy(w), None, dilation=2, padding=2)))
        for op, entradas, iniciales, atributos, esperado in casos:
            with self.subTest(op=op, atributos=atributos):
                grafo = velora_onnx.Grafo(velora_onnx.leer_modelo(
                    memoryview(modelo_de_un_nodo(op, entradas, iniciales, atributos, list(esperado.shape)))))
                y = grafo.ejecutar(entradas)['y']
                np.testing.assert_allclose(y, esperado.numpy(), rtol=1e-5, atol=1e-5)


@unittest.skipUnless(onnx is not None, 'python3-onnx')
class PruebaModeloV2(unittest.TestCase):
    def setUp(self):
        import sys
        sys.path.insert(0, os.path.join(RAIZ, 'entrenamiento'))
        import onnx_grafo
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)
        self.pesos = pesos_al_azar(PEQUENA)
        self.bueno = onnx_grafo.construir(self.pesos, metadatos(PEQUENA)).SerializeToString()

    def poner(self, datos):
        with open(self.carpeta(velora_onnx.ARCHIVO_V2), 'wb') as f:
            f.write(datos)

    def test_el_grafo_calcula_lo_mismo_que_la_red(self):
        self.poner(self.bueno)
        r2 = velora_onnx.cargar_v2(self.carpeta.ruta)
        r1 = velora_red.Red(PEQUENA, self.pesos)
        x = np.random.default_rng(1).standard_normal((2, 40, 64)).astype(np.float32)
        np.testing.assert_allclose(r2(x), r1(x), rtol=1e-5, atol=1e-5)
        np.testing.assert_array_equal(r2.suelo, self.pesos['suelo'])
        self.assertEqual(r2.alcance, 7)

    def test_archivos_malos(self):
        m = onnx.load_from_string(self.bueno)

        def cambiado(f):
            c = onnx.ModelProto()
            c.CopyFrom(m)
            f(c)
            return c.SerializeToString()

        def meta(c, clave, valor):
            for p in c.metadata_props:
                if p.key == clave:
                    p.value = valor

        def op_raro(c):
            c.graph.node[3].op_type = 'Loop'

        def conv_enorme(c):
            n = [x for x in c.graph.node if x.op_type == 'Conv'][0]
            n.attribute[0].ints[0] = 1 << 40

        def dilatacion_mayor(c):
            n = [x for x in c.graph.node if x.op_type == 'Conv'][-1]
            for a in n.attribute:
                if a.name in ('dilations',):
                    a.ints[0] = 64
                if a.name == 'pads':
                    a.ints[0] = a.ints[1] = 64

        def sin_nodo(c):
            del c.graph.node[2]

        def peso_nan(c):
            t = [x for x in c.graph.initializer if x.name == 'w_out'][0]
            v = numpy_helper.to_array(t).copy()
            v[0, 0] = np.nan
            t.CopyFrom(numpy_helper.from_array(v, 'w_out'))

        def forma_mala(c):
            t = [x for x in c.graph.initializer if x.name == 'w_out'][0]
            t.CopyFrom(numpy_helper.from_array(np.zeros((8, 5), np.float32), 'w_out'))

        def dims_mentirosas(c):
            t = [x for x in c.graph.initializer if x.name == 'w_in'][0]
            t.dims[0] = 1 << 30

        casos = {
            'vacío': b'',
            'truncado': self.bueno[:len(self.bueno) // 2],
            'un byte menos': self.bueno[:-1],
            'un WAV': b'RIFF\x24\x00\x00\x00WAVEfmt ' + bytes(40),
            'un safetensors': struct.pack('<Q', 2) + b'{}',
            'longitud enorme': b'\x3a\xff\xff\xff\xff\xff\xff\xff\xff\x01' + self.bueno,
            'varint sin fin': b'\x08' + b'\xff' * 20,
            'otra versión': cambiado(lambda c: meta(c, 'version', '2')),
            'otro formato': cambiado(lambda c: meta(c, 'formato', 'x')),
            'opset viejo': cambiado(lambda c: c.opset_import[0].__setattr__('version', 7)),
            'operador no admitido': cambiado(op_raro),
            'dilatación enorme': cambiado(conv_enorme),
            'alcance mayor que el declarado': cambiado(dilatacion_mayor),
            'nodo que falta': cambiado(sin_nodo),
            'NaN en los pesos': cambiado(peso_nan),
            'forma equivocada': cambiado(forma_mala),
            'dimensiones que no caben': cambiado(dims_mentirosas),
            'sin salidas': cambiado(lambda c: c.graph.ClearField('output')),
            'datos externos': cambiado(lambda c: c.graph.initializer[0].__setattr__('data_location', 1)),
        }
        for nombre, datos in casos.items():
            with self.subTest(caso=nombre):
                self.poner(datos)
                with self.assertRaises(ErrorModelo) as e:
                    velora_onnx.cargar_v2(self.carpeta.ruta)
                self.assertIn('el modelo v2 no se pudo leer; reinstala el motor', str(e.exception))

    def test_archivos_mutados(self):
        """Seeded random damage: each file loads and runs, or raises the model error; nothing else."""
        rng = np.random.default_rng(21)
        base = bytearray(self.bueno)
        x = np.random.default_rng(2).standard_normal((1, 20, 64)).astype(np.float32)
        cargados = 0
        for i in range(300):
            datos = bytearray(base)
            for _ in range(int(rng.integers(1, 4))):
                tipo = rng.integers(5)
                p = int(rng.integers(len(datos)))
                if tipo == 0:
                    datos[p] ^= 1 << int(rng.integers(8))
                elif tipo == 1:
                    datos[p] = int(rng.choice([0x00, 0x7f, 0x80, 0xff]))
                elif tipo == 2:
                    del datos[p:p + int(rng.integers(1, 64))]
                elif tipo == 3:
                    datos[p:p] = bytes(rng.integers(0, 256, int(rng.integers(1, 16)), dtype=np.uint8))
                else:
                    datos = datos[:p]
            self.poner(bytes(datos))
            with self.subTest(mutacion=i):
                try:
                    red = velora_onnx.cargar_v2(self.carpeta.ruta)
                except ErrorModelo:
                    continue
                cargados += 1
                try:
                    y = red(x)
                except ErrorModelo:
                    continue
                self.assertEqual(y.shape, (1, 20, 48))
        self.assertLess(cargados, 300)


class PruebaLector(unittest.TestCase):
    """The wire-format reader on hand-made bytes (no onnx package needed)."""

    def test_campos(self):
        datos = bytes([0x08, 0x96, 0x01, 0x12, 0x03]) + b'abc' + bytes([0x1d, 1, 2, 3, 4])
        self.assertEqual(velora_onnx.campos(datos), [(1, 0, 150), (2, 2, b'abc'), (3, 5, bytes([1, 2, 3, 4]))])

    def test_campos_malos(self):
        for datos in (b'\x12\x05abc', b'\x08', b'\x0b', b'\x00\x01', b'\x08' + b'\x80' * 11, b'\x19abc'):
            with self.subTest(datos=datos):
                with self.assertRaises(ValueError):
                    velora_onnx.campos(datos)


if __name__ == '__main__':
    unittest.main()
