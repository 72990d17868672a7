#pragma once

#include <juce_core/juce_core.h>

// Forces a folder's entries to disk (fsync on the folder), so that a name just renamed or linked into it
// survives a crash. Best effort: a folder that cannot be opened is left as it is.
void sincronizarCarpeta (const juce::File& carpeta);
