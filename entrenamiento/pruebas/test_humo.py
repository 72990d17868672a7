"""Training end to end on seconds of generated audio: a few steps lower the loss, and the exported
models (safetensors for v1, ONNX for v2) give in the engine's numpy code the gains torch gives."""

import os
import sys
import unittest

import numpy as np

AQUI = os.path.dirname(os.path.abspath(__file__))
ENTRENAMIENTO = os.path.dirname(AQUI)
PAQUETE = os.path.join(os.path.dirname(ENTRENAMIENTO), 'paquete_estudio')
for r in (ENTRENAMIENTO, PAQUETE):
    if r not in sys.path:
        sys.path.insert(0, r)

try:
    import torch
except ImportError:          # python3-torch: scripts/setup installs it
    torch = None


def clip_de_prueba(semilla, segundos=2.0, sr=48000):
    """(noisy, clean): harmonic 'syllables' with pauses, in white noise at about 3 dB SNR."""
    rng = np.random.default_rng(semilla)
    t = np.arange(int(sr * segundos)) / sr
    fase = 2 * np.pi * np.cumsum(130.0 + 50.0 * np.sin(2 * np.pi * 0.8 * t)) / sr
    voz = sum(np.sin(h * fase + rng.uniform(0, 6.3)) / h for h in range(1, 40))
    voz *= (np.sin(2 * np.pi * 2.5 * t) > 0.2) * np.hanning(t.size)
    voz = 0.2 * voz / np.abs(voz).max()
    ruido = rng.standard_normal(t.size) * np.sqrt(np.mean(voz[voz != 0] ** 2) / 2.0)
    return (voz + ruido).astype(np.float32), voz.astype(np.float32)


@unittest.skipUnless(torch is not None, 'python3-torch')
class PruebaHumo(unittest.TestCase):
    def test_entrena_y_la_inferencia_numpy_coincide(self):
        import datos
        import entrenar
        import modelo
        import velora_red
        import velora_safetensors
        torch.manual_seed(0)
        torch.set_num_threads(1)
        c = {'bandas': 24, 'ocultas': 16, 'dilataciones': [1, 2, 4]}
        ejemplos = [datos.preparar(*clip_de_prueba(s), 24000.0, c['bandas']) for s in (1, 2)]
        lote = {n: torch.from_numpy(np.stack([e[n] for e in ejemplos])) for n in ('rasgos', 'lgc', 'desvio', 'x', 's')}
        k = torch.tensor([e['k'] for e in ejemplos])
        _, repartir = velora_red.bandas(datos.SR, datos.NFFT, c['bandas'])
        red = modelo.RedT(c, repartir)
        opt = torch.optim.Adam(red.parameters(), lr=3e-3)
        ventana = modelo.ventana(datos.NFFT)
        historia = []
        for _ in range(12):
            p = entrenar.perdidas(red, lote, k, ventana, 0.01)
            opt.zero_grad()
            p['perdida'].backward()
            opt.step()
            historia.append(float(p['perdida']))
        self.assertLess(historia[-1], historia[0])
        with torch.no_grad():
            g_torch = red(lote['rasgos'], lote['lgc'], lote['desvio']).numpy()
        carpeta = self.enterContext_tmp()
        # v1: safetensors written by our own few lines, read by the engine.
        velora_safetensors.escribir(os.path.join(carpeta, 'denoiser.safetensors'), red.pesos(), red.metadatos())
        r1 = velora_red.cargar_v1(carpeta)
        e = ejemplos[0]
        g1 = velora_red.ganancia(r1(e['rasgos'][None]), r1.suelo, e['lgc'][None], e['desvio'][None], repartir)
        np.testing.assert_allclose(g1[0], g_torch[0], atol=1e-4)
        # v2: an ONNX graph that python3-onnx accepts, run by the engine's executor.
        try:
            import onnx
        except ImportError:
            self.skipTest('python3-onnx')
        import onnx_grafo
        import velora_onnx
        ruta = os.path.join(carpeta, 'reuse_la.onnx')
        onnx_grafo.escribir(ruta, red.pesos(), red.metadatos())
        onnx.checker.check_model(onnx.load(ruta))
        r2 = velora_onnx.cargar_v2(carpeta)
        g2 = velora_red.ganancia(r2(e['rasgos'][None]), r2.suelo, e['lgc'][None], e['desvio'][None], repartir)
        np.testing.assert_allclose(g2[0], g_torch[0], atol=1e-4)
        # A later run can start from the shipped files (--desde a folder): the same weights back,
        # from the safetensors file and from the ONNX graph alike.
        for nombre in ('v1', 'v2'):
            otra = modelo.RedT(c, repartir)
            entrenar.cargar_pesos(otra, entrenar.pesos_de_modelos(nombre, carpeta))
            for k, v in red.pesos().items():
                np.testing.assert_array_equal(otra.pesos()[k], v, err_msg='%s %s' % (nombre, k))

    def enterContext_tmp(self):
        import tempfile
        t = tempfile.TemporaryDirectory(prefix='velora-humo-')
        self.addCleanup(t.cleanup)
        return t.name


if __name__ == '__main__':
    unittest.main()
