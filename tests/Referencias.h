#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pictures checked against stored references (tests/referencias/<nombre>.png) in a way another machine's
// fonts cannot break. Both pictures are cut into 8 x 8 blocks: a block outside the text must keep its mean
// colour within 6 levels per channel. A text rectangle is compared by what another font leaves alone: its
// background, whether it holds text, the amount of ink within a factor of two, and the colour of the ink
// (glyph shapes differ between fonts and their versions; a missing, extra or recoloured text does not pass).
//
// To make the references anew (after a change to the looks made on purpose): run the tests that use them
// with VELORA_REFERENCIAS_NUEVAS=1, which writes each picture over its reference instead of comparing, and
// look at every picture written. A comparison that fails leaves the picture and a map of the blocks that
// differ in referencias-distintas/ in the test's working folder, for a person to look at.
struct Comparacion
{
    bool igual = false;
    juce::String informe;       // what differs, for the failure message
    juce::Image mapa;           // the picture dimmed, what differs in red
};

// The comparison itself, of two pictures of one size; `texto` in picture pixels.
Comparacion compararImagenes (const juce::Image& imagen, const juce::Image& referencia,
                              const juce::Array<juce::Rectangle<int>>& texto);

Comparacion compararConReferencia (const juce::Image& imagen, const juce::String& nombre,
                                    const juce::Array<juce::Rectangle<int>>& texto);

// Where a component tree draws text: the bounds of its visible labels, text editors, combo boxes and buttons
// with a text, in the coordinates of `raiz`.
juce::Array<juce::Rectangle<int>> zonasDeTexto (juce::Component& raiz);

// A snapshot of `c` at scale 1 over an opaque backing of `fondo`, as the references store it.
juce::Image fotoOpaca (juce::Component& c, juce::Colour fondo);
