"""The two jobs of the engine: improving a clip, and remixing a stem set.

Both work in blocks of about a second, so memory stays the same whatever the length of
the clip. The driver only moves blocks: samples come from a source (``velora_fuente``),
go through stages (``velora_limpiadores``, ``velora_etapas``) and end in sinks
(``velora_sumideros``: the result and stem writers, progress); what the run is asked
to do travels in one ``velora_ajustes.Ajustes``.

A clip run in "natural" mode is one pass: read, suppress noise, write. In "estudio" mode
the natural result goes to a float file first (the natural stem when stems are asked
for) while the dereverberation filters learn the room from it, a second pass removes the
late reverberation and runs the studio chain while measuring the loudness and the
safeguard statistics of both versions, and a third pass writes the loudness-normalised
studio result with the natural version crossfaded in where the safeguard rejected the
studio one.

Entry points: ``mejorar`` and ``mezclar`` (a request as ``velora_estudio`` parses it),
``limpiar_clip`` (the first pass over any source into any writers) and ``estudio`` (the
studio passes over a natural result).
"""

import copy
import inspect
import os
import shutil
import tempfile
import time

import numpy as np

import velora_acabado as acabado
import velora_archivos as archivos
import velora_cadena as cadena
import velora_compacto as compacto
import velora_limpiadores as limpiadores
import velora_medidas as medidas
import velora_mezcla as mezcla
import velora_paralelo as paralelo
from velora_ajustes import Ajustes, carpeta_modelos_por_omision
from velora_etapas import Limpieza, Medicion, Observacion, Observadores, Regeneracion
from velora_fuente import Fuente, abrir_clip, comprobar_clip
from velora_limpieza import ruido_de_pausas
from velora_stft import BordeFinal, Bloques, potencia, tamano_trama, unir_tramas
from velora_sumideros import Escritores, Pistas, Progreso

ANALISIS_S = 30.0
PREFIJO_TRABAJO = 'velora-estudio-'
FLOTANTE = archivos.Formato('WAV', 'FLOAT')


def _texto_canales(n):
    return '(1 canal)' if n == 1 else '(%d canales)' % n


def _limpiar_trabajos_viejos():
    """Work folders of runs that were killed (a cancel kills without warning) go after a day."""
    raiz = tempfile.gettempdir()
    limite = time.time() - 24 * 3600
    try:
        nombres = os.listdir(raiz)
    except OSError:
        return
    for n in nombres:
        if n.startswith(PREFIJO_TRABAJO):
            ruta = os.path.join(raiz, n)
            try:
                if os.path.isdir(ruta) and os.path.getmtime(ruta) < limite:
                    shutil.rmtree(ruta, ignore_errors=True)
            except OSError:
                pass


# ----------------------------------------------------------------------- analysis

class Inicio:
    """The analysis of the clip's first seconds: the noise spectrum of its pauses, whether
    the channels carry really different material (two microphones, two people), and the
    frames themselves, which the first pass takes instead of analysing them again."""

    def __init__(self, esp, pot, validas, ruido, distintos):
        self.esp = esp
        self.pot = pot
        self.validas = validas       # frames equal to those of the whole clip's analysis
        self.ruido = ruido
        self.distintos = distintos


def analizar_inicio(fuente, nfft):
    n = int(min(fuente.frames, ANALISIS_S * fuente.frecuencia))
    x = fuente.inicio(n)
    stft = Bloques(nfft, fuente.canales)
    esp = stft.analizar(np.concatenate([x, stft.relleno_final()], axis=1))
    p = potencia(esp)
    # The noise is learned from the excerpt framed by zeros, as it always was.
    ruido = ruido_de_pausas(p)
    distintos = fuente.canales > 1 and canales_distintos(p)
    entero = n == fuente.frames
    # Past the excerpt the frames would see the clip's next samples; when the excerpt is
    # the whole clip its last frames are the clip's own last frames too.
    validas = esp.shape[1] if entero else n // stft.hop
    return Inicio(esp, p, validas, ruido, distintos)


def canales_distintos(p):
    """p: (canales, tramas, bins). Different when the frame-level envelopes do not move
    together or their speech levels are far apart."""
    if p.shape[1] < 8:
        return False
    nivel = cadena.nivel_db(p.sum(axis=2))  # (canales, tramas)
    comun = cadena.nivel_db(p.sum(axis=(0, 2)))
    activo = comun > np.percentile(comun, 90) - 30.0
    if activo.sum() < 8:
        return False
    medias = []
    for c in range(p.shape[0]):
        otros = np.delete(nivel, c, axis=0).mean(axis=0)
        a, b = nivel[c, activo], otros[activo]
        if a.std() < 1e-6 or b.std() < 1e-6:
            return True
        if np.corrcoef(a, b)[0, 1] < 0.6:
            return True
        medias.append(a.mean())
    return max(medias) - min(medias) > 10.0


# ----------------------------------------------------------------------- passes

class _Espectros:
    """The frames of a source block by block, with their power: analysed here, or taken
    from ``inicio`` while its frames last (their analysis is the same, sample for sample).
    The frames past the clip's end are judged as the clip going on (``BordeFinal``)."""

    def __init__(self, ajustes, total, inicio=None):
        self.stft = Bloques(ajustes.nfft, ajustes.canales)
        self.inicio = inicio
        self.usadas = 0
        self.borde = BordeFinal(total, self.stft.hop)

    @property
    def tramas(self):
        """Frames handed out so far (counted from the clip's start): a block of the clip that
        starts elsewhere sets it to its first frame."""
        return self.borde.tramas

    @tramas.setter
    def tramas(self, valor):
        self.borde.tramas = int(valor)

    def de(self, x, ultimo):
        if ultimo:
            x = np.concatenate([x, self.stft.relleno_final()], axis=1)
        esp, pot = self._analizar(x, ultimo)
        return esp, self.borde.ajustar(pot)

    def _analizar(self, x, ultimo):
        if self.inicio is not None:
            m = self.stft.tramas_de(x.shape[1])
            if self.usadas + m <= self.inicio.validas:
                trozo = slice(self.usadas, self.usadas + m)
                self.usadas += m
                esp, pot = self.inicio.esp[:, trozo], self.inicio.pot[:, trozo]
                solape = self.stft.nfft - self.stft.hop
                if not ultimo and x.shape[1] >= solape:
                    self.stft.reanudar(x[:, -solape:])
                return esp, pot
            # The rest of the clip is analysed as it comes; the excerpt's frames can go.
            self.inicio = None
        esp = self.stft.analizar(x)
        return esp, potencia(esp)


def pasada_espectral(fuente, ajustes, etapa, progreso, escribir=(), al_leer=None, inicio=None):
    """One pass over ``fuente``: each block's frames through ``etapa`` (a spectral stage),
    what comes out synthesised and handed to every function of ``escribir``, trimmed to the
    source's length. ``al_leer(x)`` sees each block as read."""
    total = fuente.frames
    espectros = _Espectros(ajustes, total, inicio)
    stft = Bloques(ajustes.nfft, ajustes.canales)
    escritos = 0
    for x, ultimo in fuente.bloques(ajustes.bloque):
        if al_leer is not None:
            al_leer(x)
        esp, pot = espectros.de(x, ultimo)
        salida = etapa.empujar(esp, pot)
        if ultimo:
            salida = unir_tramas(salida, etapa.terminar())
        y = stft.sintetizar(salida)[:, :total - escritos]
        for f in escribir:
            f(y)
        escritos += y.shape[1]
        progreso.avanzar(escritos)


def limpiar_clip(fuente, ajustes, inicio, protocolo, destinos, original=None, observar=None, hasta=0.97):
    """The first pass: noise suppression of the whole clip into ``destinos`` (writers),
    the clip itself into ``original`` when given; ``observar(limpio, pot, g)`` sees the
    cleaned frames."""
    limpiador = limpiadores.crear(ajustes.limpiador, ajustes.frecuencia, ajustes.nfft, ajustes.canales,
                                  inicio.ruido, ajustes.compartido, ajustes.carpeta_modelos)

    def guardar_original(x):
        if x.shape[1]:
            original.escribir(x)

    pasada_espectral(fuente, ajustes, Limpieza(limpiador, observar), Progreso(protocolo, 0.02, hasta, fuente.frames),
                     escribir=[e.escribir for e in destinos if e is not None],
                     al_leer=guardar_original if original is not None else None, inicio=inicio)


class _SoloEstudio:
    """The spectral work of ``Regeneracion`` without its measurements: the final pass gets
    the very studio voice the measuring pass saw, from the same starting state."""

    def __init__(self, desreverb, cadena_estudio, vacio):
        self.desreverb = desreverb
        self.cadena = cadena_estudio
        self._vacio = vacio

    def empujar(self, esp, pot):
        esp_d = self.desreverb.aplicar(esp)
        return self.cadena.procesar(esp_d, potencia(esp_d))[0]

    def terminar(self):
        return self._vacio


def guardar_previo(ajustes):
    """How the studio voice of the measuring pass reaches the final blend: "flotante" (a float
    work file, when stems are written: they are float files and keep every bit, and a run
    with stems takes their space anyway), "compacto" (a compact work file, when the work
    files together stay within the result's size, so a run never takes more than twice its
    result) or None (computed again from the natural version in the last pass)."""
    aj = ajustes
    if aj.carpeta_pistas:
        return 'flotante'
    trabajo = compacto.bytes_compactos(aj.frames, aj.canales) * 2
    return 'compacto' if trabajo <= archivos.bytes_audio(aj.frames, aj.canales, aj.formato) else None


def estudio(natural, ajustes, observacion, protocolo, escritores, desde, medicion=None):
    """The studio passes over the natural result: ``natural`` is its path or a function that
    opens it as a source; ``medicion`` what the first pass learnt of the speech. Returns
    (the result's writer, complete but not yet in place (the stems, when asked for, are);
    the result's Medida; whether the loudness target was reached (None without one); the
    share of the clip where the safeguard used the natural version)."""
    aj = ajustes
    def abrir_natural(ultima=False):
        """ultima: the last pass's reader, behind which a compact file gives its disk back."""
        if not callable(natural):
            return Fuente(natural)
        if 'ultima' in inspect.signature(natural).parameters:
            return natural(ultima=ultima)
        return natural()

    t60 = observacion.t60()
    protocolo.etapa('Cargando el modelo… (sala: T60 %.2f s)' % t60)
    cadena_estudio = observacion.cadena(t60)
    protocolo.etapa('Regenerando la voz…')
    previo = guardar_previo(aj)
    # The chain's starting state, for computing the studio voice again in the last pass.
    inicial = None if previo else copy.deepcopy((observacion.desreverb, cadena_estudio))

    # Pass 2: studio chain on the natural result, measuring both versions.
    e_previo = None
    regeneracion = Regeneracion(aj, observacion.desreverb, cadena_estudio)
    escribir = [regeneracion.estudio_escrito]
    # A trial of the ceiling on the studio voice at the gain the natural version's loudness
    # suggests, for the loudness the limiter will take off.
    sonda = None
    if aj.objetivo is not None and medicion is not None:
        natural_db = medicion.limpia().referencia()
        if natural_db is not None:
            probable_db = acabado.ganancia_hacia(natural_db, aj.objetivo)[0]
            if acabado.Sonda.hace_falta(medicion.pico_limpio, probable_db):
                sonda = acabado.Sonda(aj.frecuencia, aj.canales, aj.hop, probable_db)
                escribir.append(sonda.empujar)
    if previo == 'flotante':
        e_previo = escritores.nuevo(os.path.join(aj.trabajo, 'estudio_previo.wav'), aj.frecuencia, aj.canales,
                                    FLOTANTE, aj.frames)
    elif previo:
        e_previo = escritores.agregar(compacto.EscritorCompacto(os.path.join(aj.trabajo, 'estudio_previo.i16'),
                                                                aj.canales))
    if e_previo is not None:
        escribir.append(e_previo.escribir)
    fin_paso2 = desde + (0.3 if previo else 0.2)
    with abrir_natural() as fuente_natural:
        pasada_espectral(fuente_natural, aj, regeneracion, Progreso(protocolo, desde, fin_paso2, aj.frames),
                         escribir=escribir, al_leer=regeneracion.natural_leido)
    if e_previo is not None:
        escritores.terminar(e_previo)

    # Pass 3: loudness, safeguard and the final blend, through the ceiling.
    protocolo.etapa('Uniendo con los agudos…')
    mascara = medicion.mascara() if medicion is not None else np.zeros(0, dtype=np.uint8)
    g_s, g_n, alcanzable = regeneracion.ganancias(mascara)
    guardian = regeneracion.guardian
    peso = guardian.decidir(g_s, g_n, aj.canales)
    resultado = escritores.nuevo(aj.salida, aj.frecuencia, aj.canales, aj.formato, aj.frames)
    pistas = Pistas(aj.carpeta_pistas)
    previas = []
    if pistas:
        # The studio voice is the natural one less its predicted late reverberation, with
        # real gains on top: it stays sample-aligned with the natural phase and blends with
        # it without comb filtering, so the blend stem is the same signal. The stems stay
        # unlimited: a remix blends them and holds its own ceiling.
        for nombre in ('estudio', 'estudio_fase'):
            previas.append(pistas.nueva(escritores, nombre, aj.frecuencia, aj.canales, aj.frames))
    progreso = Progreso(protocolo, fin_paso2, 0.98, aj.frames)
    cuenta = {'hechos': 0, 'natural': 0.0}
    total = aj.frames

    def mezclar_bloque(xs, nat, destino):
        """xs: the studio voice of the next samples, blended in place and handed on."""
        n = xs.shape[1]
        hechos = cuenta['hechos']
        w = guardian.curva(peso, hechos, n)
        if w.min() >= 1.0:
            # The natural version is read only where the safeguard uses some of it.
            nat.saltar(n)
            xs *= np.float32(g_s)
        else:
            xn = nat.leer(n)
            cuenta['natural'] += float(n - w.sum())
            xs *= w * np.float32(g_s)
            xn *= (np.float32(1.0) - w) * np.float32(g_n)
            xs += xn
        destino.empujar(xs)
        cuenta['hechos'] = hechos + n
        progreso.avanzar(hechos + n)

    def producir(destino):
        if previo:
            abrir_previo = (lambda: Fuente(e_previo.destino)) if previo == 'flotante' else \
                (lambda: compacto.FuenteCompacta(e_previo, aj.frecuencia, ultima_lectura=True))
            with abrir_natural(ultima=True) as nat, abrir_previo() as pre:
                while cuenta['hechos'] < total:
                    mezclar_bloque(pre.leer(min(aj.bloque, total - cuenta['hechos'])), nat, destino)
        else:
            desreverb, cadena_inicial = inicial
            vacio = np.zeros((aj.canales, 0, aj.nfft // 2 + 1), dtype=np.complex64)
            # The blend's reader lags the analysis's: the disk behind it can go.
            with abrir_natural() as fuente_natural, abrir_natural(ultima=True) as nat:
                pasada_espectral(fuente_natural, aj, _SoloEstudio(desreverb, cadena_inicial, vacio),
                                 _SinProgreso(), escribir=[lambda xs: mezclar_bloque(xs, nat, destino)])

    ya_db = 20.0 * np.log10(max(g_s, g_n, 1e-12))
    compensacion = 0.0
    if sonda is not None:
        compensacion = sonda.compensacion(mascara, aj.objetivo, 20.0 * np.log10(max(g_s, 1e-12)),
                                          regeneracion.e_s.energias()[0])
        compensacion = min(compensacion, max(0.0, acabado.GANANCIA_MAXIMA_DB - ya_db))
    medida, alcanzado = acabado.entregar(producir, resultado, aj.frecuencia, aj.canales, aj.hop, compensacion,
                                         aj.objetivo,
                                         mascara, ya_db=ya_db, previos=[e.escribir for e in previas],
                                         progreso=Progreso(protocolo, 0.98, 0.99, aj.frames),
                                         antes_de_corregir=lambda: _vaciar_trabajo(aj.trabajo),
                                         extra_db=compensacion)
    if alcanzado is not None:
        alcanzado = bool(alcanzado and alcanzable)
    for e in previas:
        escritores.terminar(e)
    natural_usado = cuenta['natural']
    if total and natural_usado > 0.0:
        porcentaje = max(1, int(round(100.0 * natural_usado / total)))
        protocolo.etapa('El guardián usó la versión natural en %d %% del clip' % porcentaje)
    return resultado, medida, alcanzado, (natural_usado / total if total else 0.0)


def _vaciar_trabajo(carpeta):
    """Removes the work files of passes that are over (the folder itself stays)."""
    if not carpeta:
        return
    try:
        nombres = os.listdir(carpeta)
    except OSError:
        return
    for n in nombres:
        try:
            os.remove(os.path.join(carpeta, n))
        except OSError:
            pass


class _SinProgreso:
    def avanzar(self, hechos):
        pass


# ----------------------------------------------------------------------- clip run

def mejorar(pedido, protocolo, decodificar, contenedores):
    entrada, salida = pedido['ruta'], pedido['salida']
    carpeta_pistas = pedido.get('pistas')
    comprobar_clip(entrada)
    if os.path.isdir(salida):
        raise ValueError('el destino es una carpeta: %s' % salida)
    _limpiar_trabajos_viejos()
    archivos.borrar_temporal(salida)
    # Only a decoded container, the studio passes and a natural run towards a loudness target
    # (its natural version is measured before it is delivered) need work files.
    con_objetivo = pedido.get('sonoridad') not in (None, 'mantener')
    if pedido['modo'] == 'estudio' or os.path.splitext(entrada)[1].lower() in contenedores or con_objetivo:
        trabajo = tempfile.mkdtemp(prefix=PREFIJO_TRABAJO)
    else:
        trabajo = None
    escritores = Escritores()
    exito = False
    try:
        with abrir_clip(entrada, trabajo, decodificar, contenedores) as fuente:
            formato = archivos.formato_resultado(entrada, fuente.info, salida)
            ajustes = Ajustes(modo=pedido['modo'], salida=salida, formato=formato, frecuencia=fuente.frecuencia,
                              canales=fuente.canales, frames=fuente.frames, trabajo=trabajo,
                              carpeta_pistas=carpeta_pistas, limpiador=pedido.get('limpiador', 'rapido'),
                              carpeta_modelos=pedido.get('modelos') or carpeta_modelos_por_omision(),
                              nucleos=pedido.get('nucleos', 1), sonoridad=pedido.get('sonoridad'))
            _comprobar_espacio(ajustes)
            protocolo.etapa('Leyendo %s %s' % (os.path.basename(entrada), _texto_canales(fuente.canales)))
            protocolo.progreso(0.01)
            if carpeta_pistas:
                os.makedirs(carpeta_pistas, exist_ok=True)
            stems, resultado, hecho = ejecutar_clip(fuente, ajustes, protocolo, escritores)
        if stems:
            _guardar_habla(carpeta_pistas, hecho['mascara'])
            archivos.escribir_manifiesto(carpeta_pistas, float(ajustes.frecuencia), ajustes.frames, stems,
                                         {'canales': ajustes.canales, 'modo': ajustes.modo,
                                          'resultado': {'ruta': salida, 'formato': formato.formato,
                                                        'subtipo': formato.subtipo},
                                          # What a remix of these stems needs to hold the same delivery
                                          # and to report on the same clip.
                                          'sonoridad': ajustes.valor_sonoridad,
                                          'limpiador': ajustes.limpiador,
                                          'natural_fraccion': hecho['informe']['natural_fraccion'],
                                          'entrada': {'habla_db': hecho['informe']['habla_db'][0],
                                                      'ruido_pausas_db': hecho['informe']['ruido_pausas_db'][0]},
                                          'habla': {'archivo': ARCHIVO_HABLA, 'hop': ajustes.hop,
                                                    'tramas': int(hecho['mascara'].size)}})
        # The destination (maybe the clip itself) is replaced last, when nothing can fail any more.
        escritores.colocar(resultado)
        exito = True
        if stems:
            protocolo.pistas_ok()
        # The result is in place: the app may go on while the work files are removed.
        protocolo.progreso(1.0)
        protocolo.informe(hecho['informe'])
        protocolo.listo()
    finally:
        if not exito:
            escritores.abandonar(escritores.terminados)
            archivos.borrar_temporal(salida)
        if trabajo is not None:
            shutil.rmtree(trabajo, ignore_errors=True)


ARCHIVO_HABLA = 'habla.bin'


def _guardar_habla(carpeta, marcas):
    """The frames' marks (speech, events) beside the stems, one byte per frame, for the remix."""
    ruta = os.path.join(carpeta, ARCHIVO_HABLA)
    temporal = ruta + archivos.SUFIJO_TEMPORAL
    with open(temporal, 'wb') as f:
        f.write(np.asarray(marcas, dtype=np.uint8).tobytes())
    os.replace(temporal, ruta)


def _leer_habla(carpeta, descripcion):
    """(marks, hop) a clip run left beside its stems; (None, None) when they are missing or
    do not fit the manifest."""
    try:
        tramas = int(descripcion['tramas'])
        hop = int(descripcion['hop'])
        nombre = str(descripcion['archivo'])
        if os.path.basename(nombre) != nombre or not 0 <= tramas <= 1 << 31 or not 1 <= hop <= 1 << 20:
            raise ValueError(nombre)
        with open(os.path.join(carpeta, nombre), 'rb') as f:
            datos = f.read(tramas + 1)
        if len(datos) != tramas:
            raise ValueError(nombre)
        return np.frombuffer(datos, dtype=np.uint8).copy(), hop
    except (OSError, KeyError, TypeError, ValueError):
        return None, None


def _comprobar_espacio(ajustes):
    """Fails at once, with the system's disk-full error, when the run cannot fit."""
    aj = ajustes
    flotante = archivos.bytes_audio(aj.frames, aj.canales, FLOTANTE)
    necesidades = {}

    def sumar(carpeta, n):
        try:
            clave = os.stat(carpeta).st_dev
        except OSError:
            return
        necesidades.setdefault(clave, [carpeta, 0])[1] += n

    sumar(os.path.dirname(aj.salida) or '.', archivos.bytes_audio(aj.frames, aj.canales, aj.formato))
    if aj.carpeta_pistas:
        sumar(aj.carpeta_pistas, flotante * (4 if aj.estudio else 2))
    if aj.estudio:
        # The natural version (unless its stem is written) and the kept studio voice.
        previo = guardar_previo(aj)
        if previo == 'flotante':
            sumar(aj.trabajo, flotante)
        else:
            sumar(aj.trabajo, compacto.bytes_compactos(aj.frames, aj.canales) * (2 if previo else 1))
    elif aj.objetivo is not None and not aj.carpeta_pistas:
        # The natural version, measured before it is delivered at the target.
        sumar(aj.trabajo, compacto.bytes_compactos(aj.frames, aj.canales))
    for carpeta, n in necesidades.values():
        archivos.espacio_suficiente(carpeta, n)


class _Visto:
    """A writer's stand-in that only shows each block to a function."""

    def __init__(self, funcion):
        self.escribir = funcion


def ejecutar_clip(fuente, ajustes, protocolo, escritores):
    """The whole clip run from an open source; returns (stem names written, the result's
    writer, complete but not yet in place, and what the run found: {"informe": the report's
    object, "mascara": the speech flags})."""
    aj = ajustes
    inicio = analizar_inicio(fuente, aj.nfft)
    aj.distintos = inicio.distintos
    if inicio.distintos:
        protocolo.etapa('Los canales son distintos: se mejora cada uno por separado')
    protocolo.etapa('Limpiando el ruido…')
    protocolo.progreso(0.02)
    pistas = Pistas(aj.carpeta_pistas)

    def pista(nombre):
        return pistas.nueva(escritores, nombre, aj.frecuencia, aj.canales, aj.frames)

    def compacta(nombre):
        # Read back only by the engine's later passes: a compact work file, not a float one.
        e = escritores.agregar(compacto.EscritorCompacto(os.path.join(aj.trabajo, nombre), aj.canales))
        return e, (lambda ultima=False: compacto.FuenteCompacta(e, aj.frecuencia, ultima_lectura=ultima))

    e_original = pista('original') if pistas else None
    acabado_natural = None
    if aj.estudio and pistas:
        e_natural = pista('natural')
        natural = e_natural.destino
        e_resultado = None
    elif aj.estudio:
        e_natural, natural = compacta('natural.i16')
        e_resultado = None
    elif aj.objetivo is not None:
        # Towards a target the natural version is measured first and delivered in a second pass.
        if pistas:
            e_natural = pista('natural')
            natural = e_natural.destino
        else:
            e_natural, natural = compacta('natural.i16')
        e_resultado = None
    else:
        e_natural = pista('natural') if pistas else None
        e_resultado = escritores.nuevo(aj.salida, aj.frecuencia, aj.canales, aj.formato, aj.frames)
        # Its level kept: the natural result goes through the ceiling as it is cleaned.
        acabado_natural = acabado.Acabado(aj.frecuencia, aj.canales, aj.hop, 0.0, [e_resultado])

    # Pass 1: noise suppression.
    decodificado = bool(aj.trabajo) and os.path.dirname(fuente.ruta) == aj.trabajo
    fin_paso1 = 0.55 if aj.estudio else (0.97 if aj.objetivo is None else 0.6)
    observacion = Observacion(aj) if aj.estudio else None
    medicion = Medicion(aj)
    primeros = [acabado_natural if acabado_natural is not None else e_resultado, e_natural, _Visto(medicion.escrito)]
    en_bloques = paralelo.conviene(aj, aj.nucleos)
    if en_bloques:
        # The blocks measure their own frames and, delivering at once, go through the ceiling too.
        paralelo.limpiar_en_bloques(fuente, aj, inicio, Progreso(protocolo, 0.02, fin_paso1, aj.frames), aj.nucleos,
                                    medicion, acabado=acabado_natural,
                                    escribir=[e for e in (e_resultado if acabado_natural is None else None, e_natural)
                                              if e is not None])
    else:
        # A decoded container is read once, in order: its blocks go back to the disk behind the reading.
        limpiar_clip(compacto.Liberando(fuente) if decodificado else fuente, aj, inicio, protocolo, primeros,
                     original=e_original, observar=Observadores(observacion, medicion), hasta=fin_paso1)
    del inicio
    if fuente.sustituidas:
        # Once per run (the app translates it; its log keeps it).
        protocolo.etapa('Se sustituyeron por silencio %d muestras que no eran audio (NaN, infinitas o desmesuradas)'
                        % fuente.sustituidas)
    if e_original is not None:
        escritores.terminar(e_original)
    nombres = ['original', 'natural']
    if e_natural is not None:
        escritores.terminar(e_natural)
    mascara = medicion.mascara()
    natural_fraccion = None
    if decodificado:
        # A decoded container is not read again: its space goes before the later passes.
        fuente.cerrar()
        os.remove(fuente.ruta)
    if aj.estudio:
        e_resultado, medida, alcanzado, natural_fraccion = estudio(natural, aj, observacion, protocolo, escritores,
                                                                   fin_paso1, medicion)
        nombres += ['estudio', 'estudio_fase']
    elif acabado_natural is not None:
        if not en_bloques:
            acabado_natural.terminar()
        medida, alcanzado = acabado_natural.medida(mascara), None
    else:
        e_resultado, medida, alcanzado = _natural_al_objetivo(natural, aj, medicion, protocolo, escritores,
                                                              fin_paso1)
    informe = acabado.informe(aj.modo, aj.limpiador, medicion.antes(), medida, aj.objetivo, alcanzado,
                              natural_fraccion)
    return (nombres if pistas else []), e_resultado, {'informe': informe, 'mascara': mascara}


def _natural_al_objetivo(natural, ajustes, medicion, protocolo, escritores, desde):
    """The natural version, measured in the first pass, delivered at the loudness target."""
    aj = ajustes
    mascara = medicion.mascara()
    ganancia_db, posible = acabado.ganancia_hacia(medicion.limpia().referencia(), aj.objetivo)
    resultado = escritores.nuevo(aj.salida, aj.frecuencia, aj.canales, aj.formato, aj.frames)
    progreso = Progreso(protocolo, desde, 0.97, aj.frames)

    def producir(destino):
        abrir = natural if callable(natural) else (lambda ultima=False: Fuente(natural))
        with abrir(ultima=True) as fuente:
            hechos = 0
            while hechos < aj.frames:
                x = fuente.leer(min(aj.bloque, aj.frames - hechos))
                if x.shape[1] == 0:
                    raise OSError('la versión natural terminó antes de tiempo')
                destino.empujar(x)
                hechos += x.shape[1]
                progreso.avanzar(hechos)

    medida, alcanzado = acabado.entregar(producir, resultado, aj.frecuencia, aj.canales, aj.hop, ganancia_db,
                                         aj.objetivo, mascara, progreso=Progreso(protocolo, 0.97, 0.98, aj.frames),
                                         antes_de_corregir=lambda: _vaciar_trabajo(aj.trabajo))
    return resultado, medida, bool(alcanzado and posible and medicion.limpia().referencia() is not None)


# ----------------------------------------------------------------------- remix

def mezclar(pedido, protocolo):
    salida = pedido['ruta']
    carpeta = pedido['mezclar']
    if not os.path.isdir(carpeta):
        raise mezcla.ErrorPistas('no existe la carpeta de pistas: %s' % carpeta)
    if os.path.isdir(salida):
        raise ValueError('el destino es una carpeta: %s' % salida)
    archivos.borrar_temporal(salida)
    sr, muestras, nombres = mezcla.leer_manifiesto(carpeta)
    datos = mezcla.datos_del_juego(carpeta)
    pistas = mezcla.abrir_pistas(carpeta, muestras, nombres)
    escritor = None
    try:
        gan = mezcla.ganancias(pedido['intensidad'] / 100.0, pedido['fondo'] / 100.0, 'estudio' in nombres)
        canales = min(pistas['natural'].channels, 2)
        frecuencia = int(round(sr))
        formato = archivos.formato_mezcla(salida, mezcla.formato_del_juego(carpeta))
        escritor = archivos.Escritor(salida, frecuencia, canales, formato, muestras)
        protocolo.progreso(0.01)
        # The clip run's loudness choice holds for its remixes unless another is asked for.
        valor = pedido.get('sonoridad') or datos.get('sonoridad')
        objetivo = acabado.SONORIDADES.get(valor) if valor in acabado.SONORIDADES else None
        mascara, hop = _leer_habla(carpeta, datos.get('habla'))
        if mascara is None:
            mascara, hop = np.zeros(0, dtype=np.uint8), tamano_trama(frecuencia) // 2
        bloque = min(65536, muestras)
        usadas = [(pistas[n], g) for n, g in zip(mezcla.NOMBRES, gan) if n in pistas and g != 0]
        lectura = {id(f): np.empty((bloque, f.channels), dtype=np.float32) for f, _ in usadas}
        suma = mezcla.Mezcla(canales, bloque)

        def blend(destino, progreso):
            """One pass over the stems: each block of the blend, (canales, n), to ``destino``."""
            for f, _ in usadas:
                f.seek(0)
            hechos = 0
            while hechos < muestras:
                n = min(bloque, muestras - hechos)
                suma.empezar()
                for f, g in usadas:
                    # The mixer skips a stem whose gain stays zero; the others are read in place.
                    leido = lectura[id(f)][:n]
                    if f.read(n, dtype='float32', always_2d=True, out=leido).shape[0] != n:
                        raise mezcla.ErrorPistas('una pista terminó antes de "muestras"')
                    suma.sumar(leido, g)
                destino(np.ascontiguousarray(suma.resultado(n, recortar=False).T))
                hechos += n
                progreso.avanzar(hechos)

        ganancia_db, posible, desde = 0.0, True, 0.01
        if objetivo is not None:
            # The blend is measured first: its loudness depends on the controls.
            medidor = medidas.MedidorSalida(frecuencia, canales, hop)
            blend(medidor.agregar, Progreso(protocolo, 0.01, 0.4, muestras))
            medidor.terminar()
            k, plano = medidor.energias()
            referencia = acabado.medir_energias(k, plano, mascara, hop, frecuencia, canales).referencia()
            ganancia_db, posible = acabado.ganancia_hacia(referencia, objetivo)
            posible = posible and referencia is not None
            desde = 0.4
        medida, alcanzado = acabado.entregar(lambda destino: blend(destino.empujar,
                                                                   Progreso(protocolo, desde, 0.97, muestras)),
                                             escritor, frecuencia, canales, hop, ganancia_db, objetivo, mascara,
                                             progreso=Progreso(protocolo, 0.97, 0.99, muestras))
        escritor.terminar()
        escritor = None
        protocolo.progreso(1.0)
        entrada = datos.get('entrada') if isinstance(datos.get('entrada'), dict) else {}
        antes = acabado.Medida(habla_db=_numero_o_nada(entrada.get('habla_db')),
                               ruido_db=_numero_o_nada(entrada.get('ruido_pausas_db')))
        modo = datos.get('modo') if datos.get('modo') in ('estudio', 'natural') else None
        limpiador = datos.get('limpiador') if datos.get('limpiador') in limpiadores.NOMBRES else None
        fraccion = _numero_o_nada(datos.get('natural_fraccion'))
        if alcanzado is not None:
            alcanzado = bool(alcanzado and posible)
        protocolo.informe(acabado.informe(
            modo, limpiador, antes, medida, objetivo, alcanzado, fraccion,
            mezcla={'intensidad': _porcentaje(pedido['intensidad']), 'fondo': _porcentaje(pedido['fondo'])}))
    finally:
        if escritor is not None:
            escritor.abandonar()
        for f in pistas.values():
            f.close()


def _numero_o_nada(x):
    return float(x) if isinstance(x, (int, float)) and not isinstance(x, bool) and np.isfinite(x) else None


def _porcentaje(x):
    x = float(x)
    return round(min(max(x, 0.0), 100.0), 2) if np.isfinite(x) else 0.0
