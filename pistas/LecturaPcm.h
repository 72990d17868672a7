#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Plain PCM windows of WAV and AIFF files, read straight from the file. The analysis reads thousands of
// short windows; going through the audio format reader costs one chain of virtual calls, small buffered
// reads and a two-step conversion per window, while the samples of a plain file are one contiguous run of
// bytes. The file is read with ordinary reads, never mapped: another process may truncate it meanwhile,
// and a read past the new end just returns less (the rest reads as silence) instead of faulting.

namespace pcm
{
    // Where the samples of a plain PCM file lie and how they are stored.
    struct DisposicionPcm
    {
        juce::int64 inicioDatos = 0;     // byte offset of frame 0
        juce::int64 fotogramas = 0;      // whole frames in the data chunk
        int canales = 0;
        int bytesMuestra = 0;            // 2, 3 or 4
        bool flotante = false;           // 32-bit IEEE float
        bool granFinal = false;          // big-endian samples
        double frecuencia = 0.0;         // Hz, as the header says
    };

    // The layout of a file the header walker accepts (pistas/CabeceraAudio.h) with 16, 24 or 32-bit
    // samples; nothing for any other file. An accepted 8-bit file goes to the reader; one the walker
    // refuses is not read at all. Any thread.
    std::optional<DisposicionPcm> disposicionPcm (juce::InputStream& entrada);

    // Reads windows of the first two channels of a file with a known layout, as floats equal to what the
    // audio format reader gives for the same file. One object per thread.
    class LectorPcm final
    {
    public:
        LectorPcm (const juce::File& archivo, const DisposicionPcm& disposicion);

        bool abierto() const noexcept;

        // Frames [inicio, inicio + cuantas) of channel 0 into `izquierda` and, when the file has two or more
        // channels, of channel 1 into `derecha` (untouched for a mono file). Frames the file no longer holds read as zero.
        void leer (juce::int64 inicio, int cuantas, float* izquierda, float* derecha);

        // The same frames mixed and windowed as the analysis does it: (channel 0 + channel 1) / 2 times
        // ventana[i] (channel 0 times ventana[i] for a mono file), into destino[0 .. cuantas).
        void leerMezcla (juce::int64 inicio, int cuantas, const float* ventana, float* destino);

    private:
        juce::FileInputStream entrada;
        const DisposicionPcm disposicion;
        const char* leerBytes (juce::int64 inicio, int cuantas);

        void (*const conversion) (const juce::uint8*, size_t, size_t, float*, float*, const float*) noexcept;
        static constexpr size_t holgura = 8;
        juce::HeapBlock<char> bytes;        // the raw frames of one window, then `holgura` zero bytes
        size_t capacidad = 0;

        JUCE_DECLARE_NON_COPYABLE (LectorPcm)
    };
}
