#include "panel_resolve/Paleta.h"

namespace
{
    juce::Colour blancoA (float alfa)   { return juce::Colours::white.withAlpha (alfa); }
}

Paleta construirPaleta (bool conVidrio, bool altoContraste)
{
    Paleta p;
    p.conVidrio = conVidrio;
    p.altoContraste = altoContraste;
    p.letraMedia = conVidrio || altoContraste;

    const auto acento = coloresPanel::acento;
    const juce::Colour transparente;

    if (conVidrio)
    {
        // Over glass the card stays translucent whatever the contrast setting: the backdrop is refused
        // by the platform when contrast is raised, so only the drawn glass look reaches here with it.
        const juce::Colour crema (0xfff6f4f0);
        p.colorTarjeta          = juce::Colour (0xff141416).withAlpha (0.3f);
        p.colorBordeTarjeta     = transparente;
        p.colorBrilloTarjeta    = transparente;
        p.colorTexto            = crema;
        p.colorTextoSecundario  = crema.withAlpha (0.74f);
        p.colorTextoTenue       = crema.withAlpha (0.58f);
        p.colorChip             = juce::Colours::black.withAlpha (0.22f);
        p.colorBordeChip        = transparente;
        p.colorTextoChip        = crema.withAlpha (0.74f);
        p.colorFranja           = juce::Colour (0xff0c0c0e).withAlpha (0.55f);
        p.colorBordeFranja      = transparente;
        p.colorTinte            = blancoA (0.24f);
        p.colorLinea            = blancoA (0.16f);
        p.colorAnilloPendiente  = blancoA (0.3f);
        p.colorLineaHecha       = acento.withAlpha (0.55f);
        p.opacidadColor         = 0.92f;
    }
    else if (altoContraste)
    {
        p.colorTarjeta          = juce::Colour (0xff1f1f22);
        p.colorBordeTarjeta     = blancoA (0.3f);
        p.colorBrilloTarjeta    = transparente;
        p.colorTexto            = juce::Colour (0xfff6f4f0);
        p.colorTextoSecundario  = juce::Colour (0xffc4c1bc);
        p.colorTextoTenue       = juce::Colour (0xffb0ada8);
        p.colorChip             = juce::Colour (0xff18181a);
        p.colorBordeChip        = blancoA (0.3f);
        p.colorTextoChip        = juce::Colour (0xffc4c1bc);
        p.colorFranja           = juce::Colour (0xff18181a);
        p.colorBordeFranja      = blancoA (0.18f);
        p.colorTinte            = juce::Colour (0xff6a6a72);
        p.colorLinea            = juce::Colour (0xff5a5a62);
        p.colorAnilloPendiente  = juce::Colour (0xff7a7a82);
        p.colorLineaHecha       = acento.withAlpha (0.8f);
        p.opacidadColor         = 1.0f;
    }
    else
    {
        p.colorTarjeta          = juce::Colour (0xff1f1f22);
        p.colorBordeTarjeta     = blancoA (0.08f);
        p.colorBrilloTarjeta    = blancoA (0.06f);
        p.colorTexto            = juce::Colour (0xffebe9e5);
        p.colorTextoSecundario  = juce::Colour (0xffaaa7a2);
        p.colorTextoTenue       = juce::Colour (0xff9a9792);
        p.colorChip             = blancoA (0.06f);
        p.colorBordeChip        = transparente;
        p.colorTextoChip        = juce::Colour (0xffaaa7a2);
        p.colorFranja           = juce::Colour (0xff18181a);
        p.colorBordeFranja      = transparente;
        p.colorTinte            = juce::Colour (0xff4a4a52);
        p.colorLinea            = juce::Colour (0xff3a3a40);
        p.colorAnilloPendiente  = juce::Colour (0xff4a4a52);
        p.colorLineaHecha       = acento.withAlpha (0.55f);
        p.opacidadColor         = 0.92f;
    }
    return p;
}

juce::Image renderizarFondoTarjeta (const Paleta& paleta)
{
    using namespace geometriaPanel;
    constexpr float escala = 2.0f;

    juce::Image imagen (juce::Image::ARGB, ancho * 2, alto * 2, true);
    juce::Graphics g (imagen);
    const auto aEscala = juce::AffineTransform::scale (escala);

    // Everything outside the card: the panel's rectangle with the card cut out (even-odd).
    juce::Path fuera;
    fuera.addRectangle (0.0f, 0.0f, (float) ancho, (float) alto);
    fuera.addRoundedRectangle (tarjeta, radioTarjeta);
    fuera.setUsingNonZeroWinding (false);
    g.reduceClipRegion (fuera, aEscala);

    // The shadows are blurred at the image's own resolution (radius and offset doubled with it), so the
    // cached picture stays smooth when drawn at half size on a double-density display.
    juce::Path fuente;
    fuente.addRoundedRectangle (46.0f, 46.0f, 636.0f, 360.0f, radioTarjeta);
    fuente.applyTransform (aEscala);

    const auto sombra = [&g, &fuente] (float alfa, int radio, int dy)
    {
        juce::DropShadow (juce::Colours::black.withAlpha (alfa), radio * 2, { 0, dy * 2 }).drawForPath (g, fuente);
    };

    if (paleta.conVidrio)
    {
        sombra (0.28f, 32, 12);
    }
    else
    {
        sombra (0.5f, 42, 18);
        sombra (0.3f, 6, 1);
    }
    return imagen;
}
