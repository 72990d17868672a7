#include "ajustes/JsonAcotado.h"
#include "tests/NumerosJson.h"
#include "tests/fuzz/Comun.h"

#include <cstring>

// The JSON pre-scan in front of JUCE's parser, on any bytes. What it accepts and JUCE parses: every number
// read is the number its text spells (as from_chars reads it, bit for bit), and the value written by the
// program's writer and read again is the same value, however many times.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    const std::string_view bytes (reinterpret_cast<const char*> (datos), n);
    const auto preparado = json_acotado::preparar (bytes);
    if (! preparado)
        return 0;
    const auto valor = json_acotado::analizar (bytes);
    if (valor.isVoid())
        return 0;

    // Each number as the text spells it. JUCE stops at the end of the first value and ignores the rest,
    // and an object keeps one entry per key, at the key's first place: compare only when both sides hold
    // the same numbers and the same keys.
    const auto tokens = numeros_json::delTexto (bytes);
    const auto leidos = numeros_json::delValor (valor);
    if (tokens.size() == leidos.size()
        && numeros_json::clavesDelTexto (bytes) == numeros_json::clavesDelValor (valor))
        for (size_t i = 0; i < tokens.size(); ++i)
        {
            double esperado = 0.0;
            fuzz::exigir (numeros_json::valor (tokens[i], esperado), "JUCE lee un número que el texto no escribe");
            fuzz::exigir (numeros_json::mismo (leidos[i], esperado), "JUCE lee otro número que el que dice el texto");
        }

    // Written and read again, twice: the same value.
    auto v = valor;
    for (int vuelta = 0; vuelta < 2; ++vuelta)
    {
        const auto texto = json_acotado::escribir (v).toStdString();
        auto otra = json_acotado::analizar (texto);
        fuzz::exigir (! otra.isVoid() || v.isVoid(), "lo escrito no se puede leer");
        fuzz::exigir (numeros_json::mismoValor (v, otra), "escrito y leído de nuevo no es el mismo valor");
        v = otra;
    }
    return 0;
}
