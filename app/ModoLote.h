#pragma once

#include "app/LineaComandos.h"

#include <juce_core/juce_core.h>

// The batch mode of the command line: each clip in turn through the same engine job as the main window,
// its result written as a new file and never over an existing one or an input. Needs no display.
//
// Each clip's engine writes into a work folder of its own ("ajuste-" + UUID in the work folder, so one
// left by a killed run is cleared at a later start); only a finished, converted result is moved into place,
// in one step that refuses to replace a file. Ctrl+C (SIGINT), SIGTERM and SIGHUP cancel the running
// engine (its whole process group), remove the work folder and leave no partial file.

// The result file of `clip` in `carpeta` (its own folder when empty) for `formato` "wav", "flac" or
// "original": "<name> (Velora Voice).<ext>", or the next free "(2)", "(3)"… name. "original" keeps WAV, AIFF
// and FLAC extensions and gives ".wav" for anything else (video, compressed audio).
juce::File archivoResultadoLote (const juce::File& clip, const juce::File& carpeta, const juce::String& formato);

// Runs the batch on the calling thread, which becomes JUCE's message thread for the duration. Output goes
// to standard output (a progress line per clip on a terminal, plain lines otherwise). Returns the exit
// code: 0 all done, 1 some clip failed, 2 a request that cannot be served (such as an unavailable cleaner),
// 128 + the signal's number when interrupted (130 for Ctrl+C).
int ejecutarLote (const PedidoLote& pedido);
