// How the Resolve panel puts an adjusted run's result into its destination: a copy of the engine's
// unadjusted result, or a remix by the engine, each handed over with one atomic rename. Message thread,
// except the copy itself, which runs on a short-lived thread.
#include "panel_resolve/PanelResolve.h"
#include "ajustes/Idioma.h"
#include "archivos/Entrega.h"
#include "archivos/TareasFondo.h"

juce::File PanelResolve::resultadoSinAjustar() const
{
    return carpetaAjuste.getChildFile ("resultado" + entrada.getFileExtension());
}

juce::File PanelResolve::resultadoMezcla() const
{
    return carpetaAjuste.getChildFile ("mezcla" + entrada.getFileExtension());
}

void PanelResolve::aplicar (double intensidad, double fondo)
{
    previa.reset();
    ajustando = false;
    aplicando = true;
    ocultarAjuste();
    botonCancelar.setEnabled (false);
    resized();
    repaint();

    juce::Logger::writeToLog ("aplicar: intensidad " + juce::String (intensidad, 1) + " fondo " + juce::String (fondo, 1));

    if (trabajo == nullptr)
        return;

    // In natural mode the intensity never matters while the background is 0.
    if (fondo <= 0.0 && (intensidad >= 100.0 || modo != "estudio"))
    {
        copiarResultado ({});
        return;
    }

    // The remix is written into the work folder and handed over like a copy: an engine that fails or is
    // killed halfway then leaves the clip exactly as it was, never half-written.
    if (trabajoMezcla != nullptr)
        *trabajoMezcla->vivo = false;
    trabajoMezcla.reset();
    trabajoMezcla = std::make_unique<Trabajo> (entrada, resultadoMezcla(), modo);
    trabajoMezcla->carpetaPistas = carpetaAjuste;
    trabajoMezcla->mezclar = true;
    trabajoMezcla->intensidad = intensidad;
    trabajoMezcla->fondo = fondo;
    trabajoMezcla->alFin = [this] (bool ok, const juce::String& mensaje) { mezclaTermino (ok, mensaje); };
    trabajoMezcla->startThread();
}

void PanelResolve::mezclaTermino (bool ok, const juce::String& mensaje)
{
    if (ok && resultadoMezcla().existsAsFile())
    {
        entregar (resultadoMezcla(), {});
        return;
    }

    juce::Logger::writeToLog ("la mezcla fallo (" + mensaje + "): se aplica el resultado sin ajustar");
    copiarResultado (texto ("No se pudo aplicar el ajuste: quedó el resultado completo",
                            "Couldn't apply the adjustment: the full result was used"));
}

void PanelResolve::copiarResultado (const juce::String& nota)
{
    entregar (resultadoSinAjustar(), nota);
}

void PanelResolve::entregar (const juce::File& origen, const juce::String& nota)
{
    // The thread gets its own copies; the panel is touched only back on the message thread, and only
    // while `vivo` says it still exists.
    // A clip served for the editor gets its own format back byte for byte; a separate destination gets the
    // format its name promises, which the engine's file in the work folder may not hold.
    const bool lanzada = lanzarTarea ([origen, destinoCopia = destino, clip = entrada, nota, v = vivo, panel = this]
    {
        const bool ok = destinoCopia == clip ? reemplazarConCopia (origen, destinoCopia)
                                             : reemplazarConResultado (origen, destinoCopia, clip);
        juce::MessageManager::callAsync ([ok, nota, v, panel]
        {
            if (*v)
                panel->resultadoCopiado (ok, nota);
        });
    });

    // Without a thread the copy never happens; say so instead of waiting for it forever.
    if (! lanzada)
        resultadoCopiado (false, nota);
}

void PanelResolve::resultadoCopiado (bool ok, const juce::String& nota)
{
    aplicando = false;
    if (nota.isNotEmpty())
        aviso = nota;

    carpetaAjuste.deleteRecursively (false);
    carpetaAjuste = juce::File();

    terminar (ok, ok ? juce::String() : texto ("No se pudo guardar el resultado", "Couldn't save the result"));
}
