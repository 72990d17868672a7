#include "panel_resolve/LetrasPanel.h"

// Interim: the look-and-feel's font functions and mark are not on this branch yet.
juce::Font letraRegularPanel (float tamano)   { return juce::Font ("Inter", tamano, juce::Font::plain).withExtraKerningFactor (-0.005f); }
juce::Font letraMediaPanel (float tamano)     { return juce::Font ("Inter", "Medium", tamano); }
void dibujarMarcaPanel (juce::Graphics& g, juce::Colour c, float x, float y, float ancho, float alto)
{
    g.setColour (c);
    g.drawEllipse (x + 1.0f, y + 1.0f, ancho - 2.0f, alto - 2.0f, 2.0f);
}
