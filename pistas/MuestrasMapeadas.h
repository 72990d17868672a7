#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <memory>
#include <optional>

// Where the samples of a 32-bit float WAV or RF64 file lie, as the header walker (CabeceraAudio.h) finds
// them: one 'fmt ' chunk (IEEE float, or EXTENSIBLE with the IEEE float sub-format), one 'data' chunk.
struct DisposicionWav
{
    juce::int64 inicioDatos = 0;   // byte offset of the first frame in the file
    juce::int64 frames = 0;        // whole frames in the data chunk
    int canales = 0;
};

// The layout of the file image `datos` (`tamano` bytes). Nothing unless the walker accepts the image, its
// samples are 32-bit floats, and it holds at least one whole frame inside the image.
std::optional<DisposicionWav> leerDisposicionWav (const void* datos, size_t tamano) noexcept;

// The float samples of one stem read straight out of a memory map of its file, interleaved frames turned
// into two channels per block; the same values the stem's WAV reader gives, without its per-sample
// conversion. Stands beside the reader it was made for, which stays the way to read anything else.
//
// Threads: made on the message thread at load; leer is called by the rendering thread only, and takes no
// lock and allocates nothing.
class MuestrasMapeadas final
{
public:
    // Null unless the reader's file has the plain layout and that layout agrees with the reader (channels,
    // length, float samples), so that both give the same frames.
    static std::unique_ptr<MuestrasMapeadas> abrir (const juce::MemoryMappedAudioFormatReader& lector);

    // Fills `n` frames from frame `inicio` into the two channels as the reader's read into a 2-channel
    // buffer would: a mono stem lands in both, channels beyond the second are not read, and frames before 0
    // or at or past the end read as zero.
    void leer (float* izquierda, float* derecha, juce::int64 inicio, int n) const noexcept;

    // True when frames [inicio, inicio + n) all lie in the data, so that sumar may be used on them.
    bool contiene (juce::int64 inicio, int n) const noexcept   { return inicio >= 0 && n >= 0 && inicio + n <= frames; }

    // salida[k] += (channel `canal` of frame inicio + k) × gain, exactly as sumarConRampa does on the
    // channels leer gives (a mono stem serves both) once samples that are not finite are made 0
    // (anularNoFinitos), without the copy into a scratch buffer. Only for a range that `contiene` accepts.
    void sumar (float* salida, int canal, juce::int64 inicio, int n, float desde, float hasta) const noexcept;

    // sumar on channels 0 and 1 at once (one pass over a stereo stem).
    void sumarPar (float* izquierda, float* derecha, juce::int64 inicio, int n, float desde, float hasta) const noexcept;

    const juce::MemoryMappedAudioFormatReader* const lector;   // the reader these samples stand beside

    // The interleaved samples of frame `inicio` on, as they lie in the file (only 2-byte aligned), and the
    // file's channel count. Only for frames that `contiene` accepts.
    const unsigned char* frame (juce::int64 inicio) const noexcept   { return datos + static_cast<size_t> (inicio) * static_cast<size_t> (canales) * 4; }
    int numCanales() const noexcept                                  { return canales; }

private:
    MuestrasMapeadas (const juce::MemoryMappedAudioFormatReader& deLector, std::unique_ptr<juce::MemoryMappedFile> m,
                      const DisposicionWav& d);

    std::unique_ptr<juce::MemoryMappedFile> mapa;
    const unsigned char* datos;   // first frame; only 2-byte aligned in general
    juce::int64 frames;
    int canales;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuestrasMapeadas)
};

// Replaces every sample of `datos` that is not a finite number by 0: the mix counts such samples as silence.
void anularNoFinitos (float* datos, int n) noexcept;
