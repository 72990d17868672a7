#include "pistas/CabeceraFlac.h"

#include <cstring>

namespace
{
    constexpr juce::int64 bytesMinimosPorTrama = 8;   // header of 6, a subframe byte, the CRC-16's 2 less slack

    juce::int64 grande (const unsigned char* b, int n) noexcept
    {
        juce::int64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | b[i];
        return v;
    }
}

bool flacVerosimil (juce::InputStream& entrada)
{
    const auto tamano = entrada.getTotalLength();
    if (tamano < 42 || ! entrada.setPosition (0))
        return false;

    unsigned char cabecera[10] = {};
    if (entrada.read (cabecera, 10) != 10)
        return false;

    // An ID3v2 tag may come first; its size is four 7-bit bytes, plus a footer when flagged.
    juce::int64 inicio = 0;
    if (std::memcmp (cabecera, "ID3", 3) == 0)
    {
        if ((cabecera[6] | cabecera[7] | cabecera[8] | cabecera[9]) & 0x80)
            return false;
        inicio = 10 + ((juce::int64) cabecera[6] << 21 | (juce::int64) cabecera[7] << 14
                       | (juce::int64) cabecera[8] << 7 | (juce::int64) cabecera[9])
                 + ((cabecera[5] & 0x10) != 0 ? 10 : 0);
    }

    unsigned char b[42] = {};
    if (inicio + 42 > tamano || ! entrada.setPosition (inicio) || entrada.read (b, 42) != 42)
        return false;
    if (std::memcmp (b, "fLaC", 4) != 0 || (b[4] & 0x7f) != 0 || grande (b + 5, 3) != 34)
        return false;

    const unsigned char* info = b + 8;
    const auto bloqueMayor = grande (info + 2, 2);
    const auto campos = grande (info + 10, 8);   // rate 20 bits, channels 3, bits 5, total samples 36
    const auto frecuencia = campos >> 44;
    const auto bits = ((campos >> 36) & 0x1f) + 1;
    const auto muestras = campos & ((juce::int64 { 1 } << 36) - 1);
    if (bloqueMayor < 16 || frecuencia == 0 || bits < 4)
        return false;

    // The other metadata blocks, by their headers alone: each inside the file, none a second STREAMINFO
    // (a decoder would take that one instead, whatever this one said) and none of the invalid type 127.
    juce::int64 posicion = inicio + 42;
    for (bool ultimo = (b[4] & 0x80) != 0; ! ultimo;)
    {
        unsigned char h[4] = {};
        if (posicion + 4 > tamano || ! entrada.setPosition (posicion) || entrada.read (h, 4) != 4)
            return false;
        const int tipo = h[0] & 0x7f;
        if (tipo == 0 || tipo == 127)
            return false;
        ultimo = (h[0] & 0x80) != 0;
        posicion += 4 + grande (h + 1, 3);
        if (posicion > tamano)
            return false;
    }

    // 0 samples: the length is unknown, and the reader counts it by decoding the file once.
    const auto tramas = (muestras + bloqueMayor - 1) / bloqueMayor;
    return tramas <= (tamano - posicion) / bytesMinimosPorTrama;
}
