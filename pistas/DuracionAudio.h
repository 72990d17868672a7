#pragma once

#include <juce_core/juce_core.h>

// Length of an audio file in seconds through the app's reader gate (LectorSeguro.h): frames / sample rate,
// 0 when unreadable or the rate is not positive. Opens a reader (blocking file I/O); any thread.
double duracionArchivo (const juce::File& archivo);
