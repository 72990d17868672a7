#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// Helpers for tests that render components and probe their pixels.

// The component painted (children included) over an opaque `fondo`, at scale 1.
inline juce::Image pintarSobre (juce::Component& c, juce::Colour fondo)
{
    juce::Image imagen (juce::Image::ARGB, juce::jmax (c.getWidth(), 1), juce::jmax (c.getHeight(), 1), true);
    juce::Graphics g (imagen);
    g.fillAll (fondo);
    c.paintEntireComponent (g, false);
    return imagen;
}

// Channel by channel within `tolerancia` (alpha included).
inline bool colorCercano (juce::Colour a, juce::Colour b, int tolerancia = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerancia && std::abs (a.getGreen() - b.getGreen()) <= tolerancia
           && std::abs (a.getBlue() - b.getBlue()) <= tolerancia && std::abs (a.getAlpha() - b.getAlpha()) <= tolerancia;
}

// For messages: a colour as ARGB hex.
inline std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

// Makes `lf` the default look-and-feel for one test.
struct AspectoPorDefecto
{
    explicit AspectoPorDefecto (juce::LookAndFeel& lf)  { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
    ~AspectoPorDefecto()                                { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// Pixels in a box that are clearly red (the error colour 0xffff6b6d over the dark card).
inline int rojos (const juce::Image& img, juce::Rectangle<int> caja)
{
    int n = 0;
    for (int y = caja.getY(); y < caja.getBottom(); ++y)
        for (int x = caja.getX(); x < caja.getRight(); ++x)
        {
            const auto c = img.getPixelAt (x, y);
            n += (c.getRed() > 120 && c.getRed() > c.getGreen() + 60) ? 1 : 0;
        }
    return n;
}
