#pragma once

#include "motor/FormatoResultado.h"

#include <juce_core/juce_core.h>

// Putting a finished result into its destination in one step. A reader of the destination (DaVinci Resolve
// waiting for its clip) sees either the old file or the whole new one, never a partial copy, even when the
// process is killed halfway. The copy is written into a temporary of its own beside the destination
// (archivos/Temporal.h: a name unique to this process and call, created with O_EXCL), which every way out
// but a kill removes; a kill's leftover is removed by the next replacement in that folder.

// Copies `resultado` into a new temporary beside `destino`, forces it to disk and renames it over
// `destino` with POSIX rename, which replaces an existing file atomically. Returns false when `resultado`
// is not a file or any step fails (the errno in `error`, when given and known); the temporary is then gone
// and `destino` is exactly as it was. Blocking file I/O: call it on a background thread.
bool reemplazarConCopia (const juce::File& resultado, const juce::File& destino, int* error = nullptr);

// As reemplazarConCopia, for an engine's result: it must be usable as the result of `clip`
// (comprobarResultado: the clip's layout and length, every sample finite), and `destino` receives the
// format its name promises: when `resultado` holds another one (the engine kept the clip's own format for
// a file in its work folder), it is converted, with the sample format of `clip`, into the temporary
// instead of copied. A result already in the promised format is copied byte for byte; then the app's mark
// is added (archivos/MarcaResultado.h). Why it failed goes to `fallo` when given. Blocking file I/O: call
// it on a background thread.
bool reemplazarConResultado (const juce::File& resultado, const juce::File& destino, const juce::File& clip,
                             FalloResultado* fallo = nullptr);

// Moves the finished `temporal` to `destino` in one step, only if no file of that name exists, a dangling
// link included (renameat2 with RENAME_NOREPLACE, or a hard link where the file system lacks it). False
// when the name is taken or the move fails; `temporal` is then left where it was.
bool colocarSinReemplazar (const juce::File& temporal, const juce::File& destino);
