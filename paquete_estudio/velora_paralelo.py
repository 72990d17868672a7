"""A long clip's noise suppression on several cores, with the one-core result.

The suppressor's noise tracker remembers far back (a noise estimate that fell behind a
rising noise stays behind until a pause lets it go), so a block cannot warm it up from a
guess: this process runs the tracker alone over the clip, in order (about 40 % of the
suppressor's work), and hands each block the tracker's exact state at the block's start.
Helper processes, forked from this one, run the whole suppressor over their blocks from
that state; the gain's own state (the decision-directed estimate, the smoothed presence)
forgets within a few frames and is warmed up over ``CALENTAMIENTO`` frames before the
block's own ones. A block's output goes to a float work file, and this process appends
the blocks to the result in order and removes each file: the disk holds a few blocks at
a time and every process's memory stays that of one block.
"""

import inspect
import os
import pickle
import select
import shutil
import signal
import struct
import tempfile

import numpy as np

import velora_limpiadores as limpiadores
from velora_fuente import Fuente
from velora_stft import Bloques

TRAMAS_BLOQUE = 128 * 24        # frames per block: about a minute at 48 kHz
CALENTAMIENTO = 32              # frames the gain state is warmed up over (it then agrees to >100 dB)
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


class _Ayudante:
    def __init__(self, pid, a_hijo, de_hijo):
        self.pid = pid
        self.a_hijo = a_hijo
        self.de_hijo = de_hijo
        self.bloque = None


def _ayudante(a_hijo, de_hijo, fuente_run, ajustes, ruido_inicial, carpeta):
    """A forked helper's life: blocks in, their files out; never returns."""
    codigo = 0
    try:
        for s in (signal.SIGTERM, signal.SIGUSR1, signal.SIGINT):
            signal.signal(s, signal.SIG_DFL)
        try:
            import ctypes
            ctypes.CDLL(None).prctl(1, signal.SIGKILL)   # dies with the run
        except (OSError, AttributeError):
            pass
        with _abrir_como(fuente_run, fuente_run.ruta) as fuente:
            while True:
                pedido = _recibir(a_hijo)
                if pedido is None:
                    break
                try:
                    ruta_bloque = _un_bloque(fuente, ajustes, ruido_inicial, carpeta, **pedido)
                    _enviar(de_hijo, ('ok', pedido['indice'], ruta_bloque))
                except BaseException as e:
                    _enviar(de_hijo, ('error', pedido['indice'], '%s: %s' % (type(e).__name__, e)))
                    break
    except BaseException:
        codigo = 1
    finally:
        os._exit(codigo)


def _un_bloque(fuente, aj, ruido_inicial, carpeta, indice, k0, j0, j1, estado):
    """Output samples j0*hop .. j1*hop of the clip (trimmed to its length), from the frames
    k0 .. j1 with the tracker's state at frame k0."""
    hop, nfft, c = aj.hop, aj.nfft, aj.canales
    total = fuente.frames
    previas = None
    if k0 > 0:
        fuente.ir((k0 - 1) * hop)
        previas = fuente.leer(nfft - hop)
    else:
        fuente.ir(0)
    espectros = _espectros(aj, total, k0=k0, previas=previas)
    etapa = limpiadores.crear('rapido', aj.frecuencia, nfft, c, ruido_inicial, aj.compartido)
    l = etapa.limpiador
    l.ruido, l.pbarra, l.nivel = (np.array(x) for x in estado[:3])
    etapa.suelo.fijar_estado(estado[3])
    sintesis = Bloques(nfft, c)
    # Frames k0 .. j1 need the samples up to (j1 + 1) * hop; the clip's last block is
    # padded as the whole clip's pass pads it.
    pos = k0 * hop
    hasta = min((j1 + 1) * hop, total)
    quitar = (j0 - k0) * hop
    quedan = min(j1 * hop, total) - j0 * hop
    ruta = os.path.join(carpeta, 'bloque-%06d.f32' % indice)
    with open(ruta, 'wb') as salida:
        while quedan > 0:
            n = min(aj.bloque, hasta - pos)
            if n <= 0:
                raise RuntimeError('el bloque %d se quedó sin muestras' % indice)
            x = fuente.leer(n)
            pos += x.shape[1]
            esp, pot = espectros.de(x, pos >= total)
            limpio, _ = etapa.empujar(esp, pot)
            y = sintesis.sintetizar(limpio)
            if quitar:
                fuera = min(quitar, y.shape[1])
                y = y[:, fuera:]
                quitar -= fuera
            y = y[:, :quedan]
            quedan -= y.shape[1]
            salida.write(np.ascontiguousarray(y.T).tobytes())
    return ruta


def limpiar_en_bloques(fuente, ajustes, inicio, destinos, progreso, nucleos, al_analizar=None):
    """The first pass of a natural run over ``fuente`` into ``destinos`` (writers), on
    ``nucleos`` cores: the same samples as ``velora_motor.limpiar_clip``. ``al_analizar(pot)``
    sees the power of the clip's frames as the coordinator analyses them (the report's
    measurement of the clip)."""
    aj = ajustes
    hop, c = aj.hop, aj.canales
    total = fuente.frames
    segmentos = -(-total // hop)
    bloques = []
    for j0 in range(0, segmentos, TRAMAS_BLOQUE):
        j1 = min(j0 + TRAMAS_BLOQUE, segmentos)
        bloques.append((max(0, j0 - CALENTAMIENTO), j0, j1))
    carpeta = tempfile.mkdtemp(prefix=PREFIJO)
    ayudantes = []
    seguidor = None
    try:
        if hasattr(_etapa_rastreo(aj, inicio), 'suelo'):
            # The pause floor's tracking is as long as the noise tracker's and independent of it:
            # a process of its own follows it over the clip while this one follows the noise.
            s_r, s_w = os.pipe()
            pid = os.fork()
            if pid == 0:
                os.close(s_r)
                _seguidor(s_w, fuente, aj, inicio, bloques, total)
            os.close(s_w)
            seguidor = _Ayudante(pid, -1, s_r)
        # The trackers (this process and the pause floor's) are done long before the blocks: the
        # helpers take one core each but the first.
        for _ in range(max(1, int(nucleos) - 1)):
            a_r, a_w = os.pipe()
            d_r, d_w = os.pipe()
            pid = os.fork()
            if pid == 0:
                os.close(a_w)
                os.close(d_r)
                for otro in ayudantes:
                    os.close(otro.a_hijo)
                    os.close(otro.de_hijo)
                if seguidor is not None:
                    os.close(seguidor.de_hijo)
                _ayudante(a_r, d_w, fuente, aj, inicio.ruido, carpeta)
            os.close(a_r)
            os.close(d_w)
            ayudantes.append(_Ayudante(pid, a_w, d_r))
        _coordinar(fuente, aj, inicio, destinos, progreso, bloques, ayudantes, total, seguidor, al_analizar)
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
        shutil.rmtree(carpeta, ignore_errors=True)


def _etapa_rastreo(aj, inicio):
    return limpiadores.crear('rapido', aj.frecuencia, aj.nfft, aj.canales, inicio.ruido, aj.compartido)


def _cortes(fuente, aj, inicio, bloques, total, seguir, al_llegar, al_analizar=None):
    """The clip's frames and powers in order, ``seguir(pot)`` over them cut at every block's
    first frame, and ``al_llegar(bloque)`` there (before that frame); ``al_llegar`` may stop
    early by returning True."""
    espectros = _espectros(aj, total, inicio=inicio)
    trama = 0
    siguiente = 0

    def llegar():
        nonlocal siguiente
        while siguiente < len(bloques) and bloques[siguiente][0] == trama:
            al_llegar(siguiente)
            siguiente += 1
        return siguiente >= len(bloques)

    if llegar():
        return
    for x, ultimo in fuente.bloques(aj.bloque):
        _, pot = espectros.de(x, ultimo)
        if al_analizar is not None:
            al_analizar(pot)
        hecho = 0
        while hecho < pot.shape[1]:
            proximo = bloques[siguiente][0] if siguiente < len(bloques) else None
            corte = pot.shape[1] if proximo is None else min(pot.shape[1], hecho + proximo - trama)
            if corte > hecho:
                seguir(pot[:, hecho:corte])
                trama += corte - hecho
                hecho = corte
            if llegar():
                return


def _seguidor(s_w, fuente_run, aj, inicio, bloques, total):
    """A forked process that follows the pause floor over the clip and sends its state at
    every block's first frame; never returns."""
    codigo = 0
    try:
        for s in (signal.SIGTERM, signal.SIGUSR1, signal.SIGINT):
            signal.signal(s, signal.SIG_DFL)
        try:
            import ctypes
            ctypes.CDLL(None).prctl(1, signal.SIGKILL)
        except (OSError, AttributeError):
            pass
        suelo = _etapa_rastreo(aj, inicio).suelo
        with _abrir_como(fuente_run, fuente_run.ruta) as fuente:
            _cortes(fuente, aj, inicio, bloques, total, suelo.rastrear,
                    lambda b: _enviar(s_w, (b, suelo.estado())))
    except BaseException:
        codigo = 1
    finally:
        os._exit(codigo)


def _coordinar(fuente, aj, inicio, destinos, progreso, bloques, ayudantes, total, seguidor=None, al_analizar=None):
    hop, c = aj.hop, aj.canales
    rastreo = _etapa_rastreo(aj, inicio).limpiador
    # The pause floor's states come from its own process (None: a cleaner without one).
    estados_suelo = {} if seguidor is not None else None
    estados = {}                        # block -> the tracker's state at its first frame
    listos = {}                         # block -> its finished file
    por_enviar = 0
    por_escribir = 0
    escritos = 0
    lectura = np.empty((aj.bloque, c), dtype=np.float32)   # writers may clip a block in place

    def guardar_estado(b):
        estados[b] = (rastreo.ruido.copy(), rastreo.pbarra.copy(), rastreo.nivel.copy())
        atender(False)

    def atender(esperar):
        """Hands out blocks whose state is known, takes finished ones and appends them in order."""
        nonlocal por_enviar, por_escribir, escritos
        for a in ayudantes:
            # At most a few blocks ahead of the writer, so the disk holds only those.
            conocido = por_enviar in estados and (estados_suelo is None or por_enviar in estados_suelo)
            if a.bloque is None and conocido and por_enviar < por_escribir + 2 * len(ayudantes):
                k0, j0, j1 = bloques[por_enviar]
                estado = estados.pop(por_enviar)
                if estados_suelo is not None:
                    estado = estado + (estados_suelo.pop(por_enviar),)
                _enviar(a.a_hijo, {'indice': por_enviar, 'k0': k0, 'j0': j0, 'j1': j1, 'estado': estado})
                a.bloque = por_enviar
                por_enviar += 1
        ocupados = [a for a in ayudantes if a.bloque is not None]
        vigiladas = [a.de_hijo for a in ocupados]
        if seguidor is not None and seguidor.de_hijo >= 0:
            vigiladas.append(seguidor.de_hijo)
        if esperar and not vigiladas:
            raise RuntimeError('los bloques esperan un estado que no llega')
        if vigiladas:
            listas, _, _ = select.select(vigiladas, [], [], None if esperar else 0)
            if seguidor is not None and seguidor.de_hijo in listas:
                mensaje = _recibir(seguidor.de_hijo)
                if mensaje is None:
                    os.close(seguidor.de_hijo)
                    seguidor.de_hijo = -1
                else:
                    estados_suelo[mensaje[0]] = mensaje[1]
            for a in ocupados:
                if a.de_hijo in listas:
                    mensaje = _recibir(a.de_hijo)
                    if mensaje is None:
                        raise OSError('un proceso de bloques terminó de golpe')
                    tipo, indice, dato = mensaje
                    if tipo != 'ok':
                        raise RuntimeError(dato)
                    listos[indice] = dato
                    a.bloque = None
        while por_escribir in listos:
            ruta = listos.pop(por_escribir)
            with open(ruta, 'rb') as f:
                while True:
                    n = f.readinto(memoryview(lectura).cast('B')) // (4 * c)
                    if not n:
                        break
                    y = lectura[:n].T
                    for e in destinos:
                        e.escribir(y)
                    escritos += y.shape[1]
                    progreso.avanzar(escritos)
            os.remove(ruta)
            por_escribir += 1

    # The noise tracker over the whole clip, in order, stopping at each block's first frame.
    def seguir(pot):
        rastreo.rastrear(pot)
        atender(False)

    _cortes(fuente, aj, inicio, bloques, total, seguir, guardar_estado, al_analizar)
    while por_escribir < len(bloques):
        atender(True)
    if escritos != total:
        raise RuntimeError('los bloques dieron %d muestras de %d' % (escritos, total))
