#include "motor/Protocolo.h"
#include "tests/fuzz/Comun.h"

#include <cmath>

// The engine's output as the job reads it: bytes cut at line feeds, each line decoded and matched, its
// stage text translated and any progress turned into a time-left text.
namespace
{
    // One line's bytes as the job's line reader turns them into text.
    juce::String decodificar (const char* bytes, size_t n)
    {
        return juce::String::fromUTF8 (bytes, static_cast<int> (n));
    }

    void interpretar (const char* bytes, size_t n)
    {
        const auto texto = decodificar (bytes, n);
        const auto linea = interpretarLinea (texto);
        fuzz::exigir (linea.texto.length() <= texto.length(), "el texto de la línea es más largo que la línea");
        fuzz::exigir (linea.tipo == TipoLinea::progreso || linea.valor == 0.0, "un valor fuera de una línea de progreso");
        if (linea.tipo == TipoLinea::etapa)
        {
            fuzz::exigir (traducirEtapa (linea.texto, true) == linea.texto, "la etapa cambia en español");
            (void) traducirEtapa (linea.texto, false);
            // What the panel looks for in a stage text.
            (void) linea.texto.containsIgnoreCase (juce::String::fromUTF8 ("guardián"));
        }
        if (std::isfinite (linea.valor) && linea.valor > 0.0)
        {
            (void) textoTiempoRestante (linea.valor * 3600.0, true);
            (void) textoTiempoRestante (linea.valor * 3600.0, false);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    const auto* bytes = reinterpret_cast<const char*> (datos);
    size_t desde = 0;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == '\n')
        {
            interpretar (bytes + desde, i - desde);
            desde = i + 1;
        }
    // What is left without a line feed is not a line yet.
    return 0;
}
