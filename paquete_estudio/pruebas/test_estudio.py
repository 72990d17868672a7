"""The studio chain's parts: the room estimate, late-reverberation suppression and the
safeguard that falls back to the natural version where the chain misbehaves."""

import contextlib
import io
import os
import re
import unittest
from unittest import mock

import numpy as np
import soundfile as sf

from pruebas import ayuda

import velora_cadena as cadena
import velora_estudio as motor
from velora_stft import Bloques


class PruebaSala(unittest.TestCase):

    def test_t60_de_decaimientos_conocidos(self):
        paso = 1024 / 48000.0
        for t60 in (0.3, 0.6, 1.0):
            with self.subTest(t60=t60):
                e = []
                pendiente = 60.0 / t60 * paso       # dB per frame
                for _ in range(40):                  # bursts, each followed by a free decay to the floor
                    e += [-20.0] * 10
                    e += list(-20.0 - pendiente * np.arange(1, int(40.0 / pendiente) + 1))
                    e += [-75.0] * 5
                sala = cadena.EstimadorSala(48000, 1024)
                for i in range(0, len(e), 97):       # block by block, as the engine feeds it
                    sala.agregar(np.array(e[i:i + 97]))
                self.assertAlmostEqual(sala.t60(), t60, delta=0.15 * t60)


class PruebaReverberacion(unittest.TestCase):

    def test_la_cola_tardia_baja_y_el_sonido_directo_se_queda(self):
        sr, nfft = 48000, 2048
        rng = np.random.default_rng(1)
        n = 3 * sr
        seco = np.zeros(n)
        for inicio in range(0, n - sr // 2, sr // 2):   # 150 ms bursts every half second
            seco[inicio:inicio + int(0.15 * sr)] = rng.standard_normal(int(0.15 * sr)) * 0.1
        t = np.arange(int(0.8 * sr)) / sr
        sala = rng.standard_normal(t.size) * 10 ** (-3 * t / 0.6)
        sala[0] = 10.0
        mojado = np.convolve(seco, sala)[:n] / 10.0

        def pasar(escala_tardia):
            cad = cadena.Estudio(sr, nfft, 1, 0.6, -30.0)
            cad.rango_db = 0.0                       # no levelling: compare the spectra alone
            if escala_tardia is not None:
                cad.escala_tardia = escala_tardia
            b = Bloques(nfft, 1)
            x = np.concatenate([mojado[None, :].astype(np.float32), b.relleno_final()], axis=1)
            esp = b.analizar(x)
            pot = (esp.real ** 2 + esp.imag ** 2)
            y, _ = cad.procesar(esp, pot)
            return b.sintetizar(y)[0, :n]

        con, sin = pasar(None), pasar(0.0)          # sin: the same chain without the dereverb
        cola = np.zeros(n, dtype=bool)
        directo = np.zeros(n, dtype=bool)
        for inicio in range(0, n - sr // 2, sr // 2):
            directo[inicio + 2000:inicio + int(0.15 * sr)] = True
            cola[inicio + int(0.25 * sr):inicio + int(0.45 * sr)] = True
        baja_cola = 10 * np.log10(np.mean(con[cola] ** 2) / np.mean(sin[cola] ** 2))
        baja_directo = 10 * np.log10(np.mean(con[directo] ** 2) / np.mean(sin[directo] ** 2))
        self.assertLess(baja_cola, -4.0)
        self.assertGreater(baja_directo, -2.5)


class PruebaGuardian(unittest.TestCase):

    def test_decide_por_ventanas(self):
        sr, nfft = 48000, 2048
        g = cadena.Guardian(sr, nfft)
        rng = np.random.default_rng(2)
        n = 8 * g.largo
        natural = (rng.standard_normal((1, n)) * 0.1).astype(np.float32)
        estudio = natural.copy()
        estudio[:, 2 * g.largo:3 * g.largo] *= 0.1      # speech lost in window 2
        estudio[:, 5 * g.largo:6 * g.largo] *= 12.0     # blown up in window 5 (and clipping)
        g.agregar_muestras('n', natural)
        g.agregar_muestras('s', estudio)
        peso = g.decidir(1.0, 1.0, 1)
        self.assertEqual(list(peso), [1, 1, 0, 1, 1, 0, 1, 1])

    def test_fundidos_cortos_y_continuos(self):
        g = cadena.Guardian(48000, 2048)
        peso = np.array([1.0, 0.0, 1.0, 1.0])
        curva = g.curva(peso, 0, 4 * g.largo)
        self.assertEqual(curva[g.largo + g.largo // 2], 0.0)
        self.assertEqual(curva[3 * g.largo], 1.0)
        self.assertLessEqual(np.abs(np.diff(curva)).max(), 1.0 / (0.02 * 48000))
        rampa = np.flatnonzero((curva > 0) & (curva < 1))
        self.assertLess(rampa.size, 2 * 0.04 * 48000)
        # Block by block gives the same curve.
        partes = np.concatenate([g.curva(peso, i, 1000) for i in range(0, 4 * g.largo, 1000)])
        np.testing.assert_array_equal(partes[:curva.size], curva)

    def test_el_guardian_usa_la_natural_donde_el_estudio_falla(self):
        carpeta = ayuda.Carpeta()
        self.addCleanup(carpeta.limpiar)
        voz = ayuda.voz_sintetica(segundos=4.0)
        clip = ayuda.escribir(carpeta('clip.wav'), voz + ayuda.ruido_blanco(voz.size, 10, voz), subtype='FLOAT')
        pistas = carpeta('pistas')
        original = cadena.Estudio.procesar
        llamadas = {'tramas': 0}

        def estropeado(self, espectro, potencia):
            # From 2 s on the chain "breaks": it returns the voice 20 dB down.
            y, g = original(self, espectro, potencia)
            inicio = llamadas['tramas']
            llamadas['tramas'] += espectro.shape[1]
            tramas = np.arange(inicio, inicio + espectro.shape[1])
            roto = (tramas * 1024 >= 2 * 48000)[None, :, None]
            return np.where(roto, y * 0.1, y), np.where(roto, g * 0.1, g)

        salida = io.StringIO()
        with mock.patch.object(cadena.Estudio, 'procesar', estropeado), contextlib.redirect_stdout(salida):
            # At -23 LUFS the limiter has nothing to do here: the blend is seen as it is.
            motor.main([clip, '--modo', 'estudio', '--salida', carpeta('r.wav'), '--pistas', pistas,
                        '--sonoridad', '-23'])
        lineas = salida.getvalue().split('\n')
        self.assertIn('LISTO', lineas)
        aviso = [l for l in lineas if l.startswith('ETAPA El guardián')]
        self.assertEqual(len(aviso), 1, lineas)
        porcentaje = int(re.search(r'en (\d+) % del clip', aviso[0]).group(1))
        self.assertTrue(45 <= porcentaje <= 60, aviso[0])
        # Where it fell back, the result is the natural stem at a steady gain.
        r, _ = sf.read(carpeta('r.wav'))
        n, _ = sf.read(os.path.join(pistas, 'natural.wav'))
        tramo = slice(int(2.6 * 48000), int(3.8 * 48000))
        cociente = r[tramo][np.abs(n[tramo]) > 1e-3] / n[tramo][np.abs(n[tramo]) > 1e-3]
        self.assertLess(np.std(cociente) / np.mean(cociente), 1e-3)


if __name__ == '__main__':
    unittest.main()
