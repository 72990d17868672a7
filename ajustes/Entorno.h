#pragma once

#include <juce_core/juce_core.h>

// Reading the environment the way this program means it: an unset variable and an empty one are the same
// ("set" means non-empty), and values are UTF-8.

// The variable's value, or `porDefecto` when it is unset or empty.
juce::String variableEntorno (const char* nombre, const char* porDefecto = "");

// Whether the variable is set to something non-empty.
bool variableConValor (const char* nombre);

// A flag: on only when the variable is exactly "1".
bool banderaActiva (const char* nombre);
