#include "panel_resolve/ControlEntrega.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "archivos/Entrega.h"
#include "archivos/MotivoGuardado.h"
#include "archivos/TareasFondo.h"

#include <juce_events/juce_events.h>

ControlEntrega::ControlEntrega (juce::File entradaIn, juce::File destinoIn, juce::String modoIn,
                                std::shared_ptr<std::atomic<bool>> vivoIn,
                                std::function<void (bool, const juce::String&, const juce::String&)> alEntregadoIn)
    : entrada (std::move (entradaIn)), destino (std::move (destinoIn)), modo (std::move (modoIn)),
      vivo (std::move (vivoIn)), alEntregado (std::move (alEntregadoIn))
{
}

ControlEntrega::~ControlEntrega()
{
    // The engine must be gone before the folder it writes into is removed.
    detener();
    if (conCarpeta())
        borrarCarpeta();
}

bool ControlEntrega::crearCarpeta()
{
    carpetaAjuste = carpetaTrabajo().getChildFile ("ajuste-" + juce::Uuid().toString());
    if (carpetaAjuste.createDirectory().wasOk() && carpetaAjuste.isDirectory())
        return true;
    carpetaAjuste = juce::File();
    return false;
}

void ControlEntrega::borrarCarpeta()
{
    carpetaAjuste.deleteRecursively (false);
    carpetaAjuste = juce::File();
}

juce::File ControlEntrega::resultadoSinAjustar() const
{
    return carpetaAjuste.getChildFile ("resultado" + entrada.getFileExtension());
}

juce::File ControlEntrega::resultadoMezcla() const
{
    return carpetaAjuste.getChildFile ("mezcla" + entrada.getFileExtension());
}

void ControlEntrega::silenciar()
{
    if (trabajoMezcla != nullptr)
        *trabajoMezcla->vivo = false;
}

void ControlEntrega::detener()
{
    silenciar();
    trabajoMezcla.reset();
}

void ControlEntrega::aplicar (double intensidad, double fondo, bool conRonda)
{
    enCurso = true;
    juce::Logger::writeToLog ("aplicar: intensidad " + juce::String (intensidad, 1) + " fondo " + juce::String (fondo, 1));

    if (! conRonda)
        return;

    // In natural mode the intensity never matters while the background is 0.
    if (fondo <= 0.0 && (intensidad >= 100.0 || modo != "estudio"))
    {
        copiarResultado ({});
        return;
    }

    // The remix is written into the work folder and handed over like a copy: an engine that fails or is
    // killed halfway then leaves the clip exactly as it was, never half-written.
    detener();
    trabajoMezcla = std::make_unique<Trabajo> (entrada, resultadoMezcla(), modo);
    trabajoMezcla->carpetaPistas = carpetaAjuste;
    trabajoMezcla->mezclar = true;
    trabajoMezcla->intensidad = intensidad;
    trabajoMezcla->fondo = fondo;
    trabajoMezcla->alFin = [this] (bool ok, const juce::String& mensaje) { mezclaTermino (ok, mensaje); };
    trabajoMezcla->startThread();
}

void ControlEntrega::mezclaTermino (bool ok, const juce::String& mensaje)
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

void ControlEntrega::copiarResultado (const juce::String& nota)
{
    entregar (resultadoSinAjustar(), nota);
}

void ControlEntrega::entregar (const juce::File& origen, const juce::String& nota)
{
    // The thread gets its own copies; this object is touched only back on the message thread, and only
    // while `vivo` says the panel that owns it still exists.
    // A clip served for the editor gets its own format back byte for byte; a separate destination gets the
    // format its name promises, which the engine's file in the work folder may not hold.
    const bool lanzada = lanzarTarea ([origen, destinoCopia = destino, clip = entrada, nota, v = vivo, control = this]
    {
        // What the engine left is checked first (the clip's layout and length, finite samples): an
        // unusable file never replaces the clip.
        FalloResultado fallo;
        const auto motivo = destinoCopia == clip ? comprobarResultado (origen, clip) : std::nullopt;
        const bool ok = ! motivo && (destinoCopia == clip ? reemplazarConCopia (origen, destinoCopia)
                                                          : reemplazarConResultado (origen, destinoCopia, clip, &fallo));
        const bool inservible = motivo || fallo.tipo == FalloResultado::Tipo::inservible;
        if (inservible)
            juce::Logger::writeToLog ("entrega: resultado del motor inservible: " + (motivo ? *motivo : fallo.motivo));
        const auto mensaje = ok ? juce::String() : inservible ? mensajeResultadoInservible() : juce::String();
        juce::MessageManager::callAsync ([ok, nota, mensaje, v, control]
        {
            if (*v)
                control->entregado (ok, nota, mensaje);
        });
    });

    // Without a thread the copy never happens; say so instead of waiting for it forever.
    if (! lanzada)
        entregado (false, nota, {});
}

void ControlEntrega::entregado (bool ok, const juce::String& nota, const juce::String& fallo)
{
    enCurso = false;
    borrarCarpeta();
    if (alEntregado)
        alEntregado (ok, nota, fallo);
}
