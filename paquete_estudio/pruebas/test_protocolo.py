"""The line protocol as the app reads it from a real run of the engine."""

import unittest

import numpy as np

from pruebas import ayuda


class PruebaProtocolo(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        voz = ayuda.voz_sintetica(segundos=1.2)
        ruidosa = voz + ayuda.ruido_blanco(voz.size, 5.0, voz)
        cls.mono = ayuda.escribir(cls.carpeta('mono.wav'), ruidosa)
        cls.estereo = ayuda.escribir(cls.carpeta('estereo.wav'), np.stack([ruidosa, 0.9 * ruidosa], axis=1))
        otra = ayuda.voz_sintetica(segundos=1.2, semilla=9)
        otra = np.roll(otra, 9000) + ayuda.ruido_blanco(otra.size, 5.0, otra, semilla=5)
        cls.distintos = ayuda.escribir(cls.carpeta('dos_personas.wav'), np.stack([ruidosa, otra], axis=1))

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def comprobar_lineas(self, estado, lineas):
        self.assertEqual(estado, 0, lineas)
        lineas = ayuda.protocolo(lineas)
        self.assertEqual(lineas[-1], 'LISTO')
        self.assertEqual(lineas.count('LISTO'), 1)
        self.assertEqual(ayuda.errores(lineas), [])
        valores = [float(l.split(' ', 1)[1]) for l in lineas if l.startswith('PROGRESO ')]
        self.assertGreaterEqual(len(valores), 3)
        self.assertTrue(all(b > a for a, b in zip(valores, valores[1:])), valores)
        self.assertTrue(0.0 <= valores[0] and valores[-1] <= 1.0)
        return lineas

    def test_natural_mono(self):
        estado, lineas = ayuda.correr(self.mono, '--modo', 'natural', '--salida', self.carpeta('n.wav'))
        lineas = self.comprobar_lineas(estado, lineas)
        self.assertEqual(ayuda.etapas(lineas), ['Leyendo mono.wav (1 canal)', 'Limpiando el ruido…'])
        self.assertNotIn('PISTAS ok', lineas)

    def test_estudio_estereo_con_pistas(self):
        estado, lineas = ayuda.correr(self.estereo, '--modo', 'estudio', '--salida', self.carpeta('e.wav'),
                                      '--pistas', self.carpeta('pistas_e'))
        lineas = self.comprobar_lineas(estado, lineas)
        etapas = ayuda.etapas(lineas)
        self.assertEqual(etapas[0], 'Leyendo estereo.wav (2 canales)')
        # The app advances its steps on these words, in this order.
        orden = [next(i for i, e in enumerate(etapas) if e.startswith(p))
                 for p in ('Limpiando el ruido', 'Cargando el modelo', 'Regenerando la voz', 'Uniendo con los agudos')]
        self.assertEqual(orden, sorted(orden))
        self.assertFalse(any(e.startswith('Los canales son distintos') for e in etapas))
        self.assertLess(lineas.index('PISTAS ok'), lineas.index('LISTO'))
        for e in etapas:
            if e.startswith('El guardián usó la versión natural en '):
                self.assertRegex(e, r'^El guardián usó la versión natural en \d+ % del clip$')

    def test_canales_distintos_se_anuncian(self):
        estado, lineas = ayuda.correr(self.distintos, '--modo', 'natural', '--salida', self.carpeta('d.wav'))
        lineas = self.comprobar_lineas(estado, lineas)
        self.assertTrue(any(e.startswith('Los canales son distintos') for e in ayuda.etapas(lineas)))

    def test_fallo_sin_listo_y_con_un_error_que_la_app_reconoce(self):
        texto = self.carpeta('texto.wav')
        with open(texto, 'w') as f:
            f.write('esto no es audio\n')
        casos = [(self.carpeta('no_existe.wav'), 1), (texto, 1)]
        for clip, fila in casos:
            with self.subTest(clip=clip):
                estado, lineas = ayuda.correr(clip, '--modo', 'natural', '--salida', self.carpeta('x.wav'))
                self.assertNotEqual(estado, 0)
                self.assertNotIn('LISTO', lineas)
                errores = ayuda.errores(lineas)
                self.assertEqual(len(errores), 1)
                self.assertEqual(ayuda.fila_error(errores[0]), fila, errores[0])


if __name__ == '__main__':
    unittest.main()
