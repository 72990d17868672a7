/*
 * Supplies engine tests with an installed engine package, a noisy clip to feed it and a way to
 * measure audio files. The installer runs as a child process and its exit code decides success.
 * The clip writer and the reader are tied by timing: the reader measures a stretch from the start
 * of the file, which in a written clip holds nothing but noise. The level it returns can therefore
 * be compared before and after cleaning.
 */
#pragma once

#include "tests/Entorno.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

// The reference engine package of paquete_estudio/, and clips that give it something to do.
inline juce::File carpetaPaqueteReferencia()
{
    return carpetaDePruebas().getParentDirectory().getChildFile ("paquete_estudio");
}

// Lays the package out in `carpeta` with its own installer, as a user would.
inline bool instalarPaqueteReferencia (const juce::File& carpeta)
{
    juce::ChildProcess instalar;
    if (! instalar.start (juce::StringArray { carpetaPaqueteReferencia().getChildFile ("instalar").getFullPathName(),
                                              carpeta.getFullPathName() }))
        return false;
    // Reads until the installer closes its output, so a full pipe cannot block it. The 30 second
    // limit on the next line starts counting after that.
    instalar.readAllProcessOutput();
    return instalar.waitForProcessToFinish (30000) && instalar.getExitCode() == 0;
}

// A 24-bit clip of tone bursts (a stand-in for syllables) in white noise, with a noise-only lead-in.
inline void escribirClipRuidoso (const juce::File& destino, double segundos = 3.0, double frecuencia = 48000.0,
                                 int canales = 1)
{
    const int frames = static_cast<int> (segundos * frecuencia);
    juce::AudioBuffer<float> b (canales, frames);
    // The fixed seed gives the same noise on each run, so measured levels are repeatable.
    juce::Random azar (7);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / frecuencia;
        // Bursts last 0.3 s in each half second. At t = 0.9 the remainder is 0.4, so it is still
        // silent: the first burst runs from 1.0 to 1.3 s, the next from 1.5 s.
        const bool hablando = t > 0.8 && std::fmod (t, 0.5) < 0.3;
        const double voz = hablando ? 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                                        + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 660.0 * t) : 0.0;
        // Tones peak below 0.4 and noise stays within 0.03, so the sum never reaches full scale.
        const float muestra = static_cast<float> (voz + 0.03 * (azar.nextFloat() * 2.0f - 1.0f));
        for (int c = 0; c < canales; ++c)
            b.setSample (c, i, muestra);
    }
    // FileOutputStream appends to an existing file, so an old clip has to go first.
    destino.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (destino), frecuencia,
                                                                     static_cast<unsigned int> (canales), 24, {}, 0));
    if (w != nullptr)
        w->writeFromAudioSampleBuffer (b, 0, frames);
}

struct InfoAudio
{
    bool legible = false;
    juce::int64 frames = 0;
    double frecuencia = 0;
    int canales = 0, bits = 0;
    bool flotante = false;
    double rmsPrimerSegundo = 0;   // the noise-only lead-in
};

// An unreadable file comes back with legible false and the other fields at zero.
inline InfoAudio leerInfoAudio (const juce::File& f)
{
    InfoAudio info;
    juce::AudioFormatManager formatos;
    formatos.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r (formatos.createReaderFor (f));
    if (r == nullptr)
        return info;
    info.legible = true;
    info.frames = r->lengthInSamples;
    info.frecuencia = r->sampleRate;
    info.canales = static_cast<int> (r->numChannels);
    info.bits = static_cast<int> (r->bitsPerSample);
    info.flotante = r->usesFloatingPointData;
    // Measures at most 0.7 s, which is 33600 frames at 48000 Hz, to end before the first burst of
    // a written clip. A shorter file is measured whole.
    const int n = static_cast<int> (std::min<juce::int64> (r->lengthInSamples, static_cast<juce::int64> (0.7 * r->sampleRate)));
    juce::AudioBuffer<float> b (info.canales, n);
    r->read (&b, 0, n, 0, true, true);
    // Channel 0 alone is measured.
    info.rmsPrimerSegundo = b.getRMSLevel (0, 0, n);
    return info;
}
