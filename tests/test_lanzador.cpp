#include "panel_principal/Lanzador.h"
#include "tests/Entorno.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST (Lanzador, EscapeParaComillasDobles)
{
    struct Caso { const char* ruta; const char* escapada; };
    const Caso casos[] = {
        { "/opt/velora/app", "/opt/velora/app" },
        { "/a b/c", "/a b/c" },
        { R"(/x\y)", R"(/x\\y)" },
        { R"(/x"y)", R"(/x\"y)" },
        { "/x$HOME", R"(/x\$HOME)" },
        { "/x`id`", R"(/x\`id\`)" },
        { R"(/\"$`)", R"(/\\\"\$\`)" },   // the backslash goes first, so the added ones are not doubled
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.ruta);
        EXPECT_EQ (escaparParaComillas (c.ruta), juce::String (c.escapada));
    }
}

TEST (Lanzador, TextoDeTresLineas)
{
    const auto t = textoLanzador ("/opt/Velora Voice Studio/velora");
    EXPECT_EQ (t, "#!/bin/sh\n"
                  "# Lanzador de Velora Voice Studio para DaVinci Resolve (External Audio Process, Type: Command Line).\n"
                  "exec \"/opt/Velora Voice Studio/velora\" \"$@\" </dev/null 2>/dev/null\n");
}

namespace
{
    int modo (const juce::File& f)
    {
        struct stat s {};
        return ::stat (f.getFullPathName().toRawUTF8(), &s) == 0 ? static_cast<int> (s.st_mode & 0777) : -1;
    }

    const juce::String antiguoNombre = "Velora Voz Estudio para Resolve";
    const juce::String nombre = "Velora Voice Studio para Resolve";
}

// The launcher written by a copy of the app in an awkward folder runs exactly that copy, with every
// argument passed through unchanged.
TEST (Lanzador, EjecutaLaRutaExactaConCaracteresDeShell)
{
    Entorno e;
    const auto rara = e.carpeta (juce::String ("dir con \"comillas\" $HOME `id` y \\barra"));
    const auto copia = rara.getChildFile ("velora-voice-studio");
    ASSERT_TRUE (aplicacion().copyFileTo (copia));
    ASSERT_EQ (::chmod (copia.getFullPathName().toRawUTF8(), 0755), 0);

    const auto r = e.ejecutar (copia.getFullPathName(), {}, 20000,
                               [&e] { return e.textoRegistro().contains ("archivo: "); });
    ASSERT_FALSE (r.agotado) << r.salida;

    const auto lanzador = e.datos().getChildFile (nombre);
    ASSERT_TRUE (lanzador.existsAsFile());
    EXPECT_EQ (lanzador.loadFileAsString(), textoLanzador (copia.getFullPathName()));
    EXPECT_EQ (modo (lanzador) & 0111, 0111);
    EXPECT_FALSE (e.datos().getChildFile (antiguoNombre).exists());

    // Run the launcher itself with a clip name full of spaces: the app it starts must be the copy, and it
    // must receive the clip as one argument.
    const auto clip = e.carpeta ("clips").getChildFile ("toma con espacios.wav");
    escribirWav (clip);
    e.registro().deleteFile();
    const auto r2 = e.ejecutar (lanzador.getFullPathName(), { clip.getFullPathName() }, 20000,
                                [&e] { return e.textoRegistro().contains ("archivo: "); });
    ASSERT_FALSE (r2.agotado) << r2.salida;
    EXPECT_TRUE (e.textoRegistro().contains ("argumento: " + clip.getFullPathName() + "\r\n"));
    EXPECT_TRUE (e.textoRegistro().contains ("archivo: " + clip.getFullPathName() + " | paquete: no")) << e.textoRegistro();
}

TEST (Lanzador, AntiguoSeReescribeSoloSiExisteYLosPermisosSeRestauran)
{
    Entorno e;
    e.datos().createDirectory();
    const auto antiguo = e.datos().getChildFile (antiguoNombre);
    antiguo.replaceWithText ("#!/bin/sh\nexec /vieja/ruta \"$@\"\n");
    ::chmod (antiguo.getFullPathName().toRawUTF8(), 0644);

    const auto actual = e.datos().getChildFile (nombre);
    actual.replaceWithText (textoLanzador (aplicacion().getFullPathName()), false, false, nullptr);
    ::chmod (actual.getFullPathName().toRawUTF8(), 0600);
    const auto escrito = actual.getLastModificationTime();

    const auto r = e.ejecutarApp ({}, 20000, [&e] { return e.textoRegistro().contains ("archivo: "); });
    ASSERT_FALSE (r.agotado) << r.salida;

    EXPECT_EQ (antiguo.loadFileAsString(), textoLanzador (aplicacion().getFullPathName()));
    EXPECT_EQ (modo (antiguo), 0755);
    EXPECT_EQ (modo (actual), 0711);                         // execute bits added, the rest kept
    EXPECT_EQ (actual.getLastModificationTime(), escrito);   // same text: not rewritten
    EXPECT_FALSE (e.textoRegistro().contains ("no se pudo escribir el lanzador"));
}

TEST (Lanzador, CarpetaSinPermisoSeRegistraYElArranqueSigue)
{
    Entorno e;
    // A plain file where the data folder should be: nothing can be written under it, even by root.
    e.datos().getParentDirectory().createDirectory();
    e.datos().replaceWithText ("no soy una carpeta");

    const auto r = e.ejecutarApp ({}, 20000, [&e] { return e.textoRegistro().contains ("archivo: "); });
    ASSERT_FALSE (r.agotado) << r.salida;
    const auto registro = e.textoRegistro();
    EXPECT_TRUE (registro.contains ("no se pudo escribir el lanzador para Resolve\r\n")) << registro;
    EXPECT_LT (registro.indexOf ("no se pudo escribir"), registro.indexOf ("archivo: "));
}
