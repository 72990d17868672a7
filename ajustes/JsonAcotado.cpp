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

    // The number that starts at `pos` (a '-' or a digit), by JSON's own grammar: an optional '-', then 0 or
    // a digit 1-9 and more digits, an optional fraction of one digit or more, an optional exponent of one
    // digit or more. Its value, as from_chars reads it, must be zero or a finite double of normal range.
    // What JUCE's parser is handed is that value's own spelling, never the file's: JUCE reads at most 18
    // digits (zeros after the point count) into a 64-bit integer, reads an exponent above 309 as an
    // infinity whatever the digits before it ("0e400"), and takes any character after a '-' for a digit.
    // An integer whose digits fit a signed 64-bit integer, which JUCE reads exactly, keeps its spelling;
    // anything else becomes the shortest text that reads back as the same double, in scientific form.
    // False when refused; otherwise `fin` is where the number ends.
    bool numeroJson (std::string_view t, size_t pos, size_t& fin, std::string& salida)
    {
        size_t i = pos;
        if (t[i] == '-')
            ++i;
        const size_t inicioCifras = i;
        if (i >= t.size() || ! esDigito (t[i]))
            return false;
        if (t[i] == '0')
            ++i;
        else
            while (i < t.size() && esDigito (t[i]))
                ++i;
        if (i < t.size() && esDigito (t[i]))
            return false;   // a leading zero

        bool entero = true;
        if (i < t.size() && t[i] == '.')
        {
            entero = false;
            const size_t j = ++i;
            while (i < t.size() && esDigito (t[i]))
                ++i;
            if (i == j)
                return false;
        }
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E'))
        {
            entero = false;
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-'))
                ++i;
            const size_t j = i;
            while (i < t.size() && esDigito (t[i]))
                ++i;
            if (i == j)
                return false;
        }
        fin = i;

        double valor = 0.0;
        const auto r = std::from_chars (t.data() + pos, t.data() + fin, valor);
        if (r.ec != std::errc() || r.ptr != t.data() + fin || ! std::isfinite (valor))
            return false;
        if (valor != 0.0 && std::abs (valor) < std::numeric_limits<double>::min())
            return false;   // below the normal range: JUCE's reader gives 0 for these

        long long comoEntero = 0;
        if (entero && std::from_chars (t.data() + inicioCifras, t.data() + fin, comoEntero).ec == std::errc())
        {
            salida.append (t.data() + pos, fin - pos);
            return true;
        }
        char cifras[32];
        const auto escrito = std::to_chars (cifras, cifras + sizeof (cifras), valor, std::chars_format::scientific);
        salida.append (cifras, escrito.ptr);
        return true;
    }

    // The shortest text that reads back as `valor` exactly; ".0" keeps a whole number a double.
    std::string textoDouble (double valor)
    {
        char cifras[32];
        const auto escrito = std::to_chars (cifras, cifras + sizeof (cifras), valor);
        std::string s (cifras, escrito.ptr);
        if (s.find_first_of (".e") == std::string::npos)
            s += ".0";
        return s;
    }

    void escribirValor (juce::MemoryOutputStream& salida, const juce::var& v, int sangria)
    {
        const auto espacios = [&salida] (int n) { salida.writeRepeatedByte (' ', static_cast<size_t> (n)); };
        const char* const nuevaLinea = "\r\n";

        if (v.isString())
        {
            salida << '"' << juce::JSON::escapeString (v.toString()) << '"';
        }
        else if (v.isBool())
        {
            salida << (static_cast<bool> (v) ? "true" : "false");
        }
        else if (v.isInt() || v.isInt64())
        {
            salida << juce::String (static_cast<juce::int64> (v));
        }
        else if (v.isDouble())
        {
            const auto d = static_cast<double> (v);
            salida << (std::isfinite (d) ? juce::String (textoDouble (d)) : juce::String ("null"));
        }
        else if (const auto* lista = v.getArray())
        {
            salida << '[';
            if (! lista->isEmpty())
            {
                salida << nuevaLinea;
                for (int i = 0; i < lista->size(); ++i)
                {
                    espacios (sangria + 2);
                    escribirValor (salida, lista->getReference (i), sangria + 2);
                    salida << (i < lista->size() - 1 ? "," : "") << nuevaLinea;
                }
                espacios (sangria);
            }
            salida << ']';
        }
        else if (auto* objeto = v.getDynamicObject())
        {
            const auto& propiedades = objeto->getProperties();
            salida << '{' << nuevaLinea;
            for (int i = 0; i < propiedades.size(); ++i)
            {
                espacios (sangria + 2);
                salida << '"' << juce::JSON::escapeString (propiedades.getName (i).toString()) << "\": ";
                escribirValor (salida, propiedades.getValueAt (i), sangria + 2);
                salida << (i < propiedades.size() - 1 ? "," : "") << nuevaLinea;
            }
            espacios (sangria);
            salida << '}';
        }
        else
        {
            salida << "null";   // nothing, undefined, a method or binary data: none of them has a JSON form
        }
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
            else if (c == '+' || c == '.')
            {
                return std::nullopt;   // outside a string, only inside a number, which the branch below reads
            }
            else if (esDigito (c) || c == '-')
            {
                size_t fin = i;
                if (! numeroJson (t, i, fin, salida))
                    return std::nullopt;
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

    juce::String escribir (const juce::var& valor)
    {
        juce::MemoryOutputStream salida;
        escribirValor (salida, valor, 0);
        return salida.toUTF8();
    }

    std::optional<double> numero (const juce::var& valor)
    {
        if (valor.isArray() || valor.isObject() || valor.isMethod() || valor.isBinaryData())
            return std::nullopt;
        if (! valor.isString())
        {
            const auto d = static_cast<double> (valor);
            return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
        }

        // As JUCE reads text as a number: leading spaces, a sign, the longest number there; else 0.
        const auto texto = valor.toString().trimStart().toStdString();
        std::string_view t (texto);
        if (! t.empty() && t.front() == '+')
            t.remove_prefix (1);
        double d = 0.0;
        const auto r = std::from_chars (t.data(), t.data() + t.size(), d);
        if (r.ec == std::errc::result_out_of_range)
        {
            // Beyond a double: as C reads it, an infinity (refused below) or a zero with its sign.
            static const locale_t c = newlocale (LC_ALL_MASK, "C", nullptr);
            const std::string cifras (t.data(), static_cast<size_t> (r.ptr - t.data()));
            d = strtod_l (cifras.c_str(), nullptr, c);
        }
        else if (r.ec != std::errc())
        {
            d = 0.0;
        }
        // "nan", "inf" and "infinity" are what from_chars reads them as, and refused like an overflow.
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }
}
