#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A 32-bit float WAV file of known length written straight to a file descriptor: our own header (RIFF, or
// RF64 when the data passes 4 GiB) and the interleaved frames in large writes, each one checked. Used by the
// export; owns its descriptor. Any thread, one at a time.
class ArchivoWav final
{
public:
    ArchivoWav() = default;
    ~ArchivoWav();   // closes without checking: a file not finished with cerrar() is not a result

    // The header of such a file: `canales` (1 or 2) channels of `frames` frames at `frecuencia` Hz (rounded).
    static std::vector<std::uint8_t> cabecera (double frecuencia, int canales, juce::int64 frames);

    // Creates (or truncates) `archivo` and writes the header. False when it cannot.
    bool abrir (const juce::File& archivo, double frecuencia, int canales, juce::int64 frames);

    // Appends interleaved frames. False at the first failed or short write (the file is then no result).
    bool escribir (const float* intercaladas, size_t muestras);

    // True only when exactly the promised frames were written and the file was closed without error.
    bool cerrar();

private:
    bool escribirBytes (const void* datos, size_t bytes);

    int descriptor = -1;
    bool bien = false;
    std::uint64_t esperados = 0, escritos = 0;   // bytes of sample data

    JUCE_DECLARE_NON_COPYABLE (ArchivoWav)
};
