#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

// What the engine measured on a clip and its result, from its "INFORME <json>" line, checked as a whole:
// version 1, only known keys, each of its kind and finite within a sane range. A report that breaks any
// rule is not shown at all. Stateless free functions, any thread.
struct InformeClip
{
    using Cifra = std::optional<double>;    // nothing: not measurable (a silent clip, no pause found)

    juce::String modo;                      // "estudio", "natural" or empty
    juce::String limpiador;                 // "rapido", "v1", "v2" or empty
    Cifra ruidoAntes, ruidoDespues;         // noise floor in the pauses, dBFS RMS
    Cifra hablaAntes, hablaDespues;         // active speech level, dBFS
    Cifra snrAntes, snrDespues;             // dB
    Cifra sonoridad;                        // integrated loudness of the result, LUFS
    Cifra sonoridadHabla;                   // the same gated by speech presence, LUFS
    Cifra pico;                             // true peak of the result, dBTP
    Cifra objetivo;                         // the target asked for, LUFS; nothing for "mantener"
    std::optional<bool> objetivoAlcanzado;
    Cifra limitador;                        // largest gain reduction of the limiter, dB
    Cifra naturalFraccion;                  // share of the clip where the natural version was used, 0 to 1
    bool conMezcla = false;                 // a remix: the blend below was applied
    Cifra intensidad, fondo;                // 0 to 100
};

// The report in the JSON text after "INFORME ", or nothing when it does not validate.
std::optional<InformeClip> leerInforme (std::string_view json);

// The one short line shown for a finished clip: "noise −41 → −78 dB · speech −27 → −16 dB · −16.0 LUFS ·
// −1.0 dBTP", with a note when the target was not reached; figures that were not measured are left out.
// Empty when there is nothing to show.
juce::String textoInforme (const InformeClip& informe, bool espanol);
juce::String textoInforme (const InformeClip& informe);

// The report of a result that was then scaled by `ganancia` (linear) to fit its file: the result's levels
// move by that many dB; the clip's and the ratios stay.
InformeClip conGanancia (InformeClip informe, double ganancia);

// The report as a JSON object with the engine's own keys (for files written for other programs and the log).
juce::var informeComoVar (const InformeClip& informe);
