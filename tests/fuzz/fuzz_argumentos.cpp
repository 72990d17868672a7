#include "ajustes/Utf8.h"
#include "app/ConsolaLote.h"
#include "app/LineaComandos.h"
#include "tests/fuzz/Comun.h"

#include <cmath>
#include <cstdlib>

// The command line and what the batch prints of it. Bytes cut at NULs are the arguments (valid UTF-8 only,
// as the app takes them). Any arguments: an accepted --intensidad or --fondo is a finite 0..100 that its text spells
// whole (a lone "." once read as 0), and a clip named by any argument is printed one record per line with no
// control character in it.
namespace
{
    // The value given to `opcion` ("--x v" or "--x=v"), last one wins, as the parser reads them.
    std::optional<juce::String> valorDe (const juce::StringArray& a, const juce::String& opcion)
    {
        std::optional<juce::String> v;
        for (int i = 1; i < a.size(); ++i)
        {
            if (a[i] == "--")
                break;
            if (a[i] == opcion && i + 1 < a.size())
                v = a[++i];
            else if (a[i].startsWith (opcion + "="))
                v = a[i].fromFirstOccurrenceOf ("=", false, false);
        }
        return v;
    }

    void comprobarPorcentaje (const juce::StringArray& a, const char* opcion, const std::optional<double>& leido)
    {
        if (! leido)
            return;
        fuzz::exigir (std::isfinite (*leido) && *leido >= 0.0 && *leido <= 100.0, "porcentaje fuera de 0..100");
        const auto texto = valorDe (a, opcion);
        fuzz::exigir (texto.has_value(), "un porcentaje leído de ninguna parte");
        const auto t = texto->trim().toStdString();
        char* fin = nullptr;
        const double esperado = std::strtod (t.c_str(), &fin);
        fuzz::exigir (fin != t.c_str() && *fin == '\0', "un porcentaje aceptado que su texto no escribe entero");
        fuzz::exigir (esperado == *leido, "un porcentaje distinto del que dice su texto");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    juce::StringArray argumentos;
    const auto* p = reinterpret_cast<const char*> (datos);
    for (size_t i = 0, inicio = 0; i <= n; ++i)
        if (i == n || p[i] == '\0')
        {
            // The app refuses an argument that is not UTF-8 before it reads any (exit 2).
            const std::string_view a (p + inicio, i - inicio);
            if (! esUtf8Valido (a))
                return 0;
            argumentos.add (juce::String::fromUTF8 (a.data(), static_cast<int> (a.size())));
            inicio = i + 1;
        }

    const auto orden = leerLineaComandos (argumentos);
    if (orden.tipo == OrdenLinea::Tipo::lote)
    {
        comprobarPorcentaje (argumentos, "--intensidad", orden.pedido.intensidad);
        comprobarPorcentaje (argumentos, "--fondo", orden.pedido.fondo);
    }

    // Every argument as a clip's name, through the plain output: exactly its records, none with a control.
    for (const auto& a : argumentos)
    {
        if (a.isEmpty())
            continue;
        juce::String salida;
        ConsolaLote consola (false, [&salida] (const juce::String& t) { salida << t; });
        const auto clip = juce::File ("/clips").getChildFile (a.replaceCharacter ('/', '_'));
        consola.empezar (1, 1, clip);
        consola.progreso (0.5, a, 1.0);
        consola.listo (clip);
        consola.fallo (a);
        fuzz::exigir (juce::StringArray::fromTokens (salida, "\n", "").size() == 6, "un nombre que parte o junta líneas");
        for (auto c = salida.getCharPointer(); ! c.isEmpty();)
        {
            const auto ch = c.getAndAdvance();
            fuzz::exigir (ch == '\n' || (ch >= 0x20 && ch != 0x7f && ! (ch >= 0x80 && ch < 0xa0)),
                          "un carácter de control en la salida");
        }
    }
    return 0;
}
