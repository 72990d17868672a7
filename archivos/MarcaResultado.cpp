/*
 * Writes a short text mark into finished WAV, AIFF and FLAC files and finds it again, so that
 * earlier results can be left out of new work. Marking goes from the file's first four bytes to a
 * walk over its chunks or blocks, and only a file whose structure adds up is changed. WAV and AIFF
 * get a chunk appended in place; FLAC is written again with one more metadata block. Finding uses
 * the same walks. Marking twice adds nothing, because a mark already there counts as done. The
 * last functions apply name and mark to a list of paths.
 */
#include "archivos/MarcaResultado.h"

#include "ajustes/Idioma.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Files from outside: a bounded walk, whatever their headers claim.
    constexpr int maximoTrozos = 4096;
    // The longest text compared with the mark. In AIFF and FLAC a larger block is stepped over
    // without being read.
    constexpr uint32_t maximoTextoMarca = 4096;
    // The identifier that opens the FLAC application block: reescribirFlac writes it and leerFlac
    // asks for it before comparing the text.
    const char idAplicacion[4] = { 'V', 'V', 'S', 'T' };

    // An open file descriptor, closed on every way out.
    struct Descriptor
    {
        // Takes the result of open as it is, even a negative one; callers test `fd` afterwards and
        // the destructor skips it.
        explicit Descriptor (int f) : fd (f) {}
        ~Descriptor()           { if (fd >= 0) ::close (fd); }
        // A copy would close the same descriptor twice, and by then the number might belong to
        // another file.
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;
        int fd;
    };

    // All or nothing: reaching the end of the file before `n` bytes is a failure, like a read
    // error. The place is given each time, so the descriptor's own position plays no part.
    bool leerEn (int fd, uint64_t donde, void* destino, size_t n)
    {
        auto* p = static_cast<char*> (destino);
        while (n > 0)
        {
            const auto leidos = ::pread (fd, p, n, static_cast<off_t> (donde));
            if (leidos < 0 && errno == EINTR)
                continue;
            if (leidos <= 0)
                return false;
            p += leidos;
            donde += static_cast<uint64_t> (leidos);
            n -= static_cast<size_t> (leidos);
        }
        return true;
    }

    // Used both to append past the end and to overwrite a few header bytes in place. After a
    // false, part of the data may already be written.
    bool escribirEn (int fd, uint64_t donde, const void* origen, size_t n)
    {
        const auto* p = static_cast<const char*> (origen);
        while (n > 0)
        {
            const auto escritos = ::pwrite (fd, p, n, static_cast<off_t> (donde));
            if (escritos < 0 && errno == EINTR)
                continue;
            if (escritos <= 0)
                return false;
            p += escritos;
            donde += static_cast<uint64_t> (escritos);
            n -= static_cast<size_t> (escritos);
        }
        return true;
    }

    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would not fit. The bytes 10 02 00 00 give 528 here, and be32 reads the same number from
    // 00 00 02 10.
    uint32_t le32 (const uint8_t* b) { return uint32_t (b[0]) | uint32_t (b[1]) << 8 | uint32_t (b[2]) << 16 | uint32_t (b[3]) << 24; }
    uint64_t le64 (const uint8_t* b) { return uint64_t (le32 (b)) | uint64_t (le32 (b + 4)) << 32; }
    uint32_t be32 (const uint8_t* b) { return uint32_t (b[3]) | uint32_t (b[2]) << 8 | uint32_t (b[1]) << 16 | uint32_t (b[0]) << 24; }
    uint32_t be24 (const uint8_t* b) { return uint32_t (b[2]) | uint32_t (b[1]) << 8 | uint32_t (b[0]) << 16; }

    void ponerLe32 (uint8_t* b, uint32_t v)  { for (int i = 0; i < 4; ++i) b[i] = uint8_t (v >> (8 * i)); }
    void ponerLe64 (uint8_t* b, uint64_t v)  { for (int i = 0; i < 8; ++i) b[i] = uint8_t (v >> (8 * i)); }
    void ponerBe32 (uint8_t* b, uint32_t v)  { for (int i = 0; i < 4; ++i) b[3 - i] = uint8_t (v >> (8 * i)); }
    void ponerBe24 (uint8_t* b, uint32_t v)  { for (int i = 0; i < 3; ++i) b[2 - i] = uint8_t (v >> (8 * i)); }

    bool igual4 (const uint8_t* b, const char* id) { return std::memcmp (b, id, 4) == 0; }

    uint64_t longitud (int fd)
    {
        struct stat s {};
        // A failed fstat or a file that is not regular gives 0, which tipoDe refuses as too short,
        // so such a file is neither walked nor marked.
        return ::fstat (fd, &s) == 0 && S_ISREG (s.st_mode) ? static_cast<uint64_t> (s.st_size) : 0;
    }

    bool esMarca (const std::vector<uint8_t>& texto)
    {
        const auto m = juce::String ("Velora Voice Studio");
        // Only the beginning has to match, so a mark is known whatever version or closing NUL
        // follows the name.
        return texto.size() >= static_cast<size_t> (m.length())
               && std::memcmp (texto.data(), m.toRawUTF8(), static_cast<size_t> (m.length())) == 0;
    }

    std::vector<uint8_t> bytesMarca()
    {
        const auto t = textoMarca();
        // Without a closing NUL: the WAV chunk adds its own, while AIFF and FLAC carry the length
        // alone.
        return std::vector<uint8_t> (t.toRawUTF8(), t.toRawUTF8() + t.getNumBytesAsUTF8());
    }

    //==========================================================================================================
    // RIFF (WAV, RF64, BW64): "RIFF" size "WAVE", then chunks of id, size (little-endian) and an even length.
    enum class Tipo { ninguno, wav, aiff, flac };

    struct Trozos
    {
        Tipo tipo = Tipo::ninguno;
        bool sesentaYCuatro = false;    // RF64/BW64: the sizes live in "ds64"
        // May be one more than the file's length, when the last chunk is odd and its pad byte is
        // absent. anadirTrozo relies on that to know that it must write the byte.
        uint64_t fin = 0;               // where the last chunk ends (with its pad byte)
        bool marcado = false;
        bool valido = false;            // the chunks fill the file exactly (a missing last pad byte allowed)
    };

    // Reads the INFO list's "ISFT" entries; true when one is the mark.
    bool infoConMarca (int fd, uint64_t inicio, uint32_t tam)
    {
        // A list needs its four-byte type, and the upper limit keeps a false size from asking for
        // a huge buffer.
        if (tam < 4 || tam > 65536)
            return false;
        std::vector<uint8_t> cuerpo (tam);
        if (! leerEn (fd, inicio, cuerpo.data(), tam) || ! igual4 (cuerpo.data(), "INFO"))
            return false;
        for (size_t p = 4; p + 8 <= tam;)
        {
            const auto n = le32 (cuerpo.data() + p + 4);
            // `p + 8 <= tam` holds here, so the subtraction cannot wrap. With `n` held to the
            // list's size, the step below cannot overflow either.
            if (n > tam - p - 8)
                return false;
            if (igual4 (cuerpo.data() + p, "ISFT") && n <= maximoTextoMarca
                && esMarca (std::vector<uint8_t> (cuerpo.begin() + long (p + 8), cuerpo.begin() + long (p + 8 + n))))
                return true;
            p += 8 + n + (n & 1);
        }
        return false;
    }

    // Walks the chunks from byte 12 and sets `valido` only when they account for the whole file.
    // Early returns leave it false but keep the type and a mark already found, which is enough for
    // tieneMarcaDeResultado.
    Trozos leerRiff (int fd, uint64_t largo)
    {
        Trozos t;
        uint8_t cabecera[12];
        if (largo < 12 || ! leerEn (fd, 0, cabecera, 12) || ! igual4 (cabecera + 8, "WAVE"))
            return t;
        t.sesentaYCuatro = igual4 (cabecera, "RF64") || igual4 (cabecera, "BW64");
        if (! t.sesentaYCuatro && ! igual4 (cabecera, "RIFF"))
            return t;
        t.tipo = Tipo::wav;

        uint64_t tamDatos64 = 0;
        uint64_t p = 12;
        for (int i = 0; i < maximoTrozos && p + 8 <= largo; ++i)
        {
            uint8_t h[8];
            if (! leerEn (fd, p, h, 8))
                return t;
            uint64_t tam = le32 (h + 4);
            // A 64-bit file must have "ds64" as its first chunk. Its body starts with the 8-byte
            // RIFF size, and the data size follows at offset 8.
            if (t.sesentaYCuatro && i == 0)
            {
                uint8_t ds[28];
                if (! igual4 (h, "ds64") || tam < 28 || ! leerEn (fd, p + 8, ds, 28))
                    return t;
                tamDatos64 = le64 (ds + 8);
            }
            // 0xffffffff in the 32-bit field means that the real size is the one from "ds64".
            // Other chunks use their own field.
            if (t.sesentaYCuatro && igual4 (h, "data") && tam == 0xffffffffu)
                tam = tamDatos64;
            if (tam > largo - p - 8)
            {
                // Only the last chunk may lack its pad byte.
                if (tam + 8 + p != largo + 1 || (tam & 1) == 0)
                    return t;
                p = largo + 1;
                break;
            }
            if (igual4 (h, "LIST") && infoConMarca (fd, p + 8, static_cast<uint32_t> (tam)))
                t.marcado = true;
            // Chunks start at even offsets, so an odd size takes one more byte. In a file of 51
            // bytes, a last chunk at 36 with 7 bytes moves `p` to 52, one past the end, which is
            // the absent pad byte.
            p += 8 + tam + (tam & 1);
        }
        if (p < largo)
            return t;   // bytes no chunk accounts for (or too many chunks)
        t.fin = p;
        t.valido = true;
        return t;
    }

    //==========================================================================================================
    // AIFF/AIFC: "FORM" size "AIFF"|"AIFC", then chunks of id, size (big-endian) and an even length.
    Trozos leerAiff (int fd, uint64_t largo)
    {
        Trozos t;
        uint8_t cabecera[12];
        if (largo < 12 || ! leerEn (fd, 0, cabecera, 12) || ! igual4 (cabecera, "FORM")
            || ! (igual4 (cabecera + 8, "AIFF") || igual4 (cabecera + 8, "AIFC")))
            return t;
        // From here the walk is that of leerRiff with big-endian sizes and no 64-bit form; the
        // mark is looked for in "ANNO" chunks.
        t.tipo = Tipo::aiff;
        uint64_t p = 12;
        for (int i = 0; i < maximoTrozos && p + 8 <= largo; ++i)
        {
            uint8_t h[8];
            if (! leerEn (fd, p, h, 8))
                return t;
            const uint64_t tam = be32 (h + 4);
            if (tam > largo - p - 8)
            {
                if (tam + 8 + p != largo + 1 || (tam & 1) == 0)
                    return t;
                p = largo + 1;
                break;
            }
            // A chunk that is too long or cannot be read only fails to count as the mark; the walk
            // goes on after it.
            if (igual4 (h, "ANNO") && tam <= maximoTextoMarca)
            {
                std::vector<uint8_t> texto (static_cast<size_t> (tam));
                if (leerEn (fd, p + 8, texto.data(), texto.size()) && esMarca (texto))
                    t.marcado = true;
            }
            p += 8 + tam + (tam & 1);
        }
        if (p < largo)
            return t;
        t.fin = p;
        t.valido = true;
        return t;
    }

    //==========================================================================================================
    // FLAC: "fLaC", then metadata blocks (a flag for the last one, a type, a 24-bit big-endian length),
    // STREAMINFO first, then the audio frames.
    struct Bloques
    {
        bool flac = false;
        // The metadata blocks reached the one flagged as last without leaving the file. The audio
        // frames are not examined.
        bool valido = false;
        bool marcado = false;
        // Where the mark's block is inserted: 4 bytes of signature, 4 of block header and 34 of
        // content put it at byte 42.
        uint64_t finStreaminfo = 0;
        bool streaminfoUltimo = false;
    };

    Bloques leerFlac (int fd, uint64_t largo)
    {
        Bloques b;
        uint8_t firma[4];
        // 42 bytes is the least a signature and a STREAMINFO block can take.
        if (largo < 42 || ! leerEn (fd, 0, firma, 4) || ! igual4 (firma, "fLaC"))
            return b;
        b.flac = true;
        uint64_t p = 4;
        for (int i = 0; i < maximoTrozos; ++i)
        {
            uint8_t h[4];
            if (p + 4 > largo || ! leerEn (fd, p, h, 4))
                return b;
            const bool ultimo = (h[0] & 0x80) != 0;
            const int tipo = h[0] & 0x7f;
            const uint64_t tam = be24 (h + 1);
            // Refuses a block that runs past the file, a first block that is not a 34-byte
            // STREAMINFO, a second STREAMINFO, and type 127, which the format forbids. `p + 4 <=
            // largo` was checked above, so the subtraction cannot wrap.
            if (tam > largo - p - 4 || (i == 0 && (tipo != 0 || tam != 34)) || (i > 0 && tipo == 0) || tipo == 127)
                return b;
            if (i == 0)
            {
                b.finStreaminfo = p + 4 + tam;
                b.streaminfoUltimo = ultimo;
            }
            // Type 2 is the application block. Its size includes the four identifier bytes, so a
            // smaller one cannot be compared.
            if (tipo == 2 && tam >= 4 && tam <= maximoTextoMarca)
            {
                std::vector<uint8_t> cuerpo (static_cast<size_t> (tam));
                if (leerEn (fd, p + 4, cuerpo.data(), cuerpo.size()) && igual4 (cuerpo.data(), idAplicacion)
                    && esMarca (std::vector<uint8_t> (cuerpo.begin() + 4, cuerpo.end())))
                    b.marcado = true;
            }
            p += 4 + tam;
            if (ultimo)
            {
                b.valido = true;
                return b;
            }
        }
        // Reached when the block limit runs out before a last block; `valido` stays false and the
        // file is not marked.
        return b;
    }

    Tipo tipoDe (int fd, uint64_t largo)
    {
        // Judged by content, so a wrong extension does not matter. This only chooses a reader,
        // which then checks the rest of the header itself.
        uint8_t firma[4];
        if (largo < 4 || ! leerEn (fd, 0, firma, 4))
            return Tipo::ninguno;
        if (igual4 (firma, "RIFF") || igual4 (firma, "RF64") || igual4 (firma, "BW64"))
            return Tipo::wav;
        if (igual4 (firma, "FORM"))
            return Tipo::aiff;
        if (igual4 (firma, "fLaC"))
            return Tipo::flac;
        return Tipo::ninguno;
    }

    //==========================================================================================================
    // Appends `trozo` (already padded to an even length) after the chunks, then sets the header's size: a
    // reader sees the old, complete file until the size covers the new chunk. Undone on any failure.
    Marcado anadirTrozo (int fd, const Trozos& t, uint64_t largo, const std::vector<uint8_t>& trozo, bool grandeEndian)
    {
        const uint64_t nuevoFin = t.fin + trozo.size();
        // The header's size leaves out its own first 8 bytes: chunks ending at 1044 and a new one
        // of 46 give an end of 1090 and a size of 1082.
        const uint64_t tamForma = nuevoFin - 8;
        // A plain RIFF or AIFF header has 32 bits for its size. When the mark would pass that, the
        // file is left as it is and still counts as usable.
        if (! t.sesentaYCuatro && tamForma > 0xffffffffu)
            return Marcado::noAplica;

        std::vector<uint8_t> conRelleno;
        if (t.fin > largo)
            conRelleno.push_back (0);   // the last chunk's missing pad byte
        conRelleno.insert (conRelleno.end(), trozo.begin(), trozo.end());

        const auto deshacer = [&]
        {
            if (::ftruncate (fd, static_cast<off_t> (largo)) != 0)
                juce::Logger::writeToLog ("marca: no se pudo deshacer el trozo añadido");
            return Marcado::fallo;
        };
        // Writing starts at the real end of the file. With a length of 51 and `fin` at 52, the pad
        // byte fills 51 and the chunk begins at 52. The sync comes before the header changes, so
        // the size on disk does not get ahead of the data it covers.
        if (! escribirEn (fd, largo, conRelleno.data(), conRelleno.size()) || ::fsync (fd) != 0)
            return deshacer();

        uint8_t tam[8];
        bool ok = false;
        if (t.sesentaYCuatro)
        {
            ponerLe64 (tam, tamForma);
            // Offset 20 is 12 bytes of file header plus the 8 of the "ds64" chunk's own header.
            // The 32-bit size at offset 4 is left alone.
            ok = escribirEn (fd, 20, tam, 8);   // the RIFF size in "ds64"
        }
        else
        {
            if (grandeEndian)
                ponerBe32 (tam, static_cast<uint32_t> (tamForma));
            else
                ponerLe32 (tam, static_cast<uint32_t> (tamForma));
            ok = escribirEn (fd, 4, tam, 4);
        }
        if (! ok || ::fsync (fd) != 0)
            return deshacer();
        return Marcado::hecho;
    }

    std::vector<uint8_t> trozoInfo()
    {
        auto texto = bytesMarca();
        texto.push_back (0);                       // INFO strings end in NUL
        // Counted with the NUL but before the padding: the chunk's size states the real length,
        // and readers skip the pad byte by themselves.
        const auto n = static_cast<uint32_t> (texto.size());
        if (n & 1)
            texto.push_back (0);
        std::vector<uint8_t> t (20);
        std::memcpy (t.data(), "LIST", 4);
        // The list holds its type (4), the inner chunk's header (8) and the padded text. With a
        // five-character version the text is 25 bytes, 26 with the NUL, so the size is 38 and the
        // whole chunk 46.
        ponerLe32 (t.data() + 4, static_cast<uint32_t> (4 + 8 + texto.size()));
        std::memcpy (t.data() + 8, "INFO", 4);
        std::memcpy (t.data() + 12, "ISFT", 4);
        ponerLe32 (t.data() + 16, n);
        t.insert (t.end(), texto.begin(), texto.end());
        return t;
    }

    std::vector<uint8_t> trozoAnno()
    {
        auto texto = bytesMarca();
        // An annotation has no NUL. A text of 25 bytes is stated as 25 and padded to 26, which
        // makes a chunk of 34.
        const auto n = static_cast<uint32_t> (texto.size());
        if (n & 1)
            texto.push_back (0);
        std::vector<uint8_t> t (8);
        std::memcpy (t.data(), "ANNO", 4);
        ponerBe32 (t.data() + 4, n);
        t.insert (t.end(), texto.begin(), texto.end());
        return t;
    }

    // The FLAC again with the mark's block right after STREAMINFO, written beside it and renamed over it.
    Marcado reescribirFlac (const juce::File& archivo, int fd, uint64_t largo, const Bloques& b)
    {
        const auto temporal = juce::File (archivo.getFullPathName() + ".velora-marca");
        // A file left there by an interrupted run would make the O_EXCL below fail.
        temporal.deleteFile();
        Descriptor salida (::open (temporal.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (salida.fd < 0)
            return Marcado::fallo;
        const auto fallar = [&temporal]
        {
            temporal.deleteFile();
            return Marcado::fallo;
        };

        std::vector<uint8_t> inicio (static_cast<size_t> (b.finStreaminfo));
        if (! leerEn (fd, 0, inicio.data(), inicio.size()))
            return fallar();
        // Byte 4 is the first block's header, right after the signature, and its top bit is the
        // last-block flag.
        inicio[4] &= 0x7f;   // STREAMINFO is no longer the last block
        auto cuerpo = bytesMarca();
        std::vector<uint8_t> bloque (8);
        // The new block takes over the flag when STREAMINFO had it. Without this a reader would
        // either stop before the mark or take audio for metadata.
        bloque[0] = static_cast<uint8_t> ((b.streaminfoUltimo ? 0x80 : 0x00) | 2);
        // The length counts the identifier and the text but not the 4-byte header: a text of 25
        // bytes gives 29, in a block of 33.
        ponerBe24 (bloque.data() + 1, static_cast<uint32_t> (4 + cuerpo.size()));
        std::memcpy (bloque.data() + 4, idAplicacion, 4);
        bloque.insert (bloque.end(), cuerpo.begin(), cuerpo.end());
        if (! escribirEn (salida.fd, 0, inicio.data(), inicio.size())
            || ! escribirEn (salida.fd, inicio.size(), bloque.data(), bloque.size()))
            return fallar();

        // The two positions differ by the size of the added block, and everything after STREAMINFO
        // is copied unchanged. Seek points in a FLAC count from the first audio frame, so the
        // shift does not upset them.
        uint64_t leido = b.finStreaminfo, escrito = inicio.size() + bloque.size();
        std::vector<uint8_t> tramo (1 << 16);
        while (leido < largo)
        {
            const auto n = static_cast<size_t> (std::min<uint64_t> (tramo.size(), largo - leido));
            if (! leerEn (fd, leido, tramo.data(), n) || ! escribirEn (salida.fd, escrito, tramo.data(), n))
                return fallar();
            leido += n;
            escrito += n;
        }
        // The copy is on disk before it takes the name, so a power cut cannot leave a half-written
        // file in place of the old one.
        if (::fsync (salida.fd) != 0)
            return fallar();
        if (std::rename (temporal.getFullPathName().toRawUTF8(), archivo.getFullPathName().toRawUTF8()) != 0)
            return fallar();
        return Marcado::hecho;
    }
}

juce::String textoMarca()
{
    // esMarca looks for the same beginning. If the name here changes, files marked earlier are
    // still known only while the old text is also accepted.
    return juce::String ("Velora Voice Studio ") + JUCE_APPLICATION_VERSION_STRING;
}

Marcado marcarResultado (const juce::File& archivo)
{
    struct stat s {};
    // lstat and O_NOFOLLOW both refuse a symbolic link: writing through one would change whatever
    // file it points to.
    if (::lstat (archivo.getFullPathName().toRawUTF8(), &s) != 0 || ! S_ISREG (s.st_mode))
        return Marcado::noAplica;
    Descriptor fd (::open (archivo.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (fd.fd < 0)
        return Marcado::fallo;
    const auto largo = longitud (fd.fd);

    switch (tipoDe (fd.fd, largo))
    {
        case Tipo::wav:
        {
            const auto t = leerRiff (fd.fd, largo);
            // A structure that does not add up is left untouched, because an appended chunk might
            // land where a reader would not find it. noAplica is not an error for the delivering
            // functions, which stop only at `fallo`.
            if (! t.valido)
                return Marcado::noAplica;
            return t.marcado ? Marcado::hecho : anadirTrozo (fd.fd, t, largo, trozoInfo(), false);
        }
        case Tipo::aiff:
        {
            const auto t = leerAiff (fd.fd, largo);
            if (! t.valido)
                return Marcado::noAplica;
            return t.marcado ? Marcado::hecho : anadirTrozo (fd.fd, t, largo, trozoAnno(), true);
        }
        case Tipo::flac:
        {
            const auto b = leerFlac (fd.fd, largo);
            if (! b.valido)
                return Marcado::noAplica;
            return b.marcado ? Marcado::hecho : reescribirFlac (archivo, fd.fd, largo, b);
        }
        case Tipo::ninguno:
            break;
    }
    return Marcado::noAplica;
}

bool tieneMarcaDeResultado (const juce::File& archivo)
{
    // Only regular files are opened: a FIFO or a device named like a clip must not block or be read.
    struct stat s {};
    // This follows symbolic links, unlike marcarResultado, since here the file is only read.
    if (::stat (archivo.getFullPathName().toRawUTF8(), &s) != 0 || ! S_ISREG (s.st_mode))
        return false;
    // O_NONBLOCK covers a path that turned into a FIFO after the check; opening it for reading
    // then returns at once.
    Descriptor fd (::open (archivo.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.fd < 0)
        return false;
    const auto largo = longitud (fd.fd);
    switch (tipoDe (fd.fd, largo))
    {
        // `valido` is not asked for: a mark found before the walk broke off still identifies the
        // file.
        case Tipo::wav:     return leerRiff (fd.fd, largo).marcado;
        case Tipo::aiff:    return leerAiff (fd.fd, largo).marcado;
        case Tipo::flac:    return leerFlac (fd.fd, largo).marcado;
        case Tipo::ninguno: break;
    }
    return false;
}

bool nombreDeResultado (const juce::File& archivo)
{
    if (! archivo.hasFileExtension ("wav;wave;aif;aiff;flac"))
        return false;
    auto nombre = archivo.getFileNameWithoutExtension();
    // "(2)", "(3)"… as JUCE appends them to a name taken.
    if (nombre.endsWithChar (')'))
    {
        // The last parenthesis. In a name with no number it is the suffix's own, so the text
        // inside it is not all digits and nothing is cut.
        const auto abre = nombre.lastIndexOfChar ('(');
        const auto numero = nombre.substring (abre + 1, nombre.length() - 1);
        // The suffix must stand directly before the number, so "take (2)" keeps its number and is
        // not taken for a result.
        if (abre > 0 && numero.isNotEmpty() && numero.containsOnly ("0123456789")
            && nombre.substring (0, abre).endsWith (" (Velora Voice)"))
            nombre = nombre.substring (0, abre);
    }
    // The suffix is 15 characters long, so a name made of it alone does not count.
    return nombre.endsWith (" (Velora Voice)") && nombre.length() > 15;
}

bool esResultadoAnterior (const juce::File& archivo)
{
    // The name is tried first as it needs no file access. It covers results that could not be
    // marked, and the mark covers those renamed since.
    return nombreDeResultado (archivo) || tieneMarcaDeResultado (archivo);
}

SinResultados quitarResultadosAnteriores (const juce::StringArray& rutas,
                                          const std::function<juce::File (const juce::String&)>& archivoDe)
{
    SinResultados r;
    std::vector<bool> resultado;
    bool otro = false;
    for (const auto& ruta : rutas)
    {
        const auto f = archivoDe (ruta);
        // Folders and paths that do not exist count as something else, not as results.
        const bool es = f.existsAsFile() && esResultadoAnterior (f);
        resultado.push_back (es);
        otro = otro || ! es;
    }
    // A second pass, because whether results are skipped depends on the whole list. Two results
    // and one other clip leave one path and `omitidos` at 2; two results alone both stay, with 0
    // skipped. The order of the paths is kept.
    for (int i = 0; i < rutas.size(); ++i)
    {
        if (otro && resultado[static_cast<size_t> (i)])
            ++r.omitidos;
        else
            r.quedan.add (rutas[i]);
    }
    return r;
}

juce::String textoOmitidos (int omitidos, const juce::String& opcion)
{
    // The singular is a sentence of its own because more than the number changes in both
    // languages.
    auto t = omitidos == 1 ? texto ("Se omitió 1 resultado anterior de Velora Voice Studio",
                                    "Skipped 1 earlier result of Velora Voice Studio")
                           : texto ("Se omitieron ", "Skipped ") + juce::String (omitidos)
                                 + texto (" resultados anteriores de Velora Voice Studio", " earlier results of Velora Voice Studio");
    // An empty `opcion` leaves out the parenthesis that tells how to include them.
    if (opcion.isNotEmpty())
        t << texto (" (con ", " (") << opcion << texto (" también se mejoran)", " enhances them too)");
    return t + ".";
}
