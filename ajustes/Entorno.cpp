#include "ajustes/Entorno.h"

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
