#pragma once

#include "ajustes/Utf8.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// The engine's output cut into lines and decoded. An engine may print anything (a console in another
// encoding, binary garbage, one endless line); each line reaches the protocol as valid text of bounded
// length. Job thread only.
//
// Collects bytes into lines ended by a line feed. A line longer than maximoLinea bytes keeps its first
// maximoLinea bytes; the rest up to the line feed is dropped, so memory stays bounded and the job goes on.
class LectorLineas final
{
public:
    static constexpr size_t maximoLinea = 64 * 1024;

    template <typename Funcion>
    void anadir (const char* datos, size_t n, Funcion&& alTerminarLinea)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (datos[i] == '\n')
            {
                alTerminarLinea (textoDeBytes (linea));
                linea.clear();
            }
            else if (linea.size() < maximoLinea)
            {
                linea.push_back (datos[i]);
            }
        }
    }

    // Bytes of the line not yet ended (at most maximoLinea).
    size_t pendientes() const noexcept   { return linea.size(); }

private:
    std::string linea;
};
