#include "aspecto/Marca.h"
#include "aspecto/Tema.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // The badge's outline: a rounded square of the design's 24-unit square at (4, 4).
    const char* contornoInsignia =
        "M15.995 28C13.505 28 11.364 27.498 9.57 26.493C7.776 25.489 6.399 24.087 5.44 22.289C4.48 20.49 4 "
        "18.397 4 16.01C4 13.613 4.48 11.514 5.44 9.714C6.399 7.914 7.776 6.511 9.57 5.507C11.364 4.502 "
        "13.505 4 15.995 4C18.488 4 20.631 4.502 22.425 5.507C24.219 6.511 25.596 7.914 26.558 9.714C27.519 "
        "11.514 28 13.613 28 16.01C28 18.397 27.519 20.49 26.558 22.289C25.596 24.087 24.219 25.489 22.425 "
        "26.493C20.631 27.498 18.488 28 15.995 28Z";

    // Three openings like a voice's level bars, the middle one tallest (one opening alone read as a "0").
    const juce::Rectangle<float> aberturas[] = { { 8.75f, 12.5f, 3.0f, 7.0f }, { 13.5f, 8.0f, 5.0f, 16.0f },
                                                 { 20.25f, 12.5f, 3.0f, 7.0f } };

    const juce::Path& insignia()
    {
        static const juce::Path p = []
        {
            auto camino = juce::Drawable::parseSVGPath (contornoInsignia);
            for (const auto& a : aberturas)
                camino.addRoundedRectangle (a, a.getWidth() / 2.0f);
            camino.setUsingNonZeroWinding (false);   // even-odd: the openings are holes
            return camino;
        }();
        return p;
    }

    // The accent capsule inside the middle opening.
    const juce::Path& capsula()
    {
        static const juce::Path p = []
        {
            juce::Path camino;
            camino.addRoundedRectangle (15.0f, 10.0f, 2.0f, 12.0f, 1.0f);
            return camino;
        }();
        return p;
    }
}

void dibujarMarca (juce::Graphics& g, juce::Colour color, float x, float y, float ancho, float alto)
{
    const auto transformacion = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                    .getTransformToFit ({ 4.0f, 4.0f, 24.0f, 24.0f }, { x, y, ancho, alto });
    g.setColour (color);
    g.fillPath (insignia(), transformacion);
    g.setColour (tema::acento);
    g.fillPath (capsula(), transformacion);
}
