#pragma once

#include <juce_core/juce_core.h>

// Putting a finished result into its destination in one step. A reader of the destination (DaVinci Resolve
// waiting for its clip) sees either the old file or the whole new one, never a partial copy, even when the
// process is killed halfway.

// The temporary copy that lies beside `destino`: its full path followed by ".velora-tmp".
juce::File archivoTemporalDe (const juce::File& destino);

// Copies `resultado` to the temporary file beside `destino` (deleting a leftover one first), forces it to
// disk and renames it over `destino` with POSIX rename, which replaces an existing file atomically.
// Returns false when `resultado` is not a file or any step fails; the temporary file is then gone and
// `destino` is exactly as it was. Blocking file I/O: call it on a background thread.
bool reemplazarConCopia (const juce::File& resultado, const juce::File& destino);
