#include "pistas/MuestrasMapeadas.h"
#include "pistas/CabeceraAudio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
    // The samples are copied as they lie in the file: little-endian floats, as on the machines we build for.
    constexpr bool ordenNativo = std::endian::native == std::endian::little;
}

std::optional<DisposicionWav> leerDisposicionWav (const void* imagen, size_t tamano) noexcept
{
    // The same walker every reader of the app goes through, so the reader and these samples agree.
    const auto c = leerCabeceraAudio (imagen, tamano);
    if (! c || c->aiff || ! c->flotante || c->bitsMuestra != 32 || c->fotogramas < 1)
        return std::nullopt;

    DisposicionWav d;
    d.inicioDatos = c->inicioDatos;
    d.frames = c->fotogramas;
    d.canales = c->canales;
    return d;
}

std::unique_ptr<MuestrasMapeadas> MuestrasMapeadas::abrir (const juce::MemoryMappedAudioFormatReader& lector)
{
    if (! ordenNativo || ! lector.usesFloatingPointData || lector.bitsPerSample != 32)
        return nullptr;

    auto mapa = std::make_unique<juce::MemoryMappedFile> (lector.getFile(), juce::MemoryMappedFile::readOnly);
    if (mapa->getData() == nullptr)
        return nullptr;

    const auto d = leerDisposicionWav (mapa->getData(), mapa->getSize());
    if (! d || d->canales != static_cast<int> (lector.numChannels) || d->frames != lector.lengthInSamples)
        return nullptr;

    return std::unique_ptr<MuestrasMapeadas> (new MuestrasMapeadas (lector, std::move (mapa), *d));
}

MuestrasMapeadas::MuestrasMapeadas (const juce::MemoryMappedAudioFormatReader& deLector,
                                    std::unique_ptr<juce::MemoryMappedFile> m, const DisposicionWav& d)
    : lector (&deLector),
      mapa (std::move (m)),
      datos (static_cast<const unsigned char*> (mapa->getData()) + d.inicioDatos),
      frames (d.frames),
      canales (d.canales)
{
}

namespace
{
    // Splits `n` interleaved frames of `canales` floats into two channels. The samples are copied byte for
    // byte (the data is only 2-byte aligned in general); the compiler turns each copy into one load.
    // Where the processor has AVX2 a clone using it is chosen at load time (not in sanitizer builds: the
    // clone chooser runs before the sanitizer's runtime is ready).
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
    __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
    void separarEstereo (float* __restrict izquierda, float* __restrict derecha, const unsigned char* __restrict fuente,
                         int n) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            const auto* f = fuente + static_cast<size_t> (k) * 8;
            std::memcpy (izquierda + k, f, 4);
            std::memcpy (derecha + k, f + 4, 4);
        }
    }

    void separar (float* izquierda, float* derecha, const unsigned char* fuente, int canales, int n) noexcept
    {
        const auto paso = static_cast<size_t> (canales) * 4;
        for (int k = 0; k < n; ++k)
        {
            const auto* f = fuente + static_cast<size_t> (k) * paso;
            std::memcpy (izquierda + k, f, 4);
            std::memcpy (derecha + k, f + 4, 4);
        }
    }
}

void MuestrasMapeadas::leer (float* izquierda, float* derecha, juce::int64 inicio, int n) const noexcept
{
    if (n <= 0)
        return;

    // Frames before the start and from the end on are silence; in between, the file's own samples.
    const auto desde = std::clamp<juce::int64> (-inicio, 0, n);
    const auto hasta = std::clamp<juce::int64> (frames - inicio, desde, n);
    const auto antes = static_cast<int> (desde);
    const auto cuenta = static_cast<int> (hasta - desde);
    const auto despues = n - antes - cuenta;

    if (antes > 0)
    {
        juce::FloatVectorOperations::clear (izquierda, antes);
        juce::FloatVectorOperations::clear (derecha, antes);
    }

    if (cuenta > 0)
    {
        const auto* fuente = datos + static_cast<size_t> (inicio + desde) * static_cast<size_t> (canales) * 4;
        auto* i = izquierda + antes;
        auto* d = derecha + antes;

        if (canales == 1)
        {
            std::memcpy (i, fuente, static_cast<size_t> (cuenta) * 4);
            std::memcpy (d, fuente, static_cast<size_t> (cuenta) * 4);
        }
        else if (canales == 2)
        {
            separarEstereo (i, d, fuente, cuenta);
        }
        else
        {
            separar (i, d, fuente, canales, cuenta);
        }
    }

    if (despues > 0)
    {
        juce::FloatVectorOperations::clear (izquierda + antes + cuenta, despues);
        juce::FloatVectorOperations::clear (derecha + antes + cuenta, despues);
    }
}

namespace
{
    // A sample that is not a finite number (a NaN or an infinity in the file) counts as silence: one NaN
    // would otherwise pass the clip and spread through the whole mix. A compare on the exponent bits, so the
    // loops stay vectorised.
    [[gnu::always_inline]] inline float finita (float v) noexcept
    {
        return (std::bit_cast<juce::uint32> (v) & 0x7f800000u) == 0x7f800000u ? 0.0f : v;
    }

    // sumarConRampa over samples `paso` bytes apart in the mapped file; the same operations in the same
    // order, so the same results. Instantiated with the stride fixed for mono and stereo files, so that the
    // compiler can load whole vectors and pick the channel's samples out of them.
    template <size_t Fijo>
    [[gnu::always_inline]] inline void sumarIntercalado (float* __restrict salida, const unsigned char* __restrict fuente,
                                                         size_t pasoVariable, int n, float desde, float hasta) noexcept
    {
        const size_t paso = Fijo != 0 ? Fijo : pasoVariable;
        const auto muestra = [=] (int k)
        {
            float v;
            std::memcpy (&v, fuente + static_cast<size_t> (k) * paso, 4);
            return finita (v);
        };

        if (std::equal_to<float>() (desde, hasta))
        {
            for (int k = 0; k < n; ++k)
                salida[k] = std::fma (muestra (k), desde, salida[k]);
            return;
        }

        const float pasoGanancia = (hasta - desde) / static_cast<float> (n);
        float g = desde;
        for (int k = 0; k < n; ++k)
        {
            salida[k] = std::fma (muestra (k), g, salida[k]);
            g += pasoGanancia;
        }
    }

    // Both channels of a stereo stem in one pass: each output gets the operations sumarIntercalado gives
    // it (the gain moves by the same steps for both).
    [[gnu::always_inline]] inline void sumarParIntercalado (float* __restrict izquierda, float* __restrict derecha,
                                                            const unsigned char* __restrict fuente, int n,
                                                            float desde, float hasta) noexcept
    {
        const auto muestra = [fuente] (int k, int c)
        {
            float v;
            std::memcpy (&v, fuente + static_cast<size_t> (k) * 8 + static_cast<size_t> (c) * 4, 4);
            return finita (v);
        };

        if (std::equal_to<float>() (desde, hasta))
        {
            for (int k = 0; k < n; ++k)
            {
                izquierda[k] = std::fma (muestra (k, 0), desde, izquierda[k]);
                derecha[k] = std::fma (muestra (k, 1), desde, derecha[k]);
            }
            return;
        }

        const float pasoGanancia = (hasta - desde) / static_cast<float> (n);
        float g = desde;
        for (int k = 0; k < n; ++k)
        {
            izquierda[k] = std::fma (muestra (k, 0), g, izquierda[k]);
            derecha[k] = std::fma (muestra (k, 1), g, derecha[k]);
            g += pasoGanancia;
        }
    }

    // Where the processor has fused multiply-add instructions a clone using them is chosen at load time, as
    // for sumarConRampa (std::fma elsewhere: the same, correctly rounded, results).
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define VELORA_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define VELORA_CLONES
#endif

    VELORA_CLONES void sumarMono (float* s, const unsigned char* f, size_t, int n, float a, float b) noexcept    { sumarIntercalado<4> (s, f, 4, n, a, b); }
    VELORA_CLONES void sumarEstereo (float* s, const unsigned char* f, size_t, int n, float a, float b) noexcept  { sumarIntercalado<8> (s, f, 8, n, a, b); }
    VELORA_CLONES void sumarVarios (float* s, const unsigned char* f, size_t p, int n, float a, float b) noexcept { sumarIntercalado<0> (s, f, p, n, a, b); }
    VELORA_CLONES void sumarPar (float* i, float* d, const unsigned char* f, int n, float a, float b) noexcept       { sumarParIntercalado (i, d, f, n, a, b); }

 #undef VELORA_CLONES
}

void MuestrasMapeadas::sumar (float* salida, int canal, juce::int64 inicio, int n, float desde, float hasta) const noexcept
{
    const auto paso = static_cast<size_t> (canales) * 4;
    const auto c = canales == 1 ? 0 : std::min (canal, 1);
    const auto* fuente = datos + static_cast<size_t> (inicio) * paso + static_cast<size_t> (c) * 4;
    const auto sumarCanal = canales == 1 ? sumarMono : canales == 2 ? sumarEstereo : sumarVarios;
    sumarCanal (salida, fuente, paso, n, desde, hasta);
}

void MuestrasMapeadas::sumarPar (float* izquierda, float* derecha, juce::int64 inicio, int n, float desde, float hasta) const noexcept
{
    if (canales == 2)
    {
        ::sumarPar (izquierda, derecha, datos + static_cast<size_t> (inicio) * 8, n, desde, hasta);
        return;
    }
    sumar (izquierda, 0, inicio, n, desde, hasta);
    sumar (derecha, 1, inicio, n, desde, hasta);
}

void anularNoFinitos (float* datos, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        datos[k] = finita (datos[k]);
}
