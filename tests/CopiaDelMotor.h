#pragma once

#include "archivos/Temporal.h"

#include <juce_core/juce_core.h>

// Whether the path an engine was given is a copy of `clip` in the engine's own folder beside it (a folder
// named as the app's temporaries are), under the clip's own name: never the clip itself.
inline bool esCopiaDelClip (const juce::File& entrada, const juce::File& clip)
{
    return entrada != clip && entrada.getFileName() == clip.getFileName()
        && entrada.getParentDirectory().getParentDirectory() == clip.getParentDirectory()
        && Temporal::esNombreTemporal (entrada.getParentDirectory().getFileName());
}
