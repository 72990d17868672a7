/*
 * Runs EstudioApp inside the test process and checks how it treats paths from outside.
 * anotherInstanceStarted takes one string that may hold several paths, and its effect is read from
 * the log through a RegistroEnMemoria set as JUCE's logger. clipDeParametro takes a single
 * parameter and returns an empty File when it refuses it.
 */
#include "app/EstudioApp.h"
#include "tests/Entorno.h"
#include "tests/RegistroEnMemoria.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

// Files handed over by the system while the app runs: logged whole, every quoted path opened on its own,
// and nothing opened while a snapshot capture runs.
TEST (AppSistema, ArchivosEntregadosPorElSistema)
{
    for (const bool capturando : { false, true })
    {
        SCOPED_TRACE (capturando ? "capturando" : "normal");
        Usuario u;
        if (capturando)
            u.variables.poner ("VELORA_ESTUDIO_CAPTURA", u.archivo ("c.png").getFullPathName().toStdString());
        else
            u.variables.quitar ("VELORA_ESTUDIO_CAPTURA");

        const auto a = u.archivo ("clips/toma uno.wav");
        const auto b = u.archivo ("clips/toma dos.flac");
        a.getParentDirectory().createDirectory();
        escribirWav (a);
        escribirWav (b);

        RegistroEnMemoria registro;
        juce::Logger::setCurrentLogger (&registro);
        {
            EstudioApp app;
            // Two quoted clips with spaces in their names, a bare relative name and a quoted
            // missing file: only the first two may be opened, hence the count of 2 below.
            const auto texto = "\"" + a.getFullPathName() + "\" \"" + b.getFullPathName() + "\" relativo.wav \"/no/existe.wav\"";
            app.anotherInstanceStarted (texto);

            EXPECT_EQ (registro.lineas[0], "archivo recibido del sistema: " + texto);
            if (capturando)
            {
                EXPECT_EQ (registro.lineas.size(), 1) << registro.lineas.joinIntoString ("\n");
            }
            else
            {
                EXPECT_EQ (registro.contar ("mejorando para Resolve: "), 2) << registro.lineas.joinIntoString ("\n");
                EXPECT_TRUE (registro.lineas.contains ("mejorando para Resolve: " + a.getFullPathName()));
                EXPECT_TRUE (registro.lineas.contains ("mejorando para Resolve: " + b.getFullPathName()));
            }
            app.shutdown();
        }
        // JUCE does not own the logger, so the pointer is cleared before registro is destroyed.
        // The inner block has already ended app, which could log until then.
        juce::Logger::setCurrentLogger (nullptr);
    }
}

TEST (AppSistema, ClipDeParametro)
{
    Usuario u;
    const auto wav = u.archivo ("a b.WAV");
    escribirWav (wav);
    const auto txt = u.crear ("n.txt");
    struct Caso { juce::String parametro; bool aceptado; };
    // "~" stands for the Usuario's own folder here. A bare "a b.WAV" is refused because it is
    // relative, although that folder holds such a file.
    const Caso casos[] = {
        { wav.getFullPathName(), true },
        { "\"" + wav.getFullPathName() + "\"", true },
        { "'" + wav.getFullPathName() + "\"", true },   // one quote character off each end, matching or not
        { "~/a b.WAV", true },
        { txt.getFullPathName(), false },
        { "a b.WAV", false },
        { u.raiz.getFullPathName(), false },
        { "", false },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.parametro);
        EXPECT_EQ (EstudioApp::clipDeParametro (c.parametro) != juce::File(), c.aceptado);
    }
}
