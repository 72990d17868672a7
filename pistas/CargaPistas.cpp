#include "pistas/Previa.h"
#include "ajustes/Idioma.h"
#include "ajustes/JsonAcotado.h"
#include "pistas/LectorSeguro.h"
#include "pistas/ValoresManifiesto.h"

#include <cmath>

// The stem set the engine leaves in a folder: "pistas.json" names the stems present, gives their sample
// rate and the frames to play; each stem is "<name>.wav" beside it, read through a memory map.
bool Previa::cargar (const juce::File& carpeta)
{
    static const char* const nombres[Mezclador::numPistas] = { "original", "natural", "estudio", "estudio_fase" };

    auto& m = *mezclador;
    motivoRechazo = {};

    // A missing, unparsable or refused manifest (too big, too deep) gives a void value: every member then
    // reads as missing.
    const auto manifiesto = json_acotado::leer (carpeta.getChildFile ("pistas.json"));
    const auto* pistas = manifiesto.getProperty ("pistas", juce::var()).getArray();
    const auto valores = leerValoresManifiesto (manifiesto);
    if (! valores || pistas == nullptr)
        return false;
    m.frecuencia = valores->frecuencia;
    m.muestras = valores->muestras;

    for (size_t i = 0; i < Mezclador::numPistas; ++i)
    {
        if (! pistas->contains (juce::var (nombres[i])))
            continue;

        auto& lector = m.lectores[i];
        m.directas[i].reset();
        // Only a stem the header walker accepts reaches the WAV reader (LectorSeguro.h).
        lector = abrirLectorMapeado (carpeta.getChildFile (juce::String (nombres[i]) + ".wav"));

        // Mapping the whole file now keeps every later read on the audio thread inside mapped memory. A file
        // cut short after its header was written maps fewer frames than the header promises; the reader
        // fails reads past them and would leave the scratch buffer's old samples in the mix.
        if (lector == nullptr || ! lector->mapEntireFile() || lector->lengthInSamples < m.muestras
            || lector->getMappedSection().getEnd() < m.muestras || ! lector->usesFloatingPointData)
            return false;

        // The mixer plays every stem at the manifest's rate: a stem at another one would play too fast or
        // too slow (16 kHz stems under "sr": 48000 played at three times their speed).
        if (lector->sampleRate != m.frecuencia)
        {
            motivoRechazo = texto ("Las pistas no están a la frecuencia que dice su manifiesto (",
                                   "The stems aren't at the rate their manifest gives (")
                          + juce::String (juce::roundToInt (lector->sampleRate)) + texto (" Hz y no ", " Hz, not ")
                          + juce::String (m.frecuencia) + " Hz)";
            juce::Logger::writeToLog ("pistas: " + juce::String (nombres[i]) + ".wav a " + juce::String (lector->sampleRate)
                                      + " Hz, el manifiesto dice " + juce::String (m.frecuencia));
            return false;
        }

        // The same samples straight from the mapped file. Every stem the walker accepts has a layout they
        // can be read in; one that has none (a machine of the other byte order) is refused rather than
        // left to the reader's own per-sample reads.
        m.directas[i] = MuestrasMapeadas::abrir (*lector);
        if (m.directas[i] == nullptr)
            return false;
    }

    const auto lleno = [&m] (int pista) { return m.lectores[static_cast<size_t> (pista)] != nullptr; };

    // Every stem mixed must have the one layout both readers agree on (plain float frames where the header
    // walk found them); any other the reader would serve on its own reading is refused.
    for (size_t i = 0; i < Mezclador::numPistas; ++i)
        if (m.lectores[i] != nullptr && m.directas[i] == nullptr)
            return false;

    return lleno (Mezclador::pistaOriginal) && lleno (Mezclador::pistaNatural)
        && lleno (Mezclador::pistaEstudio) == lleno (Mezclador::pistaEstudioFase);
}
