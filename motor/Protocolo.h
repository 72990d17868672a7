#pragma once

#include <juce_core/juce_core.h>

// The engine's line protocol, the display form of its stage texts and the time-left text.
// Stateless free functions, safe on any thread.

enum class TipoLinea
{
    ninguna,    // anything else: interpreter warnings, tracebacks, bare keywords
    progreso,   // "PROGRESO " + fraction of the whole clip
    etapa,      // "ETAPA " + Spanish stage text
    listo,      // "LISTO..." : the result is complete
    pistas,     // "PISTAS ok...": stems and manifest are in the stems folder
    error,      // "ERROR " + error text; the last one of a run counts
    informe     // "INFORME " + the report's JSON (checked by leerInforme, motor/Informe.h)
};

struct LineaMotor
{
    TipoLinea tipo = TipoLinea::ninguna;
    juce::String texto;     // stage, error or report text: the rest after the first space
    double valor = 0.0;     // progress, always finite; a malformed number reads as 0
};

// `linea` is one line as read, without its line feed; it is trimmed here before it is matched. A progress
// line whose number is not finite ("PROGRESO nan", "PROGRESO 1e400") is of no type.
LineaMotor interpretarLinea (const juce::String& linea);

// The text the job posts while it waits for another clip's engine.
juce::String etapaEsperando();

// A stage text as shown: unchanged in Spanish, the known texts translated in English.
juce::String traducirEtapa (const juce::String& etapa);
juce::String traducirEtapa (const juce::String& etapa, bool espanol);

// "Termina en unos segundos", "Faltan unos N s", ... for `segundos` > 0.
juce::String textoTiempoRestante (double segundos);
juce::String textoTiempoRestante (double segundos, bool espanol);
