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
    // (+ 0.0 turns a negative zero, "-0e400" in the file, into the zero every reader of the value expects.)
    return std::isnan (valor) ? 0.0 : juce::jlimit (0.0, 100.0, valor) + 0.0;
}

bool sonoridadValida (const juce::String& valor)
{
    for (const auto* v : valoresSonoridad)
        if (valor == v)
            return true;
    return false;
}

juce::String sonoridadDelModo (const juce::String& modo)
{
    return modo == "natural" ? "mantener" : "-16";
}

juce::String sonoridadElegida (const juce::String& modo)
{
    // A number saved as a number (-16) reads the same as the text "-16".
    const auto guardada = leido ("sonoridad", juce::var());
    juce::String valor;
    if (guardada.isString())
        valor = guardada.toString();
    else if (guardada.isDouble() || guardada.isInt() || guardada.isInt64())
    {
        const auto n = static_cast<double> (guardada);
        if (std::isfinite (n) && n == std::floor (n) && std::abs (n) < 1000.0)
            valor = juce::String (static_cast<int> (n));
    }
    if (variableConValor ("VELORA_ESTUDIO_SONORIDAD"))
        valor = variableEntorno ("VELORA_ESTUDIO_SONORIDAD");
    return sonoridadValida (valor) ? valor : sonoridadDelModo (modo);
}

int nucleosGuardados()
{
    const auto valor = variableConValor ("VELORA_ESTUDIO_NUCLEOS") ? juce::var (variableEntorno ("VELORA_ESTUDIO_NUCLEOS"))
                                                                    : leido ("nucleos", 0);
    const auto texto = valor.isString() ? valor.toString().trim() : juce::String();
    if (valor.isString() && (texto.isEmpty() || ! texto.containsOnly ("0123456789") || texto.length() > 4))
        return 0;
    const double n = json_acotado::numero (valor).value_or (0.0);
    if (! std::isfinite (n) || n < 1.0 || n > 1024.0 || n != std::floor (n))
        return 0;
    return static_cast<int> (n);
}
