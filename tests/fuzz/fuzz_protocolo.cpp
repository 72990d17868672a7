#include "motor/Informe.h"
#include "motor/LineasMotor.h"
#include "motor/Protocolo.h"
#include "tests/fuzz/Comun.h"

#include <cmath>

// The engine's output as the job reads it: bytes cut at line feeds and decoded by the job's own line
// reader, each line matched, its stage text translated and any progress turned into a time-left text.
namespace
{
    // A report that validates holds only finite figures in their ranges, reads back the same once written
    // out again, and gives a short line of valid text in both languages.
    void revisarInforme (const juce::String& json)
    {
        const auto informe = leerInforme (json.toStdString());
        if (! informe)
            return;
        for (const auto& c : { informe->ruidoAntes, informe->ruidoDespues, informe->hablaAntes, informe->hablaDespues,
                               informe->snrAntes, informe->snrDespues, informe->sonoridad, informe->sonoridadHabla,
                               informe->pico, informe->objetivo, informe->limitador, informe->naturalFraccion,
                               informe->intensidad, informe->fondo })
            fuzz::exigir (! c || (std::isfinite (*c) && std::abs (*c) <= 1000.0), "una cifra del informe sin tope");
        fuzz::exigir (! informe->naturalFraccion || (*informe->naturalFraccion >= 0.0 && *informe->naturalFraccion <= 1.0),
                      "una fraccion fuera de 0..1");
        fuzz::exigir (! informe->limitador || *informe->limitador >= 0.0, "una reduccion negativa");

        const auto escrito = juce::JSON::toString (informeComoVar (*informe), true);
        const auto releido = leerInforme (escrito.toStdString());
        fuzz::exigir (releido.has_value(), "un informe valido que no se relee");
        for (const bool es : { true, false })
        {
            const auto linea = textoInforme (*informe, es);
            fuzz::exigir (linea.length() < 300 && esUtf8Valido (linea.toStdString()), "una linea de informe sin tope");
            fuzz::exigir (releido && textoInforme (*releido, es) == linea, "el informe releido dice otra cosa");
        }
    }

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
        if (linea.tipo == TipoLinea::informe)
            revisarInforme (linea.texto);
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
