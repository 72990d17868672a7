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

// The variable read as a number (a leading number, as a var converts text) clamped to minimo..maximo, or
// `porDefecto` when it is unset or empty or its number is not finite (nan, inf): a NaN would pass a clamp.
double numeroEntorno (const char* nombre, double porDefecto, double minimo, double maximo);
