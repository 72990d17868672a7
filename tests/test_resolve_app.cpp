// The built application serving a clip for DaVinci Resolve, run as Resolve runs it, and the capture that
// drives a real job without a window.
#include "tests/Marca.h"
#include "tests/Entorno.h"
#include "tests/Bytes.h"
#include "tests/MotorEnEntorno.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <random>
#include <sys/stat.h>

namespace
{
    // An isolated user with the stand-in engine of tests/motores_prueba/motor_ajuste.py installed.
    struct AppConMotor
    {
        explicit AppConMotor (const juce::String& palabras = {})
        {
            // XDG_RUNTIME_DIR has to be a directory that only its owner can enter, hence 0700.
            // Having its own one keeps the run apart from the session of whoever runs the tests.
            const auto run = e.carpeta ("run");
            ::chmod (run.getFullPathName().toRawUTF8(), 0700);
            instalarMotorDePrueba (e, "motor_ajuste.py");

            e.variables["XDG_RUNTIME_DIR"] = run.getFullPathName().toStdString();
            e.variables["VELORA_PRUEBA_AJUSTE"] = palabras.toStdString();
            e.variables["VELORA_PRUEBA_COPIAS"] = copias().getFullPathName().toStdString();

            clip = e.carpeta ("clips").getChildFile ("toma.wav");
            escribirWav (clip, 24000, 48000.0);
            // Taken before any run, so that a test can tell an untouched clip from a replaced one
            // byte by byte. A test that writes the clip again must not compare with this copy.
            clip.loadFileAsData (original);
        }

        juce::File copias() const { return e.carpeta ("copias"); }
        juce::File png() const    { return e.carpeta ("fotos").getChildFile ("panel.png"); }


        // Counts only direct children of the work folder. The tests expect 0 once the app has
        // ended, whether the job was applied or cancelled.
        int carpetasDeAjuste() const
        {
            return e.trabajo().getNumberOfChildFiles (juce::File::findDirectories, "ajuste-*");
        }

        // The real-job capture of the clip.
        Entorno::Resultado capturar (int limiteMs = 30000)
        {
            // These entries stay in e.variables, so a later ejecutarApp on the same object would
            // be a capture too.
            e.variables["VELORA_ESTUDIO_CAPTURA"] = png().getFullPathName().toStdString();
            e.variables["VELORA_ESTUDIO_ESTADO"] = "real";
            return e.ejecutarApp ({ clip.getFullPathName() }, limiteMs);
        }

        juce::StringArray lineasPrueba (const Entorno::Resultado& r) const
        {
            // Keeps the two kinds of report line in the order they were printed and drops other
            // output, so that tests can check them by index.
            juce::StringArray lineas;
            for (const auto& l : juce::StringArray::fromLines (r.salida))
                if (l.startsWith ("PRUEBA ") || l.startsWith ("ESCUCHA "))
                    lineas.add (l);
            return lineas;
        }

        Entorno e;
        juce::File clip;
        juce::MemoryBlock original;
    };

    const juce::String sobreClip ("Resolve places the enhanced version on top of the clip.");
    const juce::String quedo ("The clip was left as it was.");

    bool pngValido (const juce::File& f, int ancho, int alto)
    {
        // A missing or undecodable file gives an invalid image, so that case returns false like a
        // wrong size does.
        const auto imagen = juce::ImageFileFormat::loadFrom (f);
        return imagen.isValid() && imagen.getWidth() == ancho && imagen.getHeight() == alto;
    }
}

//==============================================================================
// Resolve waits for the process to end; it must end by itself once the clip holds the result.
TEST (ResolveApp, SirveElClipYTerminaSolo)
{
    // esperado is the name, without .wav, of the engine's copy that the clip must equal; linea is
    // text the log must contain.
    struct Caso { const char* nombre; const char* ajustar; const char* fondo; const char* esperado; const char* linea; };
    const Caso casos[] = {
        { "directo", "0", "0", "resultado", "ajuste: directo" },
        { "automatico con mezcla", "0", "25", "mezcla", "aplicar: intensidad 100.0 fondo 25.0" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // Built anew for each case, so the clip, the log and the variables of one case can't
        // affect the next.
        AppConMotor a;
        a.e.variables["VELORA_ESTUDIO_AJUSTAR"] = c.ajustar;
        a.e.variables["VELORA_ESTUDIO_FONDO"] = c.fondo;

        const auto inicio = juce::Time::getMillisecondCounter();
        const auto r = a.e.ejecutarApp ({ a.clip.getFullPathName() }, 20000);
        // The counter is an unsigned 32-bit value, so the difference is right even if it wraps
        // between the two readings.
        const auto ms = juce::Time::getMillisecondCounter() - inicio;

        ASSERT_FALSE (r.agotado) << r.salida << a.e.textoRegistro();
        EXPECT_EQ (r.codigo, 0);
        EXPECT_GT (ms, 2600u);   // it shows "Voice ready" and fades out before it goes
        EXPECT_EQ (bytes (a.clip), bytes (a.copias().getChildFile (juce::String (c.esperado) + ".wav")));
        EXPECT_EQ (a.carpetasDeAjuste(), 0);

        const auto registro = a.e.textoRegistro();
        EXPECT_TRUE (registro.contains ("mejorando para Resolve: " + a.clip.getFullPathName()));
        EXPECT_TRUE (registro.contains (c.linea)) << registro;
        // The text has an accented letter, so it is decoded as UTF-8 explicitly; the plain const
        // char* constructor is meant for ASCII.
        EXPECT_TRUE (registro.contains (juce::String::fromUTF8 ("vidrio: no (sólido)")));
    }
}

TEST (ResolveApp, UnFalloDejaLaVentanaAbierta)
{
    AppConMotor a ("falla");
    // Reaching the limit is the expected outcome here, so the 6000 ms are spent in full on each
    // passing run.
    const auto r = a.e.ejecutarApp ({ a.clip.getFullPathName() }, 6000);
    EXPECT_TRUE (r.agotado);   // the user closes a failed panel; it does not go by itself
    EXPECT_EQ (bytes (a.clip), a.original);
}

// Killed at any moment of the hand-over, the clip is the original or the whole result, never a mix.
TEST (ResolveApp, MatarloDuranteLaEntregaNuncaDejaElClipAMedias)
{
    AppConMotor a ("grande sin-pistas");
    a.e.variables["VELORA_ESTUDIO_AJUSTAR"] = "1";

    // One full run to learn how long the hand-over takes here.
    auto r = a.e.ejecutarApp ({ a.clip.getFullPathName() }, 20000);
    ASSERT_EQ (r.codigo, 0) << r.salida;
    juce::MemoryBlock resultado;
    a.copias().getChildFile ("resultado.wav").loadFileAsData (resultado);
    // The result must be big enough for its delivery to take some time; with a tiny one hardly any
    // kill would land in the middle of it.
    ASSERT_GT (resultado.getSize(), 1000000u);

    // The fixed seed repeats the same series of waits on each run with the same standard library,
    // so a failing round can be tried again.
    std::mt19937 azar (20261231);
    int originales = 0, completos = 0;
    for (int vuelta = 0; vuelta < 50; ++vuelta)
    {
        SCOPED_TRACE (vuelta);
        // The round before may have left the result in the clip. Without this, an untouched clip
        // would be counted as complete.
        a.clip.replaceWithData (a.original.getData(), a.original.getSize());
        // The wait below starts when "aplicar: " shows up in the log. A line left from the round
        // before would start it at launch, long before the hand-over.
        a.e.registro().deleteFile();

        const int esperaMs = std::uniform_int_distribution<int> (0, 160) (azar);
        double desde = 0.0;
        r = a.e.ejecutarApp ({ a.clip.getFullPathName() }, 20000, [&]
        {
            // desde stays at 0 until the log line is seen. The poll that sees it only notes the
            // time, so the kill comes at a later poll even when esperaMs is 0.
            if (desde <= 0.0)
            {
                if (a.e.textoRegistro().contains ("aplicar: "))
                    desde = juce::Time::getMillisecondCounterHiRes();
                return false;
            }
            return juce::Time::getMillisecondCounterHiRes() - desde >= esperaMs;
        });
        // The app may also finish before its wait is over, which is a valid round. The exit code
        // isn't checked, since a killed process has no meaningful one.
        ASSERT_FALSE (r.agotado) << r.salida;

        const auto visto = bytes (a.clip);
        const bool esOriginal = visto == a.original, esCompleto = visto == resultado;
        EXPECT_TRUE (esOriginal || esCompleto) << "size " << visto.getSize();
        // The split between the two counts depends on the speed of the machine, so it is printed
        // and not checked.
        originales += esOriginal ? 1 : 0;
        completos += esCompleto ? 1 : 0;
    }
    std::printf ("interrumpidas: %d con el original, %d con el resultado\n", originales, completos);
}

//==============================================================================
TEST (CapturaReal, AjustarYAplicar)
{
    struct Caso { const char* nombre; const char* intensidad; const char* esperado; };
    // Full intensity with no background gives the engine's result as it is; a single point less,
    // 99, must already give the mix.
    const Caso casos[] = { { "sin cambios", "100", "resultado" }, { "intensidad 99", "99", "mezcla" } };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        AppConMotor a;
        const auto destino = a.clip.getSiblingFile ("toma (Velora Voice).wav");
        a.e.variables["VELORA_ESTUDIO_DESTINO"] = destino.getFullPathName().toStdString();
        a.e.variables["VELORA_ESTUDIO_INTENSIDAD"] = c.intensidad;
        const auto r = a.capturar();

        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 0);
        const auto lineas = a.lineasPrueba (r);
        ASSERT_EQ (lineas.size(), 2) << r.salida;
        EXPECT_EQ (lineas[0], "PRUEBA ajustar terminado=0 exito=0 cancelado=0 mensaje=");
        EXPECT_EQ (lineas[1], "PRUEBA fin terminado=1 exito=1 cancelado=0 mensaje=Saved: toma (Velora Voice).wav");

        EXPECT_TRUE (igualSalvoMarca (destino, a.copias().getChildFile (juce::String (c.esperado) + ".wav")))
            << "the engine's result with the app's mark";
        EXPECT_EQ (bytes (a.clip), a.original);
        EXPECT_EQ (a.carpetasDeAjuste(), 0);
        EXPECT_TRUE (pngValido (a.png(), 1456, 904));
        // The suffix is added to the whole name, so the picture of the adjust step is
        // panel.png.ajustar.png.
        EXPECT_TRUE (pngValido (juce::File (a.png().getFullPathName() + ".ajustar.png"), 1456, 904));
        // A scripted capture leaves the user's choices alone.
        EXPECT_FALSE (a.e.datos().getChildFile ("estudio.json").existsAsFile());
    }
}

// A clip longer than the adjust limit with a saved background goes straight to the engine's result, and
// the summary says that the saved adjustment was not applied, in either language; with neutral saved
// values there is nothing to say.
TEST (CapturaReal, AjusteGuardadoQueNoSeAplica)
{
    struct Caso { const char* idioma; const char* fondo; const char* nota; };
    const Caso casos[] = {
        { "es", "25", "Resolve pone la versión mejorada encima del clip. | No se aplicó el ajuste guardado: el clip dura más de 15 minutos." },
        { "en", "25", "Resolve places the enhanced version on top of the clip. | The saved adjustment wasn't applied: the clip is longer than 15 minutes." },
        { "en", "0", "Resolve places the enhanced version on top of the clip." },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.idioma) + " fondo " + c.fondo);
        AppConMotor a;
        // 900500 samples at 1000 Hz last 900.5 s, half a second over the 15 minutes (900 s), and
        // the low rate keeps the file small. The clip no longer matches a.original after this.
        escribirWav (a.clip, 900500, 1000.0);
        a.e.variables["VELORA_VOZ_IDIOMA"] = c.idioma;
        a.e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
        a.e.variables["VELORA_ESTUDIO_FONDO"] = c.fondo;
        const auto r = a.capturar();

        ASSERT_FALSE (r.agotado) << r.salida;
        const auto lineas = a.lineasPrueba (r);
        ASSERT_EQ (lineas.size(), 1) << r.salida;
        // The whole line is compared, so the neutral case also fails if the note about the saved
        // adjustment appears.
        EXPECT_EQ (lineas[0], juce::String ("PRUEBA fin terminado=1 exito=1 cancelado=0 mensaje=") + juce::String::fromUTF8 (c.nota));
        EXPECT_EQ (a.carpetasDeAjuste(), 0);
    }
}

TEST (CapturaReal, CancelarEnLaPantallaDeAjuste)
{
    AppConMotor a;
    a.e.variables["VELORA_ESTUDIO_CANCELAR"] = "1";
    const auto r = a.capturar();

    ASSERT_FALSE (r.agotado) << r.salida;
    const auto lineas = a.lineasPrueba (r);
    // Two lines show that the job got as far as the adjust step before it was cancelled.
    ASSERT_EQ (lineas.size(), 2) << r.salida;
    EXPECT_TRUE (lineas[0].startsWith ("PRUEBA ajustar "));
    EXPECT_EQ (lineas[1], "PRUEBA fin terminado=1 exito=0 cancelado=1 mensaje=" + quedo);
    EXPECT_EQ (bytes (a.clip), a.original);
    EXPECT_EQ (a.carpetasDeAjuste(), 0);
}

TEST (CapturaReal, UnFalloInmediato)
{
    struct Caso { const char* nombre; const char* palabras; bool sinMotor; };
    const Caso casos[] = { { "el motor falla", "falla", false }, { "no hay motor", "", true } };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        AppConMotor a (c.palabras);
        // Replaces the engine installed by the constructor with a path where no script has been
        // put.
        if (c.sinMotor)
            a.e.variables["VELORA_ESTUDIO_SCRIPT"] = a.e.carpeta ("nada").getChildFile ("velora_estudio.py").getFullPathName().toStdString();
        const auto r = a.capturar();

        ASSERT_FALSE (r.agotado) << r.salida;
        // A failed job still ends the capture with 0; the failure is told by exito=0 in the line.
        EXPECT_EQ (r.codigo, 0);
        const auto lineas = a.lineasPrueba (r);
        ASSERT_EQ (lineas.size(), 1) << r.salida;
        EXPECT_TRUE (lineas[0].startsWith ("PRUEBA fin terminado=1 exito=0 cancelado=0 mensaje=")) << lineas[0];
        EXPECT_TRUE (lineas[0].endsWith (quedo)) << lineas[0];
        // Equal first and last positions mean one occurrence. Both would be -1 if the text were
        // absent, which the endsWith check above rules out.
        EXPECT_EQ (lineas[0].indexOf (quedo), lineas[0].lastIndexOf (quedo)) << "said once: " << lineas[0];
        // Catches a message that already ends in a full stop getting a second one before the
        // separator.
        EXPECT_FALSE (lineas[0].contains (".. |"));
        EXPECT_TRUE (pngValido (a.png(), 1456, 904));
        EXPECT_EQ (bytes (a.clip), a.original);
    }
}

// Opens an audio output: run with the other audio tests, one at a time.
TEST (EscuchaPanel, CapturaQueEscuchaAntesDeAplicar)
{
    AppConMotor a;
    a.e.variables["VELORA_ESTUDIO_ESCUCHA"] = "1";
    const auto r = a.capturar();

    ASSERT_FALSE (r.agotado) << r.salida;
    const auto lineas = a.lineasPrueba (r);
    ASSERT_EQ (lineas.size(), 6) << r.salida;
    EXPECT_TRUE (lineas[0].startsWith ("PRUEBA ajustar "));
    EXPECT_TRUE (lineas[1].startsWith ("ESCUCHA inicio sonando=1 posicion=0.000 salida=")) << lineas[1];
    EXPECT_TRUE (lineas[2].startsWith ("ESCUCHA 1.5s sonando=")) << lineas[2];
    EXPECT_TRUE (lineas[3].contains (" posicion=0.988 ")) << lineas[3];   // 502 / 508 of the way
    EXPECT_TRUE (lineas[4].startsWith ("ESCUCHA fin sonando=")) << lineas[4];
    EXPECT_EQ (lineas[5], "PRUEBA fin terminado=1 exito=1 cancelado=0 mensaje=" + sobreClip);
    // The output may still be opening, be ready or have failed, so the test also passes on a
    // machine with no working audio device.
    const juce::StringArray estados { "abriendo", "lista", "fallo" };
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE (estados.contains (lineas[i].fromLastOccurrenceOf ("salida=", false, false))) << lineas[i];
}
