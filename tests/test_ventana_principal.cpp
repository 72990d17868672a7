#include <gtest/gtest.h>

#include "tests/Entorno.h"
#include "tests/ServidorX.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
    bool cercano (juce::Colour a, juce::Colour b, int t = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= t && std::abs (a.getGreen() - b.getGreen()) <= t
               && std::abs (a.getBlue() - b.getBlue()) <= t && std::abs (a.getAlpha() - b.getAlpha()) <= t;
    }

    const juce::Colour grisFondo { 0xff18181a }, grisSuperficie { 0xff1f1f22 }, grisPista { 0xff38383e },
                       acento { 0xff6c5af2 }, acentoOscuro { 0xff5a47e6 }, tintaClara { 0xffebe9e5 };
}

// Run as a user would: a standalone start on its own X server shows the main window after the grace
// period, and closing it with no floating window ends the process.
TEST (VentanaPrincipal, ApareceTrasLaEsperaYCerrarlaTerminaElProceso)
{
    XSetErrorHandler (ignorarErrorX);
    ServidorX x;
    ASSERT_NE (x.pantalla, nullptr) << "could not start Xvfb";

    Entorno e;
    e.variables["DISPLAY"] = x.nombre.toStdString();

    const auto inicio = juce::Time::getMillisecondCounter();
    juce::uint32 vista = 0, desde = 0;
    ::Window primera = None;
    juce::Rectangle<int> limites;
    bool cerrada = false;

    const auto r = e.ejecutarApp ({}, 15000, [&]
    {
        if (cerrada)
            return false;
        const auto ventanas = x.ventanasTituladas ("Velora Voice Studio");
        if (ventanas.empty())
            return false;
        const auto ahora = juce::Time::getMillisecondCounter() - inicio;
        if (vista == 0)
            vista = ahora;
        // The window is rebuilt once when it switches to the native title bar; close the one that stays.
        if (ventanas.front() != primera)
        {
            primera = ventanas.front();
            desde = ahora;
            return false;
        }
        if (ahora - desde < 300)
            return false;
        limites = x.limites (primera);
        x.pedirCierre (primera);
        cerrada = true;
        return false;   // the process must end by itself
    });

    ASSERT_TRUE (cerrada) << r.salida << e.textoRegistro();
    EXPECT_FALSE (r.agotado) << "closing the only window ends the process";
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_GE (vista, 600u) << "the main window waits for files the system may deliver";
    EXPECT_LT (vista, 5000u);
    // The panel's size, centred on the 1600 x 1000 screen (no window manager, so no frame).
    EXPECT_EQ (limites, juce::Rectangle<int> (520, 163, 560, 674));
}

// The main-panel snapshot: 1120 x 1348, no dark backing; the set-up view with VELORA_ESTUDIO_GUIA.
TEST (CapturaPrincipal, SinClipYConGuia)
{
    struct Caso { const char* nombre; bool guia; };
    for (const auto& c : { Caso { "soltar", false }, Caso { "guia", true } })
    {
        SCOPED_TRACE (c.nombre);
        Entorno e;
        const auto png = e.carpeta ("capturas").getChildFile (juce::String (c.nombre) + ".png");
        e.variables["VELORA_ESTUDIO_CAPTURA"] = png.getFullPathName().toStdString();
        if (c.guia)
            e.variables["VELORA_ESTUDIO_GUIA"] = "1";

        const auto r = e.ejecutarApp ({}, 20000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 0) << r.salida;
        EXPECT_FALSE (e.datos().getChildFile ("Velora Voice Studio para Resolve").exists()) << "launcher left alone";

        const auto imagen = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (imagen.isValid());
        ASSERT_EQ (imagen.getWidth(), 1120);
        ASSERT_EQ (imagen.getHeight(), 1348);

        // Scale 2: panel point (x, y) is pixel (2x, 2y).
        const auto en = [&imagen] (int px, int py) { return imagen.getPixelAt (px * 2, py * 2); };
        EXPECT_TRUE (cercano (en (2, 2), grisFondo)) << "no 0xff2a2a2e backing";
        EXPECT_TRUE (cercano (en (32, 34), acento)) << "the mark's inner capsule";
        EXPECT_TRUE (cercano (en (23, 34), tintaClara)) << "the mark's badge";
        EXPECT_TRUE (cercano (en (30, 330), grisSuperficie)) << "the middle area's card";
        EXPECT_TRUE (cercano (en (26, 99), grisFondo.overlaidWith (acento.withAlpha (0.14f)))) << "Studio is on";

        // Copy button (406, 420, 120, 30): the primary fill only in the set-up view.
        EXPECT_EQ (cercano (en (411, 435), acentoOscuro), c.guia);

        // The drop zone's dashed top edge only in the drop view.
        int trazo = 0;
        for (int px = 60; px < 500; ++px)
            trazo += cercano (imagen.getPixelAt (px * 2, 512), grisPista, 12) ? 1 : 0;
        if (c.guia)
        {
            EXPECT_EQ (trazo, 0);
        }
        else
        {
            EXPECT_GT (trazo, 440 * 4 / 9);
        }
    }
}
