/*
 * Both font functions take their family from one lookup over the installed typefaces, made on the
 * first request.
 */
#include "aspecto/Tema.h"

namespace tema
{
    const juce::String& familiaReal()
    {
        // Initialising a static local is thread-safe, so simultaneous first calls still run the
        // search once.
        static const juce::String familia = []
        {
            const auto instaladas = juce::Font::findAllTypefaceNames();
            for (auto* candidata : { familiaDiseno, "Inter" })
                if (instaladas.contains (candidata))
                    return juce::String (candidata);
            return juce::Font::getDefaultSansSerifFontName();
        }();
        return familia;
    }
}

juce::Font fuente (int estilo, float tamano)
{
    return juce::Font (tema::familiaReal(), tamano, estilo).withExtraKerningFactor (-0.005f);
}

juce::Font fuenteMedia (float tamano)
{
    // Medium is requested by name because JUCE's integer style flags cannot express it.
    return juce::Font (tema::familiaReal(), "Medium", tamano);
}
