"""Command-line handling: what the app sends is accepted, anything else is refused with
an "ERROR " line and no result."""

import io
import os
import unittest

from pruebas import ayuda

import velora_estudio as motor
from velora_errores import ErrorUso


class PruebaArgumentos(unittest.TestCase):

    def test_lo_que_envia_la_app(self):
        casos = [
            (['/c/clip.wav', '--modo', 'estudio'],
             {'ruta': '/c/clip.wav', 'modo': 'estudio', 'salida': '/c/clip.wav', 'limpiador': 'rapido'}),
            (['/c/clip.wav', '--modo', 'natural', '--salida', '/c/clip (Velora Voice).wav'],
             {'ruta': '/c/clip.wav', 'modo': 'natural', 'salida': '/c/clip (Velora Voice).wav',
              'limpiador': 'rapido'}),
            (['/c/clip.wav', '--modo', 'estudio', '--salida', '/t/ajuste-1/resultado.wav', '--pistas', '/t/ajuste-1'],
             {'ruta': '/c/clip.wav', 'modo': 'estudio', 'salida': '/t/ajuste-1/resultado.wav',
              'limpiador': 'rapido', 'pistas': '/t/ajuste-1'}),
            (['/c/clip.wav', '--mezclar', '/t/ajuste-1', '--intensidad', '37.5', '--fondo', '0.0'],
             {'ruta': '/c/clip.wav', 'mezclar': '/t/ajuste-1', 'intensidad': 37.5, 'fondo': 0.0}),
            (['/c/clip.wav', '--mezclar', '/t/a', '--intensidad', '100.0', '--fondo', '12.5'],
             {'ruta': '/c/clip.wav', 'mezclar': '/t/a', 'intensidad': 100.0, 'fondo': 12.5}),
        ]
        for argv, esperado in casos:
            with self.subTest(argv=argv):
                self.assertEqual(motor.leer_argumentos(argv), esperado)

    def test_llamadas_rechazadas(self):
        casos = [
            [],
            ['--modo', 'natural'],
            ['/c/clip.wav'],
            ['/c/clip.wav', '--modo', 'rapido'],
            ['/c/clip.wav', '--modo'],
            ['/c/clip.wav', '--modo', 'natural', '--modo', 'estudio'],
            ['/c/clip.wav', '--modo', 'natural', '--limpiador', 'turbo'],
            ['/c/clip.wav', '--modo', 'natural', '--velocidad', '2'],
            ['/c/a.wav', '/c/b.wav', '--modo', 'natural'],
            ['/c/clip.wav', '--modo', 'natural', '--intensidad', '50.0'],
            ['/c/clip.wav', '--mezclar', '/t/a', '--modo', 'natural'],
            ['/c/clip.wav', '--mezclar', '/t/a', '--pistas', '/t/b'],
            ['/c/clip.wav', '--mezclar', '/t/a', '--intensidad', 'mucho', '--fondo', '0.0'],
            ['/c/clip.wav', '--mezclar', '/t/a', '--intensidad', 'nan', '--fondo', '0.0'],
        ]
        for argv in casos:
            with self.subTest(argv=argv):
                with self.assertRaises(ErrorUso):
                    motor.leer_argumentos(argv)

    def test_limpiadores_aprendidos_con_los_modelos_del_paquete(self):
        from unittest import mock
        for entorno in ({}, {'VELORA_ESTUDIO_MODELOS': ''}):
            for nombre in ('v1', 'v2'):
                with self.subTest(entorno=entorno, limpiador=nombre), mock.patch.dict(os.environ, entorno):
                    if not entorno:
                        os.environ.pop('VELORA_ESTUDIO_MODELOS', None)
                    pedido = motor.leer_argumentos(['/c/clip.wav', '--modo', 'natural', '--limpiador', nombre])
                    self.assertEqual(pedido['limpiador'], nombre)
                    self.assertEqual(pedido['modelos'], os.path.join(ayuda.PAQUETE, 'modelos'))

    def test_limpiadores_sin_su_modelo_rechazados_con_una_linea_clara(self):
        carpeta = ayuda.Carpeta()
        self.addCleanup(carpeta.limpiar)
        clip = ayuda.escribir(carpeta('clip.wav'), ayuda.voz_sintetica(segundos=0.5))
        antes = ayuda.bytes_de(clip)
        for nombre, modelo in (('v1', 'denoiser.safetensors'), ('v2', 'reuse_la.onnx')):
            with self.subTest(limpiador=nombre):
                estado, lineas = ayuda.correr(clip, '--modo', 'natural', '--limpiador', nombre,
                                              entorno={'VELORA_ESTUDIO_MODELOS': carpeta('modelos')})
                self.assertNotEqual(estado, 0)
                self.assertEqual(ayuda.protocolo(lineas), [l for l in lineas if l.startswith('ERROR ')])
                self.assertEqual(len(ayuda.errores(lineas)), 1)
                self.assertIn(modelo, ayuda.errores(lineas)[0])
                self.assertNotIn('LISTO', lineas)
        self.assertEqual(ayuda.bytes_de(clip), antes)

    def test_las_sondas_de_la_app_encuentran_las_capacidades(self):
        texto = open(ayuda.SCRIPT, encoding='utf-8').read()
        for literal in ('--limpiador', '--pistas', 'def decodificar'):
            self.assertIn(literal, texto)


class PruebaProtocoloUnitario(unittest.TestCase):

    class _Flujo(io.StringIO):
        def __init__(self):
            super().__init__()
            self.vaciados = 0

        def flush(self):
            self.vaciados += 1

    def test_cada_linea_se_vacia_y_el_progreso_solo_crece(self):
        flujo = self._Flujo()
        p = motor.Protocolo(flujo)
        for valor in (0.1, 0.05, 0.1, 0.3, 0.302, 2.0, 0.9):
            p.progreso(valor)
        p.etapa('Limpiando el ruido…\nsegunda')
        p.error('uno\ndos')
        p.listo()
        lineas = flujo.getvalue().split('\n')[:-1]
        self.assertEqual(lineas, ['PROGRESO 0.1000', 'PROGRESO 0.3000', 'PROGRESO 1.0000',
                                  'ETAPA Limpiando el ruido… segunda', 'ERROR uno dos', 'LISTO'])
        self.assertEqual(flujo.vaciados, len(lineas))

    def test_texto_de_error_lleva_el_tipo_para_la_tabla_de_la_app(self):
        casos = [
            (MemoryError(), 2),
            (OSError(28, 'No space left on device'), 3),
            (PermissionError(13, 'Permission denied'), 4),
            (FileNotFoundError(2, 'No such file or directory'), 5),
            (ValueError('algo raro'), 6),
        ]
        for excepcion, fila in casos:
            with self.subTest(excepcion=excepcion):
                self.assertEqual(ayuda.fila_error(motor.texto_de_error(excepcion)), fila)
        self.assertEqual(motor.texto_de_error(MemoryError()), 'MemoryError')


if __name__ == '__main__':
    unittest.main()
