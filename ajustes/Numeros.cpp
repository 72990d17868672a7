/*
 * Formats with JUCE, which writes a point, then swaps it for a comma when Spanish is asked for.
 */
#include "ajustes/Numeros.h"

#include "ajustes/Idioma.h"

juce::String textoDecimal (double valor, int decimales, bool espanol)
{
    const auto t = juce::String (valor, decimales);
    return espanol ? t.replaceCharacter ('.', ',') : t;
}

juce::String textoDecimal (double valor, int decimales)
{
    return textoDecimal (valor, decimales, velora::enEspanol());
}
