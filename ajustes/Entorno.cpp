/*
 * Turns environment variables into text, flags and clamped numbers, asking getenv afresh on each
 * call.
 */
#include "ajustes/Entorno.h"
#include "ajustes/JsonAcotado.h"

#include <cstdlib>

juce::String variableEntorno (const char* nombre, const char* porDefecto)
{
    const char* valor = std::getenv (nombre);
    return juce::String::fromUTF8 (valor != nullptr && *valor != 0 ? valor : porDefecto);
}

bool banderaActiva (const char* nombre)
{
    return variableEntorno (nombre) == "1";
}

bool variableConValor (const char* nombre)
{
    const char* valor = std::getenv (nombre);
    return valor != nullptr && *valor != 0;
}

double numeroEntorno (const char* nombre, double porDefecto, double minimo, double maximo)
{
    // Only an absent value takes this exit; text with no leading number reads as 0, so "abc" with
    // limits 1 and 8 gives 1.
    if (! variableConValor (nombre))
        return porDefecto;
    const auto n = json_acotado::numero (juce::var (variableEntorno (nombre)));
    return n ? juce::jlimit (minimo, maximo, *n) : porDefecto;
}
