#include "ajustes/Utf8.h"

#include <string>

namespace
{
    // U+FFFD REPLACEMENT CHARACTER in UTF-8.
    constexpr char sustituto[] = "\xef\xbf\xbd";

    bool entre (unsigned char b, unsigned char desde, unsigned char hasta) noexcept
    {
        return b >= desde && b <= hasta;
    }
}

size_t secuenciaUtf8 (std::string_view bytes, size_t i, size_t& invalidos) noexcept
{
    const auto n = bytes.size();
    const auto b = static_cast<unsigned char> (bytes[i]);
    invalidos = 1;

    if (b < 0x80)
        return b == 0 ? 0 : 1;

    // Length and the allowed range of the second byte (Unicode's table of well-formed sequences: no
    // overlong forms, no surrogates, nothing above U+10FFFF).
    size_t largo = 0;
    unsigned char desde = 0x80, hasta = 0xbf;
    if (b >= 0xc2 && b <= 0xdf)         largo = 2;
    else if (b == 0xe0)                 { largo = 3; desde = 0xa0; }
    else if (b == 0xed)                 { largo = 3; hasta = 0x9f; }
    else if (b >= 0xe1 && b <= 0xef)    largo = 3;
    else if (b == 0xf0)                 { largo = 4; desde = 0x90; }
    else if (b >= 0xf1 && b <= 0xf3)    largo = 4;
    else if (b == 0xf4)                 { largo = 4; hasta = 0x8f; }
    else                                return 0;

    size_t validos = 1;
    while (validos < largo && i + validos < n
           && entre (static_cast<unsigned char> (bytes[i + validos]), validos == 1 ? desde : 0x80, validos == 1 ? hasta : 0xbf))
        ++validos;

    if (validos == largo)
        return largo;

    // The maximal subpart that could have begun a sequence counts as one invalid character.
    invalidos = validos;
    return 0;
}

bool esUtf8Valido (std::string_view bytes) noexcept
{
    size_t invalidos = 0;
    for (size_t i = 0; i < bytes.size();)
    {
        const auto largo = secuenciaUtf8 (bytes, i, invalidos);
        if (largo == 0)
            return false;
        i += largo;
    }
    return true;
}

juce::String textoDeBytes (std::string_view bytes)
{
    std::string limpio;
    limpio.reserve (bytes.size());

    size_t invalidos = 0;
    for (size_t i = 0; i < bytes.size();)
    {
        const auto largo = secuenciaUtf8 (bytes, i, invalidos);
        if (largo > 0)
        {
            limpio.append (bytes.data() + i, largo);
            i += largo;
        }
        else
        {
            limpio += sustituto;   // also for a NUL, which would end the text early
            i += invalidos;
        }
    }

    return juce::String::fromUTF8 (limpio.data(), static_cast<int> (limpio.size()));
}
