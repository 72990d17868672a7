#pragma once

#include "archivos/MarcaResultado.h"

#include <juce_core/juce_core.h>

#include <cstring>

// Whether `marcado` is `original` with the app's mark added, as marcarResultado adds it to a WAV or an AIFF:
// the same bytes except the header's size field, then the mark's chunk (a pad byte first when the original
// lacked its last one) at the end.
inline bool igualSalvoMarca (const juce::File& marcado, const juce::File& original)
{
    juce::MemoryBlock a, b;
    marcado.loadFileAsData (a);
    original.loadFileAsData (b);
    if (! tieneMarcaDeResultado (marcado) || a.getSize() <= b.getSize() || b.getSize() < 12)
        return false;
    const auto* x = static_cast<const char*> (a.getData());
    const auto* y = static_cast<const char*> (b.getData());
    const bool sesentaYCuatro = std::memcmp (y, "RF64", 4) == 0 || std::memcmp (y, "BW64", 4) == 0;
    for (size_t i = 0; i < b.getSize(); ++i)
    {
        const bool tamano = sesentaYCuatro ? (i >= 20 && i < 28) : (i >= 4 && i < 8);
        if (! tamano && x[i] != y[i])
            return false;
    }
    return true;
}
