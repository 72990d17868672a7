#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// JSON from files this program does not control (the preferences, an engine's stem manifest), checked before
// JUCE's parser sees it. That parser recurses once per nesting level (deep nesting overflows the stack),
// overflows on long integers and exponents, and does not join UTF-16 surrogate pairs written as escapes.
// A tiny pre-scan refuses what is too big, too deep, not UTF-8 or holds numbers JUCE cannot read, and
// rewrites each escaped surrogate pair as the character itself, so a character outside the Basic
// Multilingual Plane reads back as itself after any number of rewrites. What passes goes to JUCE's parser,
// which accepts what it always accepted. Stateless, safe on any thread.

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

    // A value read as a number the way a var converts, without JUCE's text-to-number code for strings (a
    // leading number, 0 when there is none). Nothing when the value is an array, object or method.
    std::optional<double> numero (const juce::var& valor);
}
