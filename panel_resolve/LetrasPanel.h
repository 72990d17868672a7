#pragma once

#include <juce_graphics/juce_graphics.h>

// The faces and the mark the Resolve panel's drawing uses, in one place.
juce::Font letraRegularPanel (float tamano);
juce::Font letraMediaPanel (float tamano);
void dibujarMarcaPanel (juce::Graphics&, juce::Colour, float x, float y, float ancho, float alto);
