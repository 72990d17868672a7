#pragma once

#include "pistas/CabeceraAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The only way the app opens an audio file with a format reader. A WAV, RF64 or AIFF file goes through
// the header walker first (CabeceraAudio.h) and is refused unless it accepts it; the reader then never
// reads the file's own header, but a plain one rebuilt from the walker's layout (no metadata chunks, the
// data where the walker found it). So the reader cannot be led astray by the header, and it reads the
// same samples as the direct readers. Other files (FLAC, Ogg) go to their own readers as before.
// Any thread; the readers are used by one thread at a time, like any reader.

// A reader for any audio file the app reads, or null when it cannot or must not be read.
std::unique_ptr<juce::AudioFormatReader> abrirLectorAudio (const juce::File& archivo);

// A memory-mapped reader for a WAV or RF64 file the walker accepts, with at least one frame; null for
// anything else. Nothing is mapped yet.
std::unique_ptr<juce::MemoryMappedAudioFormatReader> abrirLectorMapeado (const juce::File& archivo);

// The bytes the readers see in place of the file's first `inicioDatos` bytes: a header that says only
// the layout. Empty when the layout cannot be written so (then the file is not opened).
juce::MemoryBlock cabeceraReconstruida (const CabeceraAudio& cabecera);
