#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The clip picture of an audio file (espectro/AnalisisEspectro.h), read only through the app's reader gate
// (pistas/LectorSeguro.h) and, for plain WAV and AIFF files, straight from the file (pistas/LecturaPcm.h).
// Blocking file I/O: background threads; touches no component.

// The picture of an audio file with `columnas` columns (6 frames each). Empty when the file cannot be
// read, has no frames, or columnas < 1.
std::vector<float> calcularEspectro (const juce::File& archivo, int columnas);

// The same, choosing how samples are read: lecturaDirecta reads plain 16/24/32-bit WAV and AIFF files
// straight from the file (what the one above does), false always goes through the audio format reader.
// Both give the same picture; the choice exists so that they can be compared.
// `enDosMitades`: clips of a minute or more are analysed in two halves on two threads (the same picture).
std::vector<float> calcularEspectro (const juce::File& archivo, int columnas, bool lecturaDirecta,
                                     bool enDosMitades = true);
