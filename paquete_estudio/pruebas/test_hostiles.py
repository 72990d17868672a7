"""Clips no recording should hold, and signals that push the engine to its edges: NaN and
infinite samples, absurd magnitudes, DC, full scale. The engine never fails on them with
an internal error, never writes a sample that is not finite, and no result passes the
true-peak ceiling of -1 dBTP."""

import os
import re
import unittest

import numpy as np
import soundfile as sf

from pruebas import ayuda

SR = 48000
TECHO = 10.0 ** (-1.0 / 20.0)
AVISO = re.compile(r'^Se sustituyeron por silencio (\d+) muestras que no eran audio')


def pico(y, sr):
    import velora_pico
    y = np.asarray(y, dtype=np.float32)
    y = y[:, None] if y.ndim == 1 else y
    p = velora_pico.PicoVerdadero(sr, y.shape[1])
    p.agregar(np.ascontiguousarray(y.T))
    p.terminar()
    return p.maximo


def tono(segundos, f=220.0, amplitud=0.3, sr=SR):
    t = np.arange(int(segundos * sr)) / sr
    return amplitud * np.sin(2 * np.pi * f * t)


def con_cada(x, paso, valor):
    x = x.copy()
    x[::paso] = valor
    return x


class PruebaMuestrasQueNoSonAudio(unittest.TestCase):
    """Each row: a float clip, what its bad samples are, how many the engine must report."""

    FILAS = (
        # (name, samples (frames[, channels]), count reported)
        ('un NaN en silencio', np.where(np.arange(4800) == 100, np.nan, 0.0), 1),
        ('+Inf cada 1000 muestras en un tono', con_cada(tono(2.0), 1000, np.inf), 96),
        ('-Inf en un canal y NaN en el otro', np.stack([con_cada(tono(1.0), 777, -np.inf),
                                                        con_cada(tono(1.0, 330.0), 5000, np.nan)], axis=1), 62 + 10),
        ('un pico de 1e30', np.where(np.arange(SR) == 30000, 1e30, tono(1.0)), 1),
        ('una ráfaga de NaN de 50 ms', np.where((np.arange(SR) > 20000) & (np.arange(SR) <= 22400), np.nan,
                                                tono(1.0)), 2400),
    )

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def test_se_sustituyen_y_se_avisa(self):
        for nombre, datos, cuenta in self.FILAS:
            clip = ayuda.escribir(self.carpeta(nombre + '.wav'), datos, subtype='FLOAT')
            for modo in ('natural', 'estudio'):
                with self.subTest(fila=nombre, modo=modo):
                    salida = self.carpeta('%s-%s.wav' % (nombre, modo))
                    pistas = self.carpeta('%s-%s-pistas' % (nombre, modo))
                    estado, lineas = ayuda.correr_aqui(clip, '--modo', modo, '--salida', salida, '--pistas', pistas)
                    self.assertEqual(estado, 0, lineas)
                    self.assertEqual(lineas[-1], 'LISTO')
                    avisos = [AVISO.match(e) for e in ayuda.etapas(lineas)]
                    avisos = [int(a.group(1)) for a in avisos if a]
                    self.assertEqual(avisos, [cuenta])
                    y, sr = sf.read(salida, always_2d=True)
                    self.assertEqual(y.shape[0], datos.shape[0])
                    self.assertTrue(np.all(np.isfinite(y)))
                    # The original stem is the clip as the remix mixes it back: silence there too.
                    original, _ = sf.read(os.path.join(pistas, 'original.wav'), always_2d=True)
                    self.assertTrue(np.all(np.isfinite(original)))

    def test_un_clip_limpio_no_avisa(self):
        clip = ayuda.escribir(self.carpeta('limpio.wav'), tono(1.0), subtype='FLOAT')
        estado, lineas = ayuda.correr_aqui(clip, '--modo', 'natural', '--salida', self.carpeta('limpio-n.wav'))
        self.assertEqual(lineas[-1], 'LISTO')
        self.assertFalse(any(AVISO.match(e) for e in ayuda.etapas(lineas)))


class PruebaBordes(unittest.TestCase):
    """The clip's end is no step into silence: a DC clip, a full-scale tone, end as they run."""

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def test_sin_pico_al_final(self):
        filas = (('continua 0.5', np.full(2 * SR, 0.5)), ('continua -1', np.full(2 * SR, -1.0)),
                 ('tono a fondo de escala', tono(2.0, 997.0, 1.0)))
        for nombre, datos in filas:
            clip = ayuda.escribir(self.carpeta(nombre + '.wav'), datos, subtype='FLOAT')
            for modo in ('natural', 'estudio'):
                with self.subTest(fila=nombre, modo=modo):
                    salida = self.carpeta('%s-%s.wav' % (nombre, modo))
                    estado, lineas = ayuda.correr_aqui(clip, '--modo', modo, '--salida', salida)
                    self.assertEqual(lineas[-1], 'LISTO', lineas)
                    y, _ = sf.read(salida)
                    self.assertLessEqual(pico(y, SR), TECHO)
                    cuerpo = np.abs(y[SR // 2:3 * SR // 2]).max()
                    # The last 40 ms (the frames that see the end) stay at the clip's level.
                    self.assertLessEqual(np.abs(y[-int(0.04 * SR):]).max(), 1.05 * cuerpo + 1e-6)


class PruebaSenalesRaras(unittest.TestCase):
    """Odd signals, rates, lengths and channel counts, drawn from a fixed seed."""

    def setUp(self):
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)

    def senales(self):
        rng = np.random.default_rng(2121)
        casos = []
        for i in range(14):
            sr = int(rng.choice([8000, 16000, 22050, 44100, 48000, 96000]))
            n = int(rng.choice([1, 500, int(0.4 * sr), int(1.3 * sr)]))
            canales = int(rng.choice([1, 1, 2, 3, 8]))
            t = np.arange(n) / sr
            tipo = ['continua', 'cuadrada', 'nyquist', 'impulsos', 'recortada', 'ruido', 'seno', 'chirrido'][i % 8]
            if tipo == 'continua':
                x = np.full(n, rng.choice([-1.0, 1.0]) * rng.uniform(0.1, 1.0))
            elif tipo == 'cuadrada':
                x = np.sign(np.sin(2 * np.pi * rng.uniform(50, 2000) * t) + 1e-9)
            elif tipo == 'nyquist':
                x = np.where(np.arange(n) % 2 == 0, 1.0, -1.0)
            elif tipo == 'impulsos':
                x = (np.arange(n) % max(1, int(rng.integers(50, 5000))) == 0).astype(float)
            elif tipo == 'recortada':
                x = np.clip(ayuda.voz_sintetica(sr=sr, segundos=max(n / sr, 0.001))[:n] * 30.0, -1.0, 1.0)
            elif tipo == 'ruido':
                x = np.clip(rng.standard_normal(n), -1.0, 1.0)
            elif tipo == 'seno':
                x = np.sin(2 * np.pi * rng.uniform(20, sr / 2.1) * t)
            else:
                x = np.sin(2 * np.pi * (20 + (sr / 4) * t / max(t[-1] if n else 1, 1e-9)) * t)
            x = np.stack([x * (1.0 if c == 0 else rng.uniform(-1, 1)) for c in range(canales)], axis=1)
            if rng.random() < 0.4 and n > 10:
                x[rng.integers(0, n, size=3), rng.integers(0, canales, size=3)] = rng.choice([np.nan, np.inf, -np.inf])
            casos.append(('%d %s %d Hz %d muestras %d canales' % (i, tipo, sr, n, canales), x, sr))
        return casos

    def test_nunca_un_error_interno_ni_una_muestra_no_finita(self):
        for nombre, x, sr in self.senales():
            clip = ayuda.escribir(self.carpeta('raro.wav'), x, sr=sr, subtype='FLOAT')
            for modo in ('natural', 'estudio'):
                with self.subTest(caso=nombre, modo=modo):
                    salida = self.carpeta('raro-%s.wav' % modo)
                    estado, lineas = ayuda.correr_aqui(clip, '--modo', modo, '--salida', salida)
                    self.assertEqual(ayuda.errores(lineas), [])
                    self.assertEqual(lineas[-1], 'LISTO')
                    info = sf.info(salida)
                    self.assertEqual((info.samplerate, info.channels, info.frames), (sr, x.shape[1], x.shape[0]))
                    y, _ = sf.read(salida, always_2d=True)
                    self.assertTrue(np.all(np.isfinite(y)))
                    self.assertLessEqual(pico(y, sr), TECHO)


if __name__ == '__main__':
    unittest.main()
