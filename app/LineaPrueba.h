#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// One line of a scripted check's report on standard output, flushed at once: the test reading it may stop
// the process as soon as the line it waits for is there.
inline void imprimirLineaPrueba (const juce::String& linea)
{
    std::fputs ((linea + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}
