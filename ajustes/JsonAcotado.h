#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// JSON from files this program does not control (the preferences, an engine's stem manifest), checked before
// JUCE's parser sees it. That parser recurses once per nesting level (deep nesting overflows the stack),
// overflows on long integers and exponents, reads numbers its own way (18 digits at most, zeros after the
// point counted; an exponent above 309 as an infinity whatever the digits; any character after a '-' as a
// digit), and does not join UTF-16 surrogate pairs written as escapes. A tiny pre-scan refuses what is too
// big, too deep, not UTF-8, or holds a number outside JSON's grammar or beyond a double's normal range; it
// hands JUCE each number in a spelling JUCE reads as exactly the double the number is (as from_chars reads
// it), and rewrites each escaped surrogate pair as the character itself, so a character outside the Basic
// Multilingual Plane reads back as itself after any number of rewrites. What passes goes to JUCE's parser.
// The writer below spells every double so that it reads back as itself. Stateless, safe on any thread.

namespace json_acotado
{
    constexpr size_t maximoBytes = 1 << 20;
    constexpr int maximaProfundidad = 64;

    // The text JUCE's parser may be given for `bytes`, or nothing when it is refused.
    std::optional<std::string> preparar (std::string_view bytes);

    // The parsed value of `bytes`, or a void var when it is refused or JUCE cannot parse it.
    juce::var analizar (std::string_view bytes);

    // The same for a file's whole content (a file over maximoBytes is not read).
    juce::var leer (const juce::File& archivo);

    // `valor` as JSON text laid out as JUCE's writer lays it out (two spaces a level, CR LF), every double
    // spelled so that it reads back, through analizar, as the same double; non-finite numbers as null.
    juce::String escribir (const juce::var& valor);

    // A value read as a number the way a var converts, without JUCE's text-to-number code for strings (a
    // leading number, 0 when there is none). Nothing when the value is an array, object or method, or when
    // the number is not finite (NaN, an infinity, or text beyond a double's range).
    std::optional<double> numero (const juce::var& valor);
}
