#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The numbers of a stem manifest ("pistas.json"), read defensively: an engine may write anything there, and
// the rate and length go on into a WAV header, an audio device and frame arithmetic.
struct ValoresManifiesto
{
    static constexpr double frecuenciaMinima = 8000.0;
    static constexpr double frecuenciaMaxima = 384000.0;
    // Far beyond any clip (a day at the highest rate is 3.3e10 frames), and exact in a double.
    static constexpr juce::int64 muestrasMaximas = juce::int64 (1) << 50;

    double frecuencia = 0.0;    // "sr", in frecuenciaMinima..frecuenciaMaxima
    juce::int64 muestras = 0;   // "muestras", 1..muestrasMaximas
};

// "sr" and "muestras" of the manifest through a var's numeric conversion (text reads as its leading number);
// nothing when either is missing, not finite or out of range. "muestras" drops any fraction.
std::optional<ValoresManifiesto> leerValoresManifiesto (const juce::var& manifiesto);
