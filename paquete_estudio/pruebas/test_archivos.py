"""Failures leave everything as it was: no half-written result, no temporary file, no
stems, the clip untouched; a finished run leaves no work files behind."""

import contextlib
import io
import os
import tempfile
import unittest
from unittest import mock


from pruebas import ayuda

import velora_cadena
import velora_estudio as motor
import velora_limpieza


def correr_en_proceso(argv):
    """Runs the engine's main in this process; returns (status, lines)."""
    salida = io.StringIO()
    with contextlib.redirect_stdout(salida):
        estado = motor.main(argv)
    return estado, [l for l in salida.getvalue().split('\n') if l]


def falla_en_la_llamada(n, excepcion, original):
    cuenta = {'n': 0}

    def envoltura(*args, **kw):
        cuenta['n'] += 1
        if cuenta['n'] >= n:
            raise excepcion
        return original(*args, **kw)
    return envoltura


class PruebaFallos(unittest.TestCase):

    def setUp(self):
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)
        # A private temporary folder, to see what the engine leaves in it.
        self.tmp = self.carpeta('tmp')
        os.mkdir(self.tmp)
        parche = mock.patch.object(tempfile, 'tempdir', self.tmp)
        parche.start()
        self.addCleanup(parche.stop)
        voz = ayuda.voz_sintetica(segundos=3.0)
        self.clip = ayuda.escribir(self.carpeta('clip.wav'), voz + ayuda.ruido_blanco(voz.size, 5, voz))
        self.antes = ayuda.bytes_de(self.clip)

    def comprobar_intacto(self, salida, pistas=None):
        self.assertEqual(ayuda.bytes_de(self.clip), self.antes, 'the clip was changed')
        self.assertFalse(os.path.exists(salida + '.velora-tmp'))
        self.assertEqual(os.listdir(self.tmp), [], 'work files left behind')
        if pistas:
            self.assertEqual([n for n in os.listdir(pistas) if not n.startswith('viejo')], [])

    def test_fallos_a_mitad_de_trabajo(self):
        casos = [
            # (mode, stems, patched object, attribute, call that fails, exception, app row)
            ('natural', False, velora_limpieza.Limpiador, 'ganancias', 2, MemoryError(), 2),
            ('estudio', True, velora_limpieza.Limpiador, 'ganancias', 2, MemoryError(), 2),
            ('estudio', True, velora_cadena.Estudio, 'procesar', 2, OSError(28, 'No space left on device'), 3),
            ('estudio', True, velora_cadena.Guardian, 'curva', 2, OSError(28, 'No space left on device'), 3),
            ('estudio', False, velora_cadena.Guardian, 'curva', 1, PermissionError(13, 'Permission denied'), 4),
        ]
        for modo, con_pistas, clase, metodo, llamada, excepcion, fila in casos:
            for reemplazar in (True, False):
                with self.subTest(modo=modo, metodo=metodo, pistas=con_pistas, reemplazar=reemplazar):
                    salida = self.clip if reemplazar else self.carpeta('clip (Velora Voice).wav')
                    pistas = self.carpeta('pistas-%s-%s' % (metodo, reemplazar)) if con_pistas else None
                    if pistas:
                        os.mkdir(pistas)
                    # A leftover from an earlier crash must not survive either.
                    with open(salida + '.velora-tmp', 'wb') as f:
                        f.write(b'resto')
                    argv = [self.clip, '--modo', modo] + ([] if reemplazar else ['--salida', salida])
                    argv += ['--pistas', pistas] if pistas else []
                    falla = falla_en_la_llamada(llamada, excepcion, getattr(clase, metodo))
                    with mock.patch.object(clase, metodo, falla):
                        estado, lineas = correr_en_proceso(argv)
                    self.assertEqual(estado, 1)
                    self.assertNotIn('LISTO', lineas)
                    self.assertNotIn('PISTAS ok', lineas)
                    errores = ayuda.errores(lineas)
                    self.assertEqual(len(errores), 1)
                    self.assertEqual(ayuda.fila_error(errores[0]), fila, errores[0])
                    self.comprobar_intacto(salida, pistas)
                    self.assertFalse(os.path.exists(self.carpeta('clip (Velora Voice).wav')))

    def test_destino_imposible(self):
        salida = self.carpeta('no', 'existe', 'resultado.wav')
        estado, lineas = ayuda.correr(self.clip, '--modo', 'natural', '--salida', salida)
        self.assertNotIn('LISTO', lineas)
        self.assertIn('Errno 2', ayuda.errores(lineas)[0])
        self.assertEqual(ayuda.bytes_de(self.clip), self.antes)

    def test_exito_sin_restos_y_con_el_temporal_viejo_sustituido(self):
        for modo in ('natural', 'estudio'):
            with self.subTest(modo=modo):
                with open(self.clip + '.velora-tmp', 'wb') as f:
                    f.write(b'resto de un corte')
                estado, lineas = correr_en_proceso([self.clip, '--modo', modo])
                self.assertEqual(lineas[-1], 'LISTO')
                self.assertNotEqual(ayuda.bytes_de(self.clip), self.antes)
                self.assertFalse(os.path.exists(self.clip + '.velora-tmp'))
                self.assertEqual(os.listdir(self.tmp), [])
                with open(self.clip, 'wb') as f:
                    f.write(self.antes)

    def test_listo_en_cuanto_el_resultado_esta_en_su_sitio(self):
        # LISTO does not wait for the work files to go; they are gone when the run returns.
        vistos = []
        salida = self.carpeta('resultado.wav')

        class Salida(io.StringIO):
            def write(s, texto):
                if texto.startswith('LISTO'):
                    vistos.append((os.path.exists(salida), os.path.exists(salida + '.velora-tmp'),
                                   len(os.listdir(self.tmp))))
                return super().write(texto)

        texto = Salida()
        with contextlib.redirect_stdout(texto):
            estado = motor.main([self.clip, '--modo', 'estudio', '--salida', salida])
        self.assertEqual(estado, 0)
        self.assertEqual(texto.getvalue().split('\n')[-2], 'LISTO')
        self.assertEqual(vistos, [(True, False, 1)])
        self.assertEqual(os.listdir(self.tmp), [])
        self.assertEqual(ayuda.bytes_de(self.clip), self.antes)

    def test_disco_lleno_antes_de_empezar(self):
        import collections
        import shutil
        uso = collections.namedtuple('uso', 'total used free')
        salida = self.carpeta('r.wav')
        with mock.patch.object(shutil, 'disk_usage', return_value=uso(10 ** 9, 10 ** 9 - 1000, 1000)):
            estado, lineas = correr_en_proceso([self.clip, '--modo', 'estudio', '--salida', salida])
        self.assertNotIn('LISTO', lineas)
        self.assertEqual(ayuda.fila_error(ayuda.errores(lineas)[0]), 3, lineas)
        self.assertFalse(os.path.exists(salida))
        self.comprobar_intacto(salida)

    def test_sigterm_limpia(self):
        salida = self.carpeta('r.wav')
        falla = falla_en_la_llamada(2, motor.Interrumpido('interrumpido por la señal 15'),
                                    velora_limpieza.Limpiador.ganancias)
        with mock.patch.object(velora_limpieza.Limpiador, 'ganancias', falla):
            estado, lineas = correr_en_proceso([self.clip, '--modo', 'natural', '--salida', salida])
        self.assertEqual(estado, 1)
        self.assertFalse(os.path.exists(salida))
        self.comprobar_intacto(salida)


if __name__ == '__main__':
    unittest.main()
