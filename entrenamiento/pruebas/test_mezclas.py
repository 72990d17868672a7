"""The training mixtures: procedural textures and the examples' variations, on a tiny corpus of
generated audio (no data package needed)."""

import json
import os
import sys
import tempfile
import unittest

import numpy as np

AQUI = os.path.dirname(os.path.abspath(__file__))
ENTRENAMIENTO = os.path.dirname(AQUI)
if ENTRENAMIENTO not in sys.path:
    sys.path.insert(0, ENTRENAMIENTO)

import mezclas  # noqa: E402
import texturas  # noqa: E402

SR = mezclas.SR


def potencia_sobre(x, hz):
    """Fraction of x's power above ``hz``."""
    p = np.abs(np.fft.rfft(x)) ** 2
    f = np.fft.rfftfreq(x.size, 1.0 / SR)
    return p[f > hz].sum() / max(p.sum(), 1e-30)


def corpus_de_prueba(carpeta):
    """Two training speakers of harmonic 'syllables' and one noise source, as corpus.py stores them."""
    rng = np.random.default_rng(3)
    hablantes, ruidos = {}, {}
    for nombre, f0 in (('prueba-a', 120.0), ('prueba-b', 220.0)):
        frases, trozos, pos = [], [], 0
        for _ in range(4):
            n = int(rng.uniform(0.4, 0.9) * SR)
            t = np.arange(n) / SR
            x = sum(np.sin(2 * np.pi * h * f0 * t) / h for h in range(1, 30)) * np.hanning(n)
            x = 0.9 * x / np.abs(x).max()
            frases.append({'inicio': pos, 'n': n, 'ancho_hz': 20000, 'archivo': nombre})
            trozos.append(x)
            pos += n
        np.save(os.path.join(carpeta, 'habla_%s.npy' % nombre),
                np.round(np.concatenate(trozos) * 32767).astype(np.int16))
        hablantes[nombre] = {'frases': frases, 'segundos': pos / SR, 'tono_hz': f0, 'sexo': 'm', 'validacion': False}
    np.save(os.path.join(carpeta, 'ruido_prueba-r.npy'), np.round(rng.uniform(-0.5, 0.5, 3 * SR) * 32767).astype(np.int16))
    ruidos['prueba-r'] = {'archivos': 1, 'segundos': 3.0, 'categoria': 'efecto', 'validacion': False}
    indice = {'version': 3, 'sr': SR, 'hablantes': hablantes, 'ruidos': ruidos, 'carpeta': carpeta}
    with open(os.path.join(carpeta, 'indice.json'), 'w') as f:
        json.dump(indice, f)
    return indice


class PruebaTexturas(unittest.TestCase):
    def test_cada_textura_finita_con_su_semilla(self):
        n = SR // 2
        for tipo in texturas.TIPOS:
            with self.subTest(tipo=tipo):
                a = texturas.textura(n, np.random.default_rng(7), SR, tipo)
                b = texturas.textura(n, np.random.default_rng(7), SR, tipo)
                c = texturas.textura(n, np.random.default_rng(8), SR, tipo)
                self.assertEqual(a.shape, (n,))
                self.assertTrue(np.all(np.isfinite(a)))
                self.assertAlmostEqual(float(np.sqrt(np.mean(a ** 2))), 1.0, places=3)
                np.testing.assert_array_equal(a, b)
                self.assertGreater(np.abs(a - c).max(), 0.1)

    def test_la_envolvente_manda_en_tiempo_y_frecuencia(self):
        # Silent above 2 kHz, and silent in the second half: the texture must be too.
        n = SR
        tramas = n // texturas.HOP + 3
        f = np.fft.rfftfreq(texturas.NFFT, 1.0 / SR)
        amp = np.where(f[None, :] < 2000.0, 1.0, 0.0) * np.where(np.arange(tramas)[:, None] < tramas // 2, 1.0, 0.0)
        y = texturas.bajo_envolvente(n, amp, np.random.default_rng(2))
        primera, segunda = y[:n // 2 - texturas.NFFT], y[n // 2 + texturas.NFFT:]
        self.assertLess(potencia_sobre(primera, 2500.0), 1e-3)
        self.assertLess(np.mean(segunda ** 2), 1e-6 * np.mean(primera ** 2))


class PruebaVariaciones(unittest.TestCase):
    def test_limitar_banda_quita_lo_de_arriba_y_deja_lo_de_abajo(self):
        t = np.arange(SR) / SR
        x = np.sin(2 * np.pi * 1000 * t) + np.sin(2 * np.pi * 9000 * t)
        for banda, queda in ((8000, False), (22050, True)):
            with self.subTest(banda=banda):
                y = mezclas.limitar_banda(x, banda)
                self.assertEqual(y.shape, x.shape)
                arriba = potencia_sobre(y[SR // 10:-SR // 10], 5000.0)
                if queda:
                    self.assertGreater(arriba, 0.4)
                else:
                    self.assertLess(arriba, 1e-4)

    def test_velocidad_cambia_la_duracion_y_el_tono(self):
        t = np.arange(SR) / SR
        x = np.sin(2 * np.pi * 440 * t)
        y = mezclas.velocidad(x, 1.1)
        self.assertAlmostEqual(y.size / x.size, 1 / 1.1, places=2)
        f = np.fft.rfftfreq(y.size, 1.0 / SR)[np.argmax(np.abs(np.fft.rfft(y)))]
        self.assertAlmostEqual(f, 484.0, delta=3.0)

    def test_ejemplos_sembrados_y_de_banda_limitada(self):
        with tempfile.TemporaryDirectory(prefix='velora-mezclas-') as carpeta:
            fuentes = mezclas.Fuentes(corpus_de_prueba(carpeta), validacion=False)
            a = mezclas.ejemplo(fuentes, np.random.default_rng(5), 1.5)
            b = mezclas.ejemplo(fuentes, np.random.default_rng(5), 1.5)
            np.testing.assert_array_equal(a['ruidoso'], b['ruidoso'])
            self.assertEqual(a['ruidoso'].shape, (int(1.5 * SR),))
            # Every variation on at once: still finite, the right length and level, and with the
            # whole recording through 8 kHz nothing is left above 4 kHz, in the input or the target.
            todo = {'limpio': 0.0, 'sala': 1.0, 'eq': 1.0, 'capas': 1.0, 'velocidad': 1.0, 'banda': 1.0,
                    'ruido_velocidad': 1.0, 'ruido_al_reves': 1.0, 'ruido_eq': 1.0}
            vistos = 0
            for semilla in range(40):
                e = mezclas.ejemplo(fuentes, np.random.default_rng(semilla), 1.5, todo)
                for clave in ('ruidoso', 'limpio'):
                    self.assertEqual(e[clave].shape, (int(1.5 * SR),))
                    self.assertTrue(np.all(np.isfinite(e[clave])))
                self.assertLessEqual(np.abs(e['ruidoso']).max(), 0.51)
                self.assertLessEqual(e['ancho_hz'], SR / 2)
                self.assertIn(e['banda'], mezclas.FRECUENCIAS_BANDA)
                self.assertLess(potencia_sobre(e['limpio'], 0.55 * e['banda']), 1e-4)
                if e['toda']:
                    vistos += 1
                    self.assertLess(potencia_sobre(e['ruidoso'], 0.55 * e['banda']), 1e-4)
            self.assertGreater(vistos, 5)


if __name__ == '__main__':
    unittest.main()
