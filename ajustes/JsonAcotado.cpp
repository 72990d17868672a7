#include "ajustes/JsonAcotado.h"
#include "ajustes/Utf8.h"

#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace
{
    bool esDigito (char c) noexcept    { return c >= '0' && c <= '9'; }

    int valorHex (char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The four hex digits after "\u" at `pos`, or -1.
    int escapeU (std::string_view t, size_t pos) noexcept
    {
        if (pos + 6 > t.size() || t[pos] != '\\' || t[pos + 1] != 'u')
            return -1;
        int v = 0;
        for (size_t i = pos + 2; i < pos + 6; ++i)
        {
            const int h = valorHex (t[i]);
            if (h < 0)
                return -1;
            v = v * 16 + h;
        }
        return v;
    }

    void anadirUtf8 (std::string& s, char32_t c)
    {
        if (c < 0x80)
        {
            s.push_back (static_cast<char> (c));
        }
        else if (c < 0x800)
        {
            s.push_back (static_cast<char> (0xc0 | (c >> 6)));
            s.push_back (static_cast<char> (0x80 | (c & 0x3f)));
        }
        else if (c < 0x10000)
        {
            s.push_back (static_cast<char> (0xe0 | (c >> 12)));
            s.push_back (static_cast<char> (0x80 | ((c >> 6) & 0x3f)));
            s.push_back (static_cast<char> (0x80 | (c & 0x3f)));
        }
        else
        {
            s.push_back (static_cast<char> (0xf0 | (c >> 18)));
            s.push_back (static_cast<char> (0x80 | ((c >> 12) & 0x3f)));
            s.push_back (static_cast<char> (0x80 | ((c >> 6) & 0x3f)));
            s.push_back (static_cast<char> (0x80 | (c & 0x3f)));
        }
    }

    // Scans the number starting at `pos` as JUCE's parser would take it (digits, then a fraction and an
    // exponent when present) and says whether JUCE reads it safely and to a finite value. `fin` is where
    // it ends.
    bool numeroLegible (std::string_view t, size_t pos, size_t& fin)
    {
        size_t i = pos;
        int significativas = 0;
        while (i < t.size() && esDigito (t[i]))
        {
            if (significativas > 0 || t[i] != '0')
                ++significativas;
            ++i;
        }

        bool entero = true;
        if (i < t.size() && t[i] == '.')
        {
            entero = false;
            ++i;
            while (i < t.size() && esDigito (t[i]))
                ++i;
        }

        int cifrasExponente = 0;
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E'))
        {
            entero = false;
            size_t j = i + 1;
            if (j < t.size() && (t[j] == '+' || t[j] == '-'))
                ++j;
            while (j < t.size() && esDigito (t[j]))
            {
                if (cifrasExponente > 0 || t[j] != '0')
                    ++cifrasExponente;
                ++j;
            }
            i = j;
        }
        fin = i;

        // JUCE adds the integer digits into a 64-bit integer (also before a fraction) and the exponent digits
        // into an int, unchecked.
        if (significativas > 18 || cifrasExponente > 5)
            return false;
        if (entero)
            return true;

        // Beyond the range of a double either way (overflow or underflow) is refused.
        double valor = 0.0;
        const auto r = std::from_chars (t.data() + pos, t.data() + fin, valor);
        return r.ec == std::errc() && std::isfinite (valor);
    }
}

namespace json_acotado
{
    std::optional<std::string> preparar (std::string_view t)
    {
        if (t.size() > maximoBytes)
            return std::nullopt;
        if (t.size() >= 3 && t.substr (0, 3) == "\xef\xbb\xbf")
            t.remove_prefix (3);
        if (! esUtf8Valido (t))
            return std::nullopt;

        std::string salida;
        salida.reserve (t.size());
        int profundidad = 0;
        size_t i = 0;

        while (i < t.size())
        {
            const char c = t[i];

            if (c == '"' || c == '\'')
            {
                // A string, up to its own quote; escapes are copied except surrogates written as escapes.
                salida.push_back (c);
                ++i;
                while (i < t.size() && t[i] != c)
                {
                    if (t[i] != '\\')
                    {
                        salida.push_back (t[i++]);
                        continue;
                    }

                    const int u = escapeU (t, i);
                    if (u >= 0xd800 && u <= 0xdbff)
                    {
                        const int bajo = escapeU (t, i + 6);
                        if (bajo >= 0xdc00 && bajo <= 0xdfff)
                        {
                            anadirUtf8 (salida, 0x10000 + ((static_cast<char32_t> (u) - 0xd800) << 10)
                                                    + (static_cast<char32_t> (bajo) - 0xdc00));
                            i += 12;
                            continue;
                        }
                    }
                    if (u >= 0xd800 && u <= 0xdfff)
                    {
                        anadirUtf8 (salida, 0xfffd);   // half a pair stands for no character
                        i += 6;
                        continue;
                    }

                    salida.push_back (t[i++]);
                    if (i < t.size())
                        salida.push_back (t[i++]);
                }
                if (i < t.size())
                    salida.push_back (t[i++]);
                continue;
            }

            if (c == '{' || c == '[')
            {
                if (++profundidad > maximaProfundidad)
                    return std::nullopt;
            }
            else if (c == '}' || c == ']')
            {
                --profundidad;
            }
            else if (esDigito (c))
            {
                size_t fin = i;
                if (! numeroLegible (t, i, fin))
                    return std::nullopt;
                salida.append (t.data() + i, fin - i);
                i = fin;
                continue;
            }

            salida.push_back (c);
            ++i;
        }

        return salida;
    }

    juce::var analizar (std::string_view bytes)
    {
        const auto texto = preparar (bytes);
        if (! texto)
            return {};

        juce::var valor;
        if (! juce::JSON::parse (juce::String::fromUTF8 (texto->data(), static_cast<int> (texto->size())), valor).wasOk())
            return {};
        return valor;
    }

    juce::var leer (const juce::File& archivo)
    {
        if (! archivo.existsAsFile() || archivo.getSize() > static_cast<juce::int64> (maximoBytes))
            return {};

        juce::FileInputStream flujo (archivo);
        if (! flujo.openedOk())
            return {};

        // One byte more than allowed tells a file that grew since its size was taken.
        juce::MemoryBlock bytes;
        flujo.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maximoBytes + 1));
        return analizar ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });
    }

    std::optional<double> numero (const juce::var& valor)
    {
        if (valor.isArray() || valor.isObject() || valor.isMethod() || valor.isBinaryData())
            return std::nullopt;
        if (! valor.isString())
            return static_cast<double> (valor);

        // As JUCE reads text as a number: leading spaces, a sign, the longest number there; else 0.
        const auto texto = valor.toString().trimStart().toStdString();
        std::string_view t (texto);
        if (! t.empty() && t.front() == '+')
            t.remove_prefix (1);
        double d = 0.0;
        const auto r = std::from_chars (t.data(), t.data() + t.size(), d);
        if (r.ec == std::errc::result_out_of_range)
        {
            // Beyond a double: as C reads it, an infinity or a zero with its sign.
            static const locale_t c = newlocale (LC_ALL_MASK, "C", nullptr);
            const std::string cifras (t.data(), static_cast<size_t> (r.ptr - t.data()));
            return strtod_l (cifras.c_str(), nullptr, c);
        }
        return r.ec == std::errc() ? d : 0.0;
    }
}
