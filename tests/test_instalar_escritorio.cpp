#include "tests/Entorno.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <juce_gui_basics/juce_gui_basics.h>

// `cmake --install` under a prefix: the executable, a launcher entry that opens the main window and claims
// no file types, and the mark as a scalable icon that draws.
TEST (InstalarEscritorio, EjecutableEntradaEIcono)
{
    Entorno e;
    const auto prefijo = e.carpeta ("prefijo");
    const auto compilacion = aplicacion().getParentDirectory();
    const auto r = e.ejecutar ("/usr/bin/env", { "cmake", "--install", compilacion.getFullPathName(), "--prefix",
                                                 prefijo.getFullPathName() }, 60000);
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
