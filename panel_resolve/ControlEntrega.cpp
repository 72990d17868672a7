#include "panel_resolve/ControlEntrega.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "archivos/Entrega.h"
#include "archivos/EntregaJunto.h"
#include "archivos/MotivoGuardado.h"
#include "archivos/TareasFondo.h"
#include "pistas/LectorSeguro.h"

#include <juce_events/juce_events.h>

#include <limits>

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
    if (conCarpeta())
        carpetaAjuste.deleteRecursively (false);
    carpetaAjuste = juce::File();
}

bool ControlEntrega::crearJunto (int& error)
{
    junto = CarpetaMotor::crear (destino.getParentDirectory(), error);
    return junto != nullptr;
}

juce::File ControlEntrega::resultadoJunto() const
{
    return junto != nullptr ? junto->archivo ("resultado" + destino.getFileExtension()) : juce::File();
}

const LecturaDelMotor& ControlEntrega::prepararLectura()
{
    // The copy stands to the result as the clip stood to it before: beside it for a new file next to the
    // clip, in another folder for a replacement of the clip. An engine that picks its result's format from
    // that (the clip's own format for a replacement) keeps picking the same one.
    juce::File copia;
    if (conCarpeta())
        copia = carpetaAjuste.getChildFile ("clip").getChildFile (entrada.getFileName());
    else if (junto != nullptr)
        copia = destino == entrada ? junto->archivo ("clip").getChildFile (entrada.getFileName())
                                   : junto->archivo (entrada.getFileName().startsWithIgnoreCase ("resultado.")
                                                         ? "clip-" + entrada.getFileName() : entrada.getFileName());
    if (copia == juce::File() || ! copia.getParentDirectory().createDirectory().wasOk())
    {
        lectura = {};
        lectura.como = LecturaDelMotor::Como::enSitio;
        lectura.ruta = entrada;
        lectura.huella = huellaDe (entrada);
        return lectura;
    }
    // Adjusting already takes the stems' room; a copy is no budget matter there. A new file beside the clip
    // (a float result) affords a 16- or 24-bit clip's copy. A replacement of the clip keeps its format, so a
    // copy would double the run's disk: the clip is read in place unless the disk shares the blocks.
    juce::int64 maximoCopia = 0;
    if (conCarpeta())
        maximoCopia = std::numeric_limits<juce::int64>::max();
    else if (destino != entrada)
        if (const auto lector = abrirLectorAudio (entrada))
            maximoCopia = copiaAsumible (lector->lengthInSamples, static_cast<int> (lector->numChannels));
    lectura = elegirLectura (entrada, copia, maximoCopia);
    return lectura;
}

juce::String ControlEntrega::copiarLectura (const juce::File& clip, const LecturaDelMotor& l, const juce::File& carpeta)
{
    if (l.como != LecturaDelMotor::Como::porCopiar)
        return {};
    int error = 0;
    if (copiarParaElMotor (clip, l.ruta, error))
        return {};
    juce::Logger::writeToLog ("entrega: no se pudo copiar el clip para el motor (errno " + juce::String (error) + ")");
    const auto m = mensajeCopiaDeTrabajo (carpeta, error);
    return m.substring (0, 1).toUpperCase() + m.substring (1);
}

void ControlEntrega::cancelarEntregaJunto()
{
    if (cancelarJunto != nullptr)
        *cancelarJunto = true;
}

void ControlEntrega::entregarJunto()
{
    // The editor's clip is replaced only by a result that is usable, from a clip the engine did not touch,
    // and only if no cancel came before the rename.
    if (junto == nullptr)
    {
        entregado (false, {}, {});
        return;
    }
    auto cancelar = std::make_shared<std::atomic<bool>> (false);
    cancelarJunto = cancelar;
    const bool lanzada = lanzarTarea ([lugar = junto, resultado = resultadoJunto(), destinoCopia = destino, clip = entrada,
                                       leida = lectura, cancelar, v = vivo, control = this]
    {
        FalloResultado fallo;
        juce::String mensaje;
        bool ok = false;
        if (! clipIntacto (leida, clip))
        {
            juce::Logger::writeToLog ("entrega: el clip cambio mientras el motor lo leia");
            mensaje = mensajeClipCambiado();
        }
        else
        {
            ok = reemplazarDesdeJunto (resultado, destinoCopia, clip, [cancelar] { return ! cancelar->load(); }, &fallo);
            if (! ok)
            {
                juce::Logger::writeToLog ("entrega: resultado del motor no entregado: " + fallo.motivo + " (errno " + juce::String (fallo.numeroError) + ")");
                mensaje = fallo.tipo == FalloResultado::Tipo::inservible ? mensajeResultadoInservible()
                        : fallo.tipo == FalloResultado::Tipo::cancelado ? texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was.")
                        : mensajeAlGuardarEn (destinoCopia.getParentDirectory(), fallo.numeroError);
            }
        }
        lugar->quitar();
        juce::MessageManager::callAsync ([ok, mensaje, v, control]
        {
            if (! *v)
                return;
            control->cancelarJunto.reset();
            control->junto.reset();
            control->entregado (ok, {}, mensaje);
        });
    });
    if (! lanzada)
    {
        cancelarJunto.reset();
        entregado (false, {}, {});
    }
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
    const bool lanzada = lanzarTarea ([origen, destinoCopia = destino, clip = entrada, nota, leida = lectura, v = vivo, control = this]
    {
        // A clip the engine read in place must be as it was; what the engine left is checked first (the
        // clip's layout and length, finite samples): an unusable file never replaces the clip.
        FalloResultado fallo;
        const bool intacto = clipIntacto (leida, clip);
        if (! intacto)
            juce::Logger::writeToLog ("entrega: el clip cambio mientras el motor lo leia");
        // A link or a second name is never handed over, whatever it leads to.
        const auto motivo = ! intacto ? std::nullopt
                          : ! archivoSoloSuyo (origen) ? std::optional<juce::String> ("no es un archivo normal con un solo nombre")
                          : destinoCopia == clip ? comprobarResultado (origen, clip) : std::nullopt;
        const bool ok = intacto && ! motivo && (destinoCopia == clip ? reemplazarConCopia (origen, destinoCopia)
                                                                     : reemplazarConResultado (origen, destinoCopia, clip, &fallo));
        const bool inservible = motivo || fallo.tipo == FalloResultado::Tipo::inservible;
        if (inservible)
            juce::Logger::writeToLog ("entrega: resultado del motor inservible: " + (motivo ? *motivo : fallo.motivo));
        const auto mensaje = ok ? juce::String() : ! intacto ? mensajeClipCambiado()
                                                 : inservible ? mensajeResultadoInservible() : juce::String();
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
