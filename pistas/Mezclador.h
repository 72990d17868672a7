#pragma once

#include "pistas/MuestrasMapeadas.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>

// The stem mixer: blends the engine's stems (original, natural, estudio, estudio_fase) by intensity and
// background, block by block, for the preview output and for the offline export.
//
// Threads: the message thread stores the controls (intensidad, fondo, volumen, soloOriginal, sonando and a
// seek into posicion) at any time and reads sonando, posicion, muestras and frecuencia for display. Exactly
// one thread at a time calls renderizar: the output's audio thread while an output is open, or the export.
// renderizar takes no lock, allocates nothing and reads the stems only through their memory maps: straight
// from the samples beside a reader where the load made them, through the reader otherwise.
// Held by shared pointers only (the player and the output's render function), so it outlives both.
class Mezclador final
{
public:
    enum Pista { pistaOriginal = 0, pistaNatural, pistaEstudio, pistaEstudioFase, numPistas };

    static constexpr int capacidadBloque = 8192;   // frames per block, the scratch buffer's size

    Mezclador();

    std::atomic<float> intensidad { 1.0f };
    std::atomic<float> fondo { 0.0f };
    std::atomic<float> volumen { 1.0f };
    std::atomic<bool> soloOriginal { false };
    std::atomic<bool> sonando { false };
    std::atomic<juce::int64> posicion { 0 };

    // Filled by the stem load before any output opens; read-only afterwards.
    std::array<std::unique_ptr<juce::MemoryMappedAudioFormatReader>, numPistas> lectores;
    // Beside each reader, where its file has the plain float layout: the same samples read straight from a
    // map, used only while the slot still holds the reader they were made for.
    std::array<std::unique_ptr<MuestrasMapeadas>, numPistas> directas;
    double frecuencia = 0.0;
    juce::int64 muestras = 0;

    // Fills the first `frames` frames of each of `numCanales` channels with the next block of the mix and
    // advances posicion. Channels beyond the second get the stems' second channel. Rendering thread only.
    void renderizar (float* const* canales, int numCanales, int frames) noexcept;

    // The same mix without the final clip and volume, for the export, which applies them while it lays the
    // frames side by side (intercalarLimitando).
    void renderizarSinLimitar (float* const* canales, int numCanales, int frames) noexcept;

    // The export's fast path: when the output is stereo, the gains are steady (no ramp pending) and every
    // stem that sounds is a stereo file read straight from its map over the whole block, mixes `frames`
    // frames from posicion into `destino` interleaved and clipped, as renderizar and intercalarLimitando
    // would, advances posicion and returns true. Otherwise does nothing and returns false.
    bool mezclarIntercaladoDirecto (float* destino, int numCanales, int frames) noexcept;

    // The gains the current controls ask for, in stem order (original, natural, estudio, estudio_fase).
    std::array<float, numPistas> gananciasObjetivo() const noexcept;

    // Sets the current gains to the targets without a ramp. Rendering thread only (or before rendering).
    void saltarAGananciasObjetivo() noexcept    { ganancias = gananciasObjetivo(); }

    const std::array<float, numPistas>& gananciasActuales() const noexcept { return ganancias; }

private:
    void renderizarBloques (float* const* canales, int numCanales, int frames, bool limitar) noexcept;

    std::array<float, numPistas> ganancias {};   // start values of the next block's ramps
    juce::AudioBuffer<float> bufferLectura;       // 2 × capacidadBloque, sized once here

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mezclador)
};

// The target gains of the mix for the given controls; intensity and background are first limited to 0..1
// (a value that is not a number counts as 0). Exposed for the tests.
std::array<float, Mezclador::numPistas> calcularGanancias (float intensidad, float fondo, bool soloOriginal,
                                                          bool conEstudio) noexcept;

// out[k] += src[k] × gain, gain starting at `desde` and moving by (hasta − desde) / n per sample, each sample a
// fused multiply-add. Exposed for the tests and the benchmark.
void sumarConRampa (float* salida, const float* fuente, int n, float desde, float hasta) noexcept;

// destino[k × canales + c] = channel c (izquierda or derecha) at frame k, clipped to -1..1 and then scaled by
// `volumen` unless it is exactly 1: the render's last step and the interleaving in one pass. `canales` is 1
// or 2 (derecha is unused for 1).
void intercalarLimitando (const float* izquierda, const float* derecha, int canales, int n, float volumen,
                          float* destino) noexcept;
