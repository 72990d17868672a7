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

// As reemplazarConCopia, but `destino` receives the format its name promises: when `resultado` holds
// another one (the engine kept the clip's own format for a file in its work folder), it is converted, with
// the sample format of `clip`, into the temporary file instead of copied. A result already in the promised
// format is copied byte for byte; then the app's mark is added (archivos/MarcaResultado.h). Blocking file
// I/O: call it on a background thread.
bool reemplazarConResultado (const juce::File& resultado, const juce::File& destino, const juce::File& clip);

// Moves the finished `temporal` to `destino` in one step, only if `destino` does not exist yet (renameat2
// with RENAME_NOREPLACE, or a hard link where the file system lacks it). False when the name is taken or
// the move fails; `temporal` is then left where it was.
bool colocarSinReemplazar (const juce::File& temporal, const juce::File& destino);
