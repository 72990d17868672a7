#pragma once

#include "pistas/Previa.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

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

namespace fixturas
{
    // The mix as the mixer must compute it, written out plainly: for frames [p, p + n) of output channel
    // `canal`, every listed stem whose gains are not both zero adds source × gain by fused multiply-add,
    // the gain moving from `desde` by (hasta − desde) / n per frame; then clip and volume.
    inline std::vector<float> referencia (const std::array<bool, 4>& presentes, int canal, juce::int64 p, int n,
                                          const std::array<float, 4>& desde, const std::array<float, 4>& hasta,
                                          float volumen = 1.0f, int canalesPista = 2)
    {
        std::vector<float> salida (static_cast<size_t> (n), 0.0f);
        for (int s = 0; s < 4; ++s)
        {
            const auto i = static_cast<size_t> (s);
            if (! presentes[i] || (std::equal_to<float>() (desde[i], 0.0f) && std::equal_to<float>() (hasta[i], 0.0f)))
                continue;
            const float paso = (hasta[i] - desde[i]) / static_cast<float> (n);
            float g = desde[i];
            for (int k = 0; k < n; ++k)
            {
                const float fuente = valor (s, canalesPista == 1 ? 0 : juce::jmin (canal, 1), p + k);
                salida[static_cast<size_t> (k)] = std::fma (fuente, g, salida[static_cast<size_t> (k)]);
                g += paso;
            }
        }
        for (auto& x : salida)
        {
            x = juce::jlimit (-1.0f, 1.0f, x);
            if (! std::equal_to<float>() (volumen, 1.0f))
                x *= volumen;
        }
        return salida;
    }

    // How many of `n` frames of `datos` differ from `esperado` (bit for bit), with the first one reported.
    inline int diferencias (const float* datos, const std::vector<float>& esperado, int n, juce::String* primera = nullptr)
    {
        int cuantas = 0;
        for (int k = 0; k < n; ++k)
        {
            if (! std::equal_to<float>() (datos[k], esperado[static_cast<size_t> (k)]))
            {
                if (cuantas++ == 0 && primera != nullptr)
                    *primera = "frame " + juce::String (k) + ": " + juce::String (datos[k], 9) + " en vez de "
                             + juce::String (esperado[static_cast<size_t> (k)], 9);
            }
        }
        return cuantas;
    }

    // Whether two buffers have the same shape and every sample the same bits (a NaN equals itself, -0 is not 0).
    inline bool mismosBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), static_cast<size_t> (a.getNumSamples()) * sizeof (float)) != 0)
                return false;
        return true;
    }
}

// Waits (sleeping, without the message loop) until `condicion` holds or `limiteMs` passes.
inline bool esperarSinBucle (const std::function<bool()>& condicion, int limiteMs)
{
    const auto inicio = juce::Time::getMillisecondCounter();
    while (! condicion())
    {
        if (juce::Time::getMillisecondCounter() - inicio > static_cast<juce::uint32> (limiteMs))
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

// Waits (sleeping, without the message loop) until the output reaches `estado` or `limiteMs` passes.
inline bool esperarEstado (const estudio_mac::Salida& salida, int estado, int limiteMs)
{
    return esperarSinBucle ([&] { return estudio_mac::estadoSalida (salida) == estado; }, limiteMs);
}

// Destroys the player and waits until its output has closed, so that no test process ends with a device
// still open (a sound server then has to notice a vanished client, which slows every other client down).
inline void soltarYEsperar (std::unique_ptr<Previa>& previa)
{
    std::weak_ptr<estudio_mac::Salida> salida = previa != nullptr ? previa->salidaAudio : nullptr;
    previa.reset();
    const auto inicio = juce::Time::getMillisecondCounter();
    while (! salida.expired() && juce::Time::getMillisecondCounter() - inicio < 5000)
        juce::Thread::sleep (5);
}
