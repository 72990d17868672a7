"""The cleaners' network in torch (training), the same computation as ``velora_red.Red``."""

import math

import numpy as np
import torch
import torch.nn as nn

ARQUITECTURAS = {
    'v1': {'bandas': 48, 'ocultas': 64, 'dilataciones': [1, 2, 4, 8, 16, 32]},
    'v2': {'bandas': 48, 'ocultas': 128, 'dilataciones': [1, 2, 4, 8, 16, 32, 1, 2, 4, 8, 16, 32]},
}


class RedT(nn.Module):
    def __init__(self, c, repartir):
        super().__init__()
        self.c = c
        h, n = c['ocultas'], c['bandas']
        self.entrada = nn.Linear(4 * n, h)
        self.bloques = nn.ModuleList(nn.Conv1d(h, 2 * h, 3, dilation=d, padding=d) for d in c['dilataciones'])
        for b in self.bloques:
            nn.init.normal_(b.weight, std=0.5 / math.sqrt(3 * h))
            nn.init.zeros_(b.bias)
        self.salida = nn.Linear(h, 3 * n)
        nn.init.normal_(self.salida.weight, std=0.01)
        with torch.no_grad():
            self.salida.bias.zero_()
            self.salida.bias[:n] = 2.0
            self.salida.bias[n:2 * n] = 1.5
        self.suelo = nn.Parameter(torch.full((n,), -4.0))
        self.register_buffer('repartir', torch.as_tensor(np.asarray(repartir, dtype=np.float32)))

    def red(self, x):
        h = torch.relu(self.entrada(x)).transpose(1, 2)
        oc = self.c['ocultas']
        for conv in self.bloques:
            u = conv(h)
            h = h + torch.tanh(u[:, :oc]) * torch.sigmoid(u[:, oc:])
        return self.salida(h.transpose(1, 2))

    def forward(self, x, lgc, desvio):
        """Per-bin gain (B, T, bins) from features (B, T, 4n) and the per-bin inputs."""
        y = self.red(x)
        n = self.c['bandas']
        rt = self.repartir.t()
        a, b, c = y[..., :n] @ rt, y[..., n:2 * n] @ rt, y[..., 2 * n:] @ rt
        piso = torch.sigmoid(self.suelo) @ rt
        return piso + (1 - piso) * torch.sigmoid(a + b * lgc + c * desvio)

    def pesos(self):
        """The tensors of the model file, named as velora_red expects."""
        p = {'entrada.peso': self.entrada.weight, 'entrada.sesgo': self.entrada.bias,
             'salida.peso': self.salida.weight, 'salida.sesgo': self.salida.bias, 'suelo': self.suelo}
        for i, b in enumerate(self.bloques):
            p['bloque%d.peso' % i] = b.weight
            p['bloque%d.sesgo' % i] = b.bias
        return {k: v.detach().cpu().numpy().astype(np.float32) for k, v in p.items()}

    def metadatos(self):
        return {'formato': 'velora-red', 'version': '1', 'bandas': str(self.c['bandas']),
                'ocultas': str(self.c['ocultas']), 'dilataciones': ','.join(str(d) for d in self.c['dilataciones'])}


def ventana(nfft):
    """The engine's periodic square-root Hann window."""
    n = torch.arange(nfft, dtype=torch.float32)
    return torch.sqrt(0.5 - 0.5 * torch.cos(2 * math.pi * n / nfft))


def sintesis(esp, ventana, hop):
    """Overlap-add of the sqrt-Hann frames (the engine's Bloques): (B, T, bins) -> (B, samples)."""
    cuadros = torch.fft.irfft(esp, n=2 * hop, dim=-1) * ventana
    b, t, _ = cuadros.shape
    primeras = cuadros[..., :hop].reshape(b, -1)
    segundas = cuadros[..., hop:].reshape(b, -1)
    return nn.functional.pad(primeras, (0, hop)) + nn.functional.pad(segundas, (hop, 0))


def sisdr(ref, est, eps=1e-8):
    ref = ref - ref.mean(dim=-1, keepdim=True)
    est = est - est.mean(dim=-1, keepdim=True)
    a = (est * ref).sum(-1, keepdim=True) / ((ref * ref).sum(-1, keepdim=True) + eps)
    obj = a * ref
    e = est - obj
    return 10 * torch.log10(((obj * obj).sum(-1) + eps) / ((e * e).sum(-1) + eps))
