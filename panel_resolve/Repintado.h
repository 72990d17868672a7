#pragma once

#include <juce_graphics/juce_graphics.h>

// What the Resolve panel shows, reduced to what decides which of its regions a frame must repaint: the
// parts that change only on events as one text, and the moving parts each as its value. Message thread.
struct Visible
{
    bool valido = false;             // false until a first frame has been seen: everything is new
    juce::String general;            // state, texts, palette, pictures, adjust values: any change repaints all
    double hecho = 0.0;              // the success mark (and the title sliding beside it)
    juce::String linea;              // the moving texts of the bottom line (percentage, time left)
    int pasoLatido = -1;             // the running step whose halo breathes; -1 none
    int numeroPasos = 0;
    juce::uint8 alfaLatido = 0;      // the halo's alpha as drawn (8 bits)
    bool ajustando = false;          // which strip box
    float cabezal = 0.0f;            // playhead x, panel coordinates
    float nivel = 0.0f;              // the playhead's glow level
    double mezcla = 0.0;             // blend of the clip and result pictures
};

// The regions (panel coordinates) that must be repainted to go from what was last asked for (`pintado`) to
// what is shown now, and brings `pintado` up to date for those regions. A moving value counts only once it
// has moved enough to change pixels: the playhead by a device pixel at `escala` device pixels per panel
// pixel, the glow level and the blend by 0.004 (the blend's step for rebuilding the pictures), the halo's
// alpha by 3 levels, the mark by 0.0001. Until then `pintado` keeps the old value, so that slow drifts add up.
juce::RectangleList<int> zonasCambiadas (Visible& pintado, const Visible& ahora, float escala,
                                         juce::Rectangle<int> todo);
