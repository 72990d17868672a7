"""The last step of every result: the loudness gain, the true-peak limiter and the writers,
with the result measured as it is written, and the report that comes of it.

``Acabado`` takes the result's samples before the ceiling, in blocks: it applies the gain,
hands those samples to the stems (``previos``, which stay unlimited for the remix), limits
them and writes the limited samples to the result (``destinos``). ``medida`` then says what
the written result holds: loudness (whole and speech-gated), true peak, speech level and
pause floor, and the largest reduction the limiter applied.
"""

import numpy as np

import velora_medidas as medidas
from velora_limitador import TECHO_DBTP, Limitador
from velora_presencia import EVENTO, HABLA

# Targets a user can choose, and how far the engine may lift a clip to reach one.
SONORIDADES = {'-16': -16.0, '-14': -14.0, '-23': -23.0, '-24': -24.0, 'mantener': None}
GANANCIA_MAXIMA_DB = 50.0
GANANCIA_MINIMA_DB = -40.0
# A result farther than this from its target gets a corrective pass (the limiter took
# loudness off the peaks); within it, the target counts as reached.
TOLERANCIA_LU = 0.25
ALCANZADO_LU = 0.5
# The most loudness the ceiling may take off the result on the way to a target. Beyond it the
# limiter is no longer catching peaks but squashing the voice itself (speech made of short
# loud syllables, every one of them a peak): the result then stays under its target and the
# report says so, as when the target needs more gain than the engine allows.
PERDIDA_MAXIMA_LU = 6.0


def db_a_lineal(db):
    return float(10.0 ** (db / 20.0))


def ganancia_hacia(medida, objetivo, ya_db=0.0):
    """(gain in dB, whether the target is within the engine's range) to bring a loudness
    ``medida`` to ``objetivo``; ``ya_db`` is gain already applied upstream."""
    if objetivo is None or medida is None:
        return 0.0, objetivo is None
    deseo = objetivo - medida
    acotado = min(max(deseo, GANANCIA_MINIMA_DB - ya_db), GANANCIA_MAXIMA_DB - ya_db)
    return acotado, abs(acotado - deseo) < 1e-9


class Medida:
    """What was measured of a written result (None where not measurable)."""

    def __init__(self, sonoridad=None, sonoridad_habla=None, pico_dbtp=None, habla_db=None, ruido_db=None,
                 limitador_db=0.0):
        self.sonoridad = sonoridad
        self.sonoridad_habla = sonoridad_habla
        self.pico_dbtp = pico_dbtp
        self.habla_db = habla_db
        self.ruido_db = ruido_db
        self.limitador_db = limitador_db

    def referencia(self):
        """The loudness the target refers to: the speech's, or the whole result's when the
        clip holds no speech."""
        return self.sonoridad_habla if self.sonoridad_habla is not None else self.sonoridad


def medir_energias(k, plano, marcas, hop, frecuencia, canales):
    """Loudness and levels from per-frame energies and the frames' marks
    (``velora_presencia.marcas``: speech, events, the rest)."""
    marcas = np.asarray(marcas)
    habla = marcas == HABLA
    eventos = marcas == EVENTO
    return Medida(sonoridad=medidas.sonoridad(k, hop, frecuencia),
                  sonoridad_habla=medidas.sonoridad_habla(k, habla, hop, frecuencia, eventos),
                  habla_db=medidas.nivel(plano, habla, hop, canales),
                  ruido_db=medidas.nivel(plano, medidas.pausas(habla) & ~eventos[:habla.size], hop, canales,
                                         recorte=0.1))


class Acabado:

    def __init__(self, frecuencia, canales, hop, ganancia_db, destinos, previos=(), con_pico=True, ensayo=False):
        self.frecuencia = frecuencia
        self.canales = int(canales)
        self.hop = int(hop)
        self.ganancia_db = float(ganancia_db)
        self._g = np.float32(db_a_lineal(ganancia_db))
        self.destinos = list(destinos)
        self.previos = list(previos)
        # A trial (``ensayo``) limits on sample peaks: close enough to foresee the loudness.
        self.limitador = Limitador(frecuencia, canales, sobremuestreo=1 if ensayo else None)
        self.medidor = medidas.MedidorSalida(frecuencia, canales, hop, con_pico=con_pico, con_plano=not ensayo)

    def empujar(self, x):
        """x: (canales, n) float32, the result before gain and ceiling."""
        if self._g != np.float32(1.0):
            x = x * self._g
        for f in self.previos:
            f(x)
        self._dar(self.limitador.empujar(x))

    escribir = empujar           # a writer's name, for callers that hand blocks to writers

    def terminar(self):
        self._dar(self.limitador.terminar())
        self.medidor.terminar()

    def _dar(self, y):
        if y.shape[1] == 0:
            return
        self.medidor.agregar(y)
        for e in self.destinos:
            e.escribir(y)

    def medida(self, marcas):
        k, plano = self.medidor.energias()
        m = medir_energias(k, plano, marcas, self.hop, self.frecuencia, self.canales)
        m.pico_dbtp = self.medidor.pico_dbtp()
        m.limitador_db = self.limitador.reduccion_maxima_db
        return m


def _cifra(x, decimales=2):
    if x is None:
        return None
    x = float(x)
    return round(x, decimales) if np.isfinite(x) else None


def informe(modo, limpiador, antes, despues, objetivo, alcanzado, natural_fraccion, mezcla=None):
    """The report line's object (version 1). antes/despues: Medida of the input and of the
    result (antes may be None); every number finite or None."""
    antes = antes or Medida()

    def par(a, b):
        return [_cifra(a), _cifra(b)]

    snr_antes = antes.habla_db - antes.ruido_db if antes.habla_db is not None and antes.ruido_db is not None else None
    snr_despues = (despues.habla_db - despues.ruido_db
                   if despues.habla_db is not None and despues.ruido_db is not None else None)
    return {
        'version': 1,
        'modo': modo,
        'limpiador': limpiador,
        'ruido_pausas_db': par(antes.ruido_db, despues.ruido_db),
        'habla_db': par(antes.habla_db, despues.habla_db),
        'snr_db': par(snr_antes, snr_despues),
        'sonoridad_lufs': _cifra(despues.sonoridad),
        'sonoridad_habla_lufs': _cifra(despues.sonoridad_habla),
        'pico_dbtp': _cifra(despues.pico_dbtp),
        'objetivo_lufs': objetivo,
        'objetivo_alcanzado': alcanzado,
        'limitador_db': _cifra(max(0.0, despues.limitador_db or 0.0)),
        'natural_fraccion': None if natural_fraccion is None else _cifra(min(max(natural_fraccion, 0.0), 1.0), 4),
        'mezcla': mezcla,
    }


CORRECCIONES = 3
PASO_SONDA_DB = 3.0


class Sonda:
    """A trial of the ceiling on a version of the result while a measuring pass reads it:
    the limiter (on sample peaks) at the gain the target will probably need and at
    PASO_SONDA_DB more, nothing written, nothing analysed: each trial keeps the mean square
    of its gain over every frame's stretch. ``compensacion`` weighs the version's own frame
    energies with them and predicts (by the line through the two trials: the ceiling takes
    more the louder the signal) the extra gain that brings the limited result to the
    target, so the result's pass lands there without a corrective lift (which re-reads and
    rewrites the whole result)."""

    def __init__(self, frecuencia, canales, hop, ganancia_db):
        self.hop = int(hop)
        self.frecuencia = frecuencia
        self.canales = int(canales)
        self.ganancias_db = (float(ganancia_db), float(ganancia_db) + PASO_SONDA_DB)
        self.limitadores = []
        self._g = []
        self._cuadrados = []
        for i, g in enumerate(self.ganancias_db):
            lim = Limitador(frecuencia, canales, sobremuestreo=1)
            lim.al_dar = self._registro(i)
            self.limitadores.append((lim, np.float32(db_a_lineal(g))))
            self._cuadrados.append(_MediaPorTrama(self.hop))

    def _registro(self, i):
        def registrar(n, g):
            self._cuadrados[i].agregar(n, None if g is None else g * g)
        return registrar

    def empujar(self, x):
        for lim, g in self.limitadores:
            lim.empujar(x * g)

    @staticmethod
    def hace_falta(pico, ganancia_db):
        """Whether a version whose largest sample is ``pico`` can meet the ceiling at about
        ``ganancia_db`` (6 dB of allowance: the studio voice against the natural one, and
        the peaks between samples)."""
        return pico * db_a_lineal(ganancia_db + 6.0) > db_a_lineal(TECHO_DBTP)

    def compensacion(self, marcas, objetivo, ganancia_db, energias_k):
        """Extra gain (dB) for a version that will be given ``ganancia_db`` (which brings its
        loudness to ``objetivo`` before the ceiling); ``energias_k``: that version's K-weighted
        frame energies at unity. 0 when the trials met no ceiling."""
        for lim, _ in self.limitadores:
            lim.terminar()
        if self.limitadores[0][0].reduccion_maxima_db <= 0.0:
            return 0.0
        niveles = []
        for (lim, _), cuadrados, g_db in zip(self.limitadores, self._cuadrados, self.ganancias_db):
            media = cuadrados.medias(energias_k.size)
            k = energias_k * media * 10.0 ** (g_db / 10.0)
            niveles.append(medir_energias(k, np.zeros(k.size), marcas, self.hop, self.frecuencia,
                                          self.canales).referencia())
        l0, l1 = niveles
        if l0 is None or l1 is None:
            return 0.0
        g0, g1 = self.ganancias_db
        pendiente = min(max((l1 - l0) / (g1 - g0), 0.15), 1.0)
        extra = (objetivo - l0) / pendiente + g0 - ganancia_db
        return float(min(max(extra, 0.0), PERDIDA_MAXIMA_LU))


class _MediaPorTrama:
    """Mean of a per-sample gain's square over each frame's stretch of ``hop`` samples (frame
    k: samples k*hop .. (k+1)*hop, close enough for a trial), fed in order: one single
    precision number per frame (what the gain took), stretches at unity (None) cost nothing."""

    def __init__(self, hop):
        self.hop = int(hop)
        self._deficit = np.zeros(0, dtype=np.float32)
        self._pos = 0

    def agregar(self, n, valores):
        if valores is not None:
            t0 = self._pos // self.hop
            inicio = self._pos - t0 * self.hop          # where in its frame the stretch starts
            tramas = -(-(inicio + n) // self.hop)
            falta = np.zeros(tramas * self.hop, dtype=np.float32)
            falta[inicio:inicio + n] = 1.0 - np.asarray(valores, dtype=np.float32)
            if t0 + tramas > self._deficit.size:
                nuevo = np.zeros(max(t0 + tramas, int(self._deficit.size * 1.5) + 1024), dtype=np.float32)
                nuevo[:self._deficit.size] = self._deficit
                self._deficit = nuevo
            self._deficit[t0:t0 + tramas] += falta.reshape(tramas, self.hop).sum(axis=1)
        self._pos += n

    def medias(self, tramas):
        media = np.ones(tramas)
        n = min(tramas, self._deficit.size)
        media[:n] -= self._deficit[:n] / self.hop
        return np.clip(media, 0.0, 1.0)


def entregar(producir, resultado, frecuencia, canales, hop, ganancia_db, objetivo, marcas, ya_db=0.0,
             previos=(), progreso=None, antes_de_corregir=None, extra_db=0.0):
    """The result through the ceiling, at the target.

    producir(acabado) pushes the result's samples (before gain and ceiling) into ``acabado``;
    ``resultado`` is its writer (complete but not yet in place afterwards). The limiter
    takes some loudness off the peaks; when the written result lands farther than
    TOLERANCIA_LU from the target and the gain limit allows, the written result is read
    back and lifted through the ceiling again (at most CORRECCIONES times; each lift is
    sized by how much the last one gained, since the ceiling eats part of it);
    ``antes_de_corregir()`` runs once before the first such pass. ``extra_db``: the part of
    the gain that lifts the result over its target before the ceiling (what the ceiling is
    expected to take back). The lifts stop where the ceiling would take more than
    PERDIDA_MAXIMA_LU in all. Returns (Medida, whether the target was reached; None without
    a target)."""
    acabado = Acabado(frecuencia, canales, hop, ganancia_db, [resultado], previos)
    producir(acabado)
    acabado.terminar()
    medida = acabado.medida(marcas)
    if objetivo is None:
        return medida, None
    referencia = medida.referencia()
    if referencia is None:
        return medida, False
    aplicado = ya_db + ganancia_db
    reduccion = medida.limitador_db
    # What the ceiling took: the unlimited result would stand at the target plus the extra lift.
    perdida = max(0.0, objetivo + extra_db - referencia)
    anterior = None                      # (lift, loudness gained) of the last correction
    for vuelta in range(CORRECCIONES):
        falta = objetivo - referencia
        if abs(falta) <= TOLERANCIA_LU:
            break
        eficacia = 1.0
        if anterior is not None and anterior[0] > 0.0 and falta > 0.0:
            eficacia = min(max(anterior[1] / anterior[0], 0.2), 1.0)
        delta, _ = ganancia_hacia(referencia, referencia + falta / eficacia, aplicado)
        if delta > 0.0:
            # At worst the ceiling takes the whole lift back.
            delta = min(delta, PERDIDA_MAXIMA_LU - perdida)
        if abs(delta) < 0.01 or delta < 0.0 < falta:
            break
        if antes_de_corregir is not None:
            # What the first pass read is no longer needed: its disk goes first.
            antes_de_corregir()
            antes_de_corregir = None
        medida = _corregir(resultado, frecuencia, canales, hop, delta, marcas, progreso)
        aplicado += delta
        reduccion += medida.limitador_db
        nueva = medida.referencia()
        if nueva is None:
            break
        if delta > 0.0:
            perdida += max(0.0, delta - (nueva - referencia))
        anterior = (delta, nueva - referencia)
        referencia = nueva
    medida.limitador_db = reduccion
    return medida, abs(objetivo - referencia) <= ALCANZADO_LU


_BYTES_MUESTRA = {'PCM_16': 2, 'PCM_24': 3, 'PCM_32': 4, 'FLOAT': 4, 'DOUBLE': 8}


def _corregir(resultado, frecuencia, canales, hop, delta, marcas, progreso):
    """Reads the written result back and writes it again ``delta`` dB louder through the
    ceiling, into the same writer; returns the new Medida. An uncompressed file read back
    gives its disk back behind the reader, so the two copies are never both whole."""
    import os
    import velora_compacto as compacto
    from velora_fuente import Fuente
    apartado = resultado.apartar()
    liberador = None
    try:
        resultado.reabrir()
        segundo = Acabado(frecuencia, canales, hop, delta, [resultado])
        with Fuente(apartado) as leido:
            por_frame = _BYTES_MUESTRA.get(resultado.formato.subtipo)
            inicio_datos = None
            if por_frame and resultado.formato.formato in ('WAV', 'WAVEX', 'RF64', 'W64', 'AIFF'):
                # The samples are the file's last bytes, one frame after another.
                por_frame *= canales
                inicio_datos = os.path.getsize(apartado) - leido.frames * por_frame
                if inicio_datos >= 0:
                    liberador = compacto._Liberador(apartado)
            hechos = 0
            for x, _ in leido.bloques(65536):
                segundo.empujar(x)
                hechos += x.shape[1]
                if liberador is not None:
                    liberador.hasta(inicio_datos + hechos * por_frame)
                if progreso is not None:
                    progreso.avanzar(hechos)
        segundo.terminar()
    finally:
        if liberador is not None:
            liberador.cerrar()
        try:
            os.remove(apartado)
        except OSError:
            pass
    return segundo.medida(marcas)
