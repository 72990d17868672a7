/*
 * Mixes up to four runs of raw float bytes into one output block, in a single loop that keeps
 * nothing between calls. The entry function handles the case of no stems itself, then settles once
 * per call whether the volume must be applied. elegir turns the stem count into a template
 * argument, so mezclar's loop tests neither per sample. Left and right need no separate handling,
 * because a stem's gain is the same for both.
 */
#include "pistas/MezclaIntercalada.h"

#include <juce_core/juce_core.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
    [[gnu::always_inline]] inline float finita (float v) noexcept
    {
        // All exponent bits set means an infinity or a NaN; a NaN would fail both comparisons of
        // the clip and reach the output.
        return (std::bit_cast<juce::uint32> (v) & 0x7f800000u) == 0x7f800000u ? 0.0f : v;
    }

    [[gnu::always_inline]] inline float muestra (const unsigned char* f, size_t i) noexcept
    {
        float v;
        std::memcpy (&v, f + i * 4, 4);
        return finita (v);
    }

    template <int Pistas, bool Escalar>
    [[gnu::always_inline]] inline void mezclar (float* __restrict destino, const unsigned char* const* fuentes,
                                                const float* ganancias, size_t n, float volumen) noexcept
    {
        // Entries from Pistas on are never read from the caller's arrays, which may be shorter
        // than four.
        const unsigned char* __restrict f[4] = { fuentes[0], Pistas > 1 ? fuentes[1] : nullptr,
                                                 Pistas > 2 ? fuentes[2] : nullptr, Pistas > 3 ? fuentes[3] : nullptr };
        float g[4] = { ganancias[0], Pistas > 1 ? ganancias[1] : 0.0f, Pistas > 2 ? ganancias[2] : 0.0f,
                       Pistas > 3 ? ganancias[3] : 0.0f };

        for (size_t i = 0; i < n; ++i)
        {
            // Adding 0 turns a product of -0 into +0, as summing onto a cleared buffer does.
            float x = std::fma (muestra (f[0], i), g[0], 0.0f);
            if constexpr (Pistas > 1) x = std::fma (muestra (f[1], i), g[1], x);
            if constexpr (Pistas > 2) x = std::fma (muestra (f[2], i), g[2], x);
            if constexpr (Pistas > 3) x = std::fma (muestra (f[3], i), g[3], x);
            // Clipping waits for the whole sum, so 0.8 + 0.7 - 0.9 gives 0.6, and comes before the
            // volume: 1.5 at volume 0.5 gives 0.5, not 0.75.
            x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
            destino[i] = Escalar ? x * volumen : x;
        }
    }

    template <bool Escalar>
    [[gnu::always_inline]] inline void elegir (float* destino, const unsigned char* const* fuentes, const float* ganancias,
                                               int numPistas, size_t n, float volumen) noexcept
    {
        switch (numPistas)
        {
            case 1:  mezclar<1, Escalar> (destino, fuentes, ganancias, n, volumen); break;
            case 2:  mezclar<2, Escalar> (destino, fuentes, ganancias, n, volumen); break;
            case 3:  mezclar<3, Escalar> (destino, fuentes, ganancias, n, volumen); break;
            default: mezclar<4, Escalar> (destino, fuentes, ganancias, n, volumen); break;
        }
    }
}

// Where the processor has fused multiply-add instructions a clone using them is chosen at load time, as for
// the mixer's own loops (std::fma elsewhere: the same, correctly rounded, results).
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
void mezclarIntercalado (float* destino, const unsigned char* const* fuentes, const float* ganancias, int numPistas,
                         size_t n, float volumen) noexcept
{
    // Must come before elegir, whose default case would read four sources for a count of 0.
    if (numPistas < 1)
    {
        // Nothing audible: the cleared output, clipped and scaled as the render does it.
        const float cero = std::equal_to<float>() (volumen, 1.0f) ? 0.0f : 0.0f * volumen;
        for (size_t i = 0; i < n; ++i)
            destino[i] = cero;
        return;
    }
    if (std::equal_to<float>() (volumen, 1.0f))
        elegir<false> (destino, fuentes, ganancias, numPistas, n, volumen);
    else
        elegir<true> (destino, fuentes, ganancias, numPistas, n, volumen);
}
