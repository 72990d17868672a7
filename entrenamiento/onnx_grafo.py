#!/usr/bin/python3
"""Writes the "v2" network as an ONNX graph (python3-onnx's helper), from its safetensors twin.

    entrenamiento/onnx_grafo.py v2.safetensors reuse_la.onnx

The graph: input "rasgos" (pistas, tramas, 4n) -> "salida" (pistas, tramas, 3n), and "suelo" (n)
as a constant output. Opset 13, operators MatMul, Add, Relu, Transpose, Conv, Slice, Tanh,
Sigmoid, Mul, Identity: exactly what paquete_estudio/velora_onnx.py executes.
"""

import os
import sys

import numpy as np

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(AQUI), 'paquete_estudio'))


def construir(pesos, metadatos):
    import onnx
    from onnx import TensorProto, helper, numpy_helper
    import velora_red
    c = velora_red.configuracion(metadatos)
    h, n = c['ocultas'], c['bandas']
    iniciales = []
    nodos = []

    def peso(nombre, valor):
        iniciales.append(numpy_helper.from_array(np.ascontiguousarray(valor), nombre))
        return nombre

    peso('w_in', pesos['entrada.peso'].T)
    peso('b_in', pesos['entrada.sesgo'])
    peso('w_out', pesos['salida.peso'].T)
    peso('b_out', pesos['salida.sesgo'])
    peso('suelo_w', pesos['suelo'])
    peso('cero', np.array([0], dtype=np.int64))
    peso('medio', np.array([h], dtype=np.int64))
    peso('todo', np.array([2 * h], dtype=np.int64))
    peso('eje1', np.array([1], dtype=np.int64))
    nodos += [helper.make_node('MatMul', ['rasgos', 'w_in'], ['e0']),
              helper.make_node('Add', ['e0', 'b_in'], ['e1']),
              helper.make_node('Relu', ['e1'], ['e2']),
              helper.make_node('Transpose', ['e2'], ['h0'], perm=[0, 2, 1])]
    actual = 'h0'
    for i, d in enumerate(c['dilataciones']):
        w, b = peso('w%d' % i, pesos['bloque%d.peso' % i]), peso('b%d' % i, pesos['bloque%d.sesgo' % i])
        p = 'k%d_' % i
        nodos += [helper.make_node('Conv', [actual, w, b], [p + 'u'], dilations=[d], pads=[d, d], kernel_shape=[3]),
                  helper.make_node('Slice', [p + 'u', 'cero', 'medio', 'eje1'], [p + 'a']),
                  helper.make_node('Slice', [p + 'u', 'medio', 'todo', 'eje1'], [p + 'b']),
                  helper.make_node('Tanh', [p + 'a'], [p + 'ta']),
                  helper.make_node('Sigmoid', [p + 'b'], [p + 'sb']),
                  helper.make_node('Mul', [p + 'ta', p + 'sb'], [p + 'm']),
                  helper.make_node('Add', [actual, p + 'm'], ['h%d' % (i + 1)])]
        actual = 'h%d' % (i + 1)
    nodos += [helper.make_node('Transpose', [actual], ['s0'], perm=[0, 2, 1]),
              helper.make_node('MatMul', ['s0', 'w_out'], ['s1']),
              helper.make_node('Add', ['s1', 'b_out'], ['salida']),
              helper.make_node('Identity', ['suelo_w'], ['suelo'])]
    grafo = helper.make_graph(
        nodos, 'limpiador_v2',
        [helper.make_tensor_value_info('rasgos', TensorProto.FLOAT, ['pistas', 'tramas', 4 * n])],
        [helper.make_tensor_value_info('salida', TensorProto.FLOAT, ['pistas', 'tramas', 3 * n]),
         helper.make_tensor_value_info('suelo', TensorProto.FLOAT, [n])],
        iniciales)
    modelo = helper.make_model(grafo, producer_name='velora-entrenamiento',
                               opset_imports=[helper.make_opsetid('', 13)])
    modelo.ir_version = 7
    helper.set_model_props(modelo, {k: str(v) for k, v in metadatos.items()})
    onnx.checker.check_model(modelo)
    return modelo


def escribir(ruta, pesos, metadatos):
    import onnx
    modelo = construir(pesos, metadatos)
    temporal = ruta + '.nuevo'
    onnx.save(modelo, temporal)
    onnx.checker.check_model(onnx.load(temporal))
    os.replace(temporal, ruta)


def main():
    import velora_safetensors
    pesos, meta = velora_safetensors.leer(sys.argv[1])
    escribir(sys.argv[2], pesos, meta)
    print('escrito %s (%d bytes)' % (sys.argv[2], os.path.getsize(sys.argv[2])))


if __name__ == '__main__':
    main()
