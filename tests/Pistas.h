#pragma once

#include "pistas/Previa.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// Small stem folders for the stem, mixer and player tests: each stem holds a known value per frame and
// channel, so any mix can be computed beside the one the mixer makes.
namespace fixturas
{
    // The sample of `pista` (0 original, 1 natural, 2 estudio, 3 estudio_fase) at frame k, channel c.
    inline float valor (int pista, int canal, juce::int64 k)
    {
        const auto base = static_cast<float> ((k * (7 + 3 * pista) + 11 * canal) % 97) / 97.0f;
        return (pista % 2 == 0 ? 1.0f : -1.0f) * (0.1f + 0.2f * static_cast<float> (pista)) * (base - 0.3f);
    }

    // Writes a WAV stem with `bits` per sample (32 is IEEE float) filled by `valor`.
    inline void escribirPista (const juce::File& destino, int pista, int frames, int canales = 2, int bits = 32,
                               double frecuencia = 48000.0)
    {
        destino.deleteFile();
        juce::AudioBuffer<float> buffer (canales, juce::jmax (frames, 1));
        buffer.clear();
        for (int c = 0; c < canales; ++c)
            for (int k = 0; k < frames; ++k)
                buffer.setSample (c, k, valor (pista, c, k));

        std::unique_ptr<juce::AudioFormatWriter> escritor (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (destino), frecuencia, static_cast<unsigned int> (canales), bits, {}, 0));
        if (escritor != nullptr && frames > 0)
            escritor->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    inline void escribirManifiesto (const juce::File& carpeta, const juce::String& json)
    {
        carpeta.createDirectory();
        carpeta.getChildFile ("pistas.json").replaceWithText (json);
    }

    // A complete folder: the four stems (or only original and natural) of `frames` frames.
    inline juce::File crearCarpeta (const juce::File& carpeta, int frames, bool conEstudio = true, int canales = 2,
                                    double frecuencia = 48000.0)
    {
        carpeta.createDirectory();
        const char* nombres[] = { "original", "natural", "estudio", "estudio_fase" };
        const int cuantas = conEstudio ? 4 : 2;
        juce::String lista;
        for (int i = 0; i < cuantas; ++i)
        {
            escribirPista (carpeta.getChildFile (juce::String (nombres[i]) + ".wav"), i, frames, canales, 32, frecuencia);
            lista << (i > 0 ? ", " : "") << "\"" << nombres[i] << "\"";
        }
        escribirManifiesto (carpeta, "{\"sr\": " + juce::String (frecuencia, 1) + ", \"muestras\": " + juce::String (frames)
                                         + ", \"pistas\": [" + lista + "]}");
        return carpeta;
    }

    // Renders `frames` frames of `m` into a fresh buffer of `canales` channels.
    inline juce::AudioBuffer<float> renderizar (Mezclador& m, int frames, int canales = 2)
    {
        juce::AudioBuffer<float> b (canales, frames);
        b.clear();
        m.renderizar (b.getArrayOfWritePointers(), canales, frames);
        return b;
    }
}
