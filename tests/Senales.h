/*
 * Makes test signals as plain sample vectors and stores them as WAV files. The generators each
 * return one channel; a caller gathers channels into an outer vector, whose order becomes the
 * channel order in the file.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

// Small audio fixtures for the picture tests: WAV files written from given samples.
namespace senales
{
    // Writes one vector per channel (all of the same length) as a WAV file; 32 bits means float.
    inline bool escribir (const juce::File& destino, const std::vector<std::vector<float>>& canales,
                          double frecuencia = 48000.0, int bits = 32)
    {
        // A FileOutputStream opens an existing file at its end, so without this the new WAV would
        // follow the old bytes.
        destino.deleteFile();
        const int n = canales.empty() ? 0 : (int) canales[0].size();
        juce::AudioBuffer<float> buffer ((int) canales.size(), n);
        for (size_t c = 0; c < canales.size(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample ((int) c, i, canales[c][(size_t) i]);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> escritor (wav.createWriterFor (
            new juce::FileOutputStream (destino), frecuencia, (unsigned int) canales.size(), bits, {}, 0));
        return escritor != nullptr && escritor->writeFromAudioSampleBuffer (buffer, 0, n);
    }

    // The phase starts at zero: 1000 Hz at 48000 has a period of 48 samples, so sample 12 holds
    // the positive peak.
    inline std::vector<float> tono (int frames, double hz, double amplitud, double frecuencia = 48000.0)
    {
        std::vector<float> x ((size_t) frames);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (amplitud * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / frecuencia));
        return x;
    }

    // The same seed repeats the same samples. A draw of 0.75 with amplitude 0.5 gives 0.25.
    inline std::vector<float> ruido (int frames, double amplitud, int semilla)
    {
        juce::Random azar (semilla);
        std::vector<float> x ((size_t) frames);
        for (auto& v : x)
            v = (float) (amplitud * (2.0 * azar.nextDouble() - 1.0));
        return x;
    }
}
