/*
 * Walks the chunks of a WAV, RF64 or AIFF file and returns where its samples lie and in what
 * format, or nothing at the first rule broken. The file and memory overloads wrap their input in a
 * stream; the stream overload reads 12 bytes and picks the walker for that container. Both walkers
 * read through Fuente, which checks offsets against the real length, and need the format chunk
 * before the sample chunk, because the frame size comes from it. They go on after the samples, so
 * a bad trailing chunk also refuses the file.
 */
#include "pistas/CabeceraAudio.h"

#include <cstring>

namespace
{
    using juce::int64;
    using juce::uint8;
    using juce::uint32;
    using juce::uint64;

    // Reads fixed-size pieces of the file at given offsets; every read is checked against the file's length.
    struct Fuente
    {
        juce::InputStream& entrada;
        const int64 tamano;

        bool leer (int64 pos, void* destino, int n) const
        {
            // Compares with `tamano - n` instead of adding to `pos`, so a huge offset cannot
            // overflow. Each read sets its own position, so calls may come in any order.
            return pos >= 0 && n >= 0 && pos <= tamano - n && entrada.setPosition (pos) && entrada.read (destino, n) == n;
        }

        // A body of `largo` bytes from `pos` lies inside the file (no overflow: both are below 2^33 + tamano).
        bool contiene (int64 pos, int64 largo) const noexcept    { return pos >= 0 && largo >= 0 && largo <= tamano - pos; }
    };

    // Little-endian number of n bytes, at most 4: it starts at the last byte, so 44 AC 00 00 gives
    // 44100.
    uint32 le (const uint8* p, int n) noexcept
    {
        uint32 v = 0;
        for (int i = n; --i >= 0;)
            v = (v << 8) | p[i];
        return v;
    }

    uint32 be (const uint8* p, int n) noexcept
    {
        uint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    uint64 le64 (const uint8* p) noexcept    { return (uint64) le (p, 4) | ((uint64) le (p + 4, 4) << 32); }

    bool es (const uint8* p, const char* nombre) noexcept    { return std::memcmp (p, nombre, 4) == 0; }

    // Both walkers call this before using bytesFotograma(): with at least 1 channel and 8 bits the
    // frame size cannot be zero, which the division in cabeceraWav relies on.
    bool muestraAdmitida (int canales, int bits, bool flotante, int frecuencia) noexcept
    {
        return canales >= 1 && canales <= cabecera_audio::canalesMaximos
            && (flotante ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32))
            && frecuencia >= cabecera_audio::frecuenciaMinima && frecuencia <= cabecera_audio::frecuenciaMaxima;
    }

    // The GUID tail shared by the PCM and float sub-formats of an extensible 'fmt ' chunk.
    constexpr uint8 colaGuid[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    std::optional<CabeceraAudio> cabeceraWav (const Fuente& f, bool rf64)
    {
        uint8 h[36];
        int64 fin = 0, pos = 12, largoDatos64 = -1;
        if (rf64)
        {
            // 'ds64' must come first: it holds the real sizes. Sizes beyond the file are refused below.
            if (! f.leer (12, h, 36) || ! es (h, "ds64"))
                return {};
            const uint32 largo = le (h + 4, 4);
            const uint64 riff = le64 (h + 8), datos = le64 (h + 16);
            // `datos` is compared while still unsigned: past this line it is at most the file's
            // length and fits the signed type.
            if (largo < 28 || ! f.contiene (20, largo) || datos > (uint64) f.tamano)
                return {};
            // A RIFF size as large as the file or larger is replaced by the file's length before
            // the cast, so neither the cast nor the + 8 can overflow.
            fin = riff >= (uint64) f.tamano ? f.tamano : std::min<int64> ((int64) riff + 8, f.tamano);
            largoDatos64 = (int64) datos;
            // Chunks are padded to an even length. With the usual 28 bytes the walk goes on at 48.
            pos = 20 + (int64) largo + (int64) (largo & 1);
        }
        else
        {
            if (! f.leer (4, h, 4))
                return {};
            fin = std::min<int64> ((int64) le (h, 4) + 8, f.tamano);
        }

        CabeceraAudio c;
        bool conFormato = false, conDatos = false;
        // Each turn moves on by at least the 8 bytes of a chunk header, so the walk ends even when
        // the sizes are zero.
        for (int trozos = 0; pos < fin; ++trozos)
        {
            if (trozos >= cabecera_audio::trozosMaximos || ! f.leer (pos, h, 8))
                return {};      // too many chunks, or a torn chunk header
            const uint32 largo = le (h + 4, 4);
            const int64 cuerpo = pos + 8;
            int64 siguiente = cuerpo + (int64) largo + (int64) (largo & 1);

            if (es (h, "fmt "))
            {
                // Zeroed because a chunk of 16 or 18 bytes fills only its start.
                uint8 b[40] = {};
                if (conFormato || conDatos || largo < 16 || ! f.contiene (cuerpo, largo)
                    || ! f.leer (cuerpo, b, (int) std::min<uint32> (largo, 40)))
                    return {};
                const uint32 codigo = le (b, 2);
                c.canales = (int) le (b + 2, 2);
                const uint32 frecuencia = le (b + 4, 4);
                const int alineacion = (int) le (b + 12, 2);
                c.bitsMuestra = (int) le (b + 14, 2);
                uint32 sub = codigo;
                // An extensible chunk keeps the real format code in the first two bytes of its
                // GUID, at 24 and 25; the other 14 must match the shared tail.
                if (codigo == 0xfffe)
                {
                    if (largo < 40 || b[25] != 0 || std::memcmp (b + 26, colaGuid, 14) != 0)
                        return {};
                    sub = b[24];
                }
                // The rate is bounded while unsigned, so the cast to int below cannot turn it
                // negative.
                if ((sub != 1 && sub != 3) || frecuencia > (uint32) cabecera_audio::frecuenciaMaxima)
                    return {};
                c.flotante = sub == 3;
                c.frecuencia = (int) frecuencia;
                // Stereo 24-bit samples, for example, must declare an alignment of 2 × 3 = 6.
                if (! muestraAdmitida (c.canales, c.bitsMuestra, c.flotante, c.frecuencia) || alineacion != c.bytesFotograma())
                    return {};
                conFormato = true;
            }
            else if (es (h, "data"))
            {
                // A second 'data' chunk would leave readers free to pick either: refused.
                if (! conFormato || conDatos)
                    return {};
                // In RF64 the length comes from ds64, and the chunk's own 32-bit size is ignored,
                // also for finding the next chunk.
                const int64 largoDatos = rf64 ? largoDatos64 : (int64) largo;
                if (! f.contiene (cuerpo, largoDatos))
                    return {};
                c.inicioDatos = cuerpo;
                // Rounds down: 1003 bytes of 16-bit stereo give 250 frames, and the last 3 bytes
                // belong to none.
                c.fotogramas = largoDatos / c.bytesFotograma();
                siguiente = cuerpo + largoDatos + (largoDatos & 1);
                conDatos = true;
            }
            else if (! f.contiene (cuerpo, largo))
            {
                return {};      // any other chunk, metadata included, must lie inside the file
            }
            pos = siguiente;
        }

        if (! conDatos)
            return {};
        return c;
    }

    // The sample rate of a COMM chunk's 80-bit extended float, read as the AIFF reader reads it: a whole
    // number of Hz, 0 for anything it would not take.
    int frecuenciaExtendida (const uint8* b) noexcept
    {
        if ((b[0] & 0x80) != 0 || b[0] != 0x40 || b[1] > 0x1c)
            return 0;
        // The exponent is biased by 16383 and the top 32 mantissa bits are read, hence 16383 + 31.
        // For 44100 Hz the exponent is 0x400E (16398) and the mantissa begins AC440000: shifted
        // right by 16 it is 0xAC44, 44100.
        const int desplazamiento = 16414 - (int) be (b, 2);
        if (desplazamiento < 0 || desplazamiento > 31)
            return 0;
        return (int) (be (b + 2, 4) >> desplazamiento);
    }

    std::optional<CabeceraAudio> cabeceraAiff (const Fuente& f)
    {
        uint8 h[8];
        if (! f.leer (4, h, 4))
            return {};
        const int64 fin = std::min<int64> ((int64) be (h, 4) + 8, f.tamano);

        CabeceraAudio c;
        c.aiff = true;
        // -1 also means that no COMM has been seen yet; an empty file declares 0, which counts as
        // seen.
        int64 declarados = -1, pos = 12;
        bool conDatos = false;
        for (int trozos = 0; pos < fin; ++trozos)
        {
            if (trozos >= cabecera_audio::trozosMaximos || ! f.leer (pos, h, 8))
                return {};
            const uint32 largo = be (h + 4, 4);
            const int64 cuerpo = pos + 8;
            if (! f.contiene (cuerpo, largo))
                return {};

            if (es (h, "COMM"))
            {
                uint8 b[22] = {};
                // 18 bytes is the plain AIFF form; a longer one needs 22 to hold the whole
                // compression code.
                if (declarados >= 0 || conDatos || largo < 18 || (largo > 18 && largo < 22) || largo > 1024
                    || ! f.leer (cuerpo, b, largo > 18 ? 22 : 18))
                    return {};
                c.canales = (int) be (b, 2);
                const uint32 cuantos = be (b + 2, 4);
                c.bitsMuestra = (int) be (b + 6, 2);
                c.frecuencia = frecuenciaExtendida (b + 8);
                c.granFinal = true;
                if (largo > 18)
                {
                    if (es (b + 18, "sowt"))
                        c.granFinal = false;
                    else if (es (b + 18, "fl32") || es (b + 18, "FL32"))
                        c.flotante = true;
                    else if (! es (b + 18, "NONE") && ! es (b + 18, "twos"))
                        return {};
                }
                // The reader keeps the frame count in a signed 32-bit field.
                if (cuantos > 0x7fffffffu || ! muestraAdmitida (c.canales, c.bitsMuestra, c.flotante, c.frecuencia))
                    return {};
                declarados = (int64) cuantos;
            }
            else if (es (h, "SSND"))
            {
                uint8 b[8];
                // SSND opens with two 4-byte fields, offset and block size, and only the offset is
                // used. Requiring 8 bytes also keeps `largo - 8` below from wrapping.
                if (declarados < 0 || conDatos || largo < 8 || ! f.leer (cuerpo, b, 8))
                    return {};
                const uint32 desplazamiento = be (b, 4);
                if (desplazamiento > largo - 8)
                    return {};
                c.inicioDatos = cuerpo + 8 + (int64) desplazamiento;
                c.fotogramas = declarados;
                // The frames COMM declares must all be in the chunk: then every reader has the same length.
                if (c.bytesDatos() > (int64) (largo - 8 - desplazamiento))
                    return {};
                conDatos = true;
            }
            const int64 finTrozo = cuerpo + (int64) largo;
            pos = finTrozo + (finTrozo & 1);
        }

        // The reader keeps the FORM size in a signed 32-bit field too.
        if (! conDatos || c.inicioDatos + c.bytesDatos() > 0x7fffffff)
            return {};
        return c;
    }
}

std::optional<CabeceraAudio> leerCabeceraAudio (juce::InputStream& entrada)
{
    const Fuente f { entrada, entrada.getTotalLength() };
    uint8 h[12];
    // A stream that reports a negative length is refused here as well.
    if (f.tamano < 12 || ! f.leer (0, h, 12))
        return {};
    if ((es (h, "RIFF") || es (h, "RF64")) && es (h + 8, "WAVE"))
        return cabeceraWav (f, es (h, "RF64"));
    if (es (h, "FORM") && (es (h + 8, "AIFF") || es (h + 8, "AIFC")))
        return cabeceraAiff (f);
    return {};
}

std::optional<CabeceraAudio> leerCabeceraAudio (const juce::File& archivo)
{
    if (! archivo.existsAsFile())
        return {};
    juce::FileInputStream entrada (archivo);
    if (! entrada.openedOk())
        return {};
    return leerCabeceraAudio (entrada);
}

std::optional<CabeceraAudio> leerCabeceraAudio (const void* datos, size_t tamano)
{
    if (datos == nullptr)
        return {};
    // `false` makes the stream read the caller's memory without copying it; the result holds only
    // numbers, so the memory need not outlive the call.
    juce::MemoryInputStream entrada (datos, tamano, false);
    return leerCabeceraAudio (entrada);
}
