#include "motor/LineasMotor.h"
#include "motor/Protocolo.h"
#include "tests/fuzz/Comun.h"

#include <cmath>

// The engine's output as the job reads it: bytes cut at line feeds and decoded by the job's own line
// reader, each line matched, its stage text translated and any progress turned into a time-left text.
namespace
{
    void interpretar (const juce::String& texto)
    {
        fuzz::exigir (texto.getNumBytesAsUTF8() <= LectorLineas::maximoLinea * 3, "una línea sin tope");
        fuzz::exigir (esUtf8Valido (texto.toStdString()), "una línea decodificada que no es UTF-8 válido");
        const auto linea = interpretarLinea (texto);
        fuzz::exigir (linea.texto.length() <= texto.length(), "el texto de la línea es más largo que la línea");
        fuzz::exigir (linea.tipo == TipoLinea::progreso || linea.valor == 0.0, "un valor fuera de una línea de progreso");
        fuzz::exigir (std::isfinite (linea.valor), "un progreso que no es un número finito");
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
    // Fed in two pieces, as a pipe may cut the output anywhere; what is left without a line feed is not a
    // line yet.
    const auto* bytes = reinterpret_cast<const char*> (datos);
    const size_t corte = n == 0 ? 0 : static_cast<size_t> (datos[0]) % (n + 1);
    LectorLineas lector;
    lector.anadir (bytes, corte, interpretar);
    lector.anadir (bytes + corte, n - corte, interpretar);
    fuzz::exigir (lector.pendientes() <= LectorLineas::maximoLinea, "bytes pendientes sin tope");
    return 0;
}
