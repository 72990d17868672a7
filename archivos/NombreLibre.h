#pragma once

#include <juce_core/juce_core.h>

// Result names that never cover anything. A name is taken when anything is there, as lstat(2) sees it: a
// file, a folder, a FIFO, a live link or a dangling one (JUCE's exists() follows links, so a dangling link
// looked free, and the rename that refuses to replace then failed on it). Stateless, any thread.

bool nombreOcupado (const juce::File& archivo);

// `carpeta`/`prefijo` + `extension`, or the first free of `prefijo` + "(2)", "(3)"… + `extension` (the
// numbering JUCE's getNonexistentSibling gives a name that ends in a bracket). After 10000 taken names the
// last one tried is returned, taken.
juce::File primerNombreLibre (const juce::File& carpeta, const juce::String& prefijo, const juce::String& extension);
