#include "panel_resolve/Paleta.h"
#include "estudio_mac/Vidrio.h"

#include <gtest/gtest.h>

TEST (Paleta, TresVariantes)
{
    const auto normal = construirPaleta (false, false);
    const auto contraste = construirPaleta (false, true);
    const auto vidrio = construirPaleta (true, false);
    const auto vidrioContraste = construirPaleta (true, true);

    EXPECT_FALSE (normal.letraMedia);
    EXPECT_TRUE (contraste.letraMedia);
    EXPECT_TRUE (vidrio.letraMedia);
    EXPECT_TRUE (vidrioContraste.conVidrio && vidrioContraste.altoContraste);

    // High contrast: a visible white outline, no highlight line, a ringed chip and strip.
    EXPECT_EQ (contraste.colorBordeTarjeta.getARGB(), juce::Colours::white.withAlpha (0.3f).getARGB());
    EXPECT_FALSE (seDibuja (contraste.colorBrilloTarjeta));
    EXPECT_TRUE (seDibuja (contraste.colorBordeChip));
    EXPECT_TRUE (seDibuja (contraste.colorBordeFranja));
    EXPECT_EQ (contraste.opacidadColor, 1.0f);
    EXPECT_TRUE (seDibuja (normal.colorBrilloTarjeta));
    EXPECT_FALSE (seDibuja (normal.colorBordeChip));

    // Glass, whatever the contrast: translucent card, chip and strip; no outlines.
    for (const auto& p : { vidrio, vidrioContraste })
    {
        EXPECT_LT (p.colorTarjeta.getAlpha(), 255);
        EXPECT_LT (p.colorChip.getAlpha(), 255);
        EXPECT_LT (p.colorFranja.getAlpha(), 255);
        EXPECT_FALSE (seDibuja (p.colorBordeTarjeta));
        EXPECT_FALSE (seDibuja (p.colorBrilloTarjeta));
        EXPECT_FALSE (seDibuja (p.colorBordeFranja));
        EXPECT_EQ (p.colorTexto.getARGB(), 0xfff6f4f0u);
        EXPECT_EQ (p.opacidadColor, 0.92f);
    }
    EXPECT_EQ (normal.colorTarjeta.getARGB(), 0xff1f1f22u);
    EXPECT_EQ (normal.colorTinte.getARGB(), 0xff4a4a52u);
    EXPECT_EQ (contraste.colorLineaHecha.getARGB(), coloresPanel::acento.withAlpha (0.8f).getARGB());
}

TEST (FondoTarjeta, SombraFueraDeLaTarjetaYDobleResolucion)
{
    const auto normal = renderizarFondoTarjeta (construirPaleta (false, false));
    const auto vidrio = renderizarFondoTarjeta (construirPaleta (true, false));
    for (const auto* img : { &normal, &vidrio })
    {
        ASSERT_EQ (img->getWidth(), 1456);
        ASSERT_EQ (img->getHeight(), 904);
        // Nothing inside the card (44, 44, 640, 364 at scale 2), even near its rounded edges.
        for (const auto p : { juce::Point<int> (728, 452), juce::Point<int> (92, 120), juce::Point<int> (1340, 800),
                              juce::Point<int> (700, 90), juce::Point<int> (120, 812) })
            EXPECT_EQ (img->getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
        // The corners of the panel are clear too.
        EXPECT_EQ (img->getPixelAt (0, 0).getAlpha(), 0);
    }

    // Below the card the shadow falls; above it there is less (both shadows are offset downwards).
    const auto debajo = [] (const juce::Image& i) { return i.getPixelAt (728, 830).getAlpha(); };
    const auto encima = [] (const juce::Image& i) { return i.getPixelAt (728, 84).getAlpha(); };
    EXPECT_GT (debajo (normal), 60);
    EXPECT_GT (debajo (normal), encima (normal));
    // Glass has one softer shadow: lighter right under the card.
    EXPECT_GT (debajo (vidrio), 0);
    EXPECT_LT (debajo (vidrio), debajo (normal));
}

TEST (Vidrio, SinFondoNativoEnEsteSistema)
{
    // Linux offers no backdrop: every call is refused or ignored and the log line says "solid".
    // (The window is kept off the desktop: a desktop window in this runner needs a window manager.)
    juce::Component ventana;
    ventana.setBounds (0, 0, 728, 452);
    auto* v = estudio_mac::ponerVidrio (ventana, { 44.0f, 44.0f, 640.0f, 364.0f }, 16.0f);
    EXPECT_EQ (v, nullptr);
    estudio_mac::moverVidrio (v, { 10.0f, 10.0f, 100.0f, 100.0f }, 12.0f);
    estudio_mac::quitarVidrio (v);
    EXPECT_EQ (estudio_mac::describirVidrio (v), juce::String::fromUTF8 ("vidrio: no (s\xc3\xb3lido)"));
    EXPECT_EQ (estudio_mac::describirVidrio (v).length(), 19);
}
