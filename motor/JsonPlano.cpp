/*
 * Parses one JSON value by recursive descent and returns it as a tree, or nothing at all. `leer`
 * checks the size, then drives a private Lector whose single cursor, `pos`, only moves forward.
 * `valor` looks at the next byte and hands over to the method for that kind of value; lists and
 * objects call `valor` again for their contents. A refused value may leave the cursor and the
 * output half done, so the refusal goes straight up to `leer`, which discards the whole tree.
 */
#include "motor/JsonPlano.h"

#include <charconv>
#include <cmath>

namespace json_plano
{
    // A plain scan, short because an object read here has at most maximoElementos members. On a
    // value that is not an object the vector is empty, so the answer is nullptr. The pointer goes
    // into this Valor and holds only while its members stay unchanged.
    const Valor* Valor::miembro (std::string_view clave) const
    {
        for (const auto& [k, v] : miembros)
            if (k == clave)
                return &v;
        return nullptr;
    }

    namespace
    {
        class Lector
        {
        public:
            explicit Lector (std::string_view t) : texto (t) {}

            // `profundidad` is the number of containers around this value, so a list or object is
            // entered with one more. Starting from 0, `[[[1]]]` reaches 3 and passes; a fourth
            // bracket makes 4 and is refused, which also bounds the recursion.
            bool valor (Valor& v, int profundidad)
            {
                espacios();
                if (pos >= texto.size())
                    return false;
                const char c = texto[pos];
                if (c == '{')  return objeto (v, profundidad + 1);
                if (c == '[')  return lista (v, profundidad + 1);
                if (c == '"')  { v.tipo = Valor::Tipo::texto; return cadena (v.texto); }
                if (c == '-' || (c >= '0' && c <= '9'))  return numero (v);
                // Words match as a prefix: for `nullx` this succeeds and leaves the `x`, which is
                // then refused as a separator or by `alFinal`.
                if (palabra ("null"))   { v.tipo = Valor::Tipo::nulo; return true; }
                if (palabra ("true"))   { v.tipo = Valor::Tipo::logico; v.logico = true; return true; }
                if (palabra ("false"))  { v.tipo = Valor::Tipo::logico; v.logico = false; return true; }
                return false;
            }

            bool alFinal()
            {
                espacios();
                return pos == texto.size();
            }

        private:
            void espacios()
            {
                while (pos < texto.size() && (texto[pos] == ' ' || texto[pos] == '\t' || texto[pos] == '\n' || texto[pos] == '\r'))
                    ++pos;
            }

            // Moves the cursor only on a match, so `valor` can try the next word from the same
            // place. Near the end `substr` comes out shorter, and a cut `tru` simply compares
            // unequal.
            bool palabra (std::string_view p)
            {
                if (texto.substr (pos, p.size()) != p)
                    return false;
                pos += p.size();
                return true;
            }

            static bool digito (char c)    { return c >= '0' && c <= '9'; }

            bool digitos()
            {
                const auto inicio = pos;
                while (pos < texto.size() && digito (texto[pos]))
                    ++pos;
                return pos > inicio;
            }

            // The grammar is walked by hand first because from_chars alone would also take forms
            // JSON does not have, such as `1.` or `-inf`.
            bool numero (Valor& v)
            {
                const auto inicio = pos;
                if (texto[pos] == '-')
                    ++pos;
                // A leading zero stands alone: in `012` the number ends after the 0, and the
                // caller then refuses the 1.
                if (pos < texto.size() && texto[pos] == '0')
                    ++pos;
                else if (! digitos())
                    return false;
                if (pos < texto.size() && texto[pos] == '.')
                {
                    ++pos;
                    if (! digitos())
                        return false;
                }
                if (pos < texto.size() && (texto[pos] == 'e' || texto[pos] == 'E'))
                {
                    ++pos;
                    if (pos < texto.size() && (texto[pos] == '+' || texto[pos] == '-'))
                        ++pos;
                    if (! digitos())
                        return false;
                }
                if (pos - inicio > 40)
                    return false;

                // from_chars: no locale, no overflow surprises; out of range is refused like a NaN.
                double d = 0.0;
                const auto* desde = texto.data() + inicio;
                const auto r = std::from_chars (desde, texto.data() + pos, d);
                if (r.ec != std::errc() || r.ptr != texto.data() + pos || ! std::isfinite (d))
                    return false;
                v.tipo = Valor::Tipo::numero;
                v.numero = d;
                return true;
            }

            // The caller must have seen the opening quote at `pos`. `destino` is written only once
            // the whole string has passed.
            bool cadena (std::string& destino)
            {
                ++pos;   // the opening quote
                const auto inicio = pos;
                while (pos < texto.size() && texto[pos] != '"')
                {
                    const auto c = static_cast<unsigned char> (texto[pos]);
                    if (c < 0x20 || c > 0x7e || c == '\\')
                        return false;
                    ++pos;
                }
                // Either the closing quote never came or the string is too long: 64 bytes pass, 65
                // do not. An empty string is accepted, also as a key.
                if (pos >= texto.size() || pos - inicio > maximoTexto)
                    return false;
                destino.assign (texto.substr (inicio, pos - inicio));
                ++pos;   // the closing quote
                return true;
            }

            bool lista (Valor& v, int profundidad)
            {
                if (profundidad > maximaProfundidad)
                    return false;
                v.tipo = Valor::Tipo::lista;
                ++pos;
                espacios();
                if (pos < texto.size() && texto[pos] == ']')
                {
                    ++pos;
                    return true;
                }
                for (;;)
                {
                    if (v.lista.size() >= maximoElementos)
                        return false;
                    // The element is read in place. The reference from `back()` stays good during
                    // the recursion, as the nested call grows only that element's own vectors.
                    v.lista.emplace_back();
                    if (! valor (v.lista.back(), profundidad))
                        return false;
                    espacios();
                    if (pos >= texto.size())
                        return false;
                    // The separator is consumed before it is judged. After a comma the loop
                    // insists on another value, so `[1,]` fails when `valor` meets the bracket.
                    if (texto[pos++] == ']')
                        return true;
                    if (texto[pos - 1] != ',')
                        return false;
                }
            }

            bool objeto (Valor& v, int profundidad)
            {
                if (profundidad > maximaProfundidad)
                    return false;
                v.tipo = Valor::Tipo::objeto;
                ++pos;
                espacios();
                if (pos < texto.size() && texto[pos] == '}')
                {
                    ++pos;
                    return true;
                }
                for (;;)
                {
                    if (v.miembros.size() >= maximoElementos)
                        return false;
                    espacios();
                    std::string clave;
                    if (pos >= texto.size() || texto[pos] != '"' || ! cadena (clave))
                        return false;
                    // Checked before the value is read, so `{"a":1,"a":2}` stops at the second key
                    // and no member ever hides another.
                    if (v.miembro (clave) != nullptr)
                        return false;
                    espacios();
                    if (pos >= texto.size() || texto[pos++] != ':')
                        return false;
                    Valor hijo;
                    if (! valor (hijo, profundidad))
                        return false;
                    v.miembros.push_back (Miembro { std::move (clave), std::move (hijo) });
                    espacios();
                    if (pos >= texto.size())
                        return false;
                    if (texto[pos++] == '}')
                        return true;
                    if (texto[pos - 1] != ',')
                        return false;
                }
            }

            std::string_view texto;
            size_t pos = 0;
        };
    }

    std::optional<Valor> leer (std::string_view bytes)
    {
        if (bytes.size() > maximoBytes)
            return {};
        Lector lector (bytes);
        Valor v;
        // `alFinal` refuses anything left but white space, so `{} {}` gives nothing; empty input
        // already fails in `valor`. The tree holds copies of its strings and does not depend on
        // `bytes` afterwards.
        if (! lector.valor (v, 0) || ! lector.alFinal())
            return {};
        return v;
    }
}
