#pragma once

#include <juce_core/juce_core.h>

// The text the Resolve panel shows under its title once it has finished.

// `texto` without trailing full stops (and the spaces around them), so that one full stop can follow.
juce::String sinPuntosFinales (const juce::String& texto);

// Success: where the result went, then `aviso` (a note from the engine or the hand-over) as a second line
// ending in exactly one full stop; without a note, `cifras` (the engine's report line) takes that line.
juce::String resumenExito (bool destinoEsEntrada, const juce::File& destino, const juce::String& aviso,
                           const juce::String& cifras = {});

// Failure: the cancel summary, or `mensaje` with exactly one full stop followed by the reassurance that
// the clip was left as it was.
juce::String resumenFallo (bool cancelado, const juce::String& mensaje);

// The note that saved adjust values were not applied, and why (a MotivoSinAjuste); empty for sinMotivo.
juce::String notaSinAjuste (int motivo);

// Two notes as one line: `a` and `b` each ending in one full stop, either may be empty.
juce::String unirNotas (const juce::String& a, const juce::String& b);

// True when `mensaje` is the cancel message of the interface language.
bool esMensajeCancelado (const juce::String& mensaje);
