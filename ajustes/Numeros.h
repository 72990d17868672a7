#pragma once

#include <juce_core/juce_core.h>

// Numbers in the interface language: Spanish writes a decimal comma ("12,5 s"), English a point.

// `valor` with `decimales` digits after the separator of the language (`espanol` chooses it).
juce::String textoDecimal (double valor, int decimales, bool espanol);

// The same in the interface language.
juce::String textoDecimal (double valor, int decimales);
