#include "pistas/Previa.h"

bool Previa::exportar (const juce::File& destino)
{
    // The export renders on this thread; an open output renders the same mixer on the audio thread.
    if (salidaAudio != nullptr)
        return false;

    auto& m = *mezclador;
    const auto* natural = m.lectores[Mezclador::pistaNatural].get();
    if (natural == nullptr || m.muestras < 1)
        return false;

    // The mix is written beside the destination and moved over it only when complete, so a failed export
    // never leaves a truncated file where a good one was.
    juce::TemporaryFile temporal (destino, juce::TemporaryFile::useHiddenFile);
    auto flujo = std::make_unique<juce::FileOutputStream> (temporal.getFile(), 16384);
    if (! flujo->openedOk())
        return false;

    auto* salida = flujo.get();
    const auto canales = static_cast<unsigned int> (juce::jmin (static_cast<int> (natural->numChannels), 2));
    std::unique_ptr<juce::AudioFormatWriter> escritor (
        juce::WavAudioFormat().createWriterFor (salida, m.frecuencia, canales, 32, {}, 0));
    if (escritor == nullptr)
        return false;
    flujo.release();    // the writer owns the stream now

    constexpr int bloque = 4096;
    juce::AudioBuffer<float> buffer (2, bloque);

    m.posicion.store (0);
    m.sonando.store (true);
    m.saltarAGananciasObjetivo();

    bool ok = true;
    for (juce::int64 desde = 0; desde < m.muestras && ok; desde += bloque)
    {
        const auto cuenta = static_cast<int> (juce::jmin<juce::int64> (m.muestras - desde, bloque));
        m.renderizar (buffer.getArrayOfWritePointers(), 2, cuenta);
        ok = escritor->writeFromAudioSampleBuffer (buffer, 0, cuenta);
    }

    m.sonando.store (false);
    ok = ok && escritor->flush() && salida->getStatus().wasOk();   // the header, then any write error
    escritor.reset();

    return ok && temporal.overwriteTargetFileWithTemporary();
}
