#pragma once

#include <juce_core/juce_core.h>

// Forcing what was written to disk (fsync), best effort: a file or folder that cannot be opened is left as it
// is.

// A file's data, before a rename makes it visible under its final name.
void sincronizarArchivo (const juce::File& archivo);

// A folder's entries, so that a name just renamed or linked into it survives a crash.
void sincronizarCarpeta (const juce::File& carpeta);
