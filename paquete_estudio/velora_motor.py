"""The two jobs of the engine: improving a clip, and remixing a stem set.

Both work in blocks of about a second, so memory stays the same whatever the length of
the clip. A clip run in "natural" mode is one pass: read, suppress noise, write. In
"estudio" mode the natural result goes to a float file first (the natural stem when
stems are asked for) while the dereverberation filters learn the room from it, a second
pass removes the late reverberation and runs the studio chain while measuring the
loudness and the safeguard statistics of both versions, and a third pass writes the
loudness-normalised studio result with the natural version crossfaded in where the
safeguard rejected the studio one.
"""

import os
import shutil
import tempfile
import time

import numpy as np
import soundfile as sf

import velora_archivos as archivos
import velora_cadena as cadena
import velora_mezcla as mezcla
from velora_desreverb import Desreverberador
from velora_errores import ErrorAudio
from velora_limpieza import Limpiador, ruido_de_pausas
from velora_stft import Bloques, tamano_trama

TRAMAS_POR_BLOQUE = 128
ANALISIS_S = 30.0
PREFIJO_TRABAJO = 'velora-estudio-'


def _texto_canales(n):
    return '(1 canal)' if n == 1 else '(%d canales)' % n


def _potencia(espectro):
    return espectro.real * espectro.real + espectro.imag * espectro.imag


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

def analizar_inicio(archivo, frecuencia, nfft):
    """Noise spectrum from the pauses of the clip's first seconds, and whether the
    channels carry really different material (two microphones, two people)."""
    n = int(min(archivo.frames, ANALISIS_S * frecuencia))
    x = archivo.read(n, dtype='float32', always_2d=True).T
    archivo.seek(0)
    canales = archivo.channels
    stft = Bloques(nfft, canales)
    esp = stft.analizar(np.concatenate([x, stft.relleno_final()], axis=1))
    p = _potencia(esp)
    ruido = ruido_de_pausas(p)
    return ruido, canales > 1 and canales_distintos(p)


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


class _Histograma:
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


# ----------------------------------------------------------------------- clip run

class _Escritores:
    """Everything written by one run: abandoned together on failure."""

    def __init__(self):
        self.abiertos = []
        self.terminados = []

    def nuevo(self, *args, **kw):
        e = archivos.Escritor(*args, **kw)
        self.abiertos.append(e)
        return e

    def terminar(self, e):
        e.terminar()
        self.abiertos.remove(e)
        self.terminados.append(e.destino)

    def abandonar(self, borrar_terminados):
        for e in self.abiertos:
            e.abandonar()
        self.abiertos = []
        for ruta in borrar_terminados:
            try:
                os.remove(ruta)
            except OSError:
                pass


def _tramas_de(n, hop):
    return max(1, -(-n // hop))


def mejorar(pedido, protocolo, decodificar, contenedores):
    entrada, salida, modo = pedido['ruta'], pedido['salida'], pedido['modo']
    carpeta_pistas = pedido.get('pistas')
    if not os.path.exists(entrada):
        raise ErrorAudio('el clip no existe: %s' % entrada)
    if os.path.isdir(entrada):
        raise ErrorAudio('es una carpeta, no un clip: %s' % entrada)
    if os.path.isdir(salida):
        raise ValueError('el destino es una carpeta: %s' % salida)
    _limpiar_trabajos_viejos()
    archivos.borrar_temporal(salida)
    trabajo = tempfile.mkdtemp(prefix=PREFIJO_TRABAJO)
    escritores = _Escritores()
    stems = []
    exito = False
    try:
        fuente = entrada
        if os.path.splitext(entrada)[1].lower() in contenedores:
            fuente = decodificar(entrada, trabajo)
        with sf.SoundFile(fuente, 'r') as archivo:
            info = sf.info(fuente) if fuente == entrada else None
            formato = archivos.formato_resultado(entrada, info, salida)
            _comprobar_espacio(archivo, modo, salida, formato, carpeta_pistas, trabajo)
            protocolo.etapa('Leyendo %s %s' % (os.path.basename(entrada), _texto_canales(archivo.channels)))
            protocolo.progreso(0.01)
            if carpeta_pistas:
                os.makedirs(carpeta_pistas, exist_ok=True)
            stems, resultado = _ejecutar(archivo, modo, salida, formato, carpeta_pistas, trabajo,
                                         protocolo, escritores, pedido.get('limpiador', 'rapido'),
                                         pedido.get('modelos'))
        if stems:
            archivos.escribir_manifiesto(carpeta_pistas, float(archivo.samplerate), archivo.frames, stems,
                                         {'canales': archivo.channels, 'modo': modo,
                                          'resultado': {'ruta': salida, 'formato': formato.formato,
                                                        'subtipo': formato.subtipo}})
        # The destination (maybe the clip itself) is replaced last, when nothing can fail any more.
        resultado.terminar()
        escritores.abiertos.remove(resultado)
        exito = True
        if stems:
            protocolo.pistas_ok()
        # The result is in place: the app may go on while the work files are removed.
        protocolo.progreso(1.0)
        protocolo.listo()
    finally:
        if not exito:
            escritores.abandonar(escritores.terminados)
            archivos.borrar_temporal(salida)
        shutil.rmtree(trabajo, ignore_errors=True)


def _comprobar_espacio(archivo, modo, salida, formato, carpeta_pistas, trabajo):
    """Fails at once, with the system's disk-full error, when the run cannot fit."""
    flotante = archivos.bytes_audio(archivo.frames, archivo.channels, archivos.Formato('WAV', 'FLOAT'))
    necesidades = {}

    def sumar(carpeta, n):
        try:
            clave = os.stat(carpeta).st_dev
        except OSError:
            return
        necesidades.setdefault(clave, [carpeta, 0])[1] += n

    sumar(os.path.dirname(salida) or '.', archivos.bytes_audio(archivo.frames, archivo.channels, formato))
    estudio = modo == 'estudio'
    if carpeta_pistas:
        sumar(carpeta_pistas, flotante * (4 if estudio else 2))
    if estudio:
        sumar(trabajo, flotante * (1 if carpeta_pistas else 2))
    for carpeta, n in necesidades.values():
        archivos.espacio_suficiente(carpeta, n)


def _ejecutar(archivo, modo, salida, formato, carpeta_pistas, trabajo, protocolo, escritores,
              nombre_limpiador='rapido', carpeta_modelos=None):
    sr = archivo.samplerate
    canales = archivo.channels
    total = archivo.frames
    nfft = tamano_trama(sr)
    hop = nfft // 2
    estudio = modo == 'estudio'
    ruido, distintos = analizar_inicio(archivo, sr, nfft)
    # A learned cleaner loads (and its model is checked) before anything is written.
    aprendido = None
    if nombre_limpiador != 'rapido':
        import velora_red
        aprendido = velora_red.crear(nombre_limpiador, sr, nfft, canales, ruido, not distintos, carpeta_modelos)
    if distintos:
        protocolo.etapa('Los canales son distintos: se mejora cada uno por separado')
    protocolo.etapa('Limpiando el ruido…')
    protocolo.progreso(0.02)
    flotante = archivos.Formato('WAV', 'FLOAT')

    def ruta_pista(nombre):
        return os.path.join(carpeta_pistas, nombre + '.wav')

    e_original = escritores.nuevo(ruta_pista('original'), sr, canales, flotante, total) if carpeta_pistas else None
    if estudio:
        ruta_natural = ruta_pista('natural') if carpeta_pistas else os.path.join(trabajo, 'natural.wav')
        e_natural = escritores.nuevo(ruta_natural, sr, canales, flotante, total)
        e_resultado = None
    else:
        e_natural = escritores.nuevo(ruta_pista('natural'), sr, canales, flotante, total) if carpeta_pistas else None
        e_resultado = escritores.nuevo(salida, sr, canales, formato, total)

    # Pass 1: noise suppression.
    fin_paso1 = 0.55 if estudio else 0.97
    limpiador = Limpiador(sr, hop, ruido, compartido=not distintos) if aprendido is None else None
    stft = Bloques(nfft, canales)
    sala = cadena.EstimadorSala(sr, hop) if estudio else None
    desreverb = Desreverberador(sr, nfft, canales, compartido=not distintos) if estudio else None
    niveles = _Histograma(int(round(cadena.TRAMO_NIVELADOR_S * sr / hop))) if estudio else None
    bloque = hop * TRAMAS_POR_BLOQUE
    escritos = 0
    agotado = False
    while not agotado:
        x = archivo.read(bloque, dtype='float32', always_2d=True).T
        if x.shape[1] < bloque:
            agotado = True
        if e_original is not None and x.shape[1]:
            e_original.escribir(x)
        if agotado:
            x = np.concatenate([x, stft.relleno_final()], axis=1)
        esp = stft.analizar(x)
        pot = _potencia(esp)
        if aprendido is None:
            g = limpiador.ganancias(pot)
            limpio = esp * g
            pot_limpio = None
        else:
            # The learned cleaners hold frames back for their look-ahead; the last block takes the rest.
            limpio, g = aprendido.empujar(esp, pot)
            if agotado:
                resto, g_resto = aprendido.terminar()
                limpio = np.concatenate([limpio, resto], axis=1)
                g = np.concatenate([g, g_resto], axis=1)
            pot_limpio = _potencia(limpio)
        if estudio and limpio.shape[1]:
            desreverb.agregar(limpio)
            e_db = cadena.nivel_db((pot * (g * g) if pot_limpio is None else pot_limpio).mean(axis=(0, 2)))
            sala.agregar(e_db)
            niveles.agregar(e_db)
        y = stft.sintetizar(limpio)[:, :total - escritos]
        for e in (e_resultado, e_natural):
            if e is not None:
                e.escribir(y)
        escritos += y.shape[1]
        protocolo.progreso(0.02 + (fin_paso1 - 0.02) * escritos / max(total, 1))
    if e_original is not None:
        escritores.terminar(e_original)
    nombres = ['original', 'natural']
    if not estudio:
        if e_natural is not None:
            escritores.terminar(e_natural)
    else:
        escritores.terminar(e_natural)
        e_resultado = _estudio(ruta_natural, sr, canales, total, nfft, sala, desreverb, niveles, salida, formato,
                               carpeta_pistas, trabajo, protocolo, escritores, fin_paso1, distintos)
        nombres += ['estudio', 'estudio_fase']
    return (nombres if carpeta_pistas else []), e_resultado


def _estudio(ruta_natural, sr, canales, total, nfft, sala, desreverb, niveles, salida, formato, carpeta_pistas,
             trabajo, protocolo, escritores, inicio, distintos):
    hop = nfft // 2
    bloque = hop * TRAMAS_POR_BLOQUE
    flotante = archivos.Formato('WAV', 'FLOAT')
    t60 = sala.t60()
    referencia = niveles.nivel_habla()
    protocolo.etapa('Cargando el modelo… (sala: T60 %.2f s)' % t60)
    desreverb.preparar()
    cadena_estudio = cadena.Estudio(sr, nfft, canales, t60, referencia, compartido=not distintos,
                                    reverberacion=desreverb.reverberacion(),
                                    nivel_medio_db=niveles.media_activa(referencia),
                                    niveles_tramo=niveles.niveles_de_tramo(referencia - 20.0),
                                    tramas_por_tramo=niveles.tramas_por_tramo)
    protocolo.etapa('Regenerando la voz…')

    # Pass 2: studio chain on the natural result, measuring both versions.
    ruta_previo = os.path.join(trabajo, 'estudio_previo.wav')
    e_previo = escritores.nuevo(ruta_previo, sr, canales, flotante, total)
    son_n = cadena.SonoridadEspectral(sr, nfft)
    son_s = cadena.SonoridadEspectral(sr, nfft)
    guardian = cadena.Guardian(sr, nfft)
    stft = Bloques(nfft, canales)
    fin_paso2 = inicio + 0.3
    escritos = 0
    with sf.SoundFile(ruta_natural, 'r') as nat:
        agotado = False
        while not agotado:
            x = nat.read(bloque, dtype='float32', always_2d=True).T
            if x.shape[1] < bloque:
                agotado = True
            guardian.agregar_muestras('n', x)
            if agotado:
                x = np.concatenate([x, stft.relleno_final()], axis=1)
            esp = stft.analizar(x)
            pot = _potencia(esp)
            esp_d = desreverb.aplicar(esp)
            pot_d = _potencia(esp_d)
            esp_s, g = cadena_estudio.procesar(esp_d, pot_d)
            # The power of each version once, summed over the channels, for every measurement.
            pot_n = pot.sum(axis=0)
            pot_s = (pot_d * (g * g)).sum(axis=0)
            son_n.agregar_potencia(pot_n)
            son_s.agregar_potencia(pot_s)
            guardian.agregar_potencias(pot_n, pot_s)
            y = stft.sintetizar(esp_s)[:, :total - escritos]
            guardian.agregar_muestras('s', y)
            e_previo.escribir(y)
            escritos += y.shape[1]
            protocolo.progreso(inicio + (fin_paso2 - inicio) * escritos / max(total, 1))
    escritores.terminar(e_previo)

    # Pass 3: loudness, safeguard and the final blend.
    protocolo.etapa('Uniendo con los agudos…')
    g_s = cadena.ganancia_hacia(son_s.integrada(total))
    g_n = cadena.ganancia_hacia(son_n.integrada(total))
    peso = guardian.decidir(g_s, g_n, canales)
    destinos = [escritores.nuevo(salida, sr, canales, formato, total)]
    if carpeta_pistas:
        # The studio voice is the natural one less its predicted late reverberation, with
        # real gains on top: it stays sample-aligned with the natural phase and blends with
        # it without comb filtering, so the blend stem is the same signal.
        for nombre in ('estudio', 'estudio_fase'):
            destinos.append(escritores.nuevo(os.path.join(carpeta_pistas, nombre + '.wav'),
                                             sr, canales, flotante, total))
    natural_usado = 0.0
    hechos = 0
    with sf.SoundFile(ruta_natural, 'r') as nat, sf.SoundFile(ruta_previo, 'r') as pre:
        while hechos < total:
            n = min(bloque, total - hechos)
            xs = pre.read(n, dtype='float32', always_2d=True).T
            w = guardian.curva(peso, hechos, n)
            if w.min() >= 1.0:
                # The natural version is read only where the safeguard uses some of it.
                nat.seek(n, sf.SEEK_CUR)
                xs *= np.float32(g_s)
            else:
                xn = nat.read(n, dtype='float32', always_2d=True).T
                natural_usado += float(n - w.sum())
                xs *= w * np.float32(g_s)
                xn *= (np.float32(1.0) - w) * np.float32(g_n)
                xs += xn
            for e in destinos:
                e.escribir(xs)
            hechos += n
            protocolo.progreso(fin_paso2 + (0.98 - fin_paso2) * hechos / max(total, 1))
    for e in destinos[1:]:
        escritores.terminar(e)
    if total and natural_usado > 0.0:
        porcentaje = max(1, int(round(100.0 * natural_usado / total)))
        protocolo.etapa('El guardián usó la versión natural en %d %% del clip' % porcentaje)
    return destinos[0]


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
    pistas = mezcla.abrir_pistas(carpeta, muestras, nombres)
    escritor = None
    try:
        gan = mezcla.ganancias(pedido['intensidad'] / 100.0, pedido['fondo'] / 100.0, 'estudio' in nombres)
        canales = min(pistas['natural'].channels, 2)
        formato = archivos.formato_mezcla(salida, mezcla.formato_del_juego(carpeta))
        escritor = archivos.Escritor(salida, int(round(sr)), canales, formato, muestras)
        protocolo.progreso(0.01)
        bloque = min(65536, muestras)
        usadas = [(pistas[n], g) for n, g in zip(mezcla.NOMBRES, gan) if n in pistas and g != 0]
        lectura = {id(f): np.empty((bloque, f.channels), dtype=np.float32) for f, _ in usadas}
        suma = mezcla.Mezcla(canales, bloque)
        hechos = 0
        while hechos < muestras:
            n = min(bloque, muestras - hechos)
            suma.empezar()
            for f, g in usadas:
                # The mixer skips a stem whose gain stays zero; the others are read in place.
                destino = lectura[id(f)][:n]
                if f.read(n, dtype='float32', always_2d=True, out=destino).shape[0] != n:
                    raise mezcla.ErrorPistas('una pista terminó antes de "muestras"')
                suma.sumar(destino, g)
            escritor.escribir_intercalado(suma.resultado(n))
            hechos += n
            protocolo.progreso(0.01 + 0.98 * hechos / muestras)
        escritor.terminar()
        escritor = None
    finally:
        if escritor is not None:
            escritor.abandonar()
        for f in pistas.values():
            f.close()
