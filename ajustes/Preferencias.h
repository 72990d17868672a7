#pragma once

#include <juce_core/juce_core.h>

// The user's lasting choices in one JSON file (archivoPreferencias) shared by every window and every running
// instance. Nothing is cached: each reader reads the file (and its environment override) when it needs the
// value, and each change rewrites the file at once. Message thread, except limpiadorElegido, which an engine
// job's thread also calls (it only reads).

// The file's object, or a new empty object when the file is missing, unreadable, damaged or not an object.
juce::var leerPreferencias();

// Sets one key (in place when it exists, after the others when it is new) and rewrites the whole file.
// Keys this program does not know are kept. A failed write changes nothing and reports nothing.
void guardarPreferencia (const juce::String& clave, const juce::var& valor);

juce::String modoGuardado();        // "estudio" or "natural"
juce::String limpiadorElegido();    // "rapido", "v1" or "v2", always one that limpiadorDisponible accepts
bool ajustarAlTerminar();
double valorAjuste (const char* clave, const char* variable, double porDefecto);   // 0 to 100
