/*
 * Builds a float WAV header for a frame count fixed up front, then sends it and the samples to a
 * POSIX descriptor. The calls go abrir, escribir as often as needed, cerrar; abrir turns the
 * promised frames into a byte budget and escribir counts against it. A failed write or a sample
 * past the budget clears `bien` until a new abrir succeeds, so cerrar reports the failure even if
 * the caller ignored it.
 */
#include "pistas/ArchivoWav.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    static_assert (std::endian::native == std::endian::little, "the samples are written as they lie in memory");

    void poner16 (std::vector<std::uint8_t>& v, std::uint32_t x)
    {
        v.push_back (static_cast<std::uint8_t> (x));
        v.push_back (static_cast<std::uint8_t> (x >> 8));
    }

    void poner32 (std::vector<std::uint8_t>& v, std::uint32_t x)
    {
        // Low byte first, as RIFF wants: 60 goes out as 3C 00 00 00.
        for (int i = 0; i < 4; ++i)
            v.push_back (static_cast<std::uint8_t> (x >> (8 * i)));
    }

    void poner64 (std::vector<std::uint8_t>& v, std::uint64_t x)
    {
        for (int i = 0; i < 8; ++i)
            v.push_back (static_cast<std::uint8_t> (x >> (8 * i)));
    }

    void ponerId (std::vector<std::uint8_t>& v, const char* id)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back (static_cast<std::uint8_t> (id[i]));
    }
}

std::vector<std::uint8_t> ArchivoWav::cabecera (double frecuencia, int canales, juce::int64 frames)
{
    const auto bloque = static_cast<std::uint32_t> (canales) * 4;
    const auto tasa = static_cast<std::uint32_t> (std::lround (frecuencia));
    const auto datos = static_cast<std::uint64_t> (frames) * bloque;

    // "WAVE", fmt with its (empty) extension, fact, a 2-byte JUNK that puts the samples on a 4-byte boundary,
    // and the data chunk's header: readers of float WAV files (sox among them) expect the first two.
    constexpr std::uint64_t cabeceraRiff = 4 + (8 + 18) + (8 + 4) + (8 + 2) + 8;
    constexpr std::uint64_t tamanoDs64 = 28;
    // The RIFF size is 60 bytes more than the data, so it overflows first: 536870904 stereo frames
    // (4294967232 bytes) still fit, one more makes the file RF64.
    const bool rf64 = cabeceraRiff + datos > 0xffffffffu;

    std::vector<std::uint8_t> v;
    // 68 bytes of plain header plus 36 of ds64; in both forms the samples start at a multiple of
    // 4.
    v.reserve (104);
    ponerId (v, rf64 ? "RF64" : "RIFF");
    poner32 (v, rf64 ? 0xffffffffu : static_cast<std::uint32_t> (cabeceraRiff + datos));
    ponerId (v, "WAVE");

    if (rf64)
    {
        ponerId (v, "ds64");
        poner32 (v, static_cast<std::uint32_t> (tamanoDs64));
        poner64 (v, cabeceraRiff + 8 + tamanoDs64 + datos);   // RIFF size
        poner64 (v, datos);
        poner64 (v, static_cast<std::uint64_t> (frames));
        poner32 (v, 0);                                      // no table
    }

    ponerId (v, "fmt ");
    poner32 (v, 18);
    poner16 (v, 3);   // IEEE float
    poner16 (v, static_cast<std::uint32_t> (canales));
    poner32 (v, tasa);
    poner32 (v, tasa * bloque);
    poner16 (v, bloque);
    poner16 (v, 32);
    poner16 (v, 0);

    ponerId (v, "fact");
    poner32 (v, 4);
    // The field has 32 bits: a longer count is held at its maximum, and ds64 carries the true one.
    poner32 (v, static_cast<std::uint32_t> (std::min<std::uint64_t> (static_cast<std::uint64_t> (frames), 0xffffffffu)));

    ponerId (v, "JUNK");
    poner32 (v, 2);
    poner16 (v, 0);

    ponerId (v, "data");
    poner32 (v, rf64 ? 0xffffffffu : static_cast<std::uint32_t> (datos));
    return v;
}

ArchivoWav::~ArchivoWav()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool ArchivoWav::abrir (const juce::File& archivo, double frecuencia, int canales, juce::int64 frames)
{
    // The range is negated so that a NaN rate is refused too. All of this comes before O_TRUNC can
    // empty the file.
    if (descriptor >= 0 || canales < 1 || canales > 2 || frames < 1 || ! (frecuencia >= 1.0 && frecuencia <= 4.0e9))
        return false;

    descriptor = ::open (archivo.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;

    esperados = static_cast<std::uint64_t> (frames) * static_cast<std::uint64_t> (canales) * 4;
    escritos = 0;
    bien = true;
    const auto c = cabecera (frecuencia, canales, frames);
    // The header bypasses escribir, so it is not counted in `escritos`.
    return escribirBytes (c.data(), c.size());
}

bool ArchivoWav::escribirBytes (const void* datos, size_t bytes)
{
    const auto* p = static_cast<const char*> (datos);
    while (bien && bytes > 0)
    {
        // write may take only part of the request; the loop goes on from the first byte left.
        const auto n = ::write (descriptor, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure, since retrying it could loop for ever.
        if (n <= 0)
        {
            bien = false;   // a full disk, a vanished device: the file is no result
            break;
        }
        p += n;
        bytes -= static_cast<size_t> (n);
    }
    return bien;
}

bool ArchivoWav::escribir (const float* intercaladas, size_t muestras)
{
    const auto bytes = static_cast<std::uint64_t> (muestras) * 4;
    // Checked before writing: the header already states the length, so nothing may follow the
    // promised samples.
    if (descriptor < 0 || escritos + bytes > esperados)
        return bien = false;
    escritos += bytes;
    return escribirBytes (intercaladas, static_cast<size_t> (bytes));
}

bool ArchivoWav::cerrar()
{
    if (descriptor < 0)
        return false;
    const bool cerrado = ::close (descriptor) == 0;
    // Cleared even when close fails, or the destructor would close a number the system may have
    // given to another file.
    descriptor = -1;
    return bien && cerrado && escritos == esperados;
}
