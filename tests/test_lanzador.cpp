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

// The launcher as Resolve runs it: a shell script that hands its arguments over unchanged, leaves the program
// nothing to read on its standard input (no terminal to wait on), discards what it writes on its error
// output, and ends with the program's own exit status.
TEST (Lanzador, SinTerminalYConElEstadoDelPrograma)
{
    Entorno e;
    const auto programa = e.carpeta ("Velora Voice Studio").getChildFile ("velora");
    const auto registro = e.carpeta ("registro").getChildFile ("argumentos.txt");
    ASSERT_TRUE (programa.replaceWithText ("#!/bin/sh\n"
                                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$REGISTRO\"\n"
                                           "if read linea; then echo \"leyo: $linea\" >> \"$REGISTRO\"; fi\n"
                                           "echo \"ruido en stderr\" >&2\n"
                                           "exit 7\n", false, false, "\n"));
    ASSERT_EQ (::chmod (programa.getFullPathName().toRawUTF8(), 0755), 0);
    const auto lanzador = e.carpeta ("datos").getChildFile ("lanzador");
    ASSERT_TRUE (lanzador.replaceWithText (textoLanzador (programa.getFullPathName()), false, false, "\n"));
    ASSERT_EQ (::chmod (lanzador.getFullPathName().toRawUTF8(), 0755), 0);
    e.variables["REGISTRO"] = registro.getFullPathName().toStdString();

    // Started with something on its input, as a terminal would give it.
    const juce::StringArray argumentos { "/clips/toma con espacios.wav", "comillas \" y $HOME", "--otra" };
    juce::StringArray orden { "-c", "echo 'una linea' | \"$0\" \"$@\"", lanzador.getFullPathName() };
    orden.addArray (argumentos);
    const auto r = e.ejecutar ("/bin/sh", orden, 20000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 7);
    EXPECT_FALSE (r.salida.contains ("ruido")) << r.salida;
    EXPECT_EQ (juce::StringArray::fromLines (registro.loadFileAsString().trimCharactersAtEnd ("\n")), argumentos);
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
