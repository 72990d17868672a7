#include "ajustes/Preferencias.h"
#include "ajustes/Entorno.h"
#include "ajustes/Instalacion.h"
#include "ajustes/JsonAcotado.h"

#include <cmath>
#include <cstdlib>

namespace
{
    juce::var leido (const char* clave, const juce::var& porDefecto)
    {
        const auto preferencias = leerPreferencias();
        auto* objeto = preferencias.getDynamicObject();
        return objeto->hasProperty (clave) ? objeto->getProperty (clave) : porDefecto;
    }
}

juce::var leerPreferencias()
{
    // Too big, too deep or not UTF-8 reads as damaged: the defaults.
    auto valor = json_acotado::leer (archivoPreferencias());
    if (valor.getDynamicObject() != nullptr)
        return valor;
    return juce::var (new juce::DynamicObject());
}

void guardarPreferencia (const juce::String& clave, const juce::var& valor)
{
    auto preferencias = leerPreferencias();
    preferencias.getDynamicObject()->setProperty (clave, valor);

    carpetaDatos().createDirectory();

    // Not JUCE's writer: it spells doubles with 15 or 16 digits, so a value this program does not know would
    // drift with every save. The text (lines joined with CR LF) is written as it stands.
    archivoPreferencias().replaceWithText (json_acotado::escribir (preferencias), false, false, nullptr);
}

juce::String modoGuardado()
{
    auto modo = leido ("modo", "estudio").toString();
    if (const char* entorno = std::getenv ("VELORA_ESTUDIO_MODO"))
        modo = juce::String::fromUTF8 (entorno);
    return modo == "natural" ? "natural" : "estudio";
}

juce::String limpiadorElegido()
{
    auto limpiador = leido ("limpiador", "rapido").toString();
    if (const char* entorno = std::getenv ("VELORA_ESTUDIO_LIMPIADOR"))
        limpiador = juce::String::fromUTF8 (entorno);

    if ((limpiador == "v1" || limpiador == "v2") && limpiadorDisponible (limpiador))
        return limpiador;
    return "rapido";
}

bool ajustarAlTerminar()
{
    if (variableConValor ("VELORA_ESTUDIO_AJUSTAR"))
        return variableEntorno ("VELORA_ESTUDIO_AJUSTAR") != "0";
    return static_cast<bool> (leido ("ajustar", true));
}

double valorAjuste (const char* clave, const char* variable, double porDefecto)
{
    // Text is read as a number without JUCE's reader, which overflows on long exponents.
    const double valor = json_acotado::numero (variableConValor (variable) ? juce::var (variableEntorno (variable))
                                                                           : leido (clave, porDefecto)).value_or (0.0);
    // A NaN ("nan" in the variable) would pass through the clamp and poison the mix; it reads as 0.
    return std::isnan (valor) ? 0.0 : juce::jlimit (0.0, 100.0, valor);
}
