"""Delivery as editors check it, against outside measurements: loudness at each target and
true peak under -1 dBTP by ffmpeg's ebur128, integer depth kept, remixes at several blends,
"mantener" changing no level, and every figure of the report against ffmpeg or numpy.

Slow (espeak-ng speech, many runs, ffmpeg on each): run by CTest as its own test, labelled
"lento". Stated tolerances: ffmpeg prints one decimal, so figures compared with it allow
its rounding (0.05) on top of the stated margin.
"""

import json
import os
import re
import shutil
import subprocess
import unittest

import numpy as np
import soundfile as sf

from pruebas import ayuda

SR = 48000
TECHO = -1.0
FRASES = (('es', 'La grabación de esta mañana tiene un ruido constante que no deja oír bien las palabras.'),
          ('en', 'Please remember to check the microphone level before every take in the studio.'),
          ('es+f3', 'Mañana volveremos a grabar la entrevista en la sala pequeña, que suena mucho mejor.'))
HAY = shutil.which('espeak-ng') and shutil.which('ffmpeg')


def ebur128(ruta):
    """(integrated LUFS, true peak dBTP) by ffmpeg."""
    r = subprocess.run(['ffmpeg', '-nostdin', '-hide_banner', '-i', ruta, '-af', 'ebur128=peak=true', '-f', 'null',
                        '-'], capture_output=True, text=True)
    integrada = float(re.findall(r'I:\s+(-?[\d.]+|-inf) LUFS', r.stderr)[-1])
    pico = float(re.findall(r'Peak:\s+(-?[\d.]+|-inf) dBFS', r.stderr)[-1])
    return integrada, pico


def nivel_activo_p56(x, sr):
    """Active speech level by ITU-T P.56 method B, in dB re full scale (square wave = 0 dB),
    written here from the recommendation: envelope with a 30 ms time constant and 200 ms
    hang-over, activity thresholds every 1 dB, the level where the activity's margin to the
    threshold is 15.9 dB."""
    x = np.asarray(x, dtype=np.float64)
    if x.ndim > 1:
        x = x.mean(axis=1) if x.shape[1] > 1 else x[:, 0]
    g = np.exp(-1.0 / (0.03 * sr))
    import scipy.signal
    p = scipy.signal.lfilter([1 - g], [1, -g], np.abs(x))
    q = scipy.signal.lfilter([1 - g], [1, -g], p)
    umbrales = 10.0 ** (np.arange(-100, 1) / 20.0)
    colgar = int(0.2 * sr)
    energia = np.sum(x * x)
    anterior = None
    for c in umbrales:
        activo = q >= c
        # Hang-over: a sample stays active for 200 ms after the envelope falls below c.
        ultimo = np.maximum.accumulate(np.where(activo, np.arange(x.size), -colgar - 1))
        activo = (np.arange(x.size) - ultimo) <= colgar
        n = activo.sum()
        if n == 0:
            break
        a = 10 * np.log10(energia / n)
        margen = a - 20 * np.log10(c)
        if margen <= 15.9:
            if anterior is None:
                return a
            # Between the last two thresholds.
            a0, m0 = anterior
            f = (m0 - 15.9) / max(m0 - margen, 1e-9)
            return a0 + f * (a - a0)
        anterior = (a, margen)
    return None


@unittest.skipUnless(HAY, 'espeak-ng and ffmpeg are needed')
class PruebaEntrega(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        import scipy.signal
        cls.carpeta = ayuda.Carpeta()
        partes = [np.zeros(SR)]
        for voz, texto in FRASES:
            ruta = cls.carpeta('frase.wav')
            subprocess.run(['espeak-ng', '-v', voz, '-s', '160', '-w', ruta, texto], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            x, sr = sf.read(ruta)
            partes += [scipy.signal.resample_poly(x, SR, sr), np.zeros(SR // 4)]
        voz = np.concatenate(partes)
        rng = np.random.default_rng(19)
        ruido = rng.standard_normal(voz.size)
        activo = np.mean(voz[np.abs(voz) > 1e-3] ** 2)
        cls.voz = voz / np.abs(voz).max()
        # Noise 25 dB under the speech: the clip opens with one second of it alone.
        cls.ruidosa = cls.voz + ruido * np.sqrt(activo / np.abs(voz).max() ** 2 / 10 ** 2.5)
        cls.ruidosa /= np.abs(cls.ruidosa).max()

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def clip(self, nombre, pico_db=-6.0, subtipo='PCM_24', datos=None):
        datos = self.ruidosa * 10 ** (pico_db / 20.0) if datos is None else datos
        return ayuda.escribir(self.carpeta(nombre + '.wav'), datos, subtype=subtipo)

    def correr(self, *argumentos):
        estado, lineas = ayuda.correr_aqui(*argumentos)
        self.assertEqual(estado, 0, lineas)
        self.assertEqual(lineas[-1], 'LISTO')
        informes = [json.loads(l[len('INFORME '):]) for l in lineas if l.startswith('INFORME ')]
        self.assertEqual(len(informes), 1, lineas)
        # The report line comes after the result is in place, just before LISTO.
        self.assertTrue(lineas[-2].startswith('INFORME '))
        return informes[0]

    def comprobar(self, ruta, informe, objetivo):
        integrada, pico = ebur128(ruta)
        self.assertLessEqual(pico, TECHO)
        # The report's figures against ffmpeg's on the same file.
        self.assertAlmostEqual(informe['pico_dbtp'], pico, delta=0.25)
        self.assertAlmostEqual(informe['sonoridad_lufs'], integrada, delta=0.25)
        if objetivo is not None:
            self.assertEqual(informe['objetivo_lufs'], objetivo)
            self.assertTrue(informe['objetivo_alcanzado'])
            self.assertAlmostEqual(informe['sonoridad_habla_lufs'], objetivo, delta=0.5)
            # The clip is speech from its first word to its last: whole-file loudness by
            # ffmpeg lands on the target too.
            self.assertAlmostEqual(integrada, objetivo, delta=0.5 + 0.05)
        return integrada, pico

    def test_cada_objetivo_a_cada_nivel(self):
        saturada = np.clip(self.ruidosa * 8.0, -1.0, 1.0)
        niveles = [('-40 dBFS', -40.0, None), ('-20 dBFS', -20.0, None), ('-6 dBFS', -6.0, None),
                   ('-3 dBFS', -3.0, None), ('saturada', None, saturada)]
        for nombre, pico_db, datos in niveles:
            for modo, objetivos in (('estudio', ('-16', '-14', '-23', '-24')), ('natural', ('-16', '-23'))):
                for objetivo in objetivos:
                    with self.subTest(nivel=nombre, modo=modo, objetivo=objetivo):
                        clip = self.clip('n%s' % nombre, pico_db if pico_db is not None else 0.0,
                                         datos=datos)
                        salida = self.carpeta('r-%s-%s%s.wav' % (nombre, modo, objetivo))
                        informe = self.correr(clip, '--modo', modo, '--salida', salida, '--sonoridad', objetivo)
                        self.comprobar(salida, informe, float(objetivo))

    def test_el_techo_no_aplasta_la_voz(self):
        """Speech in short loud bursts, every syllable a peak: a target it can only reach with the
        limiter squashing the voice (it took 20 LU off to read -14) is left short, and said so."""
        import velora_acabado
        t = np.arange(self.voz.size) / SR
        rafagas = np.convolve(((t % 0.25) < 0.06).astype(float), np.hanning(96) / np.hanning(96).sum(), 'same')
        picuda = self.voz * (0.08 + rafagas)
        picuda *= 0.5 / np.abs(picuda).max()
        for modo in ('natural', 'estudio'):
            with self.subTest(modo=modo):
                clip = self.clip('picuda-' + modo, datos=picuda)
                salida = self.carpeta('picuda-%s-r.wav' % modo)
                informe = self.correr(clip, '--modo', modo, '--salida', salida, '--sonoridad', '-14')
                self.comprobar(salida, informe, None)
                self.assertEqual(informe['objetivo_lufs'], -14.0)
                self.assertFalse(informe['objetivo_alcanzado'])
                self.assertLess(informe['sonoridad_habla_lufs'], -14.5)
                # As loud as the ceiling allows: short of the target by no more than it may take.
                self.assertGreater(informe['sonoridad_habla_lufs'], -14.0 - velora_acabado.PERDIDA_MAXIMA_LU - 0.5)

    def test_la_profundidad_entera_se_mantiene(self):
        for subtipo in ('PCM_16', 'PCM_24'):
            for modo in ('estudio', 'natural'):
                with self.subTest(subtipo=subtipo, modo=modo):
                    clip = self.clip('entero-%s-%s' % (subtipo, modo), -2.0, subtipo)
                    informe = self.correr(clip, '--modo', modo, '--sonoridad', '-14')
                    info = sf.info(clip)
                    self.assertEqual((info.format, info.subtype), ('WAV', subtipo))
                    self.comprobar(clip, informe, -14.0)

    def test_mezclas_con_objetivo_y_techo(self):
        clip = self.clip('para-mezclar', -12.0)
        pistas = self.carpeta('pistas')
        informe = self.correr(clip, '--modo', 'estudio', '--salida', os.path.join(pistas, 'resultado.wav'),
                              '--pistas', pistas)
        self.assertEqual(informe['objetivo_lufs'], -16.0)
        with open(os.path.join(pistas, 'pistas.json'), encoding='utf-8') as f:
            self.assertEqual(json.load(f)['sonoridad'], '-16')
        for intensidad, fondo in (('100.0', '0.0'), ('60.0', '20.0'), ('20.0', '60.0'), ('0.0', '100.0')):
            with self.subTest(intensidad=intensidad, fondo=fondo):
                salida = self.carpeta('mezcla-%s-%s.wav' % (intensidad, fondo))
                informe = self.correr(salida, '--mezclar', pistas, '--intensidad', intensidad, '--fondo', fondo)
                self.assertEqual(informe['mezcla'], {'intensidad': float(intensidad), 'fondo': float(fondo)})
                self.comprobar(salida, informe, -16.0)
        # Another target asked for at the remix wins over the recorded one.
        salida = self.carpeta('mezcla-23.wav')
        informe = self.correr(salida, '--mezclar', pistas, '--intensidad', '50.0', '--fondo', '10.0',
                              '--sonoridad', '-23')
        self.comprobar(salida, informe, -23.0)

    def test_mantener_no_cambia_el_nivel(self):
        clip = self.clip('mantener', -12.0)
        pistas = self.carpeta('pistas-mantener')
        salida = os.path.join(pistas, 'resultado.wav')
        informe = self.correr(clip, '--modo', 'natural', '--salida', salida, '--pistas', pistas,
                              '--sonoridad', 'mantener')
        self.assertIsNone(informe['objetivo_lufs'])
        self.assertIsNone(informe['objetivo_alcanzado'])
        self.assertEqual(informe['limitador_db'], 0.0)
        resultado, _ = sf.read(salida)
        natural, _ = sf.read(os.path.join(pistas, 'natural.wav'))
        np.testing.assert_allclose(resultado, natural, atol=2.0 ** -22)
        self.comprobar(salida, informe, None)
        # A remix that keeps the level writes the mixer's blend as it is.
        remezcla = self.carpeta('remezcla-mantener.wav')
        informe = self.correr(remezcla, '--mezclar', pistas, '--intensidad', '100.0', '--fondo', '30.0')
        self.assertIsNone(informe['objetivo_lufs'])
        original, _ = sf.read(os.path.join(pistas, 'original.wav'))
        y, _ = sf.read(remezcla)
        np.testing.assert_allclose(y, 0.3 * original + 0.7 * natural, atol=2e-6)

    def test_cifras_del_informe_contra_numpy(self):
        clip = self.clip('cifras', -6.0, 'FLOAT')
        salida = self.carpeta('cifras-r.wav')
        informe = self.correr(clip, '--modo', 'estudio', '--salida', salida)
        x, _ = sf.read(clip)
        y, _ = sf.read(salida)
        # The pause floor: the clip opens with one second of noise alone.
        rms = lambda v: 10 * np.log10(np.mean(v ** 2))  # noqa: E731
        self.assertAlmostEqual(informe['ruido_pausas_db'][0], rms(x[int(0.1 * SR):int(0.9 * SR)]), delta=2.0)
        self.assertAlmostEqual(informe['ruido_pausas_db'][1], rms(y[int(0.1 * SR):int(0.9 * SR)]), delta=3.0)
        # Active speech level against P.56 on the same files (a documented equivalent: the
        # engine counts the frames its speech presence marks).
        self.assertAlmostEqual(informe['habla_db'][0], nivel_activo_p56(x, SR), delta=1.5)
        self.assertAlmostEqual(informe['habla_db'][1], nivel_activo_p56(y, SR), delta=1.5)
        for i in (0, 1):
            self.assertAlmostEqual(informe['snr_db'][i], informe['habla_db'][i] - informe['ruido_pausas_db'][i],
                                   delta=0.02)
        self.assertGreater(informe['snr_db'][1], informe['snr_db'][0] + 10.0)
        self.assertTrue(0.0 <= informe['natural_fraccion'] <= 1.0)
        self.assertEqual((informe['version'], informe['modo'], informe['limpiador']), (1, 'estudio', 'rapido'))
        self.comprobar(salida, informe, -16.0)

    def test_un_portazo_no_fija_el_nivel_de_la_voz(self):
        # Quiet speech with one door-slam-like hit at -3 dBFS: the voice lands at the target;
        # measured by ffmpeg on the result without the hit's second.
        rng = np.random.default_rng(4)
        datos = self.ruidosa * 10 ** (-34.0 / 20.0)
        inicio = int(4.0 * SR)
        n = int(0.3 * SR)
        golpe = rng.standard_normal(n) * np.exp(-np.arange(n) / (0.03 * SR))
        datos[inicio:inicio + n] += golpe * (10 ** (-3.0 / 20.0) / np.abs(golpe).max())
        clip = self.clip('portazo', datos=datos)
        salida = self.carpeta('portazo-r.wav')
        informe = self.correr(clip, '--modo', 'estudio', '--salida', salida)
        self.assertAlmostEqual(informe['sonoridad_habla_lufs'], -16.0, delta=0.5)
        y, _ = sf.read(salida)
        sin_golpe = np.concatenate([y[:inicio - SR // 4], y[inicio + SR:]])
        sf.write(self.carpeta('portazo-sin.wav'), sin_golpe, SR, subtype='FLOAT')
        integrada, pico = ebur128(self.carpeta('portazo-sin.wav'))
        self.assertAlmostEqual(integrada, -16.0, delta=1.0)
        self.assertLessEqual(ebur128(salida)[1], TECHO)

    def test_lo_que_no_se_alcanza_se_dice(self):
        clip = self.clip('muy-baja', -75.0, 'FLOAT')
        salida = self.carpeta('muy-baja-r.wav')
        informe = self.correr(clip, '--modo', 'estudio', '--salida', salida, '--sonoridad', '-14')
        self.assertFalse(informe['objetivo_alcanzado'])
        self.assertLess(informe['sonoridad_habla_lufs'], -20.0)
        self.assertLessEqual(ebur128(salida)[1], TECHO)

    def test_valores_malos(self):
        clip = self.clip('malos', -6.0)
        antes = ayuda.bytes_de(clip)
        for valor in ('-200', 'abc', '', '-16.5', 'keep'):
            with self.subTest(valor=valor):
                estado, lineas = ayuda.correr_aqui(clip, '--modo', 'natural', '--sonoridad', valor)
                self.assertEqual(estado, 1)
                self.assertNotIn('LISTO', lineas)
                self.assertIn('ErrorUso', ayuda.errores(lineas)[0])
                self.assertEqual(ayuda.bytes_de(clip), antes)


if __name__ == '__main__':
    unittest.main()
