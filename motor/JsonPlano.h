#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A strict reader for the small JSON objects an engine prints on one line (its report). Much stricter than
// JSON itself, so nothing of the engine's choosing reaches a general parser: a few KiB at most, shallow,
// short lists, strings of plain printable ASCII without escapes, numbers in JSON's own grammar and finite,
// no key twice in one object. Anything else is refused as a whole. Stateless, any thread.
namespace json_plano
{
    constexpr size_t maximoBytes = 4096;
    constexpr int maximaProfundidad = 3;     // the outer object counts as 1
    constexpr size_t maximoElementos = 32;   // members of an object, elements of a list
    constexpr size_t maximoTexto = 64;       // bytes of one string or key

    struct Miembro;

    struct Valor
    {
        enum class Tipo { nulo, logico, numero, texto, lista, objeto };

        Tipo tipo = Tipo::nulo;
        bool logico = false;
        double numero = 0.0;
        std::string texto;
        std::vector<Valor> lista;
        std::vector<Miembro> miembros;

        // The member called `clave` of an object, or nullptr.
        const Valor* miembro (std::string_view clave) const;
    };

    struct Miembro
    {
        std::string clave;
        Valor valor;
    };

    // The value `bytes` holds (white space around it allowed), or nothing when it breaks any rule above.
    std::optional<Valor> leer (std::string_view bytes);
}
