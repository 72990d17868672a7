"""The installer lays out a package folder the app finds and can run."""

import os
import subprocess
import unittest


from pruebas import ayuda

INSTALAR = os.path.join(ayuda.PAQUETE, 'instalar')


class PruebaInstalar(unittest.TestCase):

    def setUp(self):
        self.carpeta = ayuda.Carpeta()
        self.addCleanup(self.carpeta.limpiar)

    def instalar(self, *args, entorno=None):
        env = dict(os.environ)
        env.update(entorno or {})
        return subprocess.run([INSTALAR] + list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def comprobar_paquete(self, estudio):
        python = os.path.join(estudio, 'python', 'bin', 'python3')
        script = os.path.join(estudio, 'velora_estudio.py')
        self.assertTrue(os.path.islink(python))
        self.assertEqual(os.readlink(python), '/usr/bin/python3')
        self.assertTrue(os.path.isfile(script))
        # The shipped models, byte for byte, and nothing else.
        modelos = os.path.join(ayuda.PAQUETE, 'modelos')
        self.assertEqual(sorted(os.listdir(os.path.join(estudio, 'modelos'))), sorted(os.listdir(modelos)))
        self.assertEqual(sorted(os.listdir(modelos)), ['denoiser.safetensors', 'reuse_la.onnx'])
        for nombre in os.listdir(modelos):
            self.assertEqual(ayuda.bytes_de(os.path.join(estudio, 'modelos', nombre)),
                             ayuda.bytes_de(os.path.join(modelos, nombre)))
        # Run it exactly as the app does, from the installed copy.
        clip = ayuda.escribir(self.carpeta('clip.wav'), ayuda.voz_sintetica(segundos=0.5))
        fin = subprocess.run(['/usr/bin/nice', '-n', '10', python, '-I', script, clip, '--modo', 'natural',
                              '--salida', self.carpeta('r.wav')], stdout=subprocess.PIPE,
                             env=dict(os.environ, VELORA_ESTUDIO_MODELOS=os.path.join(estudio, 'modelos')))
        self.assertEqual(fin.stdout.decode().strip().split('\n')[-1], 'LISTO')

    def test_carpeta_dada(self):
        estudio = self.carpeta('otra', 'Estudio')
        fin = self.instalar(estudio)
        self.assertEqual(fin.returncode, 0, fin.stdout)
        self.comprobar_paquete(estudio)
        # Installing again over an existing package works too.
        self.assertEqual(self.instalar(estudio).returncode, 0)

    def test_carpeta_de_datos_del_usuario(self):
        casos = [
            ({'HOME': self.carpeta('casa1'), 'XDG_DATA_HOME': ''}, self.carpeta('casa1', '.local', 'share')),
            ({'HOME': self.carpeta('casa2'), 'XDG_DATA_HOME': self.carpeta('datos')}, self.carpeta('datos')),
        ]
        for entorno, datos in casos:
            with self.subTest(entorno=entorno):
                fin = self.instalar(entorno=entorno)
                self.assertEqual(fin.returncode, 0, fin.stdout)
                self.comprobar_paquete(os.path.join(datos, 'Velora Voz', 'Estudio'))


if __name__ == '__main__':
    unittest.main()
