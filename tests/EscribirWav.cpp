/*
 * Writes a silent 16-bit WAV file for tests.
 */
#include "tests/EscribirWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

void escribirWav (const juce::File& destino, int frames, double frecuencia, int canales)
{
    // FileOutputStream appends to an existing file, so an old one would stay in front of the new
    // header.
    destino.deleteFile();
    juce::AudioBuffer<float> buffer (canales, frames);
    buffer.clear();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (destino), frecuencia, static_cast<unsigned int> (canales), 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}
