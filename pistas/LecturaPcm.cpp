#include "pistas/LecturaPcm.h"
#include "pistas/CabeceraAudio.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #include <tmmintrin.h>
#endif

namespace pcm
{
    namespace
    {
        using juce::int64;
        using juce::uint8;
        using juce::uint32;

        // One sample as the reader has it before its float conversion: the bytes placed at the top of a
        // 32-bit word (16-bit v becomes v << 16, 24-bit v << 8), or the float's own bits.
        template <int n, bool granFinal>
        inline uint32 palabra (const uint8* s) noexcept
        {
           #if JUCE_LITTLE_ENDIAN
            // Whole-word loads where the file's order is the machine's: far fewer steps once vectorised.
            if constexpr (! granFinal && n == 2)
            {
                juce::uint16 w;
                std::memcpy (&w, s, sizeof (w));
                return (uint32) w << 16;
            }
            else if constexpr (! granFinal && n == 3)
            {
                // One 4-byte load whose top byte (the next sample's, or the buffer's slack) is shifted out.
                uint32 w;
                std::memcpy (&w, s, sizeof (w));
                return w << 8;
            }
            else if constexpr (! granFinal && n == 4)
            {
                uint32 w;
                std::memcpy (&w, s, sizeof (w));
                return w;
            }
           #endif
            uint32 u = 0;
            for (int j = 0; j < n; ++j)
                u |= (uint32) s[j] << (granFinal ? 8 * (3 - j) : 8 * (4 - n + j));
            return u;
        }

        // The reader's own scale: ints become floats times 1 / (2^31 - 1).
        template <int n, bool granFinal, bool flotante>
        inline float valor (const uint8* s) noexcept
        {
            const uint32 u = palabra<n, granFinal> (s);
            if constexpr (flotante)
            {
                float v;
                std::memcpy (&v, &u, sizeof (v));
                return v;
            }
            else
            {
                constexpr float escala = 1.0f / static_cast<float> (0x7fffffff);
                return (float) (juce::int32) u * escala;
            }
        }

       #if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        // 24-bit little-endian samples, mono or stereo, mixed and windowed as convertir does below, with the
        // same operations in the same order (so the same bits): one byte shuffle puts four samples each at
        // the top of a 32-bit word, as the reader has them. Where the processor has SSSE3 (nearly all do;
        // checked once at run time). Returns the samples it did, a multiple of 4 (stereo) or 8 (mono).
        __attribute__ ((target ("ssse3")))
        size_t mezclar24Ssse3 (const uint8* __restrict datos, size_t cuantas, float* __restrict destino,
                               const float* __restrict ventana, bool estereo) noexcept
        {
            const __m128 escala = _mm_set1_ps (1.0f / static_cast<float> (0x7fffffff)), dos = _mm_set1_ps (2.0f);
            const auto carga = [] (const uint8* q) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (q)); };
            const auto flotantes = [escala] (__m128i v) { return _mm_mul_ps (_mm_cvtepi32_ps (v), escala); };
            size_t i = 0;
            if (estereo)
            {
                // Two frames of 16 loaded bytes into [L0, L1, R0, R1], each sample at the top of its word.
                const __m128i orden = _mm_setr_epi8 (-1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11);
                for (; i + 4 <= cuantas; i += 4)
                {
                    const __m128i x = _mm_shuffle_epi8 (carga (datos + 6 * i), orden);
                    const __m128i y = _mm_shuffle_epi8 (carga (datos + 6 * i + 12), orden);
                    const __m128 l = flotantes (_mm_unpacklo_epi64 (x, y)), r = flotantes (_mm_unpackhi_epi64 (x, y));
                    _mm_storeu_ps (destino + i, _mm_mul_ps (_mm_div_ps (_mm_add_ps (l, r), dos), _mm_loadu_ps (ventana + i)));
                }
            }
            else
            {
                const __m128i orden = _mm_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
                for (; i + 8 <= cuantas; i += 8)
                {
                    const __m128 a = flotantes (_mm_shuffle_epi8 (carga (datos + 3 * i), orden));
                    const __m128 b = flotantes (_mm_shuffle_epi8 (carga (datos + 3 * i + 12), orden));
                    _mm_storeu_ps (destino + i, _mm_mul_ps (a, _mm_loadu_ps (ventana + i)));
                    _mm_storeu_ps (destino + i + 4, _mm_mul_ps (b, _mm_loadu_ps (ventana + i + 4)));
                }
            }
            return i;
        }

       #endif

        // The same for any processor, and for the last few samples: each 8-byte load holds two 3-byte
        // samples (one stereo frame, or two mono frames) and two bytes of what follows (the next samples or
        // the buffer's slack), dropped: sample one becomes word << 8, sample two (word >> 16) with its low
        // byte cleared.
        inline void mezclar24 (const uint8* __restrict datos, size_t cuantas, float* __restrict destino,
                               const float* __restrict ventana, bool estereo) noexcept
        {
            constexpr float escala = 1.0f / static_cast<float> (0x7fffffff);
            size_t i = 0;
           #if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
            static const bool conSsse3 = []
            {
                __builtin_cpu_init();
                return __builtin_cpu_supports ("ssse3") != 0;
            }();
            if (conSsse3)
                i = mezclar24Ssse3 (datos, cuantas, destino, ventana, estereo);
           #endif
            for (; i < cuantas; ++i)
            {
                juce::uint64 w;
                std::memcpy (&w, datos + (estereo ? 6 : 3) * i, sizeof (w));
                const float l = (float) (juce::int32) (uint32) (w << 8) * escala;
                if (estereo)
                {
                    const float r = (float) (juce::int32) ((uint32) (w >> 16) & 0xffffff00u) * escala;
                    destino[i] = (l + r) / 2.0f * ventana[i];
                }
                else
                {
                    destino[i] = l * ventana[i];
                }
            }
        }

        // Channels 0 and 1 of a run of interleaved frames, or, given a window, channel 0 (mono) or the mean
        // of channels 0 and 1 times the window into `izquierda`: the analysis' own mix, with the same
        // operations, in the same pass as the conversion. Mono and stereo files, nearly every clip, get
        // their frame size known when compiling so that the loops vectorise; other counts step at run time.
        template <int n, bool granFinal, bool flotante, int canalesFijos>
        void convertir (const uint8* __restrict datos, size_t canales, size_t cuantas, float* __restrict izquierda,
                        float* __restrict derecha, const float* __restrict ventana) noexcept
        {
            const size_t paso = (canalesFijos > 0 ? (size_t) canalesFijos : canales) * (size_t) n;
            const bool dos = canalesFijos == 2 || (canalesFijos == 0 && canales >= 2);
            if (ventana != nullptr)
            {
               #if JUCE_LITTLE_ENDIAN
                if constexpr (n == 2 && ! granFinal && canalesFijos == 2)
                {
                    // The usual clip, 16-bit stereo: one 32-bit load holds both samples of a frame, each
                    // becoming its top half of a word (the v << 16 above) with one shift or one mask.
                    constexpr float escala = 1.0f / static_cast<float> (0x7fffffff);
                    for (size_t i = 0; i < cuantas; ++i)
                    {
                        uint32 w;
                        std::memcpy (&w, datos + 4 * i, sizeof (w));
                        const float l = (float) (juce::int32) (w << 16) * escala;
                        const float r = (float) (juce::int32) (w & 0xffff0000u) * escala;
                        izquierda[i] = (l + r) / 2.0f * ventana[i];
                    }
                    return;
                }
                if constexpr (n == 3 && ! granFinal && (canalesFijos == 2 || canalesFijos == 1))
                {
                    mezclar24 (datos, cuantas, izquierda, ventana, canalesFijos == 2);
                    return;
                }
               #endif
                if (dos)
                    for (size_t i = 0; i < cuantas; ++i)
                        izquierda[i] = (valor<n, granFinal, flotante> (datos + i * paso)
                                        + valor<n, granFinal, flotante> (datos + i * paso + (size_t) n)) / 2.0f * ventana[i];
                else
                    for (size_t i = 0; i < cuantas; ++i)
                        izquierda[i] = valor<n, granFinal, flotante> (datos + i * paso) * ventana[i];
                return;
            }
            for (size_t i = 0; i < cuantas; ++i)
                izquierda[i] = valor<n, granFinal, flotante> (datos + i * paso);
            if (dos)
                for (size_t i = 0; i < cuantas; ++i)
                    derecha[i] = valor<n, granFinal, flotante> (datos + i * paso + (size_t) n);
        }

        using Conversion = void (*) (const uint8*, size_t, size_t, float*, float*, const float*) noexcept;

        template <int n, bool granFinal, bool flotante>
        Conversion segunCanales (int canales) noexcept
        {
            switch (canales)
            {
                case 1:  return convertir<n, granFinal, flotante, 1>;
                case 2:  return convertir<n, granFinal, flotante, 2>;
                default: return convertir<n, granFinal, flotante, 0>;
            }
        }

        Conversion conversionPara (const DisposicionPcm& d) noexcept
        {
            const int c = d.canales;
            if (d.flotante)
                return d.granFinal ? segunCanales<4, true, true> (c) : segunCanales<4, false, true> (c);
            switch (d.bytesMuestra)
            {
                case 2:  return d.granFinal ? segunCanales<2, true, false> (c) : segunCanales<2, false, false> (c);
                case 3:  return d.granFinal ? segunCanales<3, true, false> (c) : segunCanales<3, false, false> (c);
                default: return d.granFinal ? segunCanales<4, true, false> (c) : segunCanales<4, false, false> (c);
            }
        }
    }

    std::optional<DisposicionPcm> disposicionPcm (juce::InputStream& entrada)
    {
        // The one header walker decides; 8-bit files are left to the reader (rare, and no faster here).
        const auto c = leerCabeceraAudio (entrada);
        if (! c || c->bitsMuestra < 16)
            return {};
        DisposicionPcm d;
        d.inicioDatos = c->inicioDatos;
        d.fotogramas = c->fotogramas;
        d.canales = c->canales;
        d.bytesMuestra = c->bitsMuestra / 8;
        d.flotante = c->flotante;
        d.granFinal = c->granFinal;
        d.frecuencia = c->frecuencia;
        return d;
    }

    LectorPcm::LectorPcm (const juce::File& archivo, const DisposicionPcm& disposicionIn)
        : entrada (archivo), disposicion (disposicionIn), conversion (conversionPara (disposicionIn))
    {
    }

    bool LectorPcm::abierto() const noexcept
    {
        return entrada.openedOk();
    }

    const char* LectorPcm::leerBytes (int64 inicio, int cuantas)
    {
        const auto porFotograma = (size_t) (disposicion.canales * disposicion.bytesMuestra);
        const size_t pedidos = porFotograma * (size_t) cuantas;
        if (pedidos > capacidad)
        {
            // Slack past the last frame for the whole-word loads of 24-bit samples, kept at zero.
            bytes.allocate (pedidos + holgura, true);
            capacidad = pedidos;
        }

        // Only the data chunk's own frames are read: bytes after it (padding, other chunks) are silence, as
        // are frames before the start and those of a file cut short since it was opened.
        const auto desde = std::max (inicio, (int64) 0);
        const auto hasta = std::max (std::min (inicio + (int64) cuantas, disposicion.fotogramas), desde);
        const size_t antes = (size_t) std::min (desde - inicio, (int64) cuantas) * porFotograma;
        size_t leidos = 0;
        if (hasta > desde && entrada.setPosition (disposicion.inicioDatos + desde * (int64) porFotograma))
            leidos = (size_t) std::max (entrada.read (bytes.get() + antes, (int) ((size_t) (hasta - desde) * porFotograma)), 0);
        std::memset (bytes.get(), 0, antes);
        std::memset (bytes.get() + antes + leidos, 0, pedidos - antes - leidos);
        return bytes.get();
    }

    void LectorPcm::leer (int64 inicio, int cuantas, float* izquierda, float* derecha)
    {
        if (cuantas > 0)
            conversion (reinterpret_cast<const uint8*> (leerBytes (inicio, cuantas)), (size_t) disposicion.canales,
                        (size_t) cuantas, izquierda, derecha, nullptr);
    }

    void LectorPcm::leerMezcla (int64 inicio, int cuantas, const float* ventana, float* destino)
    {
        if (cuantas > 0)
            conversion (reinterpret_cast<const uint8*> (leerBytes (inicio, cuantas)), (size_t) disposicion.canales,
                        (size_t) cuantas, destino, nullptr, ventana);
    }
}
