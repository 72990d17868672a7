#pragma once

#include <juce_core/juce_core.h>

// The user's lasting choices in one JSON file (archivoPreferencias) shared by every window and every running
// instance. Nothing is cached: each reader reads the file (and its environment override) when it needs the
// value, and each change rewrites the file at once. Changes: message thread only. The readers are also called
// from engine jobs' threads and the serving engine's (limpiadorElegido, sonoridadElegida, nucleosGuardados):
// a read only parses the file, which a change replaces in one step (a temporary renamed over it).

// The file's object, or a new empty object when the file is missing, unreadable, damaged or not an object.
juce::var leerPreferencias();

// Sets one key (in place when it exists, after the others when it is new) and rewrites the whole file.
// Keys this program does not know are kept. A failed write changes nothing and reports nothing.
void guardarPreferencia (const juce::String& clave, const juce::var& valor);

juce::String modoGuardado();        // "estudio" or "natural"
juce::String limpiadorElegido();    // "rapido", "v1" or "v2", always one that limpiadorDisponible accepts
bool ajustarAlTerminar();
double valorAjuste (const char* clave, const char* variable, double porDefecto);   // 0 to 100

// The loudness target the engine is given, as its option spells it: "-16", "-14", "-23", "-24" or
// "mantener" (no loudness change). The saved "sonoridad" (or VELORA_ESTUDIO_SONORIDAD) when it is one of
// those; otherwise the mode's own: "-16" for "estudio", "mantener" for "natural".
juce::String sonoridadElegida (const juce::String& modo);
juce::String sonoridadDelModo (const juce::String& modo);
bool sonoridadValida (const juce::String& valor);
inline constexpr const char* valoresSonoridad[] = { "-16", "-14", "-23", "-24", "mantener" };

// How many cores the engine may use: the saved "nucleos" (or VELORA_ESTUDIO_NUCLEOS) when it is a whole
// number from 1 to 1024, else 0, which means all the cores this process may run on.
int nucleosGuardados();
