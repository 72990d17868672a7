#include "app/DesdeTerminal.h"
#include "panel_principal/Lanzador.h"
#include "tests/Entorno.h"
#include "tests/Terminal.h"
#include "tests/Bytes.h"
#include "tests/MotorEnEntorno.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// A clip path typed at a terminal is never replaced: the app enhances it into a new file beside it, as the
// batch does, and says so first. Only a start without a terminal (the video editor's, through its launcher)
// reaches the hand-over that replaces the clip.
namespace
{
    // An isolated user whose engine is the scripted stand-in, speaking English.
    struct UsuarioTerminal
    {
        UsuarioTerminal()
        {
            instalarMotorDePrueba (e, "motor_ajuste.py");
            e.variables["VELORA_VOZ_IDIOMA"] = "en";
            e.variables.erase ("DISPLAY");
            clips = e.carpeta ("clips");
        }

        Entorno e;
        juce::File clips;
    };
}

TEST (DesdeTerminal, UnClipEscritoEnLaTerminalNuncaSeReemplaza)
{
    struct Caso { const char* nombre; EnTerminal flujos; bool conTilde; };
    const Caso casos[] = {
        { "everything on the terminal", { true, true, true }, false },
        { "only standard input", { true, false, false }, false },
        { "only standard error", { false, false, true }, false },
        { "an unexpanded tilde", { true, true, true }, true },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        UsuarioTerminal u;
        const auto clip = (c.conTilde ? u.e.home() : u.clips).getChildFile ("mi clip.wav");
        escribirWav (clip, 4800);
        const auto antes = bytes (clip);
        const auto argumento = c.conTilde ? juce::String ("~/mi clip.wav") : clip.getFullPathName();

        const auto r = ejecutarEnTerminal (u.e, aplicacion().getFullPathName(), { argumento, "notas.txt" }, c.flujos, 60000);
        ASSERT_FALSE (r.agotado) << r.salida << r.errores;
        EXPECT_EQ (r.codigo, 0) << r.salida << r.errores;

        EXPECT_TRUE (bytes (clip) == antes) << "the clip is never replaced";
        const auto resultado = clip.getSiblingFile ("mi clip (Velora Voice).wav");
        EXPECT_TRUE (resultado.existsAsFile()) << r.salida << r.errores;

        // Said before the work starts, where the person sees errors; the argument that is no clip is named.
        const auto avisos = c.flujos.errores ? r.salida : r.errores;
        const auto aviso = avisos.indexOf ("started from a terminal, so the clip is not replaced");
        EXPECT_GE (aviso, 0) << avisos;
        EXPECT_TRUE (avisos.contains ("left out one argument that is not the absolute path of a WAV, AIFF or FLAC clip: notas.txt"));
        EXPECT_TRUE (r.salida.contains (resultado.getFullPathName())) << r.salida;
        if (c.flujos.errores && c.flujos.salida)
        {
            EXPECT_LT (aviso, r.salida.indexOf (resultado.getFullPathName()));
        }

        EXPECT_FALSE (u.e.textoRegistro().contains ("mejorando para Resolve")) << u.e.textoRegistro();
    }
}

// Without a terminal the start is the editor's: the clip goes to the hand-over. The editor's launcher gives the
// app no terminal even when it is run from one (an editor started from a terminal passes it on).
TEST (DesdeTerminal, SinTerminalYPorElLanzadorElClipVaAlEditor)
{
    struct Caso { const char* nombre; bool lanzador; EnTerminal flujos; };
    const Caso casos[] = {
        { "no terminal", false, { false, false, false } },
        { "the launcher run from a terminal", true, { true, true, true } },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        UsuarioTerminal u;
        const auto clip = u.clips.getChildFile ("toma.wav");
        escribirWav (clip, 4800);

        juce::String programa = aplicacion().getFullPathName();
        if (c.lanzador)
        {
            // The launcher as the app writes it at each start.
            const auto lanzador = u.e.carpeta ("datos").getChildFile ("Velora Voice Studio para Resolve");
            ASSERT_TRUE (lanzador.replaceWithText (textoLanzador (programa), false, false, nullptr));
            ASSERT_EQ (::chmod (lanzador.getFullPathName().toRawUTF8(), 0755), 0);
            programa = lanzador.getFullPathName();
        }

        // The hand-over needs a display to finish; what counts is that it started.
        const auto entregado = [&] { return u.e.textoRegistro().contains ("mejorando para Resolve: " + clip.getFullPathName()); };
        const auto r = ejecutarEnTerminal (u.e, programa, { clip.getFullPathName() }, c.flujos, 20000, entregado);
        EXPECT_TRUE (u.e.textoRegistro().contains ("mejorando para Resolve: " + clip.getFullPathName()))
            << u.e.textoRegistro() << r.salida << r.errores;
        EXPECT_FALSE (r.salida.contains ("started from a terminal"));
        EXPECT_FALSE (clip.getSiblingFile ("toma (Velora Voice).wav").exists());
    }
}

TEST (DesdeTerminal, ClipsYArgumentosDejadosFuera)
{
    Entorno e;
    const auto clips = e.carpeta ("clips");
    const auto a = clips.getChildFile ("a.wav");
    const auto b = clips.getChildFile ("b.FLAC");
    escribirWav (a);
    escribirWav (b);
    clips.getChildFile ("c.mp4").replaceWithText ("video");

    juce::StringArray fuera;
    const auto lista = clipsDeArgumentos ({ a.getFullPathName(), "relativo.wav", "", b.getFullPathName(),
                                            clips.getChildFile ("c.mp4").getFullPathName(),
                                            clips.getChildFile ("falta.wav").getFullPathName() }, fuera);
    EXPECT_EQ (lista.joinIntoString ("|"), a.getFullPathName() + "|" + b.getFullPathName());
    EXPECT_EQ (fuera.joinIntoString ("|"), "relativo.wav|" + clips.getChildFile ("c.mp4").getFullPathName() + "|"
                                               + clips.getChildFile ("falta.wav").getFullPathName());

    EXPECT_FALSE (mejorarDesdeTerminal ({ a.getFullPathName() }, false).has_value()) << "no terminal: the usual start";
    EXPECT_FALSE (mejorarDesdeTerminal ({ "relativo.wav" }, true).has_value()) << "no clip: the main window opens";
}
