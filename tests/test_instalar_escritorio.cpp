#include "tests/Entorno.h"
#include "tests/ReferenciaMotor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // `cmake --install` of this build under `prefijo`, run as `e`'s user.
    Entorno::Resultado instalarBajo (const Entorno& e, const juce::File& prefijo)
    {
        return e.ejecutar ("/usr/bin/env", { "cmake", "--install", aplicacion().getParentDirectory().getFullPathName(),
                                             "--prefix", prefijo.getFullPathName() }, 60000);
    }
}

// `cmake --install` under a prefix: the executable, a launcher entry that opens the main window and claims
// no file types, and the mark as a scalable icon that draws.
TEST (InstalarEscritorio, EjecutableEntradaEIcono)
{
    Entorno e;
    const auto prefijo = e.carpeta ("prefijo");
    const auto r = instalarBajo (e, prefijo);
    ASSERT_EQ (r.codigo, 0) << r.salida;

    const auto ejecutable = prefijo.getChildFile ("bin/velora-voice-studio");
    EXPECT_TRUE (ejecutable.existsAsFile());
    EXPECT_EQ (::access (ejecutable.getFullPathName().toRawUTF8(), X_OK), 0);

    const auto entrada = prefijo.getChildFile ("share/applications/velora-voice-studio.desktop");
    ASSERT_TRUE (entrada.existsAsFile());
    const auto lineas = juce::StringArray::fromLines (entrada.loadFileAsString());
    EXPECT_EQ (lineas[0], "[Desktop Entry]");
    EXPECT_TRUE (lineas.contains ("Exec=velora-voice-studio")) << "no %f/%u: nothing is opened with it";
    EXPECT_TRUE (lineas.contains ("Icon=velora-voice-studio"));
    for (const auto& linea : lineas)
    {
        EXPECT_FALSE (linea.startsWith ("MimeType")) << linea;
        EXPECT_FALSE (linea.startsWith ("Exec") && linea.contains ("%")) << linea;
    }

    const auto icono = prefijo.getChildFile ("share/icons/hicolor/scalable/apps/velora-voice-studio.svg");
    ASSERT_TRUE (icono.existsAsFile());
    auto dibujo = juce::Drawable::createFromSVGFile (icono);
    ASSERT_NE (dibujo, nullptr);
    juce::Image imagen (juce::Image::ARGB, 48, 48, true);
    {
        juce::Graphics g (imagen);
        dibujo->drawWithin (g, { 0.0f, 0.0f, 48.0f, 48.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    EXPECT_GT (imagen.getPixelAt (24, 3).getAlpha(), 200) << "the badge reaches the top edge";
    EXPECT_EQ (imagen.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_GT (imagen.getPixelAt (24, 24).getBlue(), 200) << "the accent capsule in the middle";
}

// The reference engine comes along, as a package folder where the app looks for a system-wide one: the
// installed app finds it through $XDG_DATA_DIRS and serves a clip with it, and its installer lays a copy
// out for one user.
TEST (InstalarEscritorio, ElMotorDeReferenciaSeInstalaYSeUsa)
{
    Entorno e;
    const auto prefijo = e.carpeta ("prefijo");
    const auto r = instalarBajo (e, prefijo);
    ASSERT_EQ (r.codigo, 0) << r.salida;

    const auto paquete = prefijo.getChildFile ("share/Velora Voz/Estudio");
    // The interpreter: a script that execs the system's, under any prefix; no empty models folder.
    const auto python = paquete.getChildFile ("python/bin/python3");
    EXPECT_FALSE (python.isSymbolicLink());
    EXPECT_EQ (::access (python.getFullPathName().toRawUTF8(), X_OK), 0);
    const auto version = e.ejecutar (python.getFullPathName(), { "-c", "import sys, numpy; print(sys.executable)" }, 30000);
    EXPECT_EQ (version.codigo, 0) << version.salida;
    EXPECT_EQ (version.salida.trim(), "/usr/bin/python3");
    EXPECT_EQ (paquete.getChildFile ("modelos").isDirectory(),
               carpetaPaqueteReferencia().getChildFile ("modelos").getNumberOfChildFiles (juce::File::findFiles) > 0);
    for (auto* ejecutable : { "velora_estudio.py", "instalar" })
        EXPECT_EQ (::access (paquete.getChildFile (ejecutable).getFullPathName().toRawUTF8(), X_OK), 0) << ejecutable;
    for (const auto& modulo : carpetaPaqueteReferencia().findChildFiles (juce::File::findFiles, false, "velora_*.py"))
        EXPECT_TRUE (paquete.getChildFile (modulo.getFileName()).existsAsFile()) << modulo.getFileName();
    EXPECT_FALSE (paquete.getChildFile ("pruebas").exists()) << "the engine's tests stay in the source tree";

    const auto clip = e.carpeta ("proyecto").getChildFile ("toma.wav");
    escribirClipRuidoso (clip, 3.0);

    // With a prefix the app does not search, it points to the installer beside its own "bin".
    {
        const auto variables = e.variables;
        e.variables["VELORA_VOZ_IDIOMA"] = "en";
        e.variables["VELORA_ESTUDIO_CAPTURA"] = e.carpeta ("capturas").getChildFile ("fin.png").getFullPathName().toStdString();
        e.variables["VELORA_ESTUDIO_ESTADO"] = "real";
        const auto falta = e.ejecutar (prefijo.getChildFile ("bin/velora-voice-studio").getFullPathName(),
                                       { clip.getFullPathName() }, 60000);
        EXPECT_TRUE (falta.salida.contains ("exito=0")) << falta.salida;
        EXPECT_TRUE (falta.salida.contains ("To install it, run: '" + paquete.getChildFile ("instalar").getFullPathName() + "'"))
            << falta.salida;
        e.variables = variables;
    }

    // Served as DaVinci Resolve serves a clip, by the installed executable.
    e.variables["XDG_DATA_DIRS"] = prefijo.getChildFile ("share").getFullPathName().toStdString();
    e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
    const auto antes = leerInfoAudio (clip);
    const auto servido = e.ejecutar (prefijo.getChildFile ("bin/velora-voice-studio").getFullPathName(),
                                     { clip.getFullPathName() }, 90000);
    ASSERT_FALSE (servido.agotado) << servido.salida << e.textoRegistro();
    EXPECT_LT (leerInfoAudio (clip).rmsPrimerSegundo, antes.rmsPrimerSegundo * 0.5) << e.textoRegistro();

    // The installer beside the system package lays out the user's own.
    const auto instalado = e.ejecutar (paquete.getChildFile ("instalar").getFullPathName(), {}, 30000);
    ASSERT_EQ (instalado.codigo, 0) << instalado.salida;
    const auto delUsuario = e.datos().getChildFile ("Estudio");
    EXPECT_TRUE (delUsuario.getChildFile ("velora_estudio.py").existsAsFile());
    EXPECT_EQ (delUsuario.getChildFile ("python/bin/python3").getLinkedTarget(), juce::File ("/usr/bin/python3"));
}

// A per-user install, `--prefix ~/.local`, puts the engine in the user's own package folder: the app finds it
// with no system folder at all.
TEST (InstalarEscritorio, PorUsuarioEnSuCarpetaLocal)
{
    Entorno e;
    const auto prefijo = e.home().getChildFile (".local");
    const auto r = instalarBajo (e, prefijo);
    ASSERT_EQ (r.codigo, 0) << r.salida;
    EXPECT_TRUE (e.datos().getChildFile ("Estudio/velora_estudio.py").existsAsFile());

    e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
    const auto clip = e.carpeta ("proyecto").getChildFile ("toma.wav");
    escribirClipRuidoso (clip, 2.0);
    const auto antes = leerInfoAudio (clip);
    const auto servido = e.ejecutar (prefijo.getChildFile ("bin/velora-voice-studio").getFullPathName(),
                                     { clip.getFullPathName() }, 90000);
    ASSERT_FALSE (servido.agotado) << servido.salida;
    // The clip came back enhanced by the engine found there: the noise before the speech is gone.
    EXPECT_LT (leerInfoAudio (clip).rmsPrimerSegundo, antes.rmsPrimerSegundo * 0.5) << e.textoRegistro();
}

// The README's uninstall recipe after `cmake --install --prefix ~/.local` over an engine that scripts/run had
// laid out there before: every file the install wrote is in its manifest, the engine's interpreter too, so
// nothing is left behind for the app (or scripts/run) to take for an engine.
TEST (InstalarEscritorio, DesinstalarPorElManifiestoNoDejaNada)
{
    Entorno e;
    const auto prefijo = e.home().getChildFile (".local");
    const auto instalar = carpetaPaqueteReferencia().getChildFile ("instalar").getFullPathName();
    ASSERT_EQ (e.ejecutar (instalar, {}, 30000).codigo, 0);
    ASSERT_TRUE (e.datos().getChildFile ("Estudio/python/bin/python3").isSymbolicLink());

    // As `cmake --install` runs it, with the manifest kept apart from the build folder's (other tests install
    // from the same build folder at the same time).
    const auto manifiesto = e.carpeta ("anotado").getChildFile ("instalado.txt");
    const auto guion = e.carpeta ("anotado").getChildFile ("instalar.cmake");
    guion.replaceWithText ("include (\"" + aplicacion().getParentDirectory().getChildFile ("cmake_install.cmake").getFullPathName()
                           + "\")\nfile (WRITE \"" + manifiesto.getFullPathName() + "\" \"${CMAKE_INSTALL_MANIFEST_CONTENT}\")\n");
    const auto r = e.ejecutar ("/usr/bin/env", { "cmake", "-DCMAKE_INSTALL_PREFIX=" + prefijo.getFullPathName(), "-P",
                                                 guion.getFullPathName() }, 60000);
    ASSERT_EQ (r.codigo, 0) << r.salida;
    const auto lista = juce::StringArray::fromLines (manifiesto.loadFileAsString());
    EXPECT_TRUE (lista.contains (e.datos().getChildFile ("Estudio/python/bin/python3").getFullPathName())) << manifiesto.loadFileAsString();

    const auto receta = "xargs -d '\\n' rm -f < \"$1\"\n"
                        "rmdir -p \"$2/share/Velora Voz/Estudio/python/bin\" \"$2/share/Velora Voz/Estudio/modelos\" "
                        "\"$2/share/doc/velora-voice-studio\" 2>/dev/null\nexit 0\n";
    ASSERT_EQ (e.ejecutar ("/bin/sh", { "-c", receta, "sh", manifiesto.getFullPathName(), prefijo.getFullPathName() }, 30000).codigo, 0);
    EXPECT_FALSE (e.datos().getChildFile ("Estudio").exists()) << "no engine folder left";
    EXPECT_EQ (prefijo.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true).size(), 0)
        << prefijo.findChildFiles (juce::File::findFiles, true).getFirst().getFullPathName();
}

namespace
{
    float luminancia (juce::Colour c)
    {
        return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
    }

    // Whether the mark's outline stands out from the panel: going in from each side along the middle row
    // and column, a pixel within the outer fifth differs clearly from the panel.
    bool bordeVisible (const juce::Image& imagen, juce::Colour fondo)
    {
        const int n = imagen.getWidth();
        const auto distinto = [&] (int x, int y) { return std::abs (luminancia (imagen.getPixelAt (x, y)) - luminancia (fondo)) > 0.3f; };
        bool izquierda = false, derecha = false, arriba = false, abajo = false;
        for (int i = 0; i < n / 5; ++i)
        {
            izquierda = izquierda || distinto (i, n / 2);
            derecha = derecha || distinto (n - 1 - i, n / 2);
            arriba = arriba || distinto (n / 2, i);
            abajo = abajo || distinto (n / 2, n - 1 - i);
        }
        return izquierda && derecha && arriba && abajo;
    }
}

// The icon reads on light panels and on dark ones, drawn by JUCE and by the renderer desktops use.
TEST (InstalarEscritorio, ElIconoSeVeSobreFondoClaroYOscuro)
{
    Entorno e;
    const auto icono = carpetaDePruebas().getParentDirectory().getChildFile ("app/escritorio/velora-voice-studio.svg");
    auto dibujo = juce::Drawable::createFromSVGFile (icono);
    ASSERT_NE (dibujo, nullptr);

    for (const auto fondo : { juce::Colour (0xffffffff), juce::Colour (0xfff4f4f4), juce::Colour (0xff1e1e22),
                              juce::Colour (0xff000000), juce::Colour (0xff3b4252) })
    {
        SCOPED_TRACE (fondo.toDisplayString (false).toStdString());
        for (const int lado : { 24, 48, 96 })
        {
            SCOPED_TRACE (lado);
            juce::Image imagen (juce::Image::ARGB, lado, lado, true);
            {
                juce::Graphics g (imagen);
                g.fillAll (fondo);
                dibujo->drawWithin (g, imagen.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
            }
            EXPECT_TRUE (bordeVisible (imagen, fondo)) << "JUCE";

            const auto png = e.carpeta ("iconos").getChildFile (fondo.toDisplayString (false) + "-" + juce::String (lado) + ".png");
            const auto r = e.ejecutar ("/usr/bin/rsvg-convert", { "-w", juce::String (lado), "-h", juce::String (lado),
                                                                  "-b", "#" + fondo.toDisplayString (false),
                                                                  icono.getFullPathName(), "-o", png.getFullPathName() }, 30000);
            ASSERT_EQ (r.codigo, 0) << r.salida;
            const auto rsvg = juce::ImageFileFormat::loadFrom (png);
            ASSERT_TRUE (rsvg.isValid());
            EXPECT_TRUE (bordeVisible (rsvg, fondo)) << "rsvg-convert";
        }
    }
}
