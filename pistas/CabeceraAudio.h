#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The one header walker for every WAV, RF64 and AIFF file the app opens (clip pictures, clip lengths,
// stems, results). A file it refuses is never handed to an audio format reader: those readers trust
// their headers (a chunk size can make them allocate gigabytes, a frame size can make them spin or
// divide by zero). A file it accepts is read by the direct readers from the layout it gives, and by the
// format readers through a header rebuilt from that same layout (LectorSeguro.h), so every reader of a
// file reads the same samples.
//
// What it accepts, and nothing else:
// - RIFF or RF64 "WAVE": exactly one 'fmt ' chunk (PCM, IEEE float, or EXTENSIBLE with the PCM or float
//   sub-format) before exactly one 'data' chunk; RF64 with a 'ds64' chunk first, its sizes taken as the
//   reader takes them;
// - FORM "AIFF" or "AIFC": exactly one COMM (compression NONE, twos, sowt, fl32) before exactly one SSND,
//   with the SSND offset inside the chunk and the COMM frame count covered by the chunk;
// - 1 to 64 channels; 8, 16, 24 or 32-bit integer samples or 32-bit float; block align equal to
//   channels × bytes per sample; a whole-number sample rate of 1000 to 768000 Hz;
// - every chunk (metadata included) lying inside the file, at most 4096 chunks, the samples wholly inside
//   the file (a final pad byte may be missing).
// Any input is safe to give it: it reads at most the chunk headers and the format chunks, never allocates
// by a size the file declares, and stops after 4096 chunks. Any thread.

struct CabeceraAudio
{
    bool aiff = false;              // FORM AIFF/AIFC instead of RIFF/RF64 WAVE
    juce::int64 inicioDatos = 0;    // byte offset of frame 0 in the file
    juce::int64 fotogramas = 0;     // whole frames of samples (0 for an empty file)
    int canales = 0;
    int bitsMuestra = 0;            // 8, 16, 24 or 32
    bool flotante = false;          // 32-bit IEEE float
    bool granFinal = false;         // big-endian samples (AIFF other than sowt)
    int frecuencia = 0;             // Hz

    int bytesFotograma() const noexcept    { return canales * (bitsMuestra / 8); }
    juce::int64 bytesDatos() const noexcept    { return fotogramas * bytesFotograma(); }
};

namespace cabecera_audio
{
    constexpr int canalesMaximos = 64;
    constexpr int frecuenciaMinima = 1000;
    constexpr int frecuenciaMaxima = 768000;
    constexpr int trozosMaximos = 4096;
}

// The layout of the file in `entrada` (read from position 0, its length from getTotalLength), or nothing
// when the file is not one of the forms above.
std::optional<CabeceraAudio> leerCabeceraAudio (juce::InputStream& entrada);

// The same for a file, or for an image of one in memory.
std::optional<CabeceraAudio> leerCabeceraAudio (const juce::File& archivo);
std::optional<CabeceraAudio> leerCabeceraAudio (const void* datos, size_t tamano);
