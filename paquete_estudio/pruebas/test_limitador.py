"""The true-peak meter, the look-ahead limiter, the speech presence and the loudness
measurements the delivery stands on."""

import unittest
import unittest.mock

import numpy as np

from pruebas import ayuda

import velora_cadena as cadena
import velora_medidas as medidas
import velora_pico
from velora_limitador import Limitador
from velora_presencia import EVENTO, HABLA, Presencia
from velora_stft import Bloques, potencia

SR = 48000


def pico_verdadero(x, sr=SR, trozo=None):
    p = velora_pico.PicoVerdadero(sr, x.shape[0])
    trozo = trozo or x.shape[1] or 1
    for i in range(0, x.shape[1], trozo):
        p.agregar(x[:, i:i + trozo])
    p.terminar()
    return p.maximo


def limitar(x, trozo=65536, sr=SR):
    lim = Limitador(sr, x.shape[0])
    partes = [lim.empujar(x[:, i:i + trozo]) for i in range(0, x.shape[1], trozo)]
    partes.append(lim.terminar())
    return np.concatenate(partes, axis=1), lim


class PruebaPicoVerdadero(unittest.TestCase):

    def test_picos_entre_muestras_conocidos(self):
        t = np.arange(SR) / SR
        casos = [
            # A tone at a quarter of the rate, 45 degrees off: every sample at 0.707 of the peak.
            ('fs/4 a 45 grados', 0.5 * np.sin(2 * np.pi * SR / 4 * t + np.pi / 4), 0.5),
            ('997 Hz', 0.8 * np.sin(2 * np.pi * 997 * t), 0.8),
            ('continua', np.full(t.size, -0.3), 0.3),
        ]
        for nombre, x, esperado in casos:
            with self.subTest(caso=nombre):
                x = x[None, :].astype(np.float32)
                # In the middle of the signal (its abrupt ends ring above it).
                p = velora_pico.PicoVerdadero(SR, 1)
                m = p.magnitudes(x)[2000:-2000]
                self.assertAlmostEqual(20 * np.log10(m.max()), 20 * np.log10(esperado), delta=0.15)
                self.assertGreaterEqual(pico_verdadero(x), np.abs(x).max())

    def test_no_depende_de_los_bloques(self):
        x = np.random.default_rng(1).standard_normal((2, 30001)).astype(np.float32) * 0.3
        self.assertEqual(pico_verdadero(x), pico_verdadero(x, trozo=777))

    def test_lo_que_se_salta_no_cambia_el_pico(self):
        """The meter oversamples only where the peak can still grow, a stretch of points at a
        time: the peak and every magnitude are those of the whole signal oversampled at once."""
        rng = np.random.default_rng(3)
        ruido = rng.standard_normal((2, 90001)).astype(np.float32)
        rafaga = np.zeros((1, 70000), dtype=np.float32)
        # A quarter of the rate, 45 degrees off: every sample 3 dB under the peak between them.
        rafaga[0, 50000:60000] = 0.9 * np.sin(2 * np.pi * (SR / 4) * np.arange(10000) / SR + np.pi / 4)
        ultima = np.full((1, 5000), 0.01, dtype=np.float32)
        ultima[0, -1] = 0.95                       # the block's largest sample is its very last
        casos = [
            ('ruido estéreo fuerte', 0.4 * ruido, 48000, 65536),
            ('ruido bajo, trozos pequeños', 0.01 * ruido[:1], 44100, 3001),
            ('silencio y luego una ráfaga', rafaga, 48000, 65536),
            ('el mayor al final del trozo', ultima, 48000, 5000),
            ('silencio', np.zeros((1, 9000), dtype=np.float32), 48000, 4096),
        ]
        for nombre, x, sr, trozo in casos:
            with self.subTest(caso=nombre):
                todo = velora_pico.PicoVerdadero(sr, x.shape[0])
                relleno = np.zeros((x.shape[0], velora_pico.TAPS_POR_FASE // 2), dtype=np.float32)
                with unittest.mock.patch.object(velora_pico, 'CANDIDATOS_A_LA_VEZ', 1 << 30):
                    m_todo = todo.magnitudes(np.concatenate([x, relleno], axis=1), umbral=0.0)
                m = velora_pico.PicoVerdadero(sr, x.shape[0]).magnitudes(np.concatenate([x, relleno], axis=1))
                np.testing.assert_array_equal(m, m_todo)
                self.assertEqual(pico_verdadero(x, sr=sr, trozo=trozo), float(m_todo.max()))

    def test_factor_por_frecuencia(self):
        self.assertEqual([velora_pico.factor_para(f) for f in (16000, 44100, 48000, 96000, 192000)],
                         [12, 5, 4, 2, 1])


class PruebaLimitador(unittest.TestCase):

    def setUp(self):
        self.techo = 10.0 ** (-1.0 / 20.0)

    def test_una_senal_baja_pasa_intacta(self):
        x = (0.3 * ayuda.voz_sintetica(segundos=2.0))[None, :].astype(np.float32)
        y, lim = limitar(x)
        np.testing.assert_array_equal(y, x)
        self.assertEqual(lim.reduccion_maxima_db, 0.0)

    def test_nada_pasa_el_techo_y_el_largo_se_mantiene(self):
        rng = np.random.default_rng(3)
        t = np.arange(3 * SR) / SR
        voz = ayuda.voz_sintetica(segundos=3.0, amplitud=1.0)
        casos = {
            'voz 12 dB sobre el fondo de escala': np.stack([4 * voz, 3 * voz]),
            'impulsos': np.stack([(np.arange(t.size) % 4800 == 0) * 3.0]),
            'ruido': np.stack([rng.standard_normal(t.size) * 0.5] * 2),
            'tono fs/4': np.stack([np.sin(2 * np.pi * SR / 4 * t + np.pi / 4)]),
            'un golpe al empezar': np.stack([np.concatenate([np.full(100, 2.0), np.zeros(t.size - 100)])]),
            'un golpe al acabar': np.stack([np.concatenate([np.zeros(t.size - 50), np.full(50, -2.0)])]),
        }
        for nombre, x in casos.items():
            x = x.astype(np.float32)
            for trozo in (65536, 1000):
                with self.subTest(caso=nombre, trozo=trozo):
                    y, lim = limitar(x, trozo)
                    self.assertEqual(y.shape, x.shape)
                    self.assertLessEqual(pico_verdadero(y), self.techo)
                    self.assertGreater(lim.reduccion_maxima_db, 0.0)
                    # A gain, never a clip: the output follows the input's sign and shape.
                    g = y[np.abs(x) > 1e-3] / x[np.abs(x) > 1e-3]
                    self.assertTrue(np.all(g > 0) and np.all(g <= 1.0 + 1e-6))

    def test_el_mismo_resultado_en_cualquier_troceado(self):
        voz = ayuda.voz_sintetica(segundos=2.0, amplitud=1.0)
        x = np.stack([3 * voz, 2 * voz]).astype(np.float32)
        a, _ = limitar(x, 65536)
        b, _ = limitar(x, 4099)
        np.testing.assert_allclose(a, b, atol=1e-6)

    def test_ataque_corto_y_liberacion_suave(self):
        # One loud burst in steady quiet: the gain goes down within the attack before the
        # burst, comes back up over about a tenth of a second, and is back to unity after.
        n = 2 * SR
        x = np.full(n, 0.1, dtype=np.float32)
        x[SR:SR + 480] = 2.0
        y, lim = limitar(x[None, :])
        g = y[0] / x
        # The burst's true peak (its edges ring above 2.0) brought to the limiter's own aim.
        self.assertAlmostEqual(lim.reduccion_maxima_db, 20 * np.log10(pico_verdadero(x[None, :]) / lim.techo),
                               delta=0.1)
        self.assertEqual(g[:SR - int(0.006 * SR)].min(), 1.0)            # nothing before the attack
        self.assertLess(g[SR - 1], 0.5)                                      # down when the burst comes
        despues = g[SR + 480:]
        self.assertTrue(np.all(np.diff(despues[:int(0.3 * SR)]) >= -1e-6))  # rises, never pumps down
        self.assertGreater(despues[int(0.05 * SR)], despues[0])
        self.assertGreater(despues[int(0.9 * SR):].min(), 0.9998)


class PruebaPresencia(unittest.TestCase):

    def marcas(self, x):
        b = Bloques(2048, 1)
        esp = b.analizar(np.concatenate([x[None, :].astype(np.float32), b.relleno_final()], axis=1))
        p = Presencia(SR, 2048)
        for i in range(0, esp.shape[1], 100):
            p.agregar(potencia(esp[:, i:i + 100]))
        return p.marcas()

    def test_voz_golpe_y_pausas(self):
        rng = np.random.default_rng(5)
        voz = ayuda.voz_sintetica(segundos=3.0, semilla=4)
        golpe = rng.standard_normal(int(0.25 * SR)) * np.exp(-np.arange(int(0.25 * SR)) / (0.04 * SR))
        x = np.concatenate([voz[int(0.3 * SR):], golpe, voz[int(0.3 * SR):], np.zeros(SR)])
        x = x + 1e-4 * rng.standard_normal(x.size)
        m = self.marcas(x)
        trama = lambda s: int(s * SR / 1024)  # noqa: E731
        habla = (m == HABLA)
        voz1 = slice(trama(0.1), trama(2.6))
        tramo_golpe = slice(trama(2.72), trama(2.8))      # the slam's loud part (its tail is ambiguous)
        silencio = slice(trama(5.85), trama(6.5))
        self.assertGreater(habla[voz1].mean(), 0.6)
        self.assertEqual(habla[tramo_golpe].sum(), 0)
        self.assertTrue(np.any(m[tramo_golpe] == EVENTO))
        self.assertEqual(habla[silencio].sum(), 0)


class PruebaMedidas(unittest.TestCase):

    def test_la_sonoridad_por_tramos_es_la_de_todo_el_clip(self):
        """A long clip's loudness is summed a stretch of frames at a time (no clip-long
        temporaries): whatever the stretch, the figures are those of the whole clip at once."""
        rng = np.random.default_rng(8)
        casos = []
        for i, (sr, hop, t) in enumerate(((48000, 1024, 20011), (44100, 1024, 9000), (16000, 384, 7777),
                                          (8000, 192, 3), (48000, 1024, 0))):
            e = (rng.random(t) ** 4 * 10 ** rng.uniform(-6, 0)).astype(np.float32).astype(np.float64)
            habla = rng.random(t + 3) < 0.6                   # a mask a little longer than the clip
            eventos = rng.random(max(0, t - 5)) < 0.05 if i % 2 else None
            casos.append((sr, hop, e, habla, eventos))

        def cifras(caso):
            sr, hop, e, habla, eventos = caso
            return medidas.sonoridad(e, hop, sr), medidas.sonoridad_habla(e, habla, hop, sr, eventos)

        for caso in casos:
            with unittest.mock.patch.object(medidas, 'TRAMAS_POR_TRAMO', 1 << 30):
                entero = cifras(caso)
            if caso[2].size > 1000:
                self.assertIsNotNone(entero[1])
            for tramo in (1, 5, 37, 1000):
                with self.subTest(frecuencia=caso[0], tramas=caso[2].size, tramo=tramo), \
                        unittest.mock.patch.object(medidas, 'TRAMAS_POR_TRAMO', tramo):
                    self.assertEqual(cifras(caso), entero)


    def test_sonoridad_de_un_seno_y_de_su_espectro(self):
        # BS.1770: a 997 Hz sine at full scale in one channel reads -3.01 LKFS.
        t = np.arange(5 * SR) / SR
        x = np.sin(2 * np.pi * 997 * t)[None, :]
        m = medidas.MedidorSalida(SR, 1, 1024)
        for i in range(0, x.shape[1], 30001):
            m.agregar(x[:, i:i + 30001])
        m.terminar()
        k, plano = m.energias()
        self.assertAlmostEqual(medidas.sonoridad(k, 1024, SR), -3.01, delta=0.05)
        # Its mean power: -3.01 dB re full scale.
        self.assertAlmostEqual(medidas.nivel(plano, np.ones(plano.size, bool), 1024, 1), -3.01, delta=0.05)
        b = Bloques(2048, 1)
        e = medidas.EnergiasEspectrales(SR, 2048)
        e.agregar(potencia(b.analizar(np.concatenate([x.astype(np.float32), b.relleno_final()], axis=1))))
        ke, pe = e.energias()
        self.assertAlmostEqual(medidas.sonoridad(ke, 1024, SR), -3.01, delta=0.05)
        self.assertAlmostEqual(pe.sum(), float((x ** 2).sum()), delta=1e-3 * float((x ** 2).sum()))

    def test_la_puerta_de_habla_deja_fuera_el_golpe(self):
        # Quiet speech-like tone bursts and one loud event between them: standard gating
        # follows the event, speech gating the speech.
        t = np.arange(10 * SR) / SR
        habla_s = (np.sin(2 * np.pi * 3 * t) > -0.3)
        x = 0.01 * np.sin(2 * np.pi * 300 * t) * habla_s
        evento = (t > 5.0) & (t < 5.3)
        x[evento] = 0.9 * np.sin(2 * np.pi * 1000 * t[evento])
        m = medidas.MedidorSalida(SR, 1, 1024)
        m.agregar(x[None, :])
        m.terminar()
        k, _ = m.energias()
        # Frames reaching into the event are the event's.
        tramas = np.arange(k.size) * 1024
        cerca = np.convolve(evento, np.ones(2049), 'same') > 0
        marcas = np.where(cerca[np.minimum(tramas, t.size - 1)], EVENTO, HABLA)
        solo_habla = medidas.MedidorSalida(SR, 1, 1024)
        solo_habla.agregar((x * ~evento)[None, :])
        solo_habla.terminar()
        referencia = medidas.sonoridad(solo_habla.energias()[0], 1024, SR)
        self.assertGreater(medidas.sonoridad(k, 1024, SR), referencia + 5.0)
        self.assertAlmostEqual(medidas.sonoridad_habla(k, marcas == HABLA, 1024, SR, marcas == EVENTO),
                               referencia, delta=0.5)

    def test_cadena_y_medidas_coinciden(self):
        x = ayuda.voz_sintetica(segundos=3.0)[None, :]
        viejo = cadena.Sonoridad(SR, 1)
        viejo.agregar(x)
        m = medidas.MedidorSalida(SR, 1, 1024)
        m.agregar(x)
        m.terminar()
        self.assertAlmostEqual(medidas.sonoridad(m.energias()[0], 1024, SR), viejo.integrada(), delta=0.1)


if __name__ == '__main__':
    unittest.main()
