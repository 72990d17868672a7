/*
 * Checks how the interface language is settled: decidirEspanol weighs an explicit preference
 * against the system's language, idiomaDelEntorno works out that system language from
 * gettext-style variables, and texto picks one of two strings. The first two run over tables of
 * cases and receive their input as arguments, so the real environment does not affect them. The
 * last test follows whatever language the running process has.
 */
#include "ajustes/Idioma.h"

#include <gtest/gtest.h>

#include <map>

TEST (Idioma, ReglaDelPrefijo)
{
    struct Caso { const char* preferido; const char* sistema; bool espanol; };
    const Caso casos[] = {
        { "  ES  ", "en-US", true },     // blanks and case
        { "es_MX", "en", true },
        { "EN-gb", "es-ES", false },     // the override wins over a Spanish system
        { "fr", "es-419", true },        // falls through to the system
        { "fr", "en-US", false },
        { "", "ca-ES", false },          // Catalan is not Spanish
        { "", "pt-BR", false },
        { "", "es", true },
        { "", "", false },
        { "e", "es-ES", true },          // neither prefix: the system decides
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.preferido) + " / " + c.sistema);
        EXPECT_EQ (idioma::decidirEspanol (c.preferido, c.sistema), c.espanol);
    }
}

TEST (Idioma, IdiomaDelEntornoEnOrdenGettext)
{
    using Mapa = std::map<std::string, std::string>;
    struct Caso { Mapa entorno; const char* esperado; };
    // The order of precedence is LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and the first one with a
    // value decides. LANGUAGE may hold a list, of which the first entry is taken: "es_MX:en_US"
    // gives "es-MX" even with LC_ALL in English. Encoding and modifier are dropped; with nothing
    // set, or with C or POSIX, the answer is "en".
    const Caso casos[] = {
        { {}, "en" },
        { { { "LANG", "C.UTF-8" } }, "en" },
        { { { "LANG", "POSIX" } }, "en" },
        { { { "LANG", "es_ES.UTF-8" } }, "es-ES" },
        { { { "LANG", "es_ES.UTF-8@euro" } }, "es-ES" },
        { { { "LANG", "es_ES.UTF-8" }, { "LC_MESSAGES", "en_GB.UTF-8" } }, "en-GB" },
        { { { "LC_MESSAGES", "en_GB" }, { "LC_ALL", "es_AR.UTF-8" } }, "es-AR" },
        { { { "LANGUAGE", "es_MX:en_US" }, { "LC_ALL", "en_US.UTF-8" } }, "es-MX" },
        { { { "LANGUAGE", "" }, { "LANG", "pt_BR.UTF-8" } }, "pt-BR" },    // an empty LANGUAGE is skipped
        { { { "LC_ALL", "" }, { "LANG", "es_CL.UTF-8" } }, "es-CL" },
    };

    for (const auto& c : casos)
    {
        // An unset variable reads as an empty string, so unset and empty look the same to the
        // function.
        const auto leer = [&c] (const char* nombre)
        {
            const auto it = c.entorno.find (nombre);
            return it != c.entorno.end() ? juce::String (it->second) : juce::String();
        };
        SCOPED_TRACE (c.esperado);
        EXPECT_EQ (idioma::idiomaDelEntorno (leer), juce::String (c.esperado));
    }
}

TEST (Idioma, TextoDevuelveElMiembroElegidoSinMojibake)
{
    const auto t = texto ("Canción", "Song");
    // The accented letter is spelled out as its two UTF-8 bytes, so the expected value does not
    // depend on how this source file is decoded.
    EXPECT_EQ (t, velora::enEspanol() ? juce::String (juce::CharPointer_UTF8 ("Canci\xc3\xb3n")) : juce::String ("Song"));
    if (velora::enEspanol())
    {
        // Seven characters in eight bytes: text read one byte per character would have length 8.
        EXPECT_EQ (t.length(), 7);
    }
}
