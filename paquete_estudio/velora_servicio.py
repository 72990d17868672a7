"""Serve mode: one engine process for a whole batch.

    velora_estudio.py --servir [--nucleos N]

The numeric modules are imported once, here, and then N worker processes are forked from
this one; each runs one job at a time with one thread for its numeric libraries. The app
sends one command per line on standard input:

    TRABAJO <id> <JSON array of strings>   a clip run or a remix, today's argument list
    CANCELAR <id>                          end that job as soon as possible

and reads every line of a job as today's protocol prints it, prefixed with "@<id> ", then
exactly one final line, "@<id> LISTO" (result in place) or "@<id> FIN" (no success). Jobs
beyond N wait here in arrival order. End of input: the jobs already sent are finished,
then the engine exits. SIGTERM (or SIGINT): every job is stopped, its files removed, and
the engine exits within two seconds.

Each worker has a folder of its own in the temporary folder, where its jobs make their work
folders; it is emptied before every job and when a job ends however it ends (a worker that
was killed cannot clean up after itself), and removed with the worker. A worker that dies is
reported once for the job it had and replaced; the other jobs go on.

When every worker is busy a short clip is handed to a busy worker ahead of time (one job at
most waits in a worker), so a worker goes from one short clip to the next without waiting
for this process to hand it out. A worker says on its output when each job starts
(``MARCA``), so every line goes to its own job.
"""

import errno
import json
import os
import selectors
import shutil
import signal
import socket
import sys
import tempfile
import time

PREFIJO_TRABAJO = 'velora-estudio-servir-'
ESPERA_CANCELAR_S = 0.6     # a job asked to stop gets this long to clean up before it is killed
ESPERA_TERMINAR_S = 1.2     # the same when the whole engine stops (the app allows two seconds)
ID_MAXIMO = 2147483647
MARCA = '\x1eTRABAJO '      # a worker's line before each job's own lines (never relayed)
CORTO_S = 60.0              # clips up to this long may wait in a busy worker


class Cancelado(BaseException):
    """Raised inside a worker when its job was cancelled (SIGUSR1)."""


def hilos_numericos(n=1):
    """Thread counts of the numeric libraries; only effective before numpy is imported."""
    for variable in ('OMP_NUM_THREADS', 'OPENBLAS_NUM_THREADS', 'MKL_NUM_THREADS',
                     'VECLIB_MAXIMUM_THREADS', 'NUMEXPR_NUM_THREADS'):
        os.environ[variable] = str(int(n))


def nucleos_disponibles():
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return max(1, os.cpu_count() or 1)


# --------------------------------------------------------------------------- commands

def leer_orden(linea):
    """One input line -> ('TRABAJO', id, argv) | ('CANCELAR', id, None). Raises ValueError
    with a short text for anything else."""
    texto = linea.strip()
    if not texto:
        return None
    orden, _, resto = texto.partition(' ')
    if orden not in ('TRABAJO', 'CANCELAR'):
        raise ValueError('orden desconocida: %s' % orden[:40])
    ident, _, datos = resto.partition(' ')
    if not ident.isdigit() or ident.startswith('0') or len(ident) > 10 or int(ident) > ID_MAXIMO:
        raise ValueError('identificador no válido: %s' % ident[:20])
    ident = int(ident)
    if orden == 'CANCELAR':
        if datos.strip():
            raise ValueError('CANCELAR no lleva nada tras el identificador')
        return orden, ident, None
    try:
        argv = json.loads(datos)
    except ValueError:
        raise ValueError('los argumentos del trabajo %d no son JSON' % ident)
    if not isinstance(argv, list) or not all(isinstance(a, str) for a in argv):
        raise ValueError('los argumentos del trabajo %d no son una lista de textos' % ident)
    if any('\x00' in a for a in argv):
        raise ValueError('los argumentos del trabajo %d llevan un carácter nulo' % ident)
    return orden, ident, argv


# --------------------------------------------------------------------------- worker

def _sin_padre_muere():
    """A worker dies with this process, even when this one is killed without warning."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)   # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def _trabajador(ctl, salida_fd, motor, cerrar):
    """The body of a forked worker; never returns."""
    codigo = 0
    try:
        padre = os.getppid()
        _sin_padre_muere()
        if os.getppid() != padre:
            os._exit(0)
        for fd in cerrar:
            try:
                os.close(fd)
            except OSError:
                pass
        nulo = os.open(os.devnull, os.O_RDONLY)
        os.dup2(nulo, 0)
        os.close(nulo)
        os.dup2(salida_fd, 1)
        os.dup2(salida_fd, 2)
        os.close(salida_fd)
        sys.stdin = open(os.devnull, 'r')
        sys.stdout = open(1, 'w', buffering=1, encoding='utf-8', errors='replace', closefd=False)
        sys.stderr = open(2, 'w', buffering=1, encoding='utf-8', errors='replace', closefd=False)

        estado = {'trabajando': False, 'terminar': False}

        def al_terminar(numero, marco):
            estado['terminar'] = True
            raise motor.Interrumpido('interrumpido por la señal %d' % numero)

        def al_cancelar(numero, marco):
            if estado['trabajando']:
                raise Cancelado()

        signal.signal(signal.SIGTERM, al_terminar)
        signal.signal(signal.SIGINT, signal.SIG_IGN)   # the engine as a whole decides on Ctrl+C
        signal.signal(signal.SIGUSR1, al_cancelar)
        signal.signal(signal.SIGCHLD, signal.SIG_DFL)
        signal.set_wakeup_fd(-1)

        pendientes = []          # jobs handed to this worker, in order
        cancelados = set()       # of those, the ones cancelled before they started

        def tomar(mensaje):
            pedido = json.loads(mensaje.decode('utf-8'))
            if 'cancelar' in pedido:
                cancelados.add(pedido['cancelar'])
            else:
                pendientes.append(pedido)

        while not estado['terminar']:
            try:
                if not pendientes:
                    mensaje = ctl.recv(1 << 20)
                    if not mensaje:
                        break
                    tomar(mensaje)
                # Whatever else is waiting (a cancel of the next job) before it starts.
                while True:
                    try:
                        mensaje = ctl.recv(1 << 20, socket.MSG_DONTWAIT)
                    except BlockingIOError:
                        break
                    if not mensaje:
                        break
                    tomar(mensaje)
            except InterruptedError:
                continue
            if not pendientes:
                continue
            pedido = pendientes.pop(0)
            if pedido['id'] in cancelados:
                ok = False
            else:
                _vaciar_carpeta(pedido['carpeta'])
                sys.stdout.write('%s%d\n' % (MARCA, pedido['id']))
                sys.stdout.flush()
                ok = _un_trabajo(pedido, motor, estado)
            cancelados.discard(pedido['id'])
            try:
                ctl.send(json.dumps({'id': pedido['id'], 'ok': ok}).encode('utf-8'))
            except OSError:
                break
    except BaseException:
        codigo = 1
    finally:
        try:
            sys.stdout.flush()
        except BaseException:
            pass
        os._exit(codigo)


def _vaciar_carpeta(carpeta):
    """What a job left in a worker's folder (nothing, unless it was killed)."""
    try:
        nombres = os.listdir(carpeta)
    except OSError:
        return
    for n in nombres:
        ruta = os.path.join(carpeta, n)
        if os.path.isdir(ruta) and not os.path.islink(ruta):
            shutil.rmtree(ruta, ignore_errors=True)
        else:
            try:
                os.remove(ruta)
            except OSError:
                pass


def _un_trabajo(pedido, motor, estado):
    """Runs one job in this worker; True when it ended with its result in place."""
    protocolo = motor.Protocolo()
    tempfile.tempdir = pedido['carpeta']
    try:
        try:
            estado['trabajando'] = True
            motor.principal(pedido['argv'], protocolo)
            estado['trabajando'] = False
            return protocolo.terminado
        except BaseException as e:
            estado['trabajando'] = False
            if not isinstance(e, Cancelado):
                try:
                    protocolo.error(motor.texto_de_error(e))
                except BaseException:
                    pass
            return False
    finally:
        estado['trabajando'] = False
        tempfile.tempdir = None
        try:
            os.chdir('/')
        except OSError:
            pass


class Motor:
    """What a worker needs from the entry point (passed in, so there is no import cycle)."""

    def __init__(self, principal, Protocolo, texto_de_error, Interrumpido, leer_argumentos, sufijo_temporal,
                 nombres_pistas, usa_nucleos=lambda argv: False):
        self.principal = principal
        self.Protocolo = Protocolo
        self.texto_de_error = texto_de_error
        self.Interrumpido = Interrumpido
        self.leer_argumentos = leer_argumentos
        self.sufijo_temporal = sufijo_temporal
        self.nombres_pistas = nombres_pistas
        self.usa_nucleos = usa_nucleos      # argv -> whether a job would use more than one core


# --------------------------------------------------------------------------- the engine process

class _Trabajador:
    def __init__(self, pid, ctl, salida_fd, carpeta):
        self.pid = pid
        self.carpeta = carpeta
        self.ctl = ctl
        self.salida_fd = salida_fd
        self.trabajo = None        # the _Trabajo it runs (or starts next)
        self.siguiente = None      # a _Trabajo handed to it ahead of time, to run after that one
        self.hablando = None       # the id of the job whose lines its output carries now
        self.prestado = None       # the _Trabajo whose long clip its core helps with
        self.resto = b''           # an output line not finished yet
        self.vivo = True

    @property
    def libre(self):
        return self.vivo and self.trabajo is None and self.prestado is None


class _Trabajo:
    def __init__(self, ident, argv):
        self.id = ident
        self.argv = argv
        self.final = False         # its LISTO or FIN line is out
        self.cancelado = False
        self.limite = None         # when it is killed if still running
        self.corto = False         # a short clip: it may wait in a busy worker


class Servicio:

    def __init__(self, motor, nucleos, entrada=0, salida=1):
        self.motor = motor
        self.nucleos = max(1, int(nucleos))
        self.entrada = entrada
        self.salida = salida
        self.sel = selectors.DefaultSelector()
        self.trabajadores = []
        self.cola = []
        self.activos = {}          # id -> _Trabajo, waiting or running
        self.vistos = set()        # every id taken in this process
        self.fin_entrada = False
        self.terminando = False
        self.limite_final = None
        self.pendiente = b''
        self._senal_r, self._senal_w = os.pipe()
        os.set_blocking(self._senal_r, False)
        os.set_blocking(self._senal_w, False)
        self.senales = []

    # ---- output

    def _escribir(self, texto):
        datos = (texto.replace('\r', ' ').replace('\n', ' ') + '\n').encode('utf-8', 'replace')
        while datos:
            try:
                n = os.write(self.salida, datos)
            except InterruptedError:
                continue
            except BrokenPipeError:
                # Nobody reads any more: stop as on SIGTERM.
                self.terminando = True
                return
            datos = datos[n:]

    def _linea_de(self, trabajo, texto):
        # Only this process ends a job with FIN; after a cancel only a result already in place is told.
        if trabajo.final or texto == 'FIN' or (trabajo.cancelado and texto != 'LISTO'):
            return
        if texto == 'LISTO':
            trabajo.final = True
        self._escribir('@%d %s' % (trabajo.id, texto))

    def _terminar_trabajo(self, trabajo, mensaje_error=None):
        """The final line (when none was out) and the clean-up of one job."""
        if not trabajo.final:
            if mensaje_error and not trabajo.cancelado:
                self._escribir('@%d ERROR %s' % (trabajo.id, mensaje_error))
            trabajo.final = True
            self._escribir('@%d FIN' % trabajo.id)
        self.activos.pop(trabajo.id, None)
        for t in self.trabajadores:
            if t.prestado is trabajo:
                t.prestado = None

    def _vaciar(self, t):
        _vaciar_carpeta(t.carpeta)

    def _limpiar_destinos(self, trabajo):
        """A worker that was killed leaves its temporaries beside the destinations."""
        try:
            pedido = self.motor.leer_argumentos(trabajo.argv)
        except Exception:
            return
        sufijo = self.motor.sufijo_temporal
        rutas = [pedido['ruta'] + sufijo] if 'mezclar' in pedido else [pedido['salida'] + sufijo]
        if pedido.get('pistas'):
            rutas += [os.path.join(pedido['pistas'], n + '.wav' + sufijo) for n in self.motor.nombres_pistas]
            rutas.append(os.path.join(pedido['pistas'], 'pistas.json' + sufijo))
        for r in rutas:
            try:
                os.remove(r)
            except OSError:
                pass

    # ---- workers

    def _nuevo_trabajador(self):
        ctl_padre, ctl_hijo = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        salida_r, salida_w = os.pipe()
        cerrar = [self._senal_r, self._senal_w, ctl_padre.fileno(), salida_r]
        for t in self.trabajadores:
            cerrar += [t.ctl.fileno(), t.salida_fd]
        try:
            cerrar.append(self.sel.fileno())
        except (AttributeError, NotImplementedError):
            pass
        carpeta = tempfile.mkdtemp(prefix=PREFIJO_TRABAJO)
        sys.stdout.flush()
        pid = os.fork()
        if pid == 0:
            ctl_padre.detach()
            _trabajador(ctl_hijo, salida_w, self.motor, cerrar)
        ctl_hijo.close()
        os.close(salida_w)
        os.set_blocking(salida_r, False)
        t = _Trabajador(pid, ctl_padre, salida_r, carpeta)
        self.trabajadores.append(t)
        self.sel.register(ctl_padre, selectors.EVENT_READ, ('ctl', t))
        self.sel.register(salida_r, selectors.EVENT_READ, ('salida', t))
        return t

    def _leer_salida(self, t):
        while True:
            try:
                datos = os.read(t.salida_fd, 65536)
            except BlockingIOError:
                return True
            except InterruptedError:
                continue
            except OSError:
                datos = b''
            if not datos:
                return False
            t.resto += datos
            *lineas, t.resto = t.resto.split(b'\n')
            for linea in lineas:
                self._relevar(t, linea)

    def _relevar(self, t, linea):
        texto = linea.decode('utf-8', 'replace').rstrip('\r')
        if texto.startswith(MARCA):
            try:
                t.hablando = int(texto[len(MARCA):])
            except ValueError:
                return
            trabajo = next((j for j in (t.trabajo, t.siguiente) if j is not None and j.id == t.hablando), None)
            if trabajo is not None and trabajo.cancelado:
                # Cancelled after it was handed out, and started anyway: stopped now.
                self._parar(t, trabajo)
            return
        trabajo = self.activos.get(t.hablando) if t.hablando is not None else t.trabajo
        if trabajo is not None and texto.strip():
            self._linea_de(trabajo, texto)

    def _parar(self, t, trabajo):
        trabajo.limite = time.monotonic() + ESPERA_CANCELAR_S
        try:
            os.kill(t.pid, signal.SIGUSR1)
        except OSError:
            pass

    def _fin_de_trabajo(self, t, ok):
        """The worker says its job ended; everything it printed is already in the pipe."""
        self._leer_salida(t)
        if t.resto:
            self._relevar(t, t.resto)
            t.resto = b''
        trabajo, t.trabajo, t.siguiente = t.trabajo, t.siguiente, None
        if t.trabajo is None:
            # Nothing runs in the worker now: what a job left in its folder can go.
            self._vaciar(t)
        if trabajo is not None:
            if not trabajo.final:
                self._limpiar_destinos(trabajo)
            self._terminar_trabajo(trabajo)

    def _muerto(self, t):
        """A worker exited or was killed: its job is reported once, and it is replaced."""
        if not t.vivo:
            return
        t.vivo = False
        self._leer_salida(t)
        if t.resto:
            self._relevar(t, t.resto)
            t.resto = b''
        for clave in (t.ctl, t.salida_fd):
            try:
                self.sel.unregister(clave)
            except (KeyError, ValueError):
                pass
        t.ctl.close()
        os.close(t.salida_fd)
        estado = None
        try:
            _, estado = os.waitpid(t.pid, 0)
        except ChildProcessError:
            pass
        self.trabajadores.remove(t)
        shutil.rmtree(t.carpeta, ignore_errors=True)
        trabajo, t.trabajo = t.trabajo, None
        espera, t.siguiente = t.siguiente, None
        if espera is not None:
            # It never started: it waits for another worker, first in line.
            if espera.cancelado or self.terminando:
                self._terminar_trabajo(espera)
            else:
                self.cola.insert(0, espera)
        if trabajo is not None and self.terminando and t.hablando != trabajo.id:
            # Stopping, and it never started: it just ends.
            self._terminar_trabajo(trabajo)
        elif trabajo is not None:
            if not trabajo.final:
                self._limpiar_destinos(trabajo)
            if estado is not None and os.WIFSIGNALED(estado):
                causa = 'la señal %d' % os.WTERMSIG(estado)
            elif estado is not None:
                causa = 'el código %d' % os.WEXITSTATUS(estado)
            else:
                causa = 'causa desconocida'
            self._terminar_trabajo(trabajo, 'ErrorTrabajador: el proceso que mejoraba este clip terminó '
                                            'de golpe (%s)' % causa)
        if not self.terminando and not self.fin_entrada or self.cola:
            self._nuevo_trabajador()

    def _matar(self, t):
        """Kills a worker and whatever it started (ffmpeg)."""
        for pid in _descendientes(t.pid) + [t.pid]:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def _repartir(self):
        for t in self.trabajadores:
            if not self.cola:
                return
            if t.libre:
                trabajo = self.cola.pop(0)
                t.trabajo = trabajo
                argv = trabajo.argv
                libres = [o for o in self.trabajadores if o is not t and o.libre]
                # The last job in sight, a long clip that can use blocks: the idle workers' cores
                # are lent to it (they take no job until it ends).
                if not self.cola and libres and '--nucleos' not in argv and self.motor.usa_nucleos(argv):
                    for o in libres:
                        o.prestado = trabajo
                    argv = argv + ['--nucleos', str(1 + len(libres))]
                self._entregar(t, trabajo, argv)
        # Every worker busy: a short clip waits in a busy worker running a short clip too.
        for t in self.trabajadores:
            if not self.cola or not self.cola[0].corto:
                return
            if t.vivo and t.trabajo is not None and t.trabajo.corto and t.siguiente is None and t.prestado is None \
                    and not any(o.libre for o in self.trabajadores):
                trabajo = self.cola.pop(0)
                t.siguiente = trabajo
                self._entregar(t, trabajo, trabajo.argv)

    def _entregar(self, t, trabajo, argv):
        try:
            t.ctl.send(json.dumps({'id': trabajo.id, 'argv': argv, 'carpeta': t.carpeta}).encode('utf-8'))
        except OSError:
            self._matar(t)

    # ---- input

    def _orden(self, linea):
        try:
            orden = leer_orden(linea.decode('utf-8'))
        except UnicodeDecodeError:
            self._escribir('ERROR orden no válida: no es UTF-8')
            return
        except ValueError as e:
            self._escribir('ERROR orden no válida: %s' % e)
            return
        if orden is None:
            return
        tipo, ident, argv = orden
        if tipo == 'TRABAJO':
            if ident in self.vistos:
                self._escribir('ERROR orden no válida: el trabajo %d ya existe' % ident)
                return
            self.vistos.add(ident)
            trabajo = _Trabajo(ident, argv)
            trabajo.corto = self._corto(argv)
            self.activos[ident] = trabajo
            self.cola.append(trabajo)
            return
        trabajo = self.activos.get(ident)
        if trabajo is None or trabajo.final or trabajo.cancelado:
            return
        trabajo.cancelado = True
        if trabajo in self.cola:
            self.cola.remove(trabajo)
            self._terminar_trabajo(trabajo)
            return
        for t in self.trabajadores:
            if t.siguiente is trabajo or t.trabajo is trabajo:
                # A job the worker has not started yet it skips; one it has started is stopped.
                try:
                    t.ctl.send(json.dumps({'cancelar': trabajo.id}).encode('utf-8'))
                except OSError:
                    pass
            if t.trabajo is trabajo:
                self._parar(t, trabajo)
            elif t.siguiente is trabajo:
                # Still waiting in that worker: it ends now, as a job waiting here would.
                self._terminar_trabajo(trabajo)

    def _corto(self, argv):
        """Whether a job is a clip run of a short clip (from its header; a remix, or a clip
        that cannot be read here, is not)."""
        try:
            pedido = self.motor.leer_argumentos(argv)
            if 'mezclar' in pedido:
                return False
            import soundfile
            info = soundfile.info(pedido['ruta'])
            return info.frames <= CORTO_S * info.samplerate
        except Exception:
            return False

    def _leer_entrada(self):
        try:
            datos = os.read(self.entrada, 65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            datos = b''
        if not datos:
            self.fin_entrada = True
            self.sel.unregister(self.entrada)
            if self.pendiente.strip():
                self._orden(self.pendiente)
            self.pendiente = b''
            return
        self.pendiente += datos
        *lineas, self.pendiente = self.pendiente.split(b'\n')
        for linea in lineas:
            self._orden(linea)
        if len(self.pendiente) > (64 << 20):
            self._escribir('ERROR orden no válida: línea demasiado larga')
            self.pendiente = b''

    # ---- signals

    def _al_senal(self, numero, marco):
        self.senales.append(numero)

    def _empezar_a_terminar(self):
        if self.terminando and self.limite_final is not None:
            return
        self.terminando = True
        self.limite_final = time.monotonic() + ESPERA_TERMINAR_S
        for trabajo in self.cola:
            self._terminar_trabajo(trabajo)
        self.cola = []
        for t in self.trabajadores:
            try:
                os.kill(t.pid, signal.SIGTERM)
            except OSError:
                pass

    # ---- main loop

    def correr(self):
        signal.set_wakeup_fd(self._senal_w, warn_on_full_buffer=False)
        for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(s, self._al_senal)
        signal.signal(signal.SIGCHLD, self._al_senal)
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        for _ in range(self.nucleos):
            self._nuevo_trabajador()
        self.sel.register(self._senal_r, selectors.EVENT_READ, ('senal', None))
        os.set_blocking(self.entrada, False)
        self.sel.register(self.entrada, selectors.EVENT_READ, ('entrada', None))
        self._escribir('SIRVIENDO 1')
        try:
            return self._bucle()
        finally:
            self._cerrar_todo()

    def _bucle(self):
        while True:
            for numero in self.senales:
                if numero != signal.SIGCHLD:
                    self._empezar_a_terminar()
            self.senales = []
            if self.terminando and self.limite_final is None:
                self._empezar_a_terminar()
            if not self.terminando:
                self._repartir()
            if self.fin_entrada and not self.activos and not self.terminando:
                return 0
            if self.terminando and not any(t.vivo for t in self.trabajadores):
                return 1
            ahora = time.monotonic()
            limites = [t.trabajo.limite for t in self.trabajadores if t.trabajo and t.trabajo.limite]
            if self.limite_final is not None:
                limites.append(self.limite_final)
            espera = max(0.0, min(limites) - ahora) if limites else None
            for clave, _ in self.sel.select(espera):
                tipo, t = clave.data
                if tipo == 'entrada':
                    self._leer_entrada()
                elif tipo == 'senal':
                    try:
                        while os.read(self._senal_r, 512):
                            pass
                    except (BlockingIOError, InterruptedError):
                        pass
                elif tipo == 'salida' and t.vivo:
                    if not self._leer_salida(t):
                        self._muerto(t)
                elif tipo == 'ctl' and t.vivo:
                    try:
                        mensaje = t.ctl.recv(65536)
                    except (BlockingIOError, InterruptedError):
                        continue
                    except OSError:
                        mensaje = b''
                    if not mensaje:
                        self._muerto(t)
                    else:
                        self._fin_de_trabajo(t, json.loads(mensaje.decode('utf-8')).get('ok'))
            ahora = time.monotonic()
            for t in list(self.trabajadores):
                vencido = t.trabajo is not None and t.trabajo.limite is not None and ahora >= t.trabajo.limite
                if vencido or (self.limite_final is not None and ahora >= self.limite_final):
                    self._matar(t)
                    self._muerto(t)

    def _cerrar_todo(self):
        self.terminando = True
        for t in list(self.trabajadores):
            try:
                t.ctl.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        limite = time.monotonic() + ESPERA_TERMINAR_S
        for t in list(self.trabajadores):
            while time.monotonic() < limite:
                try:
                    pid, _ = os.waitpid(t.pid, os.WNOHANG)
                except ChildProcessError:
                    break
                if pid:
                    break
                time.sleep(0.01)
            else:
                self._matar(t)
            if t.vivo:
                self._muerto(t)
        for trabajo in list(self.activos.values()):
            self._terminar_trabajo(trabajo)


def _descendientes(pid):
    """Every process below pid, from the kernel's list of each task's children."""
    salida = []
    pendientes = [pid]
    while pendientes:
        p = pendientes.pop()
        try:
            tareas = os.listdir('/proc/%d/task' % p)
        except OSError:
            continue
        for tarea in tareas:
            try:
                with open('/proc/%d/task/%s/children' % (p, tarea)) as f:
                    hijos = [int(x) for x in f.read().split()]
            except (OSError, ValueError):
                continue
            salida += hijos
            pendientes += hijos
    return salida


def servir(motor, nucleos=None):
    """Runs serve mode until its input ends or it is told to stop; returns the exit status."""
    servicio = Servicio(motor, nucleos or nucleos_disponibles())
    return servicio.correr()
