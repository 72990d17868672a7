#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

// Bytes from outside (an engine's output, a file, another program's window title) turned into text. JUCE's
// UTF-8 code assumes valid input, so nothing from outside reaches juce::String without passing here.
// Stateless, safe on any thread.

// `bytes` decoded as UTF-8, each invalid or truncated sequence (and each NUL) replaced by U+FFFD, one per
// maximal invalid subpart, so the result is always valid text.
juce::String textoDeBytes (std::string_view bytes);

// True when `bytes` is well-formed UTF-8 without NUL.
bool esUtf8Valido (std::string_view bytes) noexcept;

// The length of the well-formed sequence at `i` (1 for ASCII other than NUL), or 0 when there is none; then
// `invalidos` is the length of the maximal invalid subpart to skip (at least 1).
size_t secuenciaUtf8 (std::string_view bytes, size_t i, size_t& invalidos) noexcept;
