#pragma once

#include <juce_core/juce_core.h>

// Makes `carpeta` (and its parents) and says whether it is there afterwards. JUCE reports a parent folder made
// at the same moment by another run (another batch, another node on a shared folder) as a failure; what
// counts is that the folder is there, so the creation is tried again a few times.
bool crearCarpeta (const juce::File& carpeta);
