#pragma once

#include <juce_core/juce_core.h>

// The clip as the engine gets it. The engine is a program from outside: it is never handed a path
// through which it could write the user's clip. It reads a copy in the work folder, made read-only; where
// the file system can share the clip's blocks (a reflink), the copy costs no space or time. Stateless,
// blocking file I/O, any thread.

// What a clip's path names, by stat(2), before anything opens it: opening a FIFO waits for a writer for
// ever, and opening a device can have effects of its own.
enum class TipoClip
{
    regular,
    noExiste,
    carpeta,
    especial,   // a FIFO, a device or a socket
    ilegible    // stat itself failed (no permission on a folder on the way)
};
TipoClip tipoDeClip (const juce::File& clip);

// Copies the regular file `clip` into the new file `copia` (a reflink when the file system allows, else
// the bytes), then makes the copy read-only. Refuses anything but a regular file, checked on the open
// descriptor too. False with the errno in `error`; nothing is left at `copia` then.
bool copiarParaElMotor (const juce::File& clip, const juce::File& copia, int& error);
