#pragma once

#include <juce_graphics/juce_graphics.h>

// The application's mark: a rounded badge with three bar-shaped openings like a voice's level (the middle one
// tallest) and a small accent capsule inside the middle one,
// fitted (aspect kept, centred) into the rectangle x, y, ancho, alto. The badge takes `color`; the inner
// capsule is always the accent. The opening stays transparent. Message thread (like all painting).
void dibujarMarca (juce::Graphics&, juce::Colour color, float x, float y, float ancho, float alto);
