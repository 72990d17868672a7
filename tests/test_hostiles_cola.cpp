// The main window's queue with engines that misbehave on purpose (motores_prueba/motor_hostil.py): whatever
// the engine leaves after "LISTO", only a usable result ever appears beside the clip, the clip keeps every
// byte, and neither a temporary nor the engine's folder is left behind.
#include "ajustes/Idioma.h"
#include "ajustes/Preferencias.h"
#include "archivos/EntradaMotor.h"
#include "archivos/MarcaResultado.h"
#include "archivos/MotivoGuardado.h"
#include "archivos/Temporal.h"
#include "aspecto/Aspecto.h"
#include "motor/FormatoResultado.h"
#include "motor/Trabajo.h"
#include "panel_principal/PanelPrincipal.h"
#include "tests/MotorPrueba.h"
#include "tests/Pintura.h"
#include "tests/Temporales.h"
#include "tests/Bytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    // The queue of a main panel whose engine is motor_hostil.py doing what `modo` says.
    struct ColaHostil
    {
        explicit ColaHostil (const juce::String& modo, const juce::String& anadido = {})
        {
            const auto script = m.usuario.crear ("paquete/velora_estudio.py",
                                                 carpetaDePruebas().getChildFile ("motores_prueba/motor_hostil.py").loadFileAsString() + anadido);
            m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
            m.usuario.variables.poner ("VELORA_PRUEBA_HOSTIL", modo.toStdString());
            m.usuario.variables.poner ("VELORA_PRUEBA_ARCHIVO", carpetaDePruebas().getChildFile ("hostiles/flac-segundo-streaminfo/segundo-streaminfo.flac")
                                                                     .getFullPathName().toStdString());
            guardarPreferencia ("ajustar", false);
            clips.createDirectory();
        }

        // Drops `clip` on a new panel and waits for the queue to be through with it.
        const ClipEnCola& procesar (const juce::File& clip)
        {
            panel = std::make_unique<PanelPrincipal>();
            panel->revelar = [] (const juce::File&) {};
            panel->filesDropped ({ clip.getFullPathName() }, 0, 0);
            EXPECT_TRUE (esperarHasta ([&] { return panel->trabajo == nullptr; }, 30000));
            return panel->cola.at (0);
        }

        // What this program left in the clips' folder besides the clips and results: temporaries, the
        // engine's folders.
        int restos() const
        {
            int n = temporalesEn (clips);
            for (const auto& d : clips.findChildFiles (juce::File::findDirectories, false, "*"))
                n += Temporal::esNombreTemporal (d.getFileName()) ? 1 : 0;
            return n;
        }

        // Files in the clips' folder named as results are.
        int resultados() const
        {
            int n = 0;
            for (const auto& f : clips.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                n += nombreDeResultado (f) || f.isSymbolicLink() ? 1 : 0;
            return n;
        }

        MotorPrueba m;
        Aspecto aspecto;
        AspectoPorDefecto porDefecto { aspecto };
        juce::File clips = m.usuario.archivo ("Mis clips");
        std::unique_ptr<PanelPrincipal> panel;
    };

    // Whether this folder's file system shares blocks between a file and its copy.
    bool comparteBloques (const juce::File& carpeta)
    {
        const auto a = carpeta.getChildFile ("prueba-a"), b = carpeta.getChildFile ("prueba-b");
        a.replaceWithText ("x");
        int error = 0;
        const bool si = clonarParaElMotor (a, b, error);
        a.deleteFile();
        b.deleteFile();
        return si;
    }
}

TEST (HostilesCola, UnResultadoInservibleNoSeEntrega)
{
    // Each of these became "<clip> (Velora Voice).wav" and a done row: the engine wrote the final name
    // itself and nothing read it (a link to the engine's input came out as the result, a second name of it
    // got the app's mark appended).
    const char* const modos[] = { "cero", "un-fotograma-8k", "nan", "un-nan", "inf", "canales-64",
                                  "segundo-streaminfo", "enlace-entrada", "nodo-entrada" };
    for (const auto* modo : modos)
    {
        SCOPED_TRACE (modo);
        ColaHostil c (modo);
        const auto clip = c.clips.getChildFile ("voz.wav");
        escribirWav (clip, 48000, 48000.0, 2);
        const auto antes = bytes (clip);

        const auto& fila = c.procesar (clip);
        EXPECT_EQ (fila.estado, ClipEnCola::Estado::fallo);
        EXPECT_EQ (fila.mensaje, mensajeResultadoInservible());
        EXPECT_TRUE (c.panel->lineaEstado.getText().contains (mensajeResultadoInservible())) << c.panel->lineaEstado.getText();
        EXPECT_EQ (c.resultados(), 0);
        EXPECT_TRUE (bytes (clip) == antes);
        EXPECT_EQ (c.restos(), 0);
        EXPECT_EQ (c.m.capturado.contar ("cola: resultado no entregado"), 1) << c.m.capturado.copia().joinIntoString ("\n");
    }
}

// The engine reads a read-only copy of the clip in its folder: an engine that truncates and overwrites its
// input leaves the clip as it was, and its result is delivered. The result is the engine's own float WAV,
// moved into place (no second copy), with the app's mark.
TEST (HostilesCola, ElMotorQueEscribeSuEntradaNoTocaElClip)
{
    for (const auto* modo : { "escribe-entrada", "bueno" })
    {
        SCOPED_TRACE (modo);
        ColaHostil c (modo);
        const auto clip = c.clips.getChildFile ("voz.wav");
        escribirWav (clip, 48000, 48000.0, 2);
        const auto antes = bytes (clip);

        const auto& fila = c.procesar (clip);
        EXPECT_EQ (fila.estado, ClipEnCola::Estado::listo) << fila.mensaje;
        const auto resultado = c.clips.getChildFile ("voz (Velora Voice).wav");
        EXPECT_EQ (fila.resultado, resultado);
        ASSERT_TRUE (resultado.existsAsFile());
        EXPECT_TRUE (tieneMarcaDeResultado (resultado));
        EXPECT_EQ (contenedorDeDatos (resultado), Contenedor::wav);
        EXPECT_TRUE (muestrasDe (resultado).flotante);
        EXPECT_FALSE (comprobarResultado (resultado, clip).has_value());
        EXPECT_TRUE (bytes (clip) == antes);
        EXPECT_EQ (c.restos(), 0);
    }
}

// A float clip's copy would cost as much as its float result, beyond the run's disk budget: unless the disk
// shares blocks, the engine reads the clip in place, and a clip it wrote gives no result.
TEST (HostilesCola, UnClipFlotanteSeLeeEnSuSitioYSeComprueba)
{
    ColaHostil c ("escribe-entrada");
    const auto clip = c.clips.getChildFile ("voz.wav");
    {
        // Ten seconds: well past what a 24-bit copy's allowance and its header margin leave.
        juce::AudioBuffer<float> b (1, 480000);
        b.clear();
        std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (clip), 48000.0, 1, 32, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, 480000);
    }
    const auto antes = bytes (clip);
    const bool compartido = comparteBloques (c.clips);
    const auto& fila = c.procesar (clip);
    EXPECT_EQ (c.restos(), 0);
    if (compartido)
    {
        EXPECT_EQ (fila.estado, ClipEnCola::Estado::listo) << fila.mensaje;
        EXPECT_TRUE (bytes (clip) == antes);
        return;
    }
    EXPECT_EQ (fila.estado, ClipEnCola::Estado::fallo);
    EXPECT_EQ (fila.mensaje, mensajeClipCambiado());
    EXPECT_EQ (c.resultados(), 0);
}

// A clip the app does not read itself (a video, here a stand-in the engine "decodes"): copying it would
// cost more disk than its result, so unless the disk shares blocks the engine reads the clip in place and
// the app checks afterwards that it is the same file. A result then comes only from an untouched clip.
TEST (HostilesCola, UnVideoLeidoEnSuSitioSeCompruebaDespues)
{
    const juce::String decodifica ("\n# def decodificar\nCONTENEDORES = ('mp4',)\n");
    {
        ColaHostil c ("bueno", decodifica);
        const auto video = c.clips.getChildFile ("charla.mp4");
        ASSERT_TRUE (video.replaceWithText (juce::String::repeatedString ("no es audio ", 1000)));
        const auto antes = bytes (video);
        const auto& fila = c.procesar (video);
        EXPECT_EQ (fila.estado, ClipEnCola::Estado::listo) << fila.mensaje;
        EXPECT_TRUE (c.clips.getChildFile ("charla (Velora Voice).wav").existsAsFile());
        EXPECT_TRUE (bytes (video) == antes);
        EXPECT_EQ (c.restos(), 0);
    }

    ColaHostil c ("escribe-entrada", decodifica);
    const auto video = c.clips.getChildFile ("charla.mp4");
    ASSERT_TRUE (video.replaceWithText (juce::String::repeatedString ("no es audio ", 1000)));
    const auto antes = bytes (video);
    const bool copiado = comparteBloques (c.clips);
    const auto& fila = c.procesar (video);
    EXPECT_EQ (c.restos(), 0);
    if (copiado)
    {
        // A reflink is free: the engine wrote its copy.
        EXPECT_EQ (fila.estado, ClipEnCola::Estado::listo) << fila.mensaje;
        EXPECT_TRUE (bytes (video) == antes);
        return;
    }
    // Read in place, the clip was written by the engine: its result is not saved, and the row says why.
    EXPECT_EQ (fila.estado, ClipEnCola::Estado::fallo);
    EXPECT_EQ (fila.mensaje, mensajeClipCambiado());
    EXPECT_FALSE (c.clips.getChildFile ("charla (Velora Voice).wav").exists());
    EXPECT_FALSE (bytes (video) == antes) << "the stand-in did write it";
}

// A FIFO named like a clip is not opened (opening it would wait for a writer for ever): its row fails at once
// and the queue goes on.
TEST (HostilesCola, UnaFifoNoSeAbre)
{
    ColaHostil c ("bueno");
    const auto tubo = c.clips.getChildFile ("tubo.wav");
    ASSERT_EQ (::mkfifo (tubo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto otro = c.clips.getChildFile ("otro.wav");
    escribirWav (otro, 4800, 48000.0, 1);
    const auto voz = c.clips.getChildFile ("voz.wav");
    escribirWav (voz, 4800, 48000.0, 1);

    c.panel = std::make_unique<PanelPrincipal>();
    c.panel->revelar = [] (const juce::File&) {};
    c.panel->filesDropped ({ tubo.getFullPathName(), otro.getFullPathName(), voz.getFullPathName() }, 0, 0);
    // A FIFO dropped is refused at once; one that takes a queued clip's name is found before it is opened.
    ASSERT_TRUE (voz.deleteFile());
    ASSERT_EQ (::mkfifo (voz.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (esperarHasta ([&] { return c.panel->trabajo == nullptr && c.panel->pendientes.isEmpty(); }, 30000));
    ASSERT_EQ (c.panel->cola.size(), 3u);
    EXPECT_EQ (c.panel->cola[0].estado, ClipEnCola::Estado::rechazado);
    EXPECT_TRUE (c.panel->cola[0].mensaje.contains (texto ("no es un archivo normal", "not a regular file"))) << c.panel->cola[0].mensaje;
    EXPECT_EQ (c.panel->cola[1].estado, ClipEnCola::Estado::listo) << c.panel->cola[1].mensaje;
    EXPECT_EQ (c.panel->cola[2].estado, ClipEnCola::Estado::fallo);
    EXPECT_TRUE (c.panel->cola[2].mensaje.contains (texto ("no es un archivo normal", "it is not a regular file"))) << c.panel->cola[2].mensaje;
    EXPECT_EQ (c.restos(), 0);
}

// A run killed while its engine worked leaves its folder beside the clip; the next result there removes it
// (its process is gone), and never a folder of a run still alive.
TEST (HostilesCola, LaCarpetaQueDejaUnaEjecucionMatadaSeQuita)
{
    ColaHostil c ("bueno");
    const auto clip = c.clips.getChildFile ("voz.wav");
    escribirWav (clip, 4800, 48000.0, 1);

    // A folder as a killed process of this machine left it: its pid can be no live process.
    const auto propio = nombreTemporalNuevo();   // ".<pid>-<start>-<n>-<host>.velora-tmp"
    const auto resto = propio.fromFirstOccurrenceOf ("-", false, false).fromFirstOccurrenceOf ("-", false, false)
                                .fromFirstOccurrenceOf ("-", false, false);
    const auto muerta = c.clips.getChildFile (".2147483646-1-1-" + resto);
    ASSERT_TRUE (muerta.getChildFile ("resultado.wav").create().wasOk());
    const auto viva = c.clips.getChildFile (nombreTemporalNuevo());
    ASSERT_TRUE (viva.createDirectory().wasOk());

    const auto& fila = c.procesar (clip);
    EXPECT_EQ (fila.estado, ClipEnCola::Estado::listo) << fila.mensaje;
    EXPECT_FALSE (muerta.exists());
    EXPECT_TRUE (viva.isDirectory()) << "this process's own folder stays";
    viva.deleteRecursively();
}
