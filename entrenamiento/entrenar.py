#!/usr/bin/python3
"""Trains a learned cleaner on dynamically mixed examples of the corpus's training side.

    nice -n 10 entrenamiento/entrenar.py --modelo v1 --pasos 20000 --hilos 5 --salida DIR

Seeded: the same seed, settings and corpus give the same model (up to the thread scheduling of
torch's reductions). One progress line per ``--cada`` steps on stdout. Writes DIR/estado.pt
(resumable with --seguir) and, at the end, the model file: DIR/denoiser.safetensors for v1,
DIR/v2.safetensors for v2 (``onnx_grafo.py`` turns it into reuse_la.onnx).

Loss: compressed-magnitude spectral error (power 0.3) with a complex term, a speech-distortion
term (how much of the clean speech the gain takes away, whatever it does to the noise: losing
speech costs more than leaving noise), plus SI-SDR of the resynthesised waveform, all limited to
the band the source speech really has.

``--desde X`` starts the networks from other weights (the weights only: a new optimiser and
schedule): another run's estado.pt, or a folder of shipped models (denoiser.safetensors for v1,
reuse_la.onnx or v2.safetensors for v2), e.g. to go on from the models of a commit with other data.
"""

import os

# One BLAS thread per process (set before numpy loads): the data workers are the parallelism.
for _v in ('OMP_NUM_THREADS', 'OPENBLAS_NUM_THREADS', 'MKL_NUM_THREADS'):
    os.environ[_v] = '1'

import argparse  # noqa: E402
import json  # noqa: E402
import math  # noqa: E402
import sys  # noqa: E402
import time  # noqa: E402

import numpy as np  # noqa: E402

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)


def opciones():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--modelo', default='v1', help='v1, v2 or v1,v2 (both trained on the same batches)')
    p.add_argument('--pasos', type=int, default=20000)
    p.add_argument('--hilos', type=int, default=5, help='threads in all: data workers plus torch')
    p.add_argument('--trabajadores', type=int, default=None, help='data workers (of --hilos; default hilos-2)')
    p.add_argument('--lote', type=int, default=12)
    p.add_argument('--segundos', type=float, default=4.0)
    p.add_argument('--lr', type=float, default=1.5e-3)
    p.add_argument('--semilla', type=int, default=18)
    p.add_argument('--salida', required=True)
    p.add_argument('--corpus', default=None)
    p.add_argument('--cada', type=int, default=50)
    p.add_argument('--seguir', action='store_true')
    p.add_argument('--peso-sisdr', type=float, default=0.01)
    p.add_argument('--peso-voz', type=float, default=1.0, help='weight of the speech-distortion term')
    p.add_argument('--decaimiento', type=float, default=1e-4, help='AdamW weight decay')
    p.add_argument('--calentamiento', type=int, default=300, help='warm-up steps')
    p.add_argument('--desde', default=None, help='estado.pt of another run to start the weights from')
    p.add_argument('--guardar-cada', type=int, default=500)
    p.add_argument('--peso-bandas', type=float, default=0.0,
                   help='0: every bin weighs the same in the spectral terms; 1: every band of the warped '
                        'scale does (most bins lie above 4 kHz, most of the speech below)')
    return p.parse_args()


def main():
    a = opciones()
    trabajadores = a.trabajadores or (max(1, a.hilos - 2) if a.hilos > 2 else 1)
    hilos_torch = max(1, a.hilos - trabajadores)
    import torch
    torch.set_num_threads(hilos_torch)
    torch.manual_seed(a.semilla)
    import corpus
    import datos
    import modelo
    import mezclas
    import velora_red
    indice = corpus.cargar(a.corpus)
    nombres = a.modelo.split(',')
    arqs = [modelo.ARQUITECTURAS[n] for n in nombres]
    if len({c['bandas'] for c in arqs}) != 1:
        raise SystemExit('los modelos entrenados juntos comparten las bandas')
    c = arqs[0]
    _, repartir = velora_red.bandas(datos.SR, datos.NFFT, c['bandas'])
    redes = [modelo.RedT(ci, repartir) for ci in arqs]
    opts = [torch.optim.AdamW(r.parameters(), lr=a.lr, weight_decay=a.decaimiento) for r in redes]
    os.makedirs(a.salida, exist_ok=True)
    estado = os.path.join(a.salida, 'estado.pt')
    inicio = 0
    if a.seguir and os.path.exists(estado):
        e = torch.load(estado)
        for r, o, er, eo in zip(redes, opts, e['redes'], e['opts']):
            r.load_state_dict(er)
            o.load_state_dict(eo)
        inicio = e['paso']
    elif a.desde and os.path.isdir(a.desde):
        for n, r in zip(nombres, redes):
            cargar_pesos(r, pesos_de_modelos(n, a.desde))
    elif a.desde:
        e = torch.load(a.desde)
        for r, er in zip(redes, e['redes']):
            r.load_state_dict(er)

    class Flujo(torch.utils.data.IterableDataset):
        def __iter__(self):
            info = torch.utils.data.get_worker_info()
            w = info.id if info else 0
            fuentes = mezclas.Fuentes(indice, validacion=False)
            return datos.generador(fuentes, [a.semilla, inicio, w], a.segundos, c['bandas'])

    def juntar(lista):
        k = torch.tensor([d['k'] for d in lista])
        return ({n: torch.from_numpy(np.stack([d[n] for d in lista])) for n in ('rasgos', 'lgc', 'desvio', 'x', 's')},
                k)

    cargador = torch.utils.data.DataLoader(Flujo(), batch_size=a.lote, num_workers=trabajadores,
                                           collate_fn=juntar, prefetch_factor=4, persistent_workers=True)
    ventana = modelo.ventana(datos.NFFT)
    pesos_bin = pesos_por_bin(c['bandas'], a.peso_bandas)
    with open(os.path.join(a.salida, 'ajustes.json'), 'w') as f:
        json.dump(dict(vars(a), arquitecturas=dict(zip(nombres, arqs)), trabajadores=trabajadores,
                       hilos_torch=hilos_torch, mezclas=mezclas.OPCIONES), f, indent=1)
    t0 = time.time()
    medias = {}
    paso = inicio
    for lote, k in cargador:
        if paso >= a.pasos:
            break
        lr = a.lr * (0.02 + 0.98 * 0.5 * (1 + math.cos(math.pi * min(1.0, paso / a.pasos))))
        if paso < a.calentamiento:
            lr *= (paso + 1) / float(a.calentamiento)
        for nombre, red, opt in zip(nombres, redes, opts):
            for gr in opt.param_groups:
                gr['lr'] = lr
            partes = perdidas(red, lote, k, ventana, a.peso_sisdr, a.peso_voz, pesos_bin)
            opt.zero_grad()
            partes['perdida'].backward()
            norma = torch.nn.utils.clip_grad_norm_(red.parameters(), 1.0)
            if not (torch.isfinite(partes['perdida']) and torch.isfinite(norma)):
                print('paso %d: %s sin aplicar (pérdida o gradiente no finitos)' % (paso, nombre), flush=True)
                continue
            opt.step()
            for n, v in partes.items():
                medias[(nombre, n)] = medias.get((nombre, n), 0.0) + float(v)
        paso += 1
        if paso % a.cada == 0 or paso == a.pasos:
            dt = time.time() - t0
            ritmo = (paso - inicio) / max(dt, 1e-9)
            partes = ['%s: perdida %.4f mag %.4f cpl %.4f voz %.4f sisdr %.2f dB' % (
                n, medias.get((n, 'perdida'), np.nan) / a.cada, medias.get((n, 'mag'), np.nan) / a.cada,
                medias.get((n, 'cpl'), np.nan) / a.cada, medias.get((n, 'voz'), np.nan) / a.cada,
                medias.get((n, 'sisdr'), np.nan) / a.cada)
                for n in nombres]
            print('paso %d/%d  %s  lr %.2e  %.2f pasos/s  quedan %.0f min' % (
                paso, a.pasos, '  '.join(partes), lr, ritmo, (a.pasos - paso) / max(ritmo, 1e-9) / 60), flush=True)
            medias = {}
        if paso % a.guardar_cada == 0 or paso == a.pasos:
            torch.save({'redes': [r.state_dict() for r in redes], 'opts': [o.state_dict() for o in opts],
                        'paso': paso}, estado + '.nuevo')
            os.replace(estado + '.nuevo', estado)
            for n, r in zip(nombres, redes):
                exportar(r, n, a.salida)
            # Every checkpoint's models kept apart, to be scored on the validation split.
            copia = os.path.join(a.salida, 'paso%06d' % paso)
            os.makedirs(copia, exist_ok=True)
            for n, r in zip(nombres, redes):
                exportar(r, n, copia)
    for n, r in zip(nombres, redes):
        exportar(r, n, a.salida)
    print('hecho en %.1f min' % ((time.time() - t0) / 60), flush=True)


def pesos_por_bin(n_bandas, peso_bandas):
    """Weight of every bin in the spectral terms (mean 1): uniform, or (peso_bandas = 1) each band of
    velora_red's warped scale weighing the same whatever its width, or in between."""
    import torch
    import datos
    import velora_red
    reunir, _ = velora_red.bandas(datos.SR, datos.NFFT, n_bandas)
    por_banda = reunir.sum(axis=0)                        # each band's unit weight spread over its bins
    por_banda = por_banda / por_banda.mean()
    w = (1.0 - peso_bandas) + peso_bandas * por_banda
    return torch.from_numpy((w / w.mean()).astype(np.float32))


def perdidas(red, lote, k, ventana, peso_sisdr, peso_voz=0.0, pesos_bin=None):
    """The loss of one batch and its parts: compressed-magnitude (power 0.3) and complex spectral
    errors, the speech distortion (compressed clean speech the gain removes: (1 - g^0.3) |s|^0.3,
    squared), and SI-SDR of the resynthesised waveform, all within each source's bandwidth (k bins)."""
    import torch
    import modelo
    x, s = lote['x'], lote['s']
    bins = x.shape[-1]
    hop = (bins - 1)
    mascara = (torch.arange(bins)[None, None, :] < k[:, None, None]).float().expand(x.shape[0], x.shape[1], bins)
    ws = modelo.sintesis(s * mascara, ventana, hop)
    if pesos_bin is not None:
        mascara = mascara * pesos_bin
    # Level-free: every example scaled by its own noisy level.
    escala = 1.0 / torch.sqrt((x.real ** 2 + x.imag ** 2).mean(dim=(1, 2), keepdim=True) + 1e-12)

    def modulo(z):
        # |z| with a finite gradient at 0 (digital silence), unlike abs() of a complex tensor.
        return torch.sqrt(z.real ** 2 + z.imag ** 2 + 1e-12)

    ss = s * escala
    ms = modulo(ss)
    as_ = ms ** 0.3
    cs = as_ * ss / ms
    g = red(lote['rasgos'], lote['lgc'], lote['desvio'])
    y = g * x
    ys = y * escala
    my = modulo(ys)
    ay = my ** 0.3
    l_mag = ((ay - as_) ** 2 * mascara).sum() / mascara.sum()
    cy = ay * ys / my
    d = cy - cs
    l_cpl = ((d.real ** 2 + d.imag ** 2) * mascara).sum() / mascara.sum()
    # The gain is real and at most 1: what it does to the clean speech alone is g |s|.
    l_voz = (((1.0 - g.clamp_min(1e-6) ** 0.3) * as_) ** 2 * mascara).sum() / mascara.sum()
    dentro = (torch.arange(bins)[None, None, :] < k[:, None, None]).float()
    wy = modelo.sintesis(y * dentro, ventana, hop)
    l_sdr = -modelo.sisdr(ws, wy).mean()
    return {'perdida': l_mag + 0.3 * l_cpl + peso_voz * l_voz + peso_sisdr * l_sdr, 'mag': l_mag, 'cpl': l_cpl,
            'voz': l_voz, 'sisdr': -l_sdr}


def pesos_de_modelos(nombre, carpeta):
    """The tensors (named as RedT.pesos names them) of a shipped model in ``carpeta``."""
    import velora_safetensors
    if nombre == 'v1' or os.path.exists(os.path.join(carpeta, 'v2.safetensors')):
        return velora_safetensors.leer(os.path.join(carpeta, 'denoiser.safetensors' if nombre == 'v1'
                                                    else 'v2.safetensors'))[0]
    import velora_onnx
    g = velora_onnx.leer(os.path.join(carpeta, velora_onnx.ARCHIVO_V2)).pesos
    p = {'entrada.peso': g['w_in'].T, 'entrada.sesgo': g['b_in'], 'salida.peso': g['w_out'].T,
         'salida.sesgo': g['b_out'], 'suelo': g['suelo_w']}
    i = 0
    while 'w%d' % i in g:
        p['bloque%d.peso' % i], p['bloque%d.sesgo' % i] = g['w%d' % i], g['b%d' % i]
        i += 1
    return p


def cargar_pesos(red, pesos):
    """Puts ``pesos`` (RedT.pesos names) into the torch network; their shapes must match."""
    import torch
    destino = {'entrada.peso': red.entrada.weight, 'entrada.sesgo': red.entrada.bias,
               'salida.peso': red.salida.weight, 'salida.sesgo': red.salida.bias, 'suelo': red.suelo}
    for i, b in enumerate(red.bloques):
        destino['bloque%d.peso' % i], destino['bloque%d.sesgo' % i] = b.weight, b.bias
    if set(destino) != set(pesos):
        raise SystemExit('los pesos de --desde no son de esta arquitectura')
    with torch.no_grad():
        for k, t in destino.items():
            t.copy_(torch.from_numpy(np.ascontiguousarray(pesos[k], dtype=np.float32)))


def exportar(red, nombre, carpeta):
    import velora_safetensors
    velora_safetensors.escribir(os.path.join(carpeta, 'denoiser.safetensors' if nombre == 'v1'
                                             else 'v2.safetensors'), red.pesos(), red.metadatos())


if __name__ == '__main__':
    main()
