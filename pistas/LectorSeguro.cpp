/*
 * Opens audio files by their first four bytes and hands JUCE's WAV and AIFF readers a substitute
 * header. For RIFF, RF64 and FORM signatures, leerCabeceraAudio yields a layout,
 * cabeceraReconstruida turns it into bytes, and vista joins those to the file in a VistaLimpia
 * stream that the reader then owns. The rebuilt header is exactly `inicioDatos` bytes long, so an
 * offset in the stream equals the same offset in the file. A layout that cannot be written gives
 * an empty block, which becomes a null reader further up.
 */
#include "pistas/LectorSeguro.h"
#include "pistas/CabeceraFlac.h"
#include "pistas/LectorFlac.h"

#include <cmath>
#include <cstring>

namespace
{
    using juce::int64;
    using juce::uint8;
    using juce::uint64;

    // Writes the low `n` bytes of `v`, `n` at most 8; higher bytes are dropped. With v = 0x1234
    // and n = 2, big-endian gives 12 34 and little-endian 34 12.
    void escribir (uint8* p, uint64 v, int n, bool granFinal) noexcept
    {
        for (int i = 0; i < n; ++i)
            p[i] = (uint8) (v >> (granFinal ? 8 * (n - 1 - i) : 8 * i));
    }

    void nombre (uint8* p, const char* cuatro) noexcept    { std::memcpy (p, cuatro, 4); }

    juce::MemoryBlock cabeceraWav (const CabeceraAudio& c)
    {
        const int64 datos = c.bytesDatos();
        // The size of the samples decides, not the file's own signature: an RF64 file whose data
        // fits in 32 bits is presented as plain RIFF.
        const bool rf64 = datos > 0xffffffffll;
        // RIFF's first 12 bytes, plus for RF64 a 'ds64' chunk of 8 + 28 bytes, which makes 48.
        const int64 inicioFmt = rf64 ? 48 : 12;
        // What lies between the 'fmt ' fields and the 'data' header goes into a longer 'fmt ' chunk: the
        // reader skips what it does not read there (a chunk of length 0, by contrast, ends its walk).
        // WAV chunks start at even offsets.
        const int64 hueco = c.inicioDatos - (inicioFmt + 24 + 8);
        // Negative means the fields do not fit before the samples; the upper limit keeps 16 +
        // hueco within the chunk's 32-bit length; an odd gap would put the 'data' header at an odd
        // offset.
        if (hueco < 0 || hueco > 0xffffffffll - 16 || (hueco & 1) != 0)
            return {};

        // Zero-filled, so the gap inside 'fmt ' and the last four bytes of 'ds64' (its table
        // length) need no writing.
        juce::MemoryBlock bloque ((size_t) c.inicioDatos, true);
        auto* p = static_cast<uint8*> (bloque.getData());
        const int64 total = c.inicioDatos + datos;
        nombre (p, rf64 ? "RF64" : "RIFF");
        // Data just under 4 GiB is still RIFF, but adding the header can push the total past 32
        // bits, hence the clamp. In RF64 this field is all ones and the real size is in 'ds64'.
        escribir (p + 4, rf64 ? 0xffffffffu : (uint64) std::min<int64> (total - 8, 0xffffffffll), 4, false);
        nombre (p + 8, "WAVE");
        if (rf64)
        {
            nombre (p + 12, "ds64");
            escribir (p + 16, 28, 4, false);
            escribir (p + 20, (uint64) (total - 8), 8, false);
            escribir (p + 28, (uint64) datos, 8, false);
            escribir (p + 36, (uint64) c.fotogramas, 8, false);
        }
        auto* f = p + inicioFmt;
        // With samples at 100 in a RIFF file, hueco is 100 - 44 = 56 and the length 72: the chunk
        // runs from 12 to 92, and the 'data' header fills 92 to 99.
        const int64 largoFmt = 16 + hueco;
        nombre (f, "fmt ");
        escribir (f + 4, (uint64) largoFmt, 4, false);
        escribir (f + 8, c.flotante ? 3 : 1, 2, false);
        escribir (f + 10, (uint64) c.canales, 2, false);
        escribir (f + 12, (uint64) c.frecuencia, 4, false);
        escribir (f + 16, (uint64) c.frecuencia * (uint64) c.bytesFotograma(), 4, false);
        escribir (f + 20, (uint64) c.bytesFotograma(), 2, false);
        escribir (f + 22, (uint64) c.bitsMuestra, 2, false);
        auto* d = p + c.inicioDatos - 8;
        nombre (d, "data");
        escribir (d + 4, rf64 ? 0xffffffffu : (uint64) datos, 4, false);
        return bloque;
    }

    // An integer rate as the 80-bit extended float of an AIFF COMM chunk.
    void frecuenciaExtendida (uint8* p, int frecuencia) noexcept
    {
        // Needs a positive rate. For 44100, e is 15, so the exponent field is 16398 and the
        // mantissa 44100 << 48, whose top bit is set: this format stores the leading 1 explicitly.
        const int e = (int) std::floor (std::log2 ((double) frecuencia));
        escribir (p, (uint64) (16383 + e), 2, true);
        escribir (p + 2, (uint64) frecuencia << (63 - e), 8, true);
    }

    juce::MemoryBlock cabeceraAiff (const CabeceraAudio& c)
    {
        // Big-endian integers need no compression type; little-endian and float samples are AIFC.
        const bool aifc = ! c.granFinal || c.flotante;
        // Channels (2), frames (4), bits (2) and rate (10) make 18; AIFC adds the four-byte
        // compression type.
        const int64 largoComm = aifc ? 22 : 18;
        const int64 inicioSsnd = 12 + 8 + largoComm;
        // SSND has its own offset field for a gap before the samples, so 'COMM' is not stretched
        // as 'fmt ' is. A big-endian integer file with samples at 512 has SSND at 38 and an offset
        // of 512 - 54 = 458.
        const int64 desplazamiento = c.inicioDatos - (inicioSsnd + 16);
        if (desplazamiento < 0)
            return {};

        juce::MemoryBlock bloque ((size_t) c.inicioDatos, true);
        auto* p = static_cast<uint8*> (bloque.getData());
        nombre (p, "FORM");
        escribir (p + 4, (uint64) (c.inicioDatos + c.bytesDatos() - 8), 4, true);
        nombre (p + 8, aifc ? "AIFC" : "AIFF");
        auto* m = p + 12;
        nombre (m, "COMM");
        escribir (m + 4, (uint64) largoComm, 4, true);
        escribir (m + 8, (uint64) c.canales, 2, true);
        escribir (m + 10, (uint64) c.fotogramas, 4, true);
        escribir (m + 14, (uint64) c.bitsMuestra, 2, true);
        frecuenciaExtendida (m + 16, c.frecuencia);
        if (aifc)
            nombre (m + 26, c.flotante ? "fl32" : "sowt");
        auto* s = p + inicioSsnd;
        nombre (s, "SSND");
        // The 8 counts SSND's offset and block size fields; the block size stays zero from the
        // fill.
        escribir (s + 4, (uint64) (8 + desplazamiento + c.bytesDatos()), 4, true);
        escribir (s + 8, (uint64) desplazamiento, 4, true);
        return bloque;
    }

    // The file as the readers see it: the rebuilt header, then the file's own bytes from the first frame
    // to the end of the samples (what follows them is not there). A file cut short since reads less.
    class VistaLimpia final : public juce::FileInputStream
    {
    public:
        // Derives from FileInputStream because JUCE's memory-mapped reader takes that type.
        // `posicion` is the position callers see; the base class's own is set anew before each
        // read from the file.
        VistaLimpia (const juce::File& archivo, juce::MemoryBlock cabeceraIn, int64 finIn)
            : juce::FileInputStream (archivo), cabecera (std::move (cabeceraIn)), fin (finIn)
        {
        }

        int64 getTotalLength() override    { return fin; }
        bool isExhausted() override        { return posicion >= fin; }
        int64 getPosition() override       { return posicion; }

        bool setPosition (int64 nueva) override
        {
            // Out-of-range targets are clamped, not refused, which keeps `fin - posicion` in read
            // from going negative.
            posicion = juce::jlimit<int64> (0, fin, nueva);
            return true;
        }

        int read (void* destino, int pedidos) override
        {
            auto* d = static_cast<char*> (destino);
            const int64 largoCabecera = (int64) cabecera.getSize();
            int hechos = 0;
            // Cuts the request at `fin`, so chunks after the samples never reach the reader.
            pedidos = (int) std::min<int64> (std::max (pedidos, 0), fin - posicion);
            if (posicion < largoCabecera && pedidos > 0)
            {
                const int n = (int) std::min<int64> (pedidos, largoCabecera - posicion);
                std::memcpy (d, static_cast<const char*> (cabecera.getData()) + posicion, (size_t) n);
                posicion += n;
                hechos = n;
            }
            // A read may straddle the join: with a 44-byte header, 10 bytes asked for at 40 are 4
            // from memory and 6 from file offset 44. No offset is translated, as the header
            // replaces as many bytes as it holds.
            if (hechos < pedidos && juce::FileInputStream::setPosition (posicion))
            {
                const int n = juce::FileInputStream::read (d + hechos, pedidos - hechos);
                if (n > 0)
                {
                    posicion += n;
                    hechos += n;
                }
            }
            return hechos;
        }

    private:
        const juce::MemoryBlock cabecera;
        const int64 fin;
        int64 posicion = 0;
    };

    std::unique_ptr<VistaLimpia> vista (const juce::File& archivo, const CabeceraAudio& c)
    {
        auto bloque = cabeceraReconstruida (c);
        if (bloque.isEmpty())
            return {};
        // Opens the file afresh, independently of any stream the caller used to walk the header.
        auto v = std::make_unique<VistaLimpia> (archivo, std::move (bloque), c.inicioDatos + c.bytesDatos());
        if (! v->openedOk())
            return {};
        return v;
    }
}

juce::MemoryBlock cabeceraReconstruida (const CabeceraAudio& c)
{
    return c.aiff ? cabeceraAiff (c) : cabeceraWav (c);
}

std::unique_ptr<juce::AudioFormatReader> abrirLectorAudio (const juce::File& archivo)
{
    if (! archivo.existsAsFile())
        return {};
    auto entrada = std::make_unique<juce::FileInputStream> (archivo);
    char inicio[4] = {};
    if (! entrada->openedOk() || entrada->read (inicio, 4) != 4)
        return {};

    if ((std::memcmp (inicio, "RIFF", 4) == 0 || std::memcmp (inicio, "RF64", 4) == 0
                  || std::memcmp (inicio, "FORM", 4) == 0))
    {
        // A refusal here is final: the file is not passed on to the FLAC or Ogg branches or to a
        // reader of its original header.
        const auto c = leerCabeceraAudio (*entrada);
        if (! c)
            return {};
        auto v = vista (archivo, *c);
        if (v == nullptr)
            return {};
        std::unique_ptr<juce::AudioFormatReader> lector;
        // Must match the branch cabeceraReconstruida took, since each format parses only its own
        // header. The reader takes over the released stream; `true` has it deleted if opening
        // fails, and `lector` is then null.
        if (c->aiff)
            lector.reset (juce::AiffAudioFormat().createReaderFor (v.release(), true));
        else
            lector.reset (juce::WavAudioFormat().createReaderFor (v.release(), true));
        return lector;
    }

    // Not a WAV or AIFF file: a FLAC or Ogg Vorbis file by its signature, whatever its name, to that format's
    // reader alone. FLAC only with a plausible declared length, and through our forward-only decoder
    // (LectorFlac.h): JUCE's reader seeks, and libFLAC's seek can loop for ever on a damaged file. Anything
    // else is not read at all.
    const bool esFlac = std::memcmp (inicio, "fLaC", 4) == 0 || std::memcmp (inicio, "ID3", 3) == 0;
    const bool esOgg = std::memcmp (inicio, "OggS", 4) == 0;
    if (esFlac)
    {
        // The signature read and the check move the stream, so it is rewound for the decoder to
        // start at the first byte. An ID3 tag can also precede other formats; abrirLectorFlac
        // returns null for those without a usable STREAMINFO.
        if (! flacVerosimil (*entrada) || ! entrada->setPosition (0))
            return {};
        return abrirLectorFlac (std::move (entrada));
    }
    std::unique_ptr<juce::AudioFormat> formato;
   #if JUCE_USE_OGGVORBIS
    if (esOgg)
        formato = std::make_unique<juce::OggVorbisAudioFormat>();
   #endif
    // `formato` is also null for an Ogg file when JUCE is built without Vorbis, so that file is
    // refused. The rewind gives back the four signature bytes.
    if (formato == nullptr || ! entrada->setPosition (0))
        return {};
    return std::unique_ptr<juce::AudioFormatReader> (formato->createReaderFor (entrada.release(), true));
}

std::unique_ptr<juce::MemoryMappedAudioFormatReader> abrirLectorMapeado (const juce::File& archivo)
{
    if (! archivo.existsAsFile())
        return {};
    const auto c = leerCabeceraAudio (archivo);
    // AIFF is refused because the view goes to WavAudioFormat below, which needs the WAV header.
    if (! c || c->aiff || c->fotogramas < 1)
        return {};
    auto v = vista (archivo, *c);
    if (v == nullptr)
        return {};
    // The sample offset found in the rebuilt header is also the right one in the file on disk,
    // which is what gets mapped.
    return std::unique_ptr<juce::MemoryMappedAudioFormatReader> (juce::WavAudioFormat().createMemoryMappedReader (v.release()));
}
