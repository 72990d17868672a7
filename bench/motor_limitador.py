#!/usr/bin/python3
"""What the true-peak limiter does to loud speech: shouted speech and plosives, before and
after, with its gain reduction, for a listening check.

    bench/motor_limitador.py [--carpeta FOLDER]

Material: espeak-ng speech at 48 kHz, one "shouted" take (loud, high pitch, fast) and one
full of plosives (p, t, k, b), each brought to -16 and -14 LUFS (speech-gated, as the engine
measures it) with a plain gain, then through the engine's limiter exactly as a result goes.
For each it prints the largest gain reduction, the share of the speech under 1, 3 and 6 dB
of reduction, the reduction at the plosives' bursts, how fast the gain comes back (time to
within 0.5 dB after the largest reduction) and a pumping figure: how much the level of the
quiet moments right after a limited burst differs from the same moments without the limiter.
With --carpeta it writes every before/after pair there as float WAVs to listen to.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import scipy.signal
import soundfile as sf

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, 'paquete_estudio'))

import velora_medidas as medidas  # noqa: E402
from velora_limitador import Limitador  # noqa: E402
from velora_presencia import HABLA, Presencia  # noqa: E402
from velora_stft import Bloques, potencia  # noqa: E402

SR = 48000
TOMAS = {
    'gritada': ('es', ['-a', '200', '-p', '80', '-s', '190'],
                '¡Cuidado! ¡Aparta de ahí ahora mismo! ¡Te he dicho que no toques eso, que quema!'),
    'oclusivas': ('es', ['-s', '150'],
                  'Papá puso pan para Pepe, bebé bebió, Tomás tocó tambores, Paco compró capas de papel.'),
}


def hablar(voz, extra, texto, carpeta):
    ruta = os.path.join(carpeta, 'toma.wav')
    subprocess.run(['espeak-ng', '-v', voz] + extra + ['-w', ruta, texto], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x, sr = sf.read(ruta)
    return scipy.signal.resample_poly(x, SR, sr)


def marcas_de(x):
    b = Bloques(2048, 1)
    esp = b.analizar(np.concatenate([x[None, :].astype(np.float32), b.relleno_final()], axis=1))
    p = Presencia(SR, 2048)
    p.agregar(potencia(esp))
    return p.marcas()


def sonoridad_habla(x, marcas):
    m = medidas.MedidorSalida(SR, 1, 1024)
    m.agregar(x[None, :])
    m.terminar()
    return medidas.sonoridad_habla(m.energias()[0], marcas == HABLA, 1024, SR, marcas == 2)


def main():
    opciones = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    opciones.add_argument('--carpeta', help='where to write the before/after files')
    args = opciones.parse_args()
    if shutil.which('espeak-ng') is None:
        print('falta espeak-ng: apt-get install espeak-ng')
        return 1
    tmp = tempfile.mkdtemp(prefix='velora-limitador-')
    try:
        print('%-10s %5s %8s %7s %7s %7s %9s %9s %9s %8s' % ('toma', 'LUFS', 'GR max', '>1 dB', '>3 dB', '>6 dB',
                                                              'oclusiva', 'vuelta', 'bombeo', 'después'))
        for nombre, (voz, extra, texto) in TOMAS.items():
            x = hablar(voz, extra, texto, tmp)
            x = np.concatenate([np.zeros(SR // 2), x, np.zeros(SR // 2)])
            marcas = marcas_de(x)
            nivel = sonoridad_habla(x, marcas)
            for objetivo in (-16.0, -14.0):
                antes = (x * 10 ** ((objetivo - nivel) / 20.0)).astype(np.float32)
                lim = Limitador(SR, 1)
                despues = np.concatenate([lim.empujar(antes[None, :])[0], lim.terminar()[0]])
                with np.errstate(divide='ignore', invalid='ignore'):
                    gr = np.where(np.abs(antes) > 1e-4, -20 * np.log10(np.abs(despues) / np.abs(antes)), 0.0)
                gr = np.maximum(gr, 0.0)
                g = gr
                tramas = np.minimum(np.arange(x.size) // 1024, marcas.size - 1)
                habla = marcas[tramas] == HABLA
                fr = [np.mean(g[habla] > u) for u in (1.0, 3.0, 6.0)]
                # Plosive bursts: the loudest 5 ms onsets (largest rise of the envelope).
                envolvente = scipy.signal.lfilter([0.01], [1, -0.99], np.abs(antes))
                subida = np.diff(envolvente, prepend=0.0)
                rafagas = np.argsort(subida)[-20:]
                oclusiva = float(np.median([g[max(0, i - 120):i + 240].max() for i in rafagas]))
                pico = int(np.argmax(g))
                bajo = np.flatnonzero(g[pico:] < 0.5)
                vuelta_ms = 1000.0 * (bajo[0] if bajo.size else g.size - pico) / SR
                # Pumping: the quiet moments (envelope 30 dB under the peak) in the 300 ms after
                # each reduction over 3 dB, their level after the limiter against before.
                tranquilo = envolvente < envolvente.max() * 10 ** (-30 / 20.0)
                tras = np.zeros(x.size, dtype=bool)
                for i in np.flatnonzero(g > 3.0)[::480]:
                    tras[i:i + int(0.3 * SR)] = True
                zona = tranquilo & tras & (np.abs(antes) > 1e-5)
                bombeo = (10 * np.log10(np.mean(despues[zona] ** 2) / np.mean(antes[zona] ** 2))
                          if zona.sum() > 100 else 0.0)
                final = sonoridad_habla(despues, marcas)
                print('%-10s %5.0f %6.1f dB %6.1f%% %6.1f%% %6.1f%% %6.1f dB %6.0f ms %+6.2f dB %8.2f'
                      % (nombre, objetivo, g.max(), 100 * fr[0], 100 * fr[1], 100 * fr[2], oclusiva, vuelta_ms,
                         bombeo, final))
                if args.carpeta:
                    os.makedirs(args.carpeta, exist_ok=True)
                    base = os.path.join(args.carpeta, '%s%+d' % (nombre, int(objetivo)))
                    sf.write(base + '-antes.wav', antes, SR, subtype='FLOAT')
                    sf.write(base + '-despues.wav', despues, SR, subtype='FLOAT')
        print('\n(LUFS: the target the plain gain aimed at; "después": the speech-gated loudness after the'
              '\nlimiter, which the engine then lifts back with its corrective pass)')
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
