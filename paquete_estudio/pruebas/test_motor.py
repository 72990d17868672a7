"""The driver's seams: cleaners built by name, cleaners that hold frames back, and the
first seconds' analysis reused by the first pass, none of which may change a result."""

import unittest
from unittest import mock

import numpy as np
import soundfile as sf

from pruebas import ayuda

import velora_limpiadores as limpiadores
import velora_motor
from velora_stft import unir_tramas


class Retrasado:
    """The fast cleaner behind a queue of ``retraso`` frames, given in uneven pieces: what a
    learned cleaner with look-ahead does at the stage's interface."""

    def __init__(self, rapido, retraso):
        self.rapido = rapido
        self.retraso = retraso
        self.cola_esp = None
        self.cola_g = None

    def empujar(self, esp, pot):
        limpio, g = self.rapido.empujar(esp, pot)
        self.cola_esp = limpio if self.cola_esp is None else unir_tramas(self.cola_esp, limpio)
        self.cola_g = g if self.cola_g is None else unir_tramas(self.cola_g, np.asarray(g))
        listas = max(0, self.cola_esp.shape[1] - self.retraso)
        fuera = self.cola_esp[:, :listas], self.cola_g[:, :listas]
        self.cola_esp, self.cola_g = self.cola_esp[:, listas:], self.cola_g[:, listas:]
        return fuera

    def terminar(self):
        fuera = self.cola_esp, self.cola_g
        self.cola_esp = self.cola_g = None
        return fuera


class PruebaMotor(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        voz = ayuda.voz_sintetica(segundos=3.3, semilla=6)
        ruidosa = voz + ayuda.ruido_blanco(voz.size, 6.0, voz)
        cls.clip = ayuda.escribir(cls.carpeta('clip.wav'), np.stack([ruidosa, 0.7 * ruidosa], axis=1),
                                  subtype='FLOAT')

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def correr(self, nombre, modo):
        salida = self.carpeta(nombre + '.wav')
        pistas = self.carpeta(nombre + '-pistas')
        estado, lineas = ayuda.correr_aqui(self.clip, '--modo', modo, '--salida', salida, '--pistas', pistas)
        self.assertEqual(lineas[-1], 'LISTO', lineas)
        datos = {'resultado': sf.read(salida, dtype='float32')[0]}
        for n in ('natural', 'estudio'):
            if modo == 'estudio' or n == 'natural':
                datos[n] = sf.read('%s/%s.wav' % (pistas, n), dtype='float32')[0]
        return datos

    def comparar(self, a, b, tolerancia=0.0):
        self.assertEqual(sorted(a), sorted(b))
        for n in a:
            np.testing.assert_allclose(a[n], b[n], rtol=0, atol=tolerancia, err_msg=n)

    def test_la_fabrica_da_el_limpiador_rapido(self):
        ruido = np.full((2, 1025), 1e-6)
        rapido = limpiadores.crear('rapido', 48000, 2048, 2, ruido, True, None)
        self.assertEqual(rapido.retraso, 0)
        esp = (np.ones((2, 5, 1025)) * (0.1 + 0.2j)).astype(np.complex64)
        limpio, g = rapido.empujar(esp, (esp.real ** 2 + esp.imag ** 2).astype(np.float32))
        self.assertEqual(limpio.shape, esp.shape)
        self.assertEqual(g.shape, esp.shape)
        self.assertTrue(np.all((g > 0) & (g <= 1)))
        self.assertEqual(rapido.terminar()[0].shape[1], 0)
        with self.assertRaises(ValueError):
            limpiadores.crear('v9', 48000, 2048, 2, ruido, True, None)

    def test_un_limpiador_con_retraso_da_el_mismo_resultado(self):
        original = limpiadores.crear
        # 400 frames: longer than the clip, everything comes out at the end.
        for modo, retraso in (('natural', 37), ('estudio', 37), ('natural', 400)):
            with self.subTest(modo=modo, retraso=retraso):
                normal = self.correr('normal-' + modo, modo)
                with mock.patch.object(limpiadores, 'crear', lambda *a, **k: Retrasado(original(*a, **k), retraso)):
                    retrasado = self.correr('retrasado-' + modo, modo)
                # The studio statistics are sums over frames taken in other groups: the last
                # bit of a sample may move, nothing more.
                self.comparar(normal, retrasado, 0.0 if modo == 'natural' else 2.0 ** -21)

    def test_las_tramas_del_inicio_reutilizadas_son_las_del_clip(self):
        # With a 1 s excerpt the first pass takes the excerpt's first blocks and analyses the
        # rest; without reuse it analyses everything. Both must give the same samples.
        original = velora_motor.analizar_inicio

        def sin_reutilizar(*args):
            inicio = original(*args)
            inicio.validas = 0
            return inicio

        for modo in ('natural', 'estudio'):
            with self.subTest(modo=modo), mock.patch.object(velora_motor, 'ANALISIS_S', 1.0):
                reutilizado = self.correr('reutilizado-' + modo, modo)
                with mock.patch.object(velora_motor, 'analizar_inicio', sin_reutilizar):
                    analizado = self.correr('analizado-' + modo, modo)
                self.comparar(reutilizado, analizado)


if __name__ == '__main__':
    unittest.main()
