"""A long clip's noise suppression on several cores, with the one-core result.

The suppressor has two parts whose state remembers far back: the noise tracker (a noise
estimate that fell behind a rising noise stays behind until a pause lets it go) and the
pause floor's follower. Neither can be warmed up from a guess, so each runs over the whole
clip in order, in a process of its own: this one follows the noise, a forked one the floor.
They do only what has to be in order, and hand each frame's outcome on: the noise as the
gains see it (written into a block's slot of shared memory) and the floor's band presence
(sent with the block). Helper processes, forked from this one, do everything else for a
block of frames: the spectra, the gains (whose own state, the decision-directed estimate
and the smoothed presence, forgets within a few frames and is warmed up over
``CALENTAMIENTO`` frames before the block's own), the synthesis, the ceiling when the run
delivers the natural version at once (its limiter forgets within a second, also warmed up),
and every measurement the run takes of those frames. A block's samples go to a float work
file, its measurements come back with it; this process appends the blocks to the result in
order and removes each file, so the disk holds a few blocks at a time and every process's
memory stays that of a few blocks.
"""

import copy
import gc
import inspect
import mmap
import os
import pickle
import select
import shutil
import signal
import struct
import tempfile
import threading

import numpy as np

import velora_limpiadores as limpiadores
from velora_fuente import Fuente
from velora_stft import Bloques

TRAMAS_BLOQUE = 1024            # frames per block: about 22 s at 48 kHz (its shared slot: 4.4 MB)
# Frames a block starts before its own: the gains' state agrees to >100 dB after 32, the
# ceiling's release (0.1 s) has forgotten its start after another 48 (a second at 48 kHz).
CALENTAMIENTO = 80
# Frames a helper takes at a time: its working arrays (the ceiling's above all) are per piece,
# and every helper holds them at once; half the run's own piece costs no measurable CPU.
TRAMAS_POR_TROZO = 64
BLOQUES_MINIMOS = 4             # shorter clips are not worth the helpers
PREFIJO = 'velora-estudio-bloques-'


def conviene(ajustes, nucleos):
    """Blocks for a clip run: more than one core, the classical suppressor, a long clip, and
    a natural run without stems (the only one-pass run)."""
    aj = ajustes
    return (int(nucleos or 1) > 1 and aj.limpiador == 'rapido' and not aj.estudio and not aj.carpeta_pistas
            and aj.frames >= BLOQUES_MINIMOS * TRAMAS_BLOQUE * aj.hop)


def conviene_pedido(pedido):
    """The same decision from a clip run's request, before the run: the clip's header only."""
    if 'mezclar' in pedido or pedido.get('modo') != 'natural' or pedido.get('pistas') \
            or pedido.get('limpiador', 'rapido') != 'rapido':
        return False
    try:
        import soundfile as sf
        from velora_stft import tamano_trama
        info = sf.info(pedido['ruta'])
    except Exception:
        return False
    return info.frames >= BLOQUES_MINIMOS * TRAMAS_BLOQUE * (tamano_trama(info.samplerate) // 2)


def _espectros(aj, total, inicio=None, k0=0, previas=None):
    """The first pass's own source of frames and their power (``velora_motor``), started at
    frame ``k0``: a block sees exactly the frames the whole clip's pass sees, the clip's
    edge included."""
    import velora_motor
    clase = velora_motor._Espectros
    extra = {'total': total} if 'total' in inspect.signature(clase).parameters else {}
    espectros = clase(aj, inicio=inicio, **extra)
    if k0:
        espectros.stft.reanudar(previas)
        if hasattr(espectros, 'tramas'):
            espectros.tramas = k0
    return espectros


def _abrir_como(fuente, ruta):
    """The clip opened again the way the run's source was (its clean-up of odd samples too)."""
    extra = {'sanear': fuente.sanear} if hasattr(fuente, 'sanear') else {}
    return Fuente(ruta, **extra)


def _enviar(fd, objeto):
    datos = pickle.dumps(objeto, protocol=pickle.HIGHEST_PROTOCOL)
    datos = struct.pack('<Q', len(datos)) + datos
    vista = memoryview(datos)
    while vista:
        vista = vista[os.write(fd, vista):]


def _recibir(fd):
    cabecera = _exacto(fd, 8)
    if cabecera is None:
        return None
    (n,) = struct.unpack('<Q', cabecera)
    return pickle.loads(_exacto(fd, n))


def _exacto(fd, n):
    partes = []
    while n:
        trozo = os.read(fd, min(n, 1 << 20))
        if not trozo:
            return None
        partes.append(trozo)
        n -= len(trozo)
    return b''.join(partes)


def _proceso_hijo():
    """What every forked process of the blocks does first: default signals, and death with
    the run."""
    for s in (signal.SIGTERM, signal.SIGUSR1, signal.SIGINT):
        signal.signal(s, signal.SIG_DFL)
    try:
        import ctypes
        libc = ctypes.CDLL(None)
        libc.prctl(1, signal.SIGKILL)
    except (OSError, AttributeError):
        pass


def _antes_de_bifurcar():
    """Keeps the pages the forked processes share with this one shared: the collector no
    longer walks (and so writes to) the objects that exist now, and the heap's free pages go
    back to the system."""
    gc.collect()
    gc.freeze()
    _devolver_libre()


def _devolver_libre():
    try:
        import ctypes
        ctypes.CDLL(None).malloc_trim(0)
    except (OSError, AttributeError):
        pass


def _en_arena_propia(trabajo):
    """Runs ``trabajo`` in a thread of its own and hands back its outcome (or raises its
    exception). A forked process inherits the run's heap with its holes (the free space of
    what the run did before), and the allocator serves arrays from those holes before it maps
    new memory: each process would end up with a private copy of most of the heap. A new
    thread allocates from an arena of its own, which holds only what this process uses."""
    salida = {}

    def correr():
        try:
            salida['valor'] = trabajo()
        except BaseException as e:
            salida['error'] = e

    hilo = threading.Thread(target=correr, name='velora-bloques')
    hilo.start()
    hilo.join()
    if 'error' in salida:
        raise salida['error']
    return salida.get('valor')


class _Bloque:
    """Frames j0 .. j1 of the clip are this block's own (its output samples j0*hop ..
    j1*hop); it computes frames k0 .. fin (exclusive) for them: the warm-up before, and
    after them what the ceiling's look-ahead and the meter's last frame need. The last
    block goes on to the clip's last frame."""

    def __init__(self, indice, k0, j0, j1, fin, ultimo):
        self.indice, self.k0, self.j0, self.j1, self.fin, self.ultimo = indice, k0, j0, j1, fin, ultimo
        self.ranura = None


def _bloques(total, hop):
    segmentos = -(-total // hop)
    salida = []
    for j0 in range(0, segmentos, TRAMAS_BLOQUE):
        j1 = min(j0 + TRAMAS_BLOQUE, segmentos)
        ultimo = j1 == segmentos
        # The clip's frames end at most 2 past its segments (the final padding).
        salida.append(_Bloque(len(salida), max(0, j0 - CALENTAMIENTO), j0, j1, segmentos + 2 if ultimo else j1 + 2,
                              ultimo))
    return salida


class _Ranuras:
    """Shared memory (made before the forks) holding, per block being prepared or cleaned,
    each of its frames' noise as the gains see it."""

    def __init__(self, cuantas, filas, bins):
        self.forma = (TRAMAS_BLOQUE + CALENTAMIENTO + 4, filas, bins)
        self.bytes = int(np.prod(self.forma)) * 4
        self.memoria = mmap.mmap(-1, cuantas * self.bytes)
        self.libres = list(range(cuantas))

    def vista(self, ranura):
        return np.frombuffer(self.memoria, dtype=np.float32, count=int(np.prod(self.forma)),
                             offset=ranura * self.bytes).reshape(self.forma)


class _Ayudante:
    def __init__(self, pid, a_hijo, de_hijo):
        self.pid = pid
        self.a_hijo = a_hijo
        self.de_hijo = de_hijo
        self.bloque = None


class _Medidas:
    """What a block measured of its own frames, for the run's measurements (``unir``)."""

    def __init__(self, medicion, pico_limpio, medidor=None, pico=0.0, reduccion_db=0.0):
        self.medicion = medicion
        self.pico_limpio = pico_limpio
        self.medidor = medidor              # (K-weighted, plain) energies of the delivered frames
        self.pico = pico
        self.reduccion_db = reduccion_db


def unir_medicion(destino, parte):
    """Appends a block's ``velora_etapas.Medicion`` (frames after those already in ``destino``)."""
    destino.presencia.energia.extend(parte.presencia.energia)
    destino.presencia.sonoridad.extend(parte.presencia.sonoridad)
    destino.entrada.agregar_energias(*parte.entrada.energias())
    destino.limpio.agregar_energias(*parte.limpio.energias())


def _ayudante(a_hijo, de_hijo, fuente_run, ajustes, etapa, acabado, ranuras, carpeta):
    """A forked helper's life: blocks in, their files and measurements out; never returns."""
    codigo = 0
    try:
        _proceso_hijo()
        # The followers set the pace: given a core first, they are never the ones that wait.
        os.nice(8)
        _en_arena_propia(lambda: _bloques_pedidos(a_hijo, de_hijo, fuente_run, ajustes, etapa, acabado, ranuras,
                                                  carpeta))
    except BaseException:
        codigo = 1
    finally:
        os._exit(codigo)


def _bloques_pedidos(a_hijo, de_hijo, fuente_run, ajustes, etapa, acabado, ranuras, carpeta):
    with _abrir_como(fuente_run, fuente_run.ruta) as fuente:
        while True:
            pedido = _recibir(a_hijo)
            if pedido is None:
                break
            try:
                bloque, presencias = pedido
                ruta, medidas = _un_bloque(fuente, ajustes, copy.deepcopy(etapa), copy.deepcopy(acabado),
                                           ranuras.vista(bloque.ranura), presencias, carpeta, bloque)
                del presencias
                _devolver_libre()           # idle between blocks: only what it keeps
                _enviar(de_hijo, ('ok', bloque.indice, (ruta, medidas)))
            except BaseException as e:
                _enviar(de_hijo, ('error', pedido[0].indice if isinstance(pedido, tuple) else -1,
                                  '%s: %s' % (type(e).__name__, e)))
                break


class _Recorte:
    """Keeps the samples of a stream that fall in [desde, hasta) (clip positions), handing
    them to ``dar``; the stream starts at ``inicio``."""

    def __init__(self, inicio, desde, hasta, dar):
        self.pos, self.desde, self.hasta, self.dar = inicio, desde, hasta, dar

    def escribir(self, y):
        a, b = self.pos, self.pos + y.shape[1]
        self.pos = b
        i, j = max(a, self.desde), min(b, self.hasta)
        if j > i:
            self.dar(y[:, i - a:j - a])


def _un_bloque(fuente, aj, etapa, acabado, efectivo, presencias, carpeta, bloque):
    """Cleans one block from the trackers' outcome of its frames; returns the path of its
    output samples (the natural version, or through the ceiling when ``acabado`` is given)
    and its measurements."""
    import velora_etapas
    hop, nfft, c = aj.hop, aj.nfft, aj.canales
    total = fuente.frames
    k0, j0, j1 = bloque.k0, bloque.j0, bloque.j1
    previas = None
    if k0 > 0:
        fuente.ir((k0 - 1) * hop)
        previas = fuente.leer(nfft - hop)
    else:
        fuente.ir(0)
    espectros = _espectros(aj, total, k0=k0, previas=previas)
    sintesis = Bloques(nfft, c)
    medicion = velora_etapas.Medicion(aj)
    propias = (j0, None if bloque.ultimo else j1)       # the frames this block measures
    desde, hasta = j0 * hop, min(j1 * hop, total)
    pico_limpio = [0.0]
    ruta = os.path.join(carpeta, 'bloque-%06d.f32' % bloque.indice)
    salida = open(ruta, 'wb')

    def guardar(y):
        salida.write(np.ascontiguousarray(y.T).tobytes())

    def limpio_propio(y):
        if y.size:
            pico_limpio[0] = max(pico_limpio[0], float(np.abs(y).max()))
        if acabado is None:
            guardar(y)

    recorte = _Recorte(k0 * hop, desde, hasta, limpio_propio)
    if acabado is not None:
        acabado.destinos = [_Recorte(k0 * hop, desde, hasta, guardar)]
    # Samples the ceiling needs past the block's own: its look-ahead, in whole frames.
    limite_limitador = total if bloque.ultimo else min(total, (j1 + 1) * hop)
    empujadas = k0 * hop
    trama = k0
    pos = k0 * hop
    # Frames k0 .. fin need the samples up to fin * hop; the clip's last block is padded as
    # the whole clip's pass pads it.
    leer_hasta = total if bloque.ultimo else min(bloque.fin * hop, total)
    try:
        while pos < leer_hasta:
            n = min(aj.hop * TRAMAS_POR_TROZO, leer_hasta - pos)
            x = fuente.leer(n)
            if x.shape[1] != n:
                raise RuntimeError('el bloque %d se quedó sin muestras' % bloque.indice)
            pos += n
            esp, pot = espectros.de(x, pos >= total)
            t = pot.shape[1]
            if trama + t > bloque.fin:
                t = bloque.fin - trama
                esp, pot = esp[:, :t], pot[:, :t]
            g = etapa.limpiador.ganancias(pot, efectivo=efectivo[trama - k0:trama - k0 + t])
            g = etapa.suelo.aplicar_presencias(g, presencias[:, trama - k0:trama - k0 + t])
            limpio = esp * g
            # Measured on this block's own frames only (the warm-up belongs to the block before).
            a = max(trama, propias[0])
            b = trama + t if propias[1] is None else min(trama + t, propias[1])
            if b > a:
                medicion(limpio[:, a - trama:b - trama], pot[:, a - trama:b - trama], g[:, a - trama:b - trama])
            trama += t
            y = sintesis.sintetizar(limpio)[:, :max(0, total - recorte.pos)]
            recorte.escribir(y)
            if acabado is not None and empujadas < limite_limitador:
                y = y[:, :limite_limitador - empujadas]
                acabado.empujar(y)
                empujadas += y.shape[1]
        if acabado is None:
            return ruta, _Medidas(medicion, pico_limpio[0])
        medidor = acabado.medidor
        if bloque.ultimo:
            acabado.terminar()
        k, plano = medidor.energias()
        primera = j0 - k0
        ultima = None if bloque.ultimo else j1 - k0
        pico = medidor.pico.maximo if getattr(medidor, 'pico', None) is not None else 0.0
        return ruta, _Medidas(medicion, pico_limpio[0], (k[primera:ultima], plano[primera:ultima]), pico,
                              acabado.limitador.reduccion_maxima_db)
    finally:
        salida.close()


def limpiar_en_bloques(fuente, ajustes, inicio, progreso, nucleos, medicion, acabado=None, escribir=()):
    """The first pass of a natural run over ``fuente`` on ``nucleos`` cores, with the samples
    and the measurements of ``velora_motor.limpiar_clip``: the natural version goes to every
    writer of ``escribir``, or, with ``acabado`` (a ``velora_acabado.Acabado`` nothing was
    pushed into), through its gain and ceiling to its writers, as ``acabado.terminar()``
    would leave it (its measurement included: do not call it). ``medicion``
    (``velora_etapas.Medicion``) ends as the one-core pass leaves it."""
    aj = ajustes
    total = fuente.frames
    bloques = _bloques(total, aj.hop)
    etapa = _etapa_rastreo(aj, inicio)
    filas = 1 if aj.compartido else aj.canales
    ayudantes_n = max(1, int(nucleos) - 1)
    ranuras = _Ranuras(ayudantes_n + 2, filas, aj.nfft // 2 + 1)
    plantilla_acabado = None
    if acabado is not None:
        # Its writers stay here: a block's copy writes its own file.
        destinos, acabado.destinos = acabado.destinos, []
        try:
            plantilla_acabado = copy.deepcopy(acabado)
        finally:
            acabado.destinos = destinos
    carpeta = tempfile.mkdtemp(prefix=PREFIJO)
    ayudantes = []
    seguidor = None
    congelados = gc.get_freeze_count()
    _antes_de_bifurcar()
    try:
        s_r, s_w = os.pipe()
        b_r, b_w = os.pipe()
        _tuberia_grande(b_w)
        pid = os.fork()
        if pid == 0:
            os.close(s_r)
            os.close(b_w)
            _seguidor(b_r, s_w, aj, inicio, bloques)
        os.close(s_w)
        os.close(b_r)
        seguidor = _Ayudante(pid, b_w, s_r)
        # The followers (this process and the pause floor's) take a core each; the helpers share
        # the rest, one at least.
        for _ in range(ayudantes_n):
            a_r, a_w = os.pipe()
            d_r, d_w = os.pipe()
            pid = os.fork()
            if pid == 0:
                os.close(a_w)
                os.close(d_r)
                for otro in ayudantes:
                    os.close(otro.a_hijo)
                    os.close(otro.de_hijo)
                os.close(seguidor.de_hijo)
                os.close(seguidor.a_hijo)
                _ayudante(a_r, d_w, fuente, aj, etapa, plantilla_acabado, ranuras, carpeta)
            os.close(a_r)
            os.close(d_w)
            ayudantes.append(_Ayudante(pid, a_w, d_r))
        _coordinar(fuente, aj, inicio, progreso, bloques, ayudantes, seguidor, ranuras, etapa, medicion, acabado,
                   escribir)
    finally:
        for a in ayudantes + ([seguidor] if seguidor is not None else []):
            for fd in (a.a_hijo, a.de_hijo):
                if fd < 0:
                    continue
                try:
                    os.close(fd)
                except OSError:
                    pass
            try:
                os.kill(a.pid, signal.SIGKILL)
            except OSError:
                pass
            try:
                os.waitpid(a.pid, 0)
            except ChildProcessError:
                pass
        ranuras.memoria.close()
        shutil.rmtree(carpeta, ignore_errors=True)
        if not congelados:
            # Back to the collector (a serving engine's own frozen objects stay frozen).
            gc.unfreeze()


def _etapa_rastreo(aj, inicio):
    return limpiadores.crear('rapido', aj.frecuencia, aj.nfft, aj.canales, inicio.ruido, aj.compartido)


def _seguidor(entrada, s_w, aj, inicio, bloques):
    """A forked process that follows the pause floor over the clip's band powers (sent in
    order by the noise's follower) and sends, block after block, the band presence of the
    block's frames; never returns."""
    codigo = 0
    try:
        _proceso_hijo()
        _en_arena_propia(lambda: _seguir_suelo(entrada, s_w, aj, inicio, bloques))
    except BaseException:
        codigo = 1
    finally:
        os._exit(codigo)


def _seguir_suelo(entrada, s_w, aj, inicio, bloques):
    suelo = _etapa_rastreo(aj, inicio).suelo
    partes = []                       # (first frame, presences) not sent yet
    trama = 0
    siguiente = 0
    while siguiente < len(bloques):
        mensaje = _recibir(entrada)
        if mensaje is None:
            break
        bandas, ultimo = mensaje
        partes.append((trama, suelo.presencias_de_bandas(bandas)))
        trama += bandas.shape[1]
        while siguiente < len(bloques) and (bloques[siguiente].fin <= trama or ultimo):
            b = bloques[siguiente]
            todas = np.concatenate([p for _, p in partes], axis=1)
            base = partes[0][0]
            _enviar(s_w, (b.indice, np.ascontiguousarray(todas[:, b.k0 - base:b.fin - base])))
            siguiente += 1
            if siguiente < len(bloques):
                k0 = bloques[siguiente].k0
                partes = [(base, todas)] if base >= k0 else [(k0, todas[:, k0 - base:])]


def _tuberia_grande(fd):
    """A pipe's buffer as large as the system lets it be (the followers then rarely wait on
    each other)."""
    try:
        import fcntl
        fcntl.fcntl(fd, 1031, 1 << 20)          # F_SETPIPE_SZ
    except (OSError, ImportError):
        pass


def _coordinar(fuente, aj, inicio, progreso, bloques, ayudantes, seguidor, ranuras, etapa, medicion, acabado,
               escribir):
    rastreo = etapa.limpiador
    c = aj.canales
    total = fuente.frames
    presencias = {}                     # block -> the floor's presence of its frames
    listos = {}                         # block -> (its file, its measurements)
    abiertos = []                       # blocks whose slot the tracker is filling
    seguidos = []                       # blocks the tracker is done with, not yet handed out
    estado = {'por_abrir': 0, 'por_escribir': 0, 'escritos': 0, 'recibidas': 0}
    destinos = list(acabado.destinos) if acabado is not None else list(escribir)
    lectura = np.empty((aj.bloque, c), dtype=np.float32)   # writers may clip a block in place

    def atender(esperar):
        """Hands out the blocks both followers are done with, takes finished ones and appends
        them in order."""
        for a in ayudantes:
            if a.bloque is None and seguidos and seguidos[0].indice in presencias \
                    and seguidos[0].indice < estado['por_escribir'] + 2 * len(ayudantes):
                b = seguidos.pop(0)
                _enviar(a.a_hijo, (b, presencias.pop(b.indice)))
                a.bloque = b
        ocupados = [a for a in ayudantes if a.bloque is not None]
        vigiladas = [a.de_hijo for a in ocupados]
        # The floor's presences are taken a few blocks ahead at most (memory stays bounded).
        if seguidor.de_hijo >= 0 and len(presencias) < len(ayudantes) + 3:
            vigiladas.append(seguidor.de_hijo)
        if esperar and not vigiladas:
            raise RuntimeError('los bloques esperan un estado que no llega')
        if vigiladas:
            listas, _, _ = select.select(vigiladas, [], [], None if esperar else 0)
            if seguidor.de_hijo in listas:
                mensaje = _recibir(seguidor.de_hijo)
                if mensaje is None:
                    os.close(seguidor.de_hijo)
                    seguidor.de_hijo = -1
                    if estado['recibidas'] < len(bloques):
                        raise OSError('el proceso del suelo de pausas terminó de golpe')
                else:
                    presencias[mensaje[0]] = mensaje[1]
                    estado['recibidas'] += 1
            for a in ocupados:
                if a.de_hijo in listas:
                    mensaje = _recibir(a.de_hijo)
                    if mensaje is None:
                        raise OSError('un proceso de bloques terminó de golpe')
                    tipo, indice, dato = mensaje
                    if tipo != 'ok':
                        raise RuntimeError(dato)
                    listos[indice] = dato
                    ranuras.libres.append(a.bloque.ranura)
                    a.bloque = None
        while estado['por_escribir'] in listos:
            ruta, medidas = listos.pop(estado['por_escribir'])
            _unir_bloque(medidas)
            with open(ruta, 'rb') as f:
                while True:
                    n = f.readinto(memoryview(lectura).cast('B')) // (4 * c)
                    if not n:
                        break
                    y = lectura[:n].T
                    for e in destinos:
                        e.escribir(y)
                    estado['escritos'] += y.shape[1]
                    progreso.avanzar(estado['escritos'])
            os.remove(ruta)
            estado['por_escribir'] += 1

    def _unir_bloque(medidas):
        unir_medicion(medicion, medidas.medicion)
        medicion.pico_limpio = max(medicion.pico_limpio, medidas.pico_limpio)
        if acabado is not None:
            acabado.medidor._energias.agregar_energias(*medidas.medidor)
            if getattr(acabado.medidor, 'pico', None) is not None:
                acabado.medidor.pico.maximo = max(acabado.medidor.pico.maximo, medidas.pico)
            acabado.limitador.reduccion_maxima_db = max(acabado.limitador.reduccion_maxima_db,
                                                        medidas.reduccion_db)

    espectros = _espectros(aj, total, inicio=inicio)
    propio = np.empty((aj.tramas_por_bloque + 4, ranuras.forma[1], ranuras.forma[2]), dtype=np.float32)
    trama = 0
    for x, ultimo in fuente.bloques(aj.bloque):
        _, pot = espectros.de(x, ultimo)
        t = pot.shape[1]
        if propio.shape[0] < t:
            propio = np.empty((t,) + ranuras.forma[1:], dtype=np.float32)
        efectivo = propio[:t]
        # The floor's follower gets the band powers first: it works while this one tracks.
        _enviar(seguidor.a_hijo, (etapa.suelo.en_bandas(pot), ultimo))
        rastreo.rastrear(pot, efectivo=efectivo)
        fin = trama + t
        # Blocks whose frames start here get a slot (waiting for one to come free).
        while estado['por_abrir'] < len(bloques) and bloques[estado['por_abrir']].k0 < fin:
            while not ranuras.libres:
                atender(True)
            b = bloques[estado['por_abrir']]
            b.ranura = ranuras.libres.pop(0)
            abiertos.append(b)
            estado['por_abrir'] += 1
        for b in abiertos:
            a, z = max(trama, b.k0), min(fin, b.fin)
            if z > a:
                ranuras.vista(b.ranura)[a - b.k0:z - b.k0] = efectivo[a - trama:z - trama]
        trama = fin
        while abiertos and (abiertos[0].fin <= trama or ultimo):
            seguidos.append(abiertos.pop(0))
        atender(False)
        if ultimo:
            break
    while estado['por_escribir'] < len(bloques):
        atender(True)
    if estado['escritos'] != total:
        raise RuntimeError('los bloques dieron %d muestras de %d' % (estado['escritos'], total))
