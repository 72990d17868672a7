/*
 * Settles on Spanish or English once per process: the override and the locale variables pass
 * through two functions that hold no state, and each texto call then picks its literal by the
 * stored answer.
 */
#include "ajustes/Idioma.h"
#include "ajustes/Entorno.h"

namespace idioma
{
    juce::String idiomaDelEntorno (const std::function<juce::String (const char*)>& leer)
    {
        juce::String codigo = leer ("LANGUAGE").upToFirstOccurrenceOf (":", false, false).trim();

        for (auto* nombre : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            if (codigo.isNotEmpty())
                break;
            codigo = leer (nombre).trim();
        }

        // "es_ES.UTF-8" becomes "es-ES"; the second cut serves values with a modifier but no
        // codeset, such as "ca_ES@valencia".
        codigo = codigo.upToFirstOccurrenceOf (".", false, false)
                       .upToFirstOccurrenceOf ("@", false, false)
                       .replaceCharacter ('_', '-');

        // Tested after the cuts, so that "C.UTF-8" counts as "C" too.
        if (codigo.isEmpty() || codigo == "C" || codigo == "POSIX")
            return "en";

        return codigo;
    }

    bool decidirEspanol (const juce::String& preferido, const juce::String& sistema)
    {
        const auto pedido = preferido.trim().toLowerCase();

        if (pedido.startsWith ("es"))
            return true;
        if (pedido.startsWith ("en"))
            return false;

        return sistema.trim().toLowerCase().startsWith ("es");
    }
}

namespace velora
{
    bool enEspanol()
    {
        static const bool espanol = idioma::decidirEspanol (variableEntorno ("VELORA_VOZ_IDIOMA"),
                                                            idioma::idiomaDelEntorno ([] (const char* n) { return variableEntorno (n); }));
        return espanol;
    }
}

juce::String texto (const char* es, const char* en)
{
    return juce::String::fromUTF8 (velora::enEspanol() ? es : en);
}
