#include "aspecto/Marca.h"
#include "aspecto/Tema.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    const juce::Path& insignia()
    {
        static const juce::Path p = []
        {
            auto camino = juce::Drawable::parseSVGPath (
                "M15.995 28C13.505 28 11.364 27.498 9.57 26.493C7.776 25.489 6.399 24.087 5.44 22.289C4.48 20.49 4 "
                "18.397 4 16.01C4 13.613 4.48 11.514 5.44 9.714C6.399 7.914 7.776 6.511 9.57 5.507C11.364 4.502 "
                "13.505 4 15.995 4C18.488 4 20.631 4.502 22.425 5.507C24.219 6.511 25.596 7.914 26.558 9.714C27.519 "
                "11.514 28 13.613 28 16.01C28 18.397 27.519 20.49 26.558 22.289C25.596 24.087 24.219 25.489 22.425 "
                "26.493C20.631 27.498 18.488 28 15.995 28ZM16 10C13.791 10 12 11.791 12 14V18C12 20.209 13.791 22 16 "
                "22H16C18.209 22 20 20.209 20 18V14C20 11.791 18.209 10 16 10Z");
            camino.setUsingNonZeroWinding (false);   // even-odd: the capsule outline is a hole
            return camino;
        }();
        return p;
    }

    const juce::Path& capsula()
    {
        static const juce::Path p = juce::Drawable::parseSVGPath (
            "M16 12H16C17.105 12 18 12.895 18 14V18C18 19.105 17.105 20 16 20H16C14.895 20 14 19.105 14 18V14C14 "
            "12.895 14.895 12 16 12Z");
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
