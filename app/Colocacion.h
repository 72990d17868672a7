#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Where a new floating window goes: centred across a reference rectangle (DaVinci Resolve's window, or the
// main window for a clip handed over from it) and a little above its middle, shifted 28 px down and right
// for each floating window already open, and kept on the display that holds most of the reference so that
// at most the window's 44 px transparent margin lies beyond the display's user area. Stateless.

// What the placement needs to know of one display, in logical pixels.
struct PantallaColocacion
{
    juce::Rectangle<int> total;     // decides which display holds the reference
    juce::Rectangle<int> util;      // the area the window is kept inside (grown by the margin)
    bool principal = false;
};

// `referencia` narrower or lower than 1 px is replaced by the primary display's user area, or by
// (0, 0, 1440, 900) when there is no display. `abiertas` counts the floating windows already open.
juce::Rectangle<int> colocarFlotante (juce::Rectangle<int> referencia, int ancho, int alto, int abiertas,
                                      const std::vector<PantallaColocacion>& pantallas);

// The same with the displays the toolkit reports now. Message thread.
juce::Rectangle<int> colocarFlotante (juce::Rectangle<int> referencia, int ancho, int alto, int abiertas);

// A floating panel for a clip handed over from the main window, and where the main window then stands.
struct ColocacionJunto
{
    juce::Rectangle<int> flotante;
    juce::Rectangle<int> principal;
};

// Beside the main window, never over any of it: the floating window (margin included) to the right of the
// main window (else to its left), its card's top level with the window's, cascaded by 28 px per floating
// window already open, on the display holding the window; only the transparent margin may leave the display. When neither side has room, the main window moves along so both fit side by side;
// when even that cannot fit, the panel is placed against the main window as colocarFlotante does.
ColocacionJunto colocarJuntoAPrincipal (juce::Rectangle<int> principal, int ancho, int alto, int abiertas,
                                        const std::vector<PantallaColocacion>& pantallas);

ColocacionJunto colocarJuntoAPrincipal (juce::Rectangle<int> principal, int ancho, int alto, int abiertas);
