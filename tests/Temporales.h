#pragma once

#include "archivos/Temporal.h"

#include <juce_core/juce_core.h>

// How many result temporaries lie in `carpeta`: this program's own (Temporal's names) and any file ending in
// ".velora-tmp". Tests check that none is left behind.
inline int temporalesEn (const juce::File& carpeta)
{
    int n = 0;
    for (const auto& f : carpeta.findChildFiles (juce::File::findFiles, false, "*"))
        if (Temporal::esNombreTemporal (f.getFileName()) || f.getFileName().endsWith (".velora-tmp"))
            ++n;
    return n;
}
