#pragma once

#include <juce_core/juce_core.h>

// Interface language. One process-wide choice between Spanish and English, made on first use and never
// changed; every user-visible text is a Spanish/English pair chosen at its place of use.
namespace velora
{
    // True for Spanish. Thread-safe; may first be called on any thread.
    bool enEspanol();
}

// The member of a pair of UTF-8 literals (Spanish first) that matches the interface language.
juce::String texto (const char* es, const char* en);

// The pieces of the decision, exposed for testing.
namespace idioma
{
    // The language of the environment in gettext order: the first entry of LANGUAGE, then LC_ALL,
    // LC_MESSAGES, LANG (first non-empty), codeset and modifier removed, "_" as "-"; "C"/"POSIX" give "en".
    // `leer` returns a variable's value ("" when unset).
    juce::String idiomaDelEntorno (const std::function<juce::String (const char*)>& leer);

    // The rule itself: the override ("VELORA_VOZ_IDIOMA") wins when it starts with "es" or "en" after trimming
    // and lower-casing; otherwise the system language decides, Spanish only when it starts with "es".
    bool decidirEspanol (const juce::String& preferido, const juce::String& sistema);
}
