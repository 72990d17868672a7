#include "pistas/Mezclador.h"
#include "pistas/MezclaIntercalada.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace
{
    // Full intensity switches to the unblended studio stem. The threshold is the single-precision value
    // nearest 0.9995, compared greater-or-equal.
    constexpr float umbralCompleto = 0.9995f;
    static_assert (std::bit_cast<juce::uint32> (umbralCompleto) == 0x3F7FDF3Bu);

    bool iguales (float a, float b) noexcept    { return std::equal_to<float>() (a, b); }

    float limitarUnidad (float x) noexcept
    {
        if (! (x > 0.0f))       // also a NaN
            return 0.0f;
        return x > 1.0f ? 1.0f : x;
    }
}

std::array<float, Mezclador::numPistas> calcularGanancias (float intensidad, float fondo, bool soloOriginal,
                                                          bool conEstudio) noexcept
{
    if (soloOriginal)
        return { 1.0f, 0.0f, 0.0f, 0.0f };

    const float i = limitarUnidad (intensidad);
    const float f = limitarUnidad (fondo);

    if (! conEstudio)
        return { f, 1.0f - f, 0.0f, 0.0f };
    if (i >= umbralCompleto)
        return { f, -f, 1.0f, 0.0f };
    return { f, 1.0f - i - f, 0.0f, i };
}

// The inner loop of the mix. Where the processor has fused multiply-add instructions a clone using them is
// chosen at load time; elsewhere std::fma gives the same (correctly rounded) results, only slower. Sanitizer
// builds go without: the clone chooser runs before the sanitizer's runtime is ready.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
void sumarConRampa (float* salida, const float* fuente, int n, float desde, float hasta) noexcept
{
    if (iguales (desde, hasta))
    {
        // A steady gain: the ramp's steps are all zero, so the gain stays exactly `desde`.
        for (int k = 0; k < n; ++k)
            salida[k] = std::fma (fuente[k], desde, salida[k]);
        return;
    }

    const float paso = (hasta - desde) / static_cast<float> (n);
    float g = desde;
    for (int k = 0; k < n; ++k)
    {
        salida[k] = std::fma (fuente[k], g, salida[k]);
        g += paso;
    }
}

Mezclador::Mezclador()
    : bufferLectura (2, capacidadBloque)
{
    bufferLectura.clear();
}

std::array<float, Mezclador::numPistas> Mezclador::gananciasObjetivo() const noexcept
{
    return calcularGanancias (intensidad.load(), fondo.load(), soloOriginal.load(), lectores[pistaEstudio] != nullptr);
}

void Mezclador::renderizar (float* const* canales, int numCanales, int frames) noexcept
{
    renderizarBloques (canales, numCanales, frames, true);
}

void Mezclador::renderizarSinLimitar (float* const* canales, int numCanales, int frames) noexcept
{
    renderizarBloques (canales, numCanales, frames, false);
}

bool Mezclador::mezclarIntercaladoDirecto (float* destino, int numCanales, int frames) noexcept
{
    if (numCanales != 2 || frames <= 0 || ! sonando.load())
        return false;

    auto p = posicion.load();
    if (p < 0 || frames > muestras - p)
        return false;

    const auto objetivo = gananciasObjetivo();
    if (objetivo != ganancias)
        return false;   // a ramp to play: the block-by-block render does it

    std::array<const unsigned char*, numPistas> fuentes {};
    std::array<float, numPistas> g {};
    int cuantas = 0;
    for (size_t s = 0; s < numPistas; ++s)
    {
        auto* lector = lectores[s].get();
        if (lector == nullptr || iguales (objetivo[s], 0.0f))
            continue;
        const auto* directa = directas[s].get();
        if (directa == nullptr || directa->lector != lector || directa->numCanales() != 2 || ! directa->contiene (p, frames))
            return false;
        fuentes[static_cast<size_t> (cuantas)] = directa->frame (p);
        g[static_cast<size_t> (cuantas)] = objetivo[s];
        ++cuantas;
    }

    mezclarIntercalado (destino, fuentes.data(), g.data(), cuantas, static_cast<size_t> (frames) * 2, volumen.load());
    posicion.compare_exchange_strong (p, p + frames);
    return true;
}

void Mezclador::renderizarBloques (float* const* canales, int numCanales, int frames, bool limitar) noexcept
{
    if (frames <= 0 || numCanales <= 0)
        return;

    for (int c = 0; c < numCanales; ++c)
        if (canales[c] != nullptr)
            juce::FloatVectorOperations::clear (canales[c], frames);

    if (! sonando.load())
    {
        // Paused: keep the gains at their targets so that playback resumes without a ramp.
        saltarAGananciasObjetivo();
        return;
    }

    const float vol = volumen.load();
    int hechos = 0;

    while (hechos < frames)
    {
        auto p = posicion.load();
        const auto cuenta = static_cast<int> (std::min<juce::int64> ({ static_cast<juce::int64> (capacidadBloque),
                                                                       static_cast<juce::int64> (frames - hechos),
                                                                       muestras - p }));
        if (cuenta <= 0)
        {
            sonando.store (false);
            return;
        }

        const auto objetivo = gananciasObjetivo();

        for (size_t s = 0; s < numPistas; ++s)
        {
            auto* lector = lectores[s].get();
            if (lector == nullptr || (iguales (ganancias[s], 0.0f) && iguales (objetivo[s], 0.0f)))
                continue;

            // Straight from the mapped samples when the block lies in them: one pass per output channel.
            const auto* directa = directas[s].get();
            if (directa != nullptr && directa->lector == lector && directa->contiene (p, cuenta))
            {
                int c = 0;
                if (numCanales >= 2 && canales[0] != nullptr && canales[1] != nullptr)
                {
                    directa->sumarPar (canales[0] + hechos, canales[1] + hechos, p, cuenta, ganancias[s], objetivo[s]);
                    c = 2;
                }
                for (; c < numCanales; ++c)
                    if (canales[c] != nullptr)
                        directa->sumar (canales[c] + hechos, c, p, cuenta, ganancias[s], objetivo[s]);
                continue;
            }

            auto* izquierda = bufferLectura.getWritePointer (0);
            auto* derecha = bufferLectura.getWritePointer (1);
            if (directa != nullptr && directa->lector == lector)
            {
                directa->leer (izquierda, derecha, p, cuenta);
            }
            else
            {
                // A reader may fail, or succeed without writing (a header it misreads): either way the block
                // is silence, never what an earlier stem or block left in the scratch buffer.
                juce::FloatVectorOperations::clear (izquierda, cuenta);
                juce::FloatVectorOperations::clear (derecha, cuenta);
                if (! lector->read (&bufferLectura, 0, cuenta, p, true, true))
                {
                    juce::FloatVectorOperations::clear (izquierda, cuenta);
                    juce::FloatVectorOperations::clear (derecha, cuenta);
                }
            }
            anularNoFinitos (izquierda, cuenta);
            anularNoFinitos (derecha, cuenta);

            for (int c = 0; c < numCanales; ++c)
                if (canales[c] != nullptr)
                    sumarConRampa (canales[c] + hechos, bufferLectura.getReadPointer (std::min (c, 1)), cuenta,
                                   ganancias[s], objetivo[s]);
        }

        ganancias = objetivo;

        for (int c = 0; c < numCanales && limitar; ++c)
        {
            if (auto* d = canales[c])
            {
                juce::FloatVectorOperations::clip (d + hechos, d + hechos, -1.0f, 1.0f, cuenta);
                if (! iguales (vol, 1.0f))
                    juce::FloatVectorOperations::multiply (d + hechos, vol, cuenta);
            }
        }

        // A seek stored by the message thread during the block wins: the swap then fails and keeps it.
        posicion.compare_exchange_strong (p, p + cuenta);
        hechos += cuenta;
    }
}

#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
void intercalarLimitando (const float* izquierda, const float* derecha, int canales, int n, float volumen,
                          float* destino) noexcept
{
    // The clip of the render (limited to -1..1, then scaled unless the volume is exactly 1), done while
    // the frames are laid side by side.
    const auto limitar = [] (float x) { return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x); };
    const bool escalar = ! iguales (volumen, 1.0f);

    if (canales == 1)
    {
        for (int k = 0; k < n; ++k)
            destino[k] = escalar ? limitar (izquierda[k]) * volumen : limitar (izquierda[k]);
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        const float i = limitar (izquierda[k]), d = limitar (derecha[k]);
        destino[2 * k] = escalar ? i * volumen : i;
        destino[2 * k + 1] = escalar ? d * volumen : d;
    }
}
