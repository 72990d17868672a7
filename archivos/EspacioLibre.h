#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Whether a clip's work fits on the disks it will write to, asked before it starts (statvfs), so that a clip
// that cannot fit is refused at once with what it needs and where, not after an hour of work. Stateless,
// any thread.

struct NecesidadDisco
{
    juce::File carpeta;         // where the bytes go (it, or its nearest existing parent, is looked at)
    juce::int64 bytes = 0;
};

// Bytes this user may still write on the file system that holds `carpeta` (or its nearest existing parent),
// or -1 when that cannot be told.
juce::int64 bytesLibres (const juce::File& carpeta);

// Needs summed per file system (two folders on one disk count together). A message for the first file system
// whose needs pass what is free: "not enough disk space for this clip: it needs about 2.1 GB in <folder> and
// 350 MB are free; the clip was left as it was." Empty when everything fits or nothing can be told.
juce::String faltaEspacio (const std::vector<NecesidadDisco>& necesidades, bool espanol);
juce::String faltaEspacio (const std::vector<NecesidadDisco>& necesidades);

// A size as people read it: "2.1 GB", "350 MB", "12 kB", "900 B" (decimal units; a decimal comma in Spanish).
juce::String textoTamano (juce::int64 bytes, bool espanol);
