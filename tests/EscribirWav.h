#pragma once

#include <juce_core/juce_core.h>

// A small valid WAV file (mono 16-bit, silence by default).
void escribirWav (const juce::File& destino, int frames = 480, double frecuencia = 48000.0, int canales = 1);
