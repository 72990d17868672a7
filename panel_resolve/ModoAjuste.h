#pragma once

#include <juce_core/juce_core.h>

// Whether a run of the Resolve panel will be adjusted after the engine, and how.
enum ModoAjuste : int
{
    ajusteDirecto = 0,      // the engine writes the destination itself; no adjusting
    ajustePreguntar = 1,    // show the adjust screen
    ajusteAutomatico = 2    // apply the saved intensity and background without asking
};

// "directo", "preguntar" or "automatico", as the log writes it.
juce::String nombreModoAjuste (int modoAjuste);

// Longest clip that may be adjusted (seconds) and the free space its work folder needs (bytes).
inline constexpr double duracionMaximaAjuste = 900.0;
inline constexpr juce::int64 espacioMinimoAjuste = 3221225472;   // 3 GiB

// Everything the decision looks at, gathered beforehand so that the rule itself can be tested alone.
struct DatosAjuste
{
    bool admitePistas = false;          // the engine can write stems
    double duracion = 0.0;              // clip length in seconds; 0 when it cannot be read
    bool carpetaCreada = false;         // the work folder exists or could be made
    juce::int64 bytesLibres = 0;        // free space on the work folder's volume
    bool ajustarAlTerminar = false;     // the user wants to be asked
    double fondo = 0.0;                 // saved background, 0 to 100
    double intensidad = 100.0;          // saved intensity, 0 to 100
    juce::String modo;                  // "estudio" or "natural"
};

// The rule: the first that applies of no stems, unreadable/empty/too long clip, no work folder, too little
// space (all directo); asked; saved background above 0 or studio intensity below 100 (automatico); directo.
int decidirModoAjuste (const DatosAjuste&);

// Why saved values that would change the result (a background above 0, or in studio mode an intensity
// below 100) cannot be applied to this clip, so that the panel can say so instead of silently delivering
// the unblended result.
enum MotivoSinAjuste : int
{
    sinMotivo = 0,          // nothing to apply, or it can be applied
    clipDemasiadoLargo = 1, // the clip is longer than duracionMaximaAjuste
    pocoEspacio = 2         // the work folder's volume has less than espacioMinimoAjuste free
};
int motivoSinAjuste (const DatosAjuste&);

// Gathers the facts for `entrada` from the installation, the preferences and the file system (it creates
// the work folder) and decides; `motivo`, when given, receives motivoSinAjuste of those facts. Reads the
// clip's header: message thread or any other, but not the audio thread.
int elegirModoAjuste (const juce::File& entrada, const juce::String& modo, int* motivo = nullptr);

// Clip length in seconds through the basic audio formats; 0 when it cannot be opened or has no valid rate.
double duracionDeClip (const juce::File& clip);
