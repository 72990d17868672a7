#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

// What every harness shares: a private scratch folder for the inputs that must be files, and the way an
// invariant that does not hold is reported (an abort, which libFuzzer records with the input).
namespace fuzz
{
    // A folder of its own under the temporary folder, emptied on first use, per process.
    inline const juce::File& carpeta()
    {
        static const juce::File c = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("velora-fuzz-" + juce::String (static_cast<int> (getpid())));
            f.deleteRecursively();
            f.createDirectory();
            return f;
        }();
        return c;
    }

    // Replaces `archivo` with exactly these bytes.
    inline void escribir (const juce::File& archivo, const void* datos, size_t n)
    {
        archivo.deleteFile();
        juce::FileOutputStream salida (archivo);
        if (! salida.openedOk())
            std::abort();
        salida.write (datos, n);
        salida.flush();
    }

    [[noreturn]] inline void fallo (const char* que)
    {
        std::fprintf (stderr, "invariante rota: %s\n", que);
        std::abort();
    }

    inline void exigir (bool condicion, const char* que)
    {
        if (! condicion)
            fallo (que);
    }

    // Equal samples, counting two NaNs as equal whatever their payload.
    inline bool mismaMuestra (float a, float b) noexcept
    {
        return (a != a && b != b) || std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}
