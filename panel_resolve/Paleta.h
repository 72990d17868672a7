#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The colour set of the Resolve panel in its three looks: the normal solid card, the solid card with the
// system's increased contrast, and a card over a glass backdrop (real or drawn by the panel itself).
// A plain value: the panel keeps one and rebuilds it whenever the glass comes or goes. Message thread.
struct Paleta
{
    bool conVidrio = false;
    bool altoContraste = false;
    bool letraMedia = false;            // small texts in the Medium face (glass or high contrast)

    juce::Colour colorTarjeta;
    juce::Colour colorBordeTarjeta;
    juce::Colour colorBrilloTarjeta;
    juce::Colour colorTexto;
    juce::Colour colorTextoSecundario;
    juce::Colour colorTextoTenue;
    juce::Colour colorChip;
    juce::Colour colorBordeChip;
    juce::Colour colorTextoChip;
    juce::Colour colorFranja;
    juce::Colour colorBordeFranja;
    juce::Colour colorTinte;
    juce::Colour colorLinea;
    juce::Colour colorAnilloPendiente;
    juce::Colour colorLineaHecha;

    float opacidadColor = 0.92f;        // opacity of the spectrogram's colour picture
};

// Colours the drawing uses besides the palette.
namespace coloresPanel
{
    inline const juce::Colour acento { 0xff6c5af2 };
    inline const juce::Colour rojoError { 0xffff6b6d };
}

Paleta construirPaleta (bool conVidrio, bool altoContraste);

// A transparent colour means "not drawn".
inline bool seDibuja (juce::Colour c)   { return c.getAlpha() != 0; }

// Geometry of the Resolve panel shared by its drawing and its window.
namespace geometriaPanel
{
    constexpr int ancho = 728, alto = 452;
    inline const juce::Rectangle<float> tarjeta { 44.0f, 44.0f, 640.0f, 364.0f };
    constexpr float radioTarjeta = 16.0f;
}

// The shadow around the card, rendered at twice the panel's size (1456 x 904) so that it can be drawn
// scaled by 0.5 on any display; nothing is painted inside the card. Rendered once per palette.
juce::Image renderizarFondoTarjeta (const Paleta&);
