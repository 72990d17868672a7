#include "pistas/LectorFlac.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <vector>

// The per-sample shift runs for every decoded sample; coverage tracing of its loop (the fuzzing build)
// would cost many times libFLAC's decoding, and tells nothing.
#if defined(__clang__)
 #define VELORA_SIN_COBERTURA __attribute__ ((no_sanitize ("coverage")))
#else
 #define VELORA_SIN_COBERTURA
#endif

namespace
{
    using juce::int64;

    // `n` samples left-aligned into 32-bit integers, as JUCE's readers give them.
    VELORA_SIN_COBERTURA void alinear (const FLAC__int32* origen, int* destino, int n, int desplazar) noexcept
    {
        for (int i = 0; i < n; ++i)
            destino[i] = (int) ((juce::uint32) origen[i] << desplazar);
    }

    class LectorFlac final : public juce::AudioFormatReader
    {
    public:
        explicit LectorFlac (std::unique_ptr<juce::InputStream> entradaIn)
            : juce::AudioFormatReader (nullptr, juce::FlacAudioFormat().getFormatName()), fuente (std::move (entradaIn))
        {
            decodificador = FLAC__stream_decoder_new();
            if (decodificador == nullptr)
                return;
            FLAC__stream_decoder_set_md5_checking (decodificador, false);
            valido = FLAC__stream_decoder_init_stream (decodificador, leer, nullptr, nullptr, nullptr, alFinal,
                                                       escribir, metadatos, error, this)
                         == FLAC__STREAM_DECODER_INIT_STATUS_OK
                     && FLAC__stream_decoder_process_until_end_of_metadata (decodificador)
                     && conInfo && ! infoRechazada;
            if (valido && lengthInSamples == 0)
            {
                // Unknown length: the frames that decode are the length. They are counted, not kept, so
                // the memory this takes does not grow with the stream.
                soloContar = true;
                while (avanzar()) {}
                soloContar = false;
                lengthInSamples = finBuffer;
                valido = lengthInSamples > 0 && reiniciar();
            }
        }

        ~LectorFlac() override
        {
            if (decodificador != nullptr)
                FLAC__stream_decoder_delete (decodificador);
        }

        bool abierto() const noexcept   { return valido; }

        bool readSamples (int* const* destinos, int canalesDestino, int desplazamiento, int64 inicio, int cuantas) override
        {
            for (int c = 0; c < canalesDestino; ++c)
                if (destinos[c] != nullptr)
                    std::memset (destinos[c] + desplazamiento, 0, (size_t) std::max (cuantas, 0) * sizeof (int));
            // Past the declared length there is silence, however many frames the stream goes on to hold.
            cuantas = (int) juce::jlimit<int64> (0, cuantas, lengthInSamples - inicio);
            if (! valido || cuantas <= 0)
                return true;

            if (inicio < inicioBuffer)
                if (! reiniciar())
                    return true;

            // Forward until the window is decoded or nothing more decodes; what is older than a history's
            // worth before the window is let go.
            const int64 fin = inicio + cuantas;
            while (finBuffer < fin && avanzar())
                soltarHasta (inicio - historia);
            soltarHasta (inicio - historia);

            const int64 desde = std::max (inicio, inicioBuffer), hasta = std::min (fin, finBuffer);
            for (int c = 0; c < canalesDestino; ++c)
                if (destinos[c] != nullptr && hasta > desde)
                {
                    const auto& origen = muestras[(size_t) std::min (c, (int) numChannels - 1)];
                    std::memcpy (destinos[c] + desplazamiento + (desde - inicio), origen.data() + (desde - inicioBuffer),
                                 (size_t) (hasta - desde) * sizeof (int));
                }
            return true;
        }

    private:
        static constexpr int64 historia = 65536;
        static constexpr int pasosEnVanoMaximos = 1 << 17;

        // One step of the decoder (a frame, a metadata block, a hunt for sync); false once nothing more can
        // be decoded: the end, an error that stops the decoder, or a long run of steps that neither read a
        // byte of the file nor gave a sample (a step may work from the decoder's own buffer of read bytes,
        // but no buffer lasts that many).
        bool avanzar()
        {
            if (terminado)
                return false;
            const auto antes = fuente->getPosition();
            const auto finAntes = finBuffer;
            const bool sigue = FLAC__stream_decoder_process_single (decodificador) != 0;
            const auto estado = FLAC__stream_decoder_get_state (decodificador);
            pasosEnVano = (fuente->getPosition() == antes && finBuffer == finAntes) ? pasosEnVano + 1 : 0;
            if (! sigue || estado == FLAC__STREAM_DECODER_END_OF_STREAM || estado == FLAC__STREAM_DECODER_ABORTED
                || pasosEnVano > pasosEnVanoMaximos)
                terminado = true;
            return finBuffer > finAntes || ! terminado;
        }

        bool reiniciar()
        {
            if (! fuente->setPosition (0) || ! FLAC__stream_decoder_reset (decodificador))
                return valido = false;
            inicioBuffer = finBuffer = 0;
            terminado = false;
            pasosEnVano = 0;
            return true;
        }

        void soltarHasta (int64 posicion)
        {
            const int64 sobran = std::min (posicion, finBuffer) - inicioBuffer;
            if (sobran < historia)   // in large steps, so the buffer is not shifted for every frame
                return;
            const auto quedan = (size_t) (finBuffer - inicioBuffer - sobran);
            for (auto& m : muestras)
                std::memmove (m.data(), m.data() + sobran, quedan * sizeof (int));
            inicioBuffer += sobran;
        }

        static FLAC__StreamDecoderReadStatus leer (const FLAC__StreamDecoder*, FLAC__byte bytes[], size_t* cuantos, void* yo)
        {
            auto& l = *static_cast<LectorFlac*> (yo);
            const auto leidos = l.fuente->read (bytes, (int) std::min<size_t> (*cuantos, 1 << 20));
            *cuantos = leidos > 0 ? (size_t) leidos : 0;
            return leidos > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        static FLAC__bool alFinal (const FLAC__StreamDecoder*, void* yo)
        {
            return static_cast<LectorFlac*> (yo)->fuente->isExhausted();
        }

        static FLAC__StreamDecoderWriteStatus escribir (const FLAC__StreamDecoder*, const FLAC__Frame* trama,
                                                        const FLAC__int32* const bloque[], void* yo)
        {
            auto& l = *static_cast<LectorFlac*> (yo);
            // A frame unlike the stream's header (channels, bits) is not this stream's: stop.
            if ((int) trama->header.channels != (int) l.numChannels || (int) trama->header.bits_per_sample != (int) l.bitsPerSample)
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            const int n = (int) trama->header.blocksize;
            if (l.soloContar)
            {
                l.finBuffer += n;
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            }
            const int desplazar = 32 - (int) l.bitsPerSample;
            for (int c = 0; c < (int) l.numChannels; ++c)
            {
                // Each vector's size is its room; the frames held are the first finBuffer - inicioBuffer.
                auto& m = l.muestras[(size_t) c];
                const auto base = (size_t) (l.finBuffer - l.inicioBuffer);
                if (m.size() < base + (size_t) n)
                    m.resize (std::max (base + (size_t) n, 2 * m.size()));
                alinear (bloque[c], m.data() + base, n, desplazar);
            }
            l.finBuffer += n;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void metadatos (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* yo)
        {
            auto& l = *static_cast<LectorFlac*> (yo);
            if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
                return;
            // One STREAMINFO, and a usable one: a stream that declares itself twice (as `flac -t` refuses)
            // or unusably is not read, rather than read by whichever declaration looks better.
            const auto& info = m->data.stream_info;
            if (l.conInfo || info.channels < 1 || info.channels > 8 || info.bits_per_sample < 4
                || info.bits_per_sample > 32 || info.sample_rate == 0)
            {
                l.infoRechazada = true;
                return;
            }
            l.conInfo = true;
            l.sampleRate = info.sample_rate;
            l.numChannels = info.channels;
            l.bitsPerSample = info.bits_per_sample;
            l.lengthInSamples = (int64) info.total_samples;
            l.usesFloatingPointData = false;
            l.muestras.resize (info.channels);
        }

        static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

        std::unique_ptr<juce::InputStream> fuente;
        FLAC__StreamDecoder* decodificador = nullptr;
        bool valido = false, conInfo = false, infoRechazada = false, terminado = false;
        bool soloContar = false;   // the pass that finds an unknown length: frames are counted, not kept
        int pasosEnVano = 0;
        std::vector<std::vector<int>> muestras;   // frames [inicioBuffer, finBuffer) from index 0, per channel
        int64 inicioBuffer = 0, finBuffer = 0;
    };
}

std::unique_ptr<juce::AudioFormatReader> abrirLectorFlac (std::unique_ptr<juce::InputStream> entrada)
{
    if (entrada == nullptr)
        return {};
    auto lector = std::make_unique<LectorFlac> (std::move (entrada));
    if (! lector->abierto())
        return {};
    return lector;
}

bool leeSoloHaciaDelante (const juce::AudioFormatReader& lector) noexcept
{
    return dynamic_cast<const LectorFlac*> (&lector) != nullptr;
}
