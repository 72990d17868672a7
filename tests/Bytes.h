#pragma once

#include <juce_core/juce_core.h>

// A file's whole contents, empty when it cannot be read: what tests compare a clip or a result with.
inline juce::MemoryBlock bytes (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}
