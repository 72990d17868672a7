#include "pistas/LectorFlac.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <vector>

namespace
{
    using juce::int64;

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
                     && conInfo;
            if (valido && lengthInSamples == 0)
            {
                // Unknown length: the frames that decode are the length.
                while (avanzar()) {}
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
                    std::fill (destinos[c] + desplazamiento, destinos[c] + desplazamiento + cuantas, 0);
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
                    std::copy (origen.begin() + (desde - inicioBuffer), origen.begin() + (hasta - inicioBuffer),
                               destinos[c] + desplazamiento + (desde - inicio));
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
            for (auto& m : muestras)
                m.clear();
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
            for (auto& m : muestras)
                m.erase (m.begin(), m.begin() + sobran);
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
            const int desplazar = 32 - (int) l.bitsPerSample;
            for (int c = 0; c < (int) l.numChannels; ++c)
            {
                auto& m = l.muestras[(size_t) c];
                const auto base = m.size();
                m.resize (base + (size_t) n);
                for (int i = 0; i < n; ++i)
                    m[base + (size_t) i] = (int) ((juce::uint32) bloque[c][i] << desplazar);
            }
            l.finBuffer += n;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void metadatos (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* yo)
        {
            auto& l = *static_cast<LectorFlac*> (yo);
            if (m->type != FLAC__METADATA_TYPE_STREAMINFO || l.conInfo)
                return;
            const auto& info = m->data.stream_info;
            if (info.channels < 1 || info.channels > 8 || info.bits_per_sample < 4 || info.bits_per_sample > 32
                || info.sample_rate == 0)
                return;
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
        bool valido = false, conInfo = false, terminado = false;
        int pasosEnVano = 0;
        std::vector<std::vector<int>> muestras;   // frames [inicioBuffer, finBuffer), per channel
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
