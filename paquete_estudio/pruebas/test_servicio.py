"""Serve mode: one engine process fed many jobs on its standard input, as the app's batch does."""

import json
import os
import queue
import signal
import subprocess
import sys
import threading
import time
import unittest

import numpy as np
import soundfile as sf

from pruebas import ayuda

import velora_servicio


class PruebaOrdenes(unittest.TestCase):

    def test_lineas_de_entrada(self):
        casos = (
            ('TRABAJO 7 ["a.wav", "--modo", "natural"]', ('TRABAJO', 7, ['a.wav', '--modo', 'natural'])),
            ('TRABAJO 2147483647 []', ('TRABAJO', 2147483647, [])),
            ('CANCELAR 7', ('CANCELAR', 7, None)),
            ('  CANCELAR 7 \r', ('CANCELAR', 7, None)),
            ('', None),
        )
        for linea, esperado in casos:
            with self.subTest(linea=linea):
                self.assertEqual(velora_servicio.leer_orden(linea), esperado)

    def test_lineas_rechazadas(self):
        for linea in ('HOLA 1', 'TRABAJO 0 []', 'TRABAJO 07 []', 'TRABAJO 2147483648 []', 'TRABAJO -1 []',
                      'TRABAJO x []', 'TRABAJO 3 {"a": 1}', 'TRABAJO 3 [1, 2]', 'TRABAJO 3 ["a", ',
                      'TRABAJO 3 ["a\\u0000b"]', 'CANCELAR', 'CANCELAR 3 4', 'trabajo 3 []'):
            with self.subTest(linea=linea):
                with self.assertRaises(ValueError):
                    velora_servicio.leer_orden(linea)


class _Canal:
    """A worker's control socket as the dispatcher sees it: what was sent."""

    def __init__(self):
        self.enviados = []

    def send(self, datos):
        self.enviados.append(json.loads(datos.decode('utf-8'))['id'])


class PruebaReparto(unittest.TestCase):
    """Who gets the next job: an idle worker first; with every worker busy, a short clip
    waits in a worker that runs a short clip, one at most."""

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        cls.corto = ayuda.escribir(cls.carpeta('corto.wav'), np.zeros(48000 * 3), subtype='PCM_16')
        cls.largo = ayuda.escribir(cls.carpeta('largo.wav'), np.zeros(int(48000 * (velora_servicio.CORTO_S + 1))),
                                   subtype='PCM_16')

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def servicio(self, ocupados):
        """A dispatcher with workers running the given jobs (None: idle), no processes."""
        import velora_estudio
        motor = velora_servicio.Motor(None, None, None, None, velora_estudio.leer_argumentos, '', ())
        s = velora_servicio.Servicio(motor, len(ocupados))
        for i, clip in enumerate(ocupados):
            t = velora_servicio._Trabajador(1000 + i, _Canal(), -1, self.carpeta())
            if clip is not None:
                t.trabajo = velora_servicio._Trabajo(100 + i, [clip, '--modo', 'natural', '--salida', 'x.wav'])
                t.trabajo.corto = s._corto(t.trabajo.argv)
            s.trabajadores.append(t)
        return s

    def nuevo(self, s, ident, clip, *extra):
        s._orden(('TRABAJO %d %s' % (ident, json.dumps([clip, '--salida', 'y%d.wav' % ident] + list(extra))))
                 .encode('utf-8'))

    def test_reparto(self):
        casos = (
            # (workers' current clips, queued clips) -> ids each worker was handed
            (('corto', None), ('corto',), [[], [1]]),
            (('corto', 'corto'), ('corto', 'corto', 'corto'), [[1], [2]]),
            (('corto', 'largo'), ('corto', 'corto'), [[1], []]),
            (('corto', 'corto'), ('largo', 'corto'), [[], []]),
            (('corto',), ('mezcla',), [[]]),
        )
        for ocupados, cola, esperado in casos:
            with self.subTest(ocupados=ocupados, cola=cola):
                s = self.servicio([None if c is None else getattr(self, c) for c in ocupados])
                s._escribir = lambda texto: None
                for i, clip in enumerate(cola, 1):
                    if clip == 'mezcla':
                        s._orden(('TRABAJO %d %s' % (i, json.dumps(['m.wav', '--mezclar', self.carpeta()])))
                                 .encode('utf-8'))
                    else:
                        self.nuevo(s, i, getattr(self, clip), '--modo', 'natural')
                s._repartir()
                self.assertEqual([t.ctl.enviados for t in s.trabajadores], esperado)
                # One job at most waits in a worker.
                s._repartir()
                self.assertEqual([t.ctl.enviados for t in s.trabajadores], esperado)


class Motor:
    """The engine in serve mode as the app runs it, with its lines collected by a thread."""

    def __init__(self, nucleos, tmp):
        # The app asks for four threads per numeric library; serve mode uses processes instead.
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE='1', TMPDIR=tmp, OMP_NUM_THREADS='4',
                   OPENBLAS_NUM_THREADS='4')
        self.proceso = subprocess.Popen([sys.executable, '-I', ayuda.SCRIPT, '--servir', '--nucleos', str(nucleos)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        env=env)
        self.lineas = []
        self._nuevas = queue.Queue()
        self._hilo = threading.Thread(target=self._leer, daemon=True)
        self._hilo.start()

    def _leer(self):
        for crudo in self.proceso.stdout:
            self._nuevas.put(crudo.decode('utf-8').rstrip('\n'))
        self._nuevas.put(None)

    def enviar(self, texto):
        self.proceso.stdin.write(texto.encode('utf-8') + b'\n')
        self.proceso.stdin.flush()

    def trabajo(self, ident, *argv):
        self.enviar('TRABAJO %d %s' % (ident, json.dumps([str(a) for a in argv])))

    def esperar(self, condicion, segundos=60.0):
        """Collects lines until condicion(lines) holds; fails the test on timeout or end of output."""
        limite = time.monotonic() + segundos
        while not condicion(self.lineas):
            resto = limite - time.monotonic()
            if resto <= 0:
                raise AssertionError('no llegó lo esperado; líneas: %r' % self.lineas[-30:])
            try:
                linea = self._nuevas.get(timeout=resto)
            except queue.Empty:
                continue
            if linea is None:
                raise AssertionError('el motor cerró su salida; líneas: %r' % self.lineas[-30:])
            self.lineas.append(linea)

    def terminar(self, segundos=60.0):
        self.proceso.stdin.close()
        estado = self.proceso.wait(segundos)
        self._hilo.join(10)
        while True:
            try:
                linea = self._nuevas.get_nowait()
            except queue.Empty:
                break
            if linea is not None:
                self.lineas.append(linea)
        return estado

    def de(self, ident):
        prefijo = '@%d ' % ident
        return [l[len(prefijo):] for l in self.lineas if l.startswith(prefijo)]

    def cerrar(self):
        if self.proceso.poll() is None:
            self.proceso.kill()
            self.proceso.wait()
        self._hilo.join(10)
        self.proceso.stdout.close()
        if not self.proceso.stdin.closed:
            self.proceso.stdin.close()


def tiene(ident, texto):
    return lambda lineas: ('@%d %s' % (ident, texto)) in lineas


def empezado(ident):
    return lambda lineas: any(l.startswith('@%d PROGRESO' % ident) for l in lineas)


def trabajadores(pid):
    with open('/proc/%d/task/%d/children' % (pid, pid)) as f:
        return [int(x) for x in f.read().split()]


class PruebaServicio(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.carpeta = ayuda.Carpeta()
        cls.clips = {}
        for nombre, segundos, semilla in (('corto', 1.5, 1), ('otro', 2.0, 3), ('largo', 40.0, 5)):
            voz = ayuda.voz_sintetica(segundos=segundos, semilla=semilla)
            cls.clips[nombre] = ayuda.escribir(cls.carpeta(nombre + '.wav'), voz + ayuda.ruido_blanco(voz.size, 5.0, voz))

    @classmethod
    def tearDownClass(cls):
        cls.carpeta.limpiar()

    def setUp(self):
        self.tmp = self.carpeta('tmp-' + self.id().rsplit('.', 1)[-1])
        os.makedirs(self.tmp)
        self.salidas = self.carpeta('salidas-' + self.id().rsplit('.', 1)[-1])
        os.makedirs(self.salidas)
        self.motores = []

    def tearDown(self):
        for m in self.motores:
            m.cerrar()

    def motor(self, nucleos):
        m = Motor(nucleos, self.tmp)
        self.motores.append(m)
        m.esperar(lambda lineas: 'SIRVIENDO 1' in lineas, 60)
        self.assertEqual(m.lineas[0], 'SIRVIENDO 1')
        return m

    def salida(self, nombre):
        return os.path.join(self.salidas, nombre)

    def comprobar_finales(self, m, esperados):
        """Every job ends with exactly one final line, last of its lines; progress never goes down."""
        for ident, final in esperados.items():
            lineas = m.de(ident)
            with self.subTest(trabajo=ident):
                self.assertEqual(sum(l in ('LISTO', 'FIN') for l in lineas), 1, lineas)
                self.assertEqual(lineas[-1], final, lineas)
                progreso = [float(l.split()[1]) for l in lineas if l.startswith('PROGRESO ')]
                self.assertEqual(progreso, sorted(progreso))
        for linea in m.lineas[1:]:
            if not linea.startswith('@'):
                self.assertTrue(linea.startswith('ERROR orden no válida'), linea)

    def sin_restos(self):
        self.assertEqual(os.listdir(self.tmp), [])
        restos = [n for n in os.listdir(self.salidas) if n.endswith('.velora-tmp')]
        self.assertEqual(restos, [])

    def test_un_lote_con_un_fallo_y_una_cancelacion(self):
        m = self.motor(2)
        m.trabajo(1, self.clips['corto'], '--modo', 'natural', '--salida', self.salida('n.wav'))
        m.trabajo(2, self.carpeta('no_existe.wav'), '--modo', 'natural', '--salida', self.salida('x.wav'))
        m.trabajo(3, self.clips['largo'], '--modo', 'estudio', '--salida', self.salida('largo.wav'))
        m.trabajo(4, self.clips['otro'], '--modo', 'estudio', '--salida', self.salida('e.wav'),
                  '--pistas', self.salida('pistas'))
        m.trabajo(5, self.clips['corto'], '--modo', 'natural', '--opcion-rara', '1')
        m.esperar(empezado(3))
        m.enviar('CANCELAR 3')
        m.esperar(tiene(3, 'FIN'))
        m.esperar(tiene(4, 'LISTO'))
        m.trabajo(6, self.salida('m.wav'), '--mezclar', self.salida('pistas'), '--intensidad', '50', '--fondo', '10')
        self.assertEqual(m.terminar(), 0)
        self.comprobar_finales(m, {1: 'LISTO', 2: 'FIN', 3: 'FIN', 4: 'LISTO', 5: 'FIN', 6: 'LISTO'})
        # The failures say why, in the words the app maps.
        self.assertEqual(ayuda.fila_error(ayuda.errores(m.de(2))[0]), 1)
        self.assertIn('opción desconocida', ayuda.errores(m.de(5))[0])
        self.assertEqual(ayuda.errores(m.de(3)), [])
        self.assertIn('PISTAS ok', m.de(4))
        self.assertFalse(os.path.exists(self.salida('largo.wav')))
        self.sin_restos()
        # The same work as one run per clip gives the same files.
        for clip, modo, servido in ((self.clips['corto'], 'natural', 'n.wav'), (self.clips['otro'], 'estudio', None)):
            solo = self.salida('solo-' + modo + '.wav')
            estado, lineas = ayuda.correr(clip, '--modo', modo, '--salida', solo)
            self.assertEqual(estado, 0, lineas)
            if servido:
                self.assertEqual(ayuda.bytes_de(solo), ayuda.bytes_de(self.salida(servido)))
        estado, _ = ayuda.correr(self.clips['otro'], '--modo', 'estudio', '--salida', self.salida('solo-p.wav'),
                                 '--pistas', self.salida('solo-pistas'))
        self.assertEqual(estado, 0)
        self.assertEqual(ayuda.bytes_de(self.salida('solo-p.wav')), ayuda.bytes_de(self.salida('e.wav')))

    def test_el_resultado_no_depende_de_los_clips_de_antes(self):
        """One worker runs clip after clip and keeps what depends only on the rate and frame
        size (windows, filter responses, band tables) from one to the next: a clip's result
        is the one of its own engine process whatever ran before it."""
        clips = []
        for i, (sr, canales, ganancia) in enumerate(((48000, 1, 1.0), (16000, 1, 1.0), (44100, 2, 3.0))):
            voz = ayuda.voz_sintetica(segundos=2.0, semilla=60 + i)
            x = voz + ayuda.ruido_blanco(voz.size, 8.0, voz, semilla=70 + i)
            if canales == 2:
                x = np.stack([x, 0.6 * np.roll(x, 5)], axis=1)
            # Resampled crudely: only the rate the engine sees matters here.
            x = x[np.arange(0, len(x), 48000 / sr).astype(int)]
            clips.append(ayuda.escribir(self.carpeta('tasa-%d.wav' % i), np.clip(ganancia * x, -1.0, 1.0), sr=sr))
        pedidos = [(c, m) for c in clips for m in (('--modo', 'natural'), ('--modo', 'estudio'))]
        # The loud clip towards a target: the limiter and the true-peak meter at work.
        pedidos.append((clips[2], ('--modo', 'natural', '--sonoridad', '-14')))
        m = self.motor(1)
        # Twice, the second time backwards: the rate changes from one clip to the next.
        orden = list(range(len(pedidos))) + list(range(len(pedidos)))[::-1]
        for ident, n in enumerate(orden, 1):
            clip, modo = pedidos[n]
            m.trabajo(ident, clip, *modo, '--salida', self.salida('servido-%d.wav' % ident))
        self.assertEqual(m.terminar(), 0)
        self.comprobar_finales(m, {ident: 'LISTO' for ident in range(1, len(orden) + 1)})
        informes = {}
        for ident, n in enumerate(orden, 1):
            clip, modo = pedidos[n]
            with self.subTest(trabajo=ident, clip=clip, modo=modo):
                solo = self.salida('solo-%d.wav' % n)
                if n not in informes:
                    estado, lineas = ayuda.correr(clip, *modo, '--salida', solo)
                    self.assertEqual(estado, 0, lineas)
                    informes[n] = [l for l in lineas if l.startswith('INFORME')]
                self.assertEqual([l for l in m.de(ident) if l.startswith('INFORME')], informes[n])
                np.testing.assert_array_equal(sf.read(self.salida('servido-%d.wav' % ident), dtype='float32')[0],
                                              sf.read(solo, dtype='float32')[0])

    def test_ordenes_malas_no_paran_el_motor(self):
        m = self.motor(1)
        for linea in ('HOLA', 'TRABAJO 0 []', 'TRABAJO 9 no-json', 'CANCELAR 12345'):
            m.enviar(linea)
        m.proceso.stdin.write(b'TRABAJO 8 ["\xff"]\n')
        m.trabajo(9, self.clips['corto'], '--modo', 'natural', '--salida', self.salida('a.wav'))
        m.trabajo(9, self.clips['corto'], '--modo', 'natural', '--salida', self.salida('b.wav'))
        # A job still waiting for a worker ends at once when cancelled, without a line of its own.
        m.trabajo(10, self.clips['largo'], '--modo', 'estudio', '--salida', self.salida('l.wav'))
        m.trabajo(11, self.clips['corto'], '--modo', 'natural', '--salida', self.salida('c.wav'))
        m.esperar(empezado(10))
        m.enviar('CANCELAR 11')
        m.esperar(tiene(11, 'FIN'))
        self.assertNotIn('@10 LISTO', m.lineas)
        self.assertEqual(m.terminar(), 0)
        self.comprobar_finales(m, {9: 'LISTO', 10: 'LISTO', 11: 'FIN'})
        self.assertEqual(m.de(11), ['FIN'])
        self.assertFalse(os.path.exists(self.salida('c.wav')))
        self.assertEqual(sum(l.startswith('ERROR orden no válida') for l in m.lineas), 5, m.lineas)
        self.assertTrue(os.path.exists(self.salida('a.wav')))
        self.assertFalse(os.path.exists(self.salida('b.wav')))
        self.assertEqual(m.de(8), [])
        self.sin_restos()

    def test_el_siguiente_clip_espera_en_el_trabajador(self):
        """One worker, several short clips: each waits in the worker before it starts, its
        lines are its own, and a cancelled one ends at once without running."""
        m = self.motor(1)
        clips = [self.clips['corto'], self.clips['otro'], self.clips['corto'], self.clips['otro']]
        for i, clip in enumerate(clips, 1):
            m.trabajo(i, clip, '--modo', 'natural', '--salida', self.salida('r%d.wav' % i))
        m.enviar('CANCELAR 2')
        m.esperar(tiene(2, 'FIN'))
        self.assertEqual(m.terminar(), 0)
        self.comprobar_finales(m, {1: 'LISTO', 2: 'FIN', 3: 'LISTO', 4: 'LISTO'})
        self.assertEqual(m.de(2), ['FIN'])
        self.assertFalse(os.path.exists(self.salida('r2.wav')))
        for i, clip in enumerate(clips, 1):
            if i == 2:
                continue
            leyendo = [l for l in m.de(i) if l.startswith('ETAPA Leyendo')]
            self.assertEqual(leyendo, ['ETAPA Leyendo %s (1 canal)' % os.path.basename(clip)], m.de(i))
            self.assertFalse(any(velora_servicio.MARCA.strip() in l for l in m.de(i)))
        self.assertEqual(ayuda.bytes_de(self.salida('r1.wav')), ayuda.bytes_de(self.salida('r3.wav')))
        self.sin_restos()

    def test_un_trabajador_muerto_se_cuenta_una_vez_y_se_reemplaza(self):
        m = self.motor(1)
        m.trabajo(1, self.clips['largo'], '--modo', 'estudio', '--salida', self.salida('largo.wav'),
                  '--pistas', self.salida('pistas'))
        m.trabajo(2, self.clips['corto'], '--modo', 'natural', '--salida', self.salida('n.wav'))
        m.esperar(empezado(1))
        (pid,) = trabajadores(m.proceso.pid)
        os.kill(pid, signal.SIGKILL)
        m.esperar(tiene(2, 'LISTO'))
        self.assertEqual(m.terminar(), 0)
        self.comprobar_finales(m, {1: 'FIN', 2: 'LISTO'})
        (error,) = ayuda.errores(m.de(1))
        self.assertIn('ErrorTrabajador', error)
        self.assertIn('señal %d' % signal.SIGKILL, error)
        self.sin_restos()
        # The stems folder exists only if the worker got that far before it was killed.
        if os.path.isdir(self.salida('pistas')):
            self.assertEqual([n for n in os.listdir(self.salida('pistas')) if n.endswith('.velora-tmp')], [])

    def test_sigterm_con_varios_trabajos_en_marcha(self):
        m = self.motor(2)
        m.trabajo(1, self.clips['largo'], '--modo', 'estudio', '--salida', self.salida('a.wav'))
        m.trabajo(2, self.clips['largo'], '--modo', 'natural', '--salida', self.salida('b.wav'),
                  '--pistas', self.salida('pistas'))
        m.trabajo(3, self.clips['corto'], '--modo', 'natural', '--salida', self.salida('c.wav'))
        m.esperar(lambda lineas: empezado(1)(lineas) and empezado(2)(lineas))
        hijos = trabajadores(m.proceso.pid)
        self.assertEqual(len(hijos), 2)
        m.proceso.send_signal(signal.SIGTERM)
        # The app gives it two seconds; this bound only keeps a hung engine from hanging the suite.
        self.assertNotEqual(m.proceso.wait(10), 0)
        m.terminar()
        self.comprobar_finales(m, {1: 'FIN', 2: 'FIN', 3: 'FIN'})
        for pid in hijos:
            self.assertFalse(os.path.exists('/proc/%d' % pid) and _vivo(pid), pid)
        for nombre in ('a.wav', 'b.wav', 'c.wav'):
            self.assertFalse(os.path.exists(self.salida(nombre)))
        self.sin_restos()

    def test_jobs_a_la_vez_con_varios_nucleos(self):
        m = self.motor(3)
        clips = [self.clips['largo']] * 3
        for i, clip in enumerate(clips, 1):
            m.trabajo(i, clip, '--modo', 'estudio', '--salida', self.salida('r%d.wav' % i))
        # All three run at once: each has shown progress before any of them is done (the studio
        # passes over 40 s leave a busy machine ample time to start the other two).
        m.esperar(lambda lineas: all(empezado(i)(lineas) for i in (1, 2, 3)))
        self.assertFalse(any(l.endswith(' LISTO') for l in m.lineas))
        for pid in [m.proceso.pid] + trabajadores(m.proceso.pid):
            self.assertEqual(_hilos(pid), 1, pid)
        self.assertEqual(m.terminar(), 0)
        self.comprobar_finales(m, {1: 'LISTO', 2: 'LISTO', 3: 'LISTO'})
        primero = ayuda.bytes_de(self.salida('r1.wav'))
        self.assertTrue(all(ayuda.bytes_de(self.salida('r%d.wav' % i)) == primero for i in (2, 3)))

    def clip_para_bloques(self):
        import velora_paralelo
        ruta = self.carpeta('largo8k.wav')
        if not os.path.exists(ruta):
            # Long enough for blocks at 8 kHz (the frames count, not the seconds).
            sr = 8000
            voz = ayuda.voz_sintetica(sr=sr, segundos=300.0, semilla=4)
            ayuda.escribir(ruta, voz + ayuda.ruido_blanco(voz.size, 8.0, voz), sr=sr)
        self.assertTrue(velora_paralelo.conviene_pedido({'ruta': ruta, 'modo': 'natural'}))
        return ruta

    def test_cancelar_un_clip_largo_en_bloques(self):
        clip = self.clip_para_bloques()
        m = self.motor(3)
        m.trabajo(1, clip, '--modo', 'natural', '--salida', self.salida('largo.wav'))
        m.esperar(empezado(1))
        ayudantes = []
        limite = time.monotonic() + 30
        # The two helpers start one after the other: on a loaded machine the first may be seen alone for a while.
        while len(ayudantes) < 2 and time.monotonic() < limite:
            try:
                ayudantes = [h for p in trabajadores(m.proceso.pid) for h in trabajadores(p)]
            except OSError:         # a process listed a moment ago has gone
                pass
            time.sleep(0.01)
        # Two block helpers (and the trackers' second process, when the cleaner has one).
        self.assertGreaterEqual(len(ayudantes), 2)
        m.enviar('CANCELAR 1')
        m.esperar(tiene(1, 'FIN'))
        # The worker's helpers go with the job, the idle workers take jobs again.
        m.trabajo(2, self.clips['corto'], '--modo', 'natural', '--salida', self.salida('corto.wav'))
        m.esperar(tiene(2, 'LISTO'))
        for pid in ayudantes:
            self.assertFalse(_vivo(pid), pid)
        self.assertEqual(m.terminar(), 0)
        self.comprobar_finales(m, {1: 'FIN', 2: 'LISTO'})
        self.assertFalse(os.path.exists(self.salida('largo.wav')))
        self.sin_restos()

    def test_un_clip_largo_solo_usa_los_nucleos_libres(self):
        import soundfile as sf
        clip = self.clip_para_bloques()
        m = self.motor(3)
        m.trabajo(1, clip, '--modo', 'natural', '--salida', self.salida('largo.wav'))
        m.esperar(empezado(1))
        # The processes under the workers while the job runs: the blocks' helpers.
        ayudantes = set()
        while not any(l in ('@1 LISTO', '@1 FIN') for l in m.lineas):
            self.assertIsNone(m.proceso.poll(), m.lineas[-10:])
            for p in trabajadores(m.proceso.pid):
                try:
                    ayudantes.update(trabajadores(p))
                except OSError:
                    pass
            try:
                m.esperar(lambda lineas, n=len(m.lineas): len(lineas) > n, 0.02)
            except AssertionError:
                pass
        m.trabajo(2, self.clips['corto'], '--modo', 'natural', '--salida', self.salida('corto.wav'))
        self.assertEqual(m.terminar(), 0)
        self.comprobar_finales(m, {1: 'LISTO', 2: 'LISTO'})
        # The two idle workers' cores went to the long clip's blocks (and the second tracker).
        self.assertGreaterEqual(len(ayudantes), 2, ayudantes)
        estado, _ = ayuda.correr(clip, '--modo', 'natural', '--salida', self.salida('solo.wav'))
        self.assertEqual(estado, 0)
        uno = sf.read(self.salida('solo.wav'))[0]
        self.assertGreater(ayuda.sisdr(uno, sf.read(self.salida('largo.wav'))[0]), 50.0)
        self.sin_restos()

    def test_linea_de_ordenes_del_modo_servir(self):
        for argv in (['--servir', '--nucleos', '0'], ['--servir', '--nucleos', 'x'], ['--servir', 'clip.wav'],
                     ['--servir', '--servir']):
            with self.subTest(argv=argv):
                estado, lineas = ayuda.correr(*argv)
                self.assertNotEqual(estado, 0)
                self.assertEqual(len(ayuda.errores(lineas)), 1, lineas)
                self.assertNotIn('SIRVIENDO 1', lineas)


def _hilos(pid):
    with open('/proc/%d/status' % pid) as f:
        return int(next(l for l in f if l.startswith('Threads:')).split()[1])


def _vivo(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().split(') ', 1)[1][0] != 'Z'
    except OSError:
        return False


if __name__ == '__main__':
    unittest.main()
