#include "panel_principal/PanelPrincipal.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "motor/Protocolo.h"
#include "motor/MotorServido.h"
#include "motor/Trabajo.h"
#include "archivos/CarpetaMotor.h"
#include "archivos/EntradaMotor.h"
#include "archivos/EntregaJunto.h"
#include "archivos/MotivoGuardado.h"
#include "archivos/NombreLibre.h"
#include "archivos/TareasFondo.h"
#include "archivos/Temporal.h"
#include "panel_resolve/ModoAjuste.h"
#include "pistas/LectorSeguro.h"

juce::File archivoResultado (const juce::File& clip)
{
    // "(2)", "(3)"… directly after the bracket; a dangling link counts as a taken name.
    return primerNombreLibre (clip.getParentDirectory(), clip.getFileNameWithoutExtension() + " (Velora Voice)", ".wav");
}

juce::String razonSinAjuste (const juce::File& clip)
{
    // As the adjust panel decides when it would skip its screen, said before the clip is sent there.
    const double duracion = duracionDeClip (clip);
    if (! (duracion > 0.0))
        return texto ("sin ajustar: la pantalla de ajuste no puede leer este archivo",
                      "not adjusted: the adjust screen can't read this file");
    if (duracion > duracionMaximaAjuste)
        return texto ("sin ajustar: dura más de ", "not adjusted: it is longer than ")
               + juce::String (juce::roundToInt (duracionMaximaAjuste / 60.0)) + texto (" minutos", " minutes");
    const auto trabajo = carpetaTrabajo();
    if (trabajo.createDirectory().wasOk() && trabajo.isDirectory() && trabajo.getBytesFreeOnVolume() < espacioMinimoAjuste)
        return texto ("sin ajustar: hacen falta ", "not adjusted: it needs ")
               + juce::String (espacioMinimoAjuste / (1024 * 1024 * 1024)) + texto (" GB libres en el disco", " GB of free disk space");
    return {};
}

bool entregarParaAjustar (bool hayDestino, bool admitePistas, bool ajustar, double fondo, bool natural,
                          double intensidad)
{
    if (! hayDestino || ! admitePistas)
        return false;
    return ajustar || fondo > 0.0 || (! natural && intensidad < 100.0);
}

ClipEnCola* PanelPrincipal::entradaDe (int id)
{
    for (auto& c : cola)
        if (c.id == id)
            return &c;
    return nullptr;
}

ClipEnCola* PanelPrincipal::primeraEsperando (const juce::File& clip)
{
    for (auto& c : cola)
        if (c.estado == ClipEnCola::Estado::esperando && c.clip == clip)
            return &c;
    return nullptr;
}

int PanelPrincipal::clipsEnCurso() const
{
    int enSuPanel = 0;
    for (const auto& c : cola)
        enSuPanel += c.estado == ClipEnCola::Estado::entregado ? 1 : 0;
    return pendientes.size() + (trabajo != nullptr ? 1 : 0) + enSuPanel;
}

void PanelPrincipal::siguiente()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // One clip at a time, whether it is enhanced here or waits in its adjust panel for the user.
    if (trabajo != nullptr || enAjuste != 0 || pendientes.isEmpty() || ! motorInstalado())
        return;

    const auto entrada = pendientes.removeAndReturn (0);
    const auto salida = archivoResultado (entrada);
    auto* fila = primeraEsperando (entrada);
    if (fila != nullptr)
        fila->resultado = salida;

    // The adjust screen may have changed these preferences since the panel was built.
    const bool ajustar = ajustarAlTerminar();
    mostrarAjustar (ajustar);
    mostrarLimpiador();

    if (entregarParaAjustar (alAjustar != nullptr, motorAdmitePistas(), ajustar,
                             valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0), botonNatural.getToggleState(),
                             valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0)))
    {
        const auto razon = razonSinAjuste (entrada);
        if (razon.isEmpty())
        {
            enAjuste = fila != nullptr ? fila->id : -1;
            if (fila != nullptr)
                fila->estado = ClipEnCola::Estado::entregado;
            lineaEstado.setText (texto ("Ajustando ", "Adjusting ") + entrada.getFileName()
                                     + texto (" en su ventana", " in its window"), juce::dontSendNotification);
            actualizarLista();
            if (! alAjustar (entrada, salida))
            {
                // Another window serves this very file already (a clip the editor handed over).
                if (fila != nullptr)
                {
                    fila->estado = ClipEnCola::Estado::fallo;
                    fila->mensaje = texto ("ya se está mejorando en otra ventana", "it is already being enhanced in another window");
                }
                enAjuste = 0;
                siguiente();
                alVaciarse();
                actualizarLista();
            }
            return;
        }
        // The adjust screen cannot take it: enhanced here, and its row says why.
        if (fila != nullptr)
            fila->nota = razon;
    }

    if (fila != nullptr)
    {
        fila->estado = ClipEnCola::Estado::trabajando;
        fila->inicioMs = juce::Time::getMillisecondCounterHiRes();
    }
    procesar (entrada, salida, fila != nullptr ? fila->id : 0);
}

bool PanelPrincipal::ajusteTermino (const juce::File& entrada, const FinAjuste& fin)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* c = entradaDe (enAjuste);
    if (c != nullptr && c->clip == entrada && c->estado == ClipEnCola::Estado::entregado)
    {
        using C = FinAjuste::Como;
        c->estado = fin.como == C::listo ? ClipEnCola::Estado::listo
                  : fin.como == C::fallo ? ClipEnCola::Estado::fallo : ClipEnCola::Estado::cancelado;
        if (fin.como == C::listo)
        {
            if (fin.resultado != juce::File())
                c->resultado = fin.resultado;
            c->nota = fin.mensaje;
            ultimoResultado = c->resultado;
            revelarAlVaciar = true;
            lineaEstado.setText (texto ("Listo: ", "Done: ") + c->resultado.getFileName(), juce::dontSendNotification);
        }
        else if (fin.como == C::fallo)
        {
            c->mensaje = fin.mensaje;
            lineaEstado.setText (entrada.getFileName() + ": " + fin.mensaje, juce::dontSendNotification);
        }
        else
        {
            lineaEstado.setText (entrada.getFileName() + ": " + texto ("cancelado", "canceled"), juce::dontSendNotification);
        }
        resized();
        actualizarLista();
    }
    return ! pendientes.isEmpty();
}

void PanelPrincipal::ajusteCerrado (const juce::File& entrada)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Its screen may have changed the cleaner or "apply without asking": the options show what runs next.
    mostrarAjustar (ajustarAlTerminar());
    mostrarLimpiador();
    if (auto* c = entradaDe (enAjuste); c != nullptr && c->clip == entrada && c->estado == ClipEnCola::Estado::entregado)
        c->estado = ClipEnCola::Estado::cancelado;
    if (enAjuste == 0)
        return;
    enAjuste = 0;
    siguiente();
    alVaciarse();
    actualizarLista();
}

namespace
{
    // The name of the engine's copy of the clip in its folder: the clip's own (the engine's messages name
    // it), unless it could be taken for the result or the engine's partial file beside it.
    juce::String nombreCopia (const juce::File& clip)
    {
        const auto nombre = clip.getFileName();
        return nombre.startsWithIgnoreCase ("resultado.") ? "clip-" + nombre : nombre;
    }

    juce::String noEsArchivoNormal()
    {
        return texto ("no es un archivo normal (es una FIFO, un dispositivo o un socket); no se abrió.",
                      "it is not a regular file (it is a FIFO, a device or a socket); it was not opened.");
    }

    // Why the engine's file did not become the result, for the clip's row.
    juce::String motivoSinPublicar (const Publicado& p, const juce::File& carpeta)
    {
        switch (p.fallo.tipo)
        {
            case FalloResultado::Tipo::inservible:  return mensajeResultadoInservible();
            case FalloResultado::Tipo::cancelado:   return texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was.");
            case FalloResultado::Tipo::escritura:
            case FalloResultado::Tipo::ninguno:     break;
        }
        return mensajeAlGuardarEn (carpeta, p.fallo.numeroError);
    }
}

void PanelPrincipal::procesar (const juce::File& entrada, const juce::File& salida, int id)
{
    progreso = 0.0;
    lineaEstado.setText (texto ("Procesando ", "Processing ") + entrada.getFileName() + juce::String::fromUTF8 ("…"),
                         juce::dontSendNotification);

    const auto fin = [this, entrada, id] (bool ok, const juce::String& mensaje, const juce::File& resultado)
    {
        juce::String informe;
        if (const auto medido = trabajo != nullptr && ok ? trabajo->informe() : std::nullopt)
            informe = textoInforme (*medido);
        if (auto* c = entradaDe (id))
        {
            c->estado = ok ? ClipEnCola::Estado::listo : ClipEnCola::Estado::fallo;
            c->mensaje = mensaje;
            c->informe = informe;
            if (ok)
                c->resultado = resultado;
        }
        terminarTrabajo (ok, mensaje, entrada, resultado);
        if (ok && informe.isNotEmpty() && lineaEstado.getText().startsWith (texto ("Listo: ", "Done: ")))
            lineaEstado.setText (lineaEstado.getText() + "\n" + informe, juce::dontSendNotification);
    };

    // The engine never writes the result's name, nor gets a path through which it could write the clip: it
    // reads a read-only copy (or, where no copy can be afforded, the clip itself, checked after) and writes
    // into a folder of this run beside the result. What it leaves is checked, then moved into place.
    const auto carpeta = salida.getParentDirectory();
    if (tipoDeClip (entrada) != TipoClip::regular)
        return fin (false, noEsArchivoNormal(), {});
    int error = 0;
    const auto lugar = CarpetaMotor::crear (carpeta, error);
    if (lugar == nullptr)
    {
        juce::Logger::writeToLog ("cola: no se pudo crear la carpeta del motor en " + carpeta.getFullPathName()
                                  + " (errno " + juce::String (error) + ")");
        return fin (false, mensajeAlGuardarEn (carpeta, error), {});
    }
    // A full copy only where it keeps the run's disk within twice its float result: a 16- or 24-bit clip's;
    // a float clip's or a video's (more than its audio) is made only where the disk shares the blocks.
    juce::int64 maximoCopia = 0;
    if (const auto lector = abrirLectorAudio (entrada))
        maximoCopia = copiaAsumible (lector->lengthInSamples, static_cast<int> (lector->numChannels));
    const auto lectura = elegirLectura (entrada, lugar->archivo (nombreCopia (entrada)), maximoCopia);
    if (lectura.como == LecturaDelMotor::Como::noNormal)
        return fin (false, noEsArchivoNormal(), {});
    const auto delMotor = lugar->archivo ("resultado.wav");

    if (reservaMotor == nullptr && motorAdmiteServir())
        reservaMotor = MotorServido::obtener();
    trabajo = std::make_unique<Trabajo> (lectura.ruta, delMotor, botonNatural.getToggleState() ? "natural" : "estudio");
    trabajo->alProgreso = [this, id] (double p)
    {
        progreso = p;
        if (auto* c = entradaDe (id))
        {
            c->progreso = p;
            c->segundosRestantes = estimarRestante (p, (juce::Time::getMillisecondCounterHiRes() - c->inicioMs) / 1000.0);
            actualizarLista();
        }
    };
    trabajo->alEtapa = [this, entrada] (const juce::String& etapa)
    {
        lineaEstado.setText (entrada.getFileName() + juce::String::fromUTF8 (" · ") + traducirEtapa (etapa),
                             juce::dontSendNotification);
    };
    trabajo->alFin = [fin, lugar, lectura, entrada, delMotor, carpeta, v = vivo] (bool ok, const juce::String& mensaje)
    {
        if (! ok)
        {
            fin (false, mensaje, {});
            return;
        }
        // Checked, marked (which syncs it to disk) and moved into place on a worker; the queue goes on once
        // it is there, or once it is known why not.
        const auto publicar = [lugar, lectura, entrada, delMotor, carpeta]
        {
            Publicado p;
            if (! clipIntacto (lectura, entrada))
            {
                lugar->quitar();
                p.fallo.tipo = FalloResultado::Tipo::inservible;
                p.fallo.motivo = "el clip cambió";
                juce::Logger::writeToLog ("cola: el clip cambio mientras el motor lo leia: " + entrada.getFullPathName());
                return std::pair { p, mensajeClipCambiado() };
            }
            // Once per result: what a killed run of this program left in that folder.
            limpiarTemporalesViejos (carpeta);
            p = publicarResultadoNuevo (delMotor, entrada, [entrada] { return archivoResultado (entrada); });
            juce::Logger::writeToLog (p.ok ? "cola: listo " + p.archivo.getFullPathName()
                                           : "cola: resultado no entregado: " + p.fallo.motivo + " (errno " + juce::String (p.fallo.numeroError) + ")");
            lugar->quitar();
            return std::pair { p, p.ok ? juce::String() : motivoSinPublicar (p, carpeta) };
        };
        if (! lanzarTarea ([publicar, fin, v]
            {
                auto hecho = publicar();
                juce::MessageManager::callAsync ([fin, v, hecho] { if (*v) fin (hecho.first.ok, hecho.second, hecho.first.archivo); });
            }))
        {
            const auto hecho = publicar();
            fin (hecho.first.ok, hecho.second, hecho.first.archivo);
        }
    };

    if (lectura.como != LecturaDelMotor::Como::porCopiar)
    {
        trabajo->startThread();
        actualizarLista();
        return;
    }

    // A full copy may take a while: the engine starts once it is made. The job waits unstarted meanwhile,
    // so the queue counts it as running.
    auto* esperando = trabajo.get();
    const auto copiar = [lugar, lectura, entrada]
    {
        int e = 0;
        return copiarParaElMotor (entrada, lectura.ruta, e) ? 0 : (e != 0 ? e : EIO);
    };
    const auto seguir = [this, esperando, fin, carpeta] (int e)
    {
        if (trabajo.get() != esperando)
            return;
        if (e == 0)
        {
            esperando->startThread();
            return;
        }
        juce::Logger::writeToLog ("cola: no se pudo copiar el clip para el motor (errno " + juce::String (e) + ")");
        fin (false, e == EINVAL ? noEsArchivoNormal() : mensajeAlGuardarEn (carpeta, e), {});
    };
    if (! lanzarTarea ([copiar, seguir, v = vivo, vt = trabajo->vivo]
        {
            const int e = copiar();
            juce::MessageManager::callAsync ([seguir, v, vt, e] { if (*v && *vt) seguir (e); });
        }))
        seguir (copiar());
    actualizarLista();
}

void PanelPrincipal::terminarTrabajo (bool ok, const juce::String& mensaje, const juce::File& entrada,
                                      const juce::File& salida)
{
    if (ok)
    {
        lineaEstado.setText (texto ("Listo: ", "Done: ") + salida.getFileName(), juce::dontSendNotification);
        ultimoResultado = salida;
        revelarAlVaciar = true;
    }
    else
    {
        lineaEstado.setText (entrada.getFileName() + ": " + mensaje, juce::dontSendNotification);
    }

    // This runs inside the job's own callback: the job is released by a later message.
    std::shared_ptr<Trabajo> terminado (std::move (trabajo));
    juce::MessageManager::callAsync ([terminado] {});

    siguiente();
    alVaciarse();
    actualizarLista();
}

void PanelPrincipal::alVaciarse()
{
    if (trabajo != nullptr || enAjuste != 0 || ! pendientes.isEmpty())
        return;
    reservaMotor.reset();

    // A run of several clips ends with what became of all of them, not with its last clip's outcome.
    if (const auto fin = textoFinTanda (cola, tanda); fin.isNotEmpty())
        lineaEstado.setText (fin, juce::dontSendNotification);

    // One file-manager window per queue, not one per result: only once nothing is left to come.
    if (revelarAlVaciar)
    {
        revelarAlVaciar = false;
        if (revelar)
            revelar (ultimoResultado);
    }
}
