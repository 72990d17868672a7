"""The stages the driver runs on STFT frames, and what the studio passes measure.

A spectral stage has ``empujar(esp, pot) -> esp_salida`` for the frames now ready (in
order, maybe fewer than given) and ``terminar() -> esp_salida`` for the frames it still
holds; the driver synthesises whatever comes out.

* ``Limpieza``: a cleaner from ``velora_limpiadores`` with an observer of its output
  (the studio mode's first-pass statistics).
* ``Observacion``: those statistics (room decays, dereverberation statistics, frame
  levels), and the studio chain built from them once the clip was seen.
* ``Regeneracion``: dereverberation and the studio chain on the natural spectrum, with
  the loudness and safeguard measurements of both versions.
"""

import collections

import numpy as np

import velora_acabado as acabado
import velora_cadena as cadena
import velora_medidas as medidas
from velora_desreverb import Desreverberador
from velora_presencia import Presencia
from velora_stft import potencia


class Limpieza:
    """A cleaner stage; ``observar(limpio, pot, g)`` sees each frame it returns, with the
    input power of that very frame (a delayed cleaner returns older frames)."""

    def __init__(self, limpiador, observar=None):
        self.limpiador = limpiador
        self.observar = observar
        self._potencias = collections.deque()

    def empujar(self, esp, pot):
        limpio, g = self.limpiador.empujar(esp, pot)
        self._seguir(limpio, g, pot)
        return limpio

    def terminar(self):
        limpio, g = self.limpiador.terminar()
        self._seguir(limpio, g, None)
        return limpio

    def _seguir(self, limpio, g, pot):
        if self.observar is None:
            return
        if pot is not None and self.limpiador.retraso == 0 and not self._potencias:
            # No delay: the frames returned are the frames given.
            self.observar(limpio, pot, g)
            return
        if pot is not None:
            self._potencias.append(pot)
        self.observar(limpio, self._tomar(limpio.shape[1]), g)

    def _tomar(self, n):
        partes = []
        while n > 0:
            p = self._potencias[0]
            if p.shape[1] <= n:
                partes.append(self._potencias.popleft())
                n -= p.shape[1]
            else:
                partes.append(p[:, :n])
                self._potencias[0] = p[:, n:]
                n = 0
        if not partes:
            return np.zeros((0, 0, 0), dtype=np.float32)
        return partes[0] if len(partes) == 1 else np.concatenate(partes, axis=1)


# ----------------------------------------------------------------------- studio, first pass

class Histograma:
    """Frame levels in 0.5 dB steps, for the leveller's reference level."""

    def __init__(self, tramas_por_tramo=1):
        self.bordes = np.arange(-140.0, 20.5, 0.5)
        self.cuenta = np.zeros(self.bordes.size - 1)
        self.bordes_tramo = np.arange(-140.0, 21.0, 1.0)
        self.tramas_por_tramo = max(1, int(tramas_por_tramo))
        self.tramos = []
        self._tramas = 0

    def agregar(self, niveles):
        self.cuenta += np.histogram(niveles, self.bordes)[0]
        # Per stretch of the clip too, in 1 dB steps, for the leveller (about 1 MB for 2 hours).
        niveles = np.asarray(niveles, dtype=np.float64)
        casilla = np.clip((niveles - self.bordes_tramo[0]).astype(np.int64), 0, self.bordes_tramo.size - 2)
        tramo = (self._tramas + np.arange(niveles.size)) // self.tramas_por_tramo
        self._tramas += niveles.size
        while len(self.tramos) <= (tramo[-1] if tramo.size else -1):
            self.tramos.append(np.zeros(self.bordes_tramo.size - 1, dtype=np.int32))
        for t in np.unique(tramo):
            np.add.at(self.tramos[int(t)], casilla[tramo == t], 1)

    def niveles_de_tramo(self, umbral):
        """Mean speech level (frames above ``umbral``) of every stretch; NaN where a stretch
        holds too little speech to tell."""
        centros = self.bordes_tramo[:-1] + 0.5
        salida = np.full(len(self.tramos), np.nan)
        for i, h in enumerate(self.tramos):
            activo = h * (centros > umbral)
            if activo.sum() >= 0.15 * self.tramas_por_tramo:
                salida[i] = (centros * activo).sum() / activo.sum()
        return salida

    def nivel_habla(self):
        total = self.cuenta.sum()
        if total == 0:
            return -30.0
        acumulado = np.cumsum(self.cuenta)
        centros = 0.5 * (self.bordes[:-1] + self.bordes[1:])
        p90 = centros[np.searchsorted(acumulado, 0.9 * total)]
        activo = centros > p90 - 25.0
        cuenta = self.cuenta * activo
        if cuenta.sum() == 0:
            return float(p90)
        mediana = centros[np.searchsorted(np.cumsum(cuenta), 0.5 * cuenta.sum())]
        return float(mediana)

    def media_activa(self, referencia, margen=20.0):
        """Mean level of the frames the leveller counts as speech (above referencia - margen):
        where its follower settles over the whole clip."""
        centros = 0.5 * (self.bordes[:-1] + self.bordes[1:])
        cuenta = self.cuenta * (centros > referencia - margen)
        if cuenta.sum() == 0:
            return float(referencia)
        return float((centros * cuenta).sum() / cuenta.sum())


class Observacion:
    """What the studio chain needs to know of the whole clip, gathered from the cleaned
    frames of the first pass: the room's decays, the dereverberation statistics and the
    frame levels."""

    def __init__(self, ajustes):
        self.ajustes = ajustes
        self.sala = cadena.EstimadorSala(ajustes.frecuencia, ajustes.hop, ajustes.nfft)
        self.desreverb = Desreverberador(ajustes.frecuencia, ajustes.nfft, ajustes.canales,
                                         compartido=ajustes.compartido)
        self.niveles = Histograma(int(round(cadena.TRAMO_NIVELADOR_S * ajustes.frecuencia / ajustes.hop)))

    def __call__(self, limpio, pot, g):
        if limpio.shape[1]:
            self.desreverb.agregar(limpio)
            limpia = pot * (g * g)
            e_db = cadena.nivel_db(limpia.mean(axis=(0, 2)))
            self.sala.agregar_potencia(limpia)
            self.niveles.agregar(e_db)

    def t60(self):
        return self.sala.t60()

    def cadena(self, t60):
        """The studio chain for this clip; solves the dereverberation filters first."""
        aj = self.ajustes
        referencia = self.niveles.nivel_habla()
        self.desreverb.preparar()
        # The room stage works as far as the clip's decays show a room.
        sala = self.sala.reverberacion()
        self.desreverb.decidir(sala)
        return cadena.Estudio(aj.frecuencia, aj.nfft, aj.canales, t60, referencia, compartido=aj.compartido,
                              reverberacion=sala,
                              nivel_medio_db=self.niveles.media_activa(referencia),
                              niveles_tramo=self.niveles.niveles_de_tramo(referencia - 20.0),
                              tramas_por_tramo=self.niveles.tramas_por_tramo)


# ----------------------------------------------------------------------- studio, second pass

class Regeneracion:
    """Dereverberation and the studio chain on the natural spectrum, measuring both
    versions on the way (loudness, and the safeguard's statistics)."""

    def __init__(self, ajustes, desreverb, cadena_estudio):
        self.desreverb = desreverb
        self.cadena = cadena_estudio
        self.ajustes = ajustes
        self.e_n = medidas.EnergiasEspectrales(ajustes.frecuencia, ajustes.nfft, ('k',))
        self.e_s = medidas.EnergiasEspectrales(ajustes.frecuencia, ajustes.nfft, ('k',))
        self.guardian = cadena.Guardian(ajustes.frecuencia, ajustes.nfft)
        self._vacio = np.zeros((ajustes.canales, 0, ajustes.nfft // 2 + 1), dtype=np.complex64)

    def natural_leido(self, x):
        self.guardian.agregar_muestras('n', x)

    def estudio_escrito(self, y):
        self.guardian.agregar_muestras('s', y)

    def empujar(self, esp, pot):
        esp_d = self.desreverb.aplicar(esp)
        pot_d = potencia(esp_d)
        esp_s, g = self.cadena.procesar(esp_d, pot_d)
        # The power of each version once, summed over the channels, for every measurement.
        pot_n = pot.sum(axis=0)
        pot_s = (pot_d * (g * g)).sum(axis=0)
        self.e_n.agregar_sumada(pot_n)
        self.e_s.agregar_sumada(pot_s)
        self.guardian.agregar_potencias(pot_n, pot_s)
        return esp_s

    def terminar(self):
        return self._vacio

    def ganancias(self, mascara):
        """(studio gain, natural gain, whether both reach the target): linear gains that
        bring each version's speech-gated loudness to the run's target (1 for "mantener";
        within the engine's gain limits). The limiter then holds the peaks."""
        aj = self.ajustes
        objetivo = aj.objetivo
        if objetivo is None:
            return 1.0, 1.0, None
        resultado = []
        alcanzado = True
        for e in (self.e_s, self.e_n):
            k, plano = e.energias()
            medida = acabado.medir_energias(k, plano, mascara, aj.hop, aj.frecuencia, aj.canales).referencia()
            db, posible = acabado.ganancia_hacia(medida, objetivo)
            alcanzado = alcanzado and posible and medida is not None
            resultado.append(acabado.db_a_lineal(db))
        return resultado[0], resultado[1], alcanzado


class Medicion:
    """What the first pass learns for the loudness target and the report: where the clip
    holds speech (from the cleaned frames), and the energies of the clip and of the cleaned
    version, frame by frame."""

    def __init__(self, ajustes):
        self.ajustes = ajustes
        self.presencia = Presencia(ajustes.frecuencia, ajustes.nfft)
        self.entrada = medidas.EnergiasEspectrales(ajustes.frecuencia, ajustes.nfft, ('plano',))
        self.limpio = medidas.EnergiasEspectrales(ajustes.frecuencia, ajustes.nfft, ('k',))
        self._mascara = None
        self.pico_limpio = 0.0            # the cleaned version's largest sample, as written

    def __call__(self, limpio, pot, g):
        if limpio.shape[1]:
            self.entrada.agregar(pot)
            self.limpio_visto(pot * (g * g))

    def limpio_visto(self, potencia_limpia):
        self.presencia.agregar(potencia_limpia)
        self.limpio.agregar(potencia_limpia)

    def escrito(self, y):
        """Sees the cleaned version's samples as they are written."""
        if y.size:
            self.pico_limpio = max(self.pico_limpio, float(np.abs(y).max()))

    def mascara(self):
        if self._mascara is None:
            self._mascara = self.presencia.marcas()
        return self._mascara

    def antes(self):
        """The clip's speech level and pause floor."""
        k, plano = self.entrada.energias()
        return acabado.medir_energias(k, plano, self.mascara(), self.ajustes.hop, self.ajustes.frecuencia,
                                      self.ajustes.canales)

    def limpia(self):
        """The cleaned version's loudness and levels (before any gain)."""
        k, plano = self.limpio.energias()
        return acabado.medir_energias(k, plano, self.mascara(), self.ajustes.hop, self.ajustes.frecuencia,
                                      self.ajustes.canales)


class Observadores:
    """Several observers of the cleaned frames as one."""

    def __init__(self, *observadores):
        self.observadores = [o for o in observadores if o is not None]

    def __call__(self, limpio, pot, g):
        for o in self.observadores:
            o(limpio, pot, g)
