/*
 * Divides frames by rate; the negated test also gives 0 for a NaN rate.
 */
#include "pistas/DuracionAudio.h"
#include "pistas/LectorSeguro.h"

double duracionArchivo (const juce::File& archivo)
{
    const auto lector = abrirLectorAudio (archivo);
    if (lector == nullptr || ! (lector->sampleRate > 0.0))
        return 0.0;
    return (double) lector->lengthInSamples / lector->sampleRate;
}
