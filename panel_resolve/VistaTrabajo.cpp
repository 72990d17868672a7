#include "panel_resolve/VistaTrabajo.h"
#include "ajustes/Idioma.h"
#include "ajustes/Preferencias.h"
#include "archivos/TareasFondo.h"
#include "motor/Protocolo.h"

#include <juce_events/juce_events.h>

#include <algorithm>

double objetivoMostrado (double antes, double estimado, double informe, double dt)
{
    const double desde = std::max (antes, informe);
    return std::max (antes, std::min (estimado, desde + VistaTrabajo::arrastreMaximo * dt));
}

VistaTrabajo::VistaTrabajo (const juce::String& modo, Avisos avisosIn)
    : avisos (std::move (avisosIn))
{
    if (modo == "natural")
        etiquetas = { texto ("Quitar el ruido", "Remove noise"), texto ("Guardar", "Save") };
    else
        etiquetas = { texto ("Quitar el ruido", "Remove noise"), texto ("Regenerar la voz", "Rebuild the voice"),
                      texto ("Revisar y unir", "Check and blend") };
    progresoVisible.periodo = 0.55;
}

VistaTrabajo::~VistaTrabajo()
{
    silenciar();
}

void VistaTrabajo::arrancar (const juce::File& entrada, const juce::File& salida, const juce::String& modo,
                             const juce::File& carpetaPistas, std::function<juce::String()> preparar)
{
    estimacion.reiniciar (juce::Time::getMillisecondCounterHiRes());
    limpiadorRonda = limpiadorElegido();

    detener();
    trabajo = std::make_unique<Trabajo> (entrada, salida, modo);
    trabajo->carpetaPistas = carpetaPistas;
    trabajo->alProgreso = [this] (double p) { recibirProgreso (p); };
    trabajo->alEtapa = [this] (const juce::String& etapa) { recibirEtapa (etapa); };
    trabajo->alFin = [this] (bool ok, const juce::String& mensaje)
    {
        if (avisos.alFin)
            avisos.alFin (ok, mensaje);
    };
    if (! preparar)
    {
        trabajo->startThread();
        return;
    }

    // The job's flag holds while the job (and so this view) is there. A cancel that came meanwhile ends the
    // started job at once, as a cancel before its engine does.
    auto* esperando = trabajo.get();
    const auto seguir = [this, esperando] (const juce::String& fallo)
    {
        if (fallo.isEmpty())
            esperando->startThread();
        else if (avisos.alFin)
            avisos.alFin (false, fallo);
    };
    if (! lanzarTarea ([preparar, seguir, v = trabajo->vivo]
        {
            const auto fallo = preparar();
            juce::MessageManager::callAsync ([seguir, v, fallo] { if (*v) seguir (fallo); });
        }))
        seguir (preparar());
}

void VistaTrabajo::cancelar()
{
    if (trabajo != nullptr)
        trabajo->cancelar();
}

void VistaTrabajo::silenciar()
{
    if (trabajo != nullptr)
        *trabajo->vivo = false;
}

void VistaTrabajo::detener()
{
    silenciar();
    trabajo.reset();
}

void VistaTrabajo::reiniciar()
{
    paso = 0;
    estimacion.ultimoProgreso = 0.0;
    estimacion.segundosRestantes = 0.0;
    estimacion.ultimoProgresoSeg = 0.0;
    estimacion.vaciarHistorial();
    nota.clear();
    progresoVisible.objetivo = 0.0;
}

bool VistaTrabajo::pistasEntregadas() const
{
    return trabajo != nullptr && trabajo->pistasOk.load();
}

void VistaTrabajo::salirDeEspera()
{
    // The time spent waiting for the other clip must not count as time spent on this one.
    enEspera = false;
    estimacion.finDeEspera (juce::Time::getMillisecondCounterHiRes());
    if (avisos.alCambiar)
        avisos.alCambiar();
}

void VistaTrabajo::recibirProgreso (double p)
{
    if (enEspera)
        salirDeEspera();
    estimacion.recibirProgreso (p, juce::Time::getMillisecondCounterHiRes());
}

void VistaTrabajo::recibirEtapa (const juce::String& etapa)
{
    if (etapa.containsIgnoreCase ("Esperando"))
    {
        enEspera = true;
        if (avisos.alCambiar)
            avisos.alCambiar();
        return;
    }

    if (enEspera)
        salirDeEspera();

    const int n = etiquetas.size();
    int nuevo = paso;
    if (etapa.containsIgnoreCase ("Limpiando"))
        nuevo = 0;
    else if (etapa.containsIgnoreCase ("Cargando") || etapa.containsIgnoreCase ("Regenerando"))
        nuevo = n < 2 ? n - 1 : 1;
    else if (etapa.containsIgnoreCase ("Uniendo"))
        nuevo = n < 3 ? n - 1 : 2;
    else if (etapa.containsIgnoreCase (juce::String::fromUTF8 ("guardián")) || etapa.containsIgnoreCase ("canales"))
        nota = traducirEtapa (etapa);

    if (nuevo != paso)
    {
        paso = nuevo;
        estimacion.vaciarHistorial();   // the rate is measured afresh in every step
    }
}

void VistaTrabajo::completar()
{
    paso = etiquetas.size();
    progresoVisible.objetivo = 1.0;
}

bool VistaTrabajo::fotograma (double dt, bool siguiendo, bool saltar)
{
    if (siguiendo && trabajo != nullptr)
    {
        // The shown target never goes down: the estimate starts from the spring's current target.
        const double antes = progresoVisible.objetivo;
        estimacion.objetivo = antes;
        estimacion.pasoDeFotograma (dt, juce::Time::getMillisecondCounterHiRes());
        // Past the last report the figure only creeps, however fast the reports' rate: an engine that
        // reports in steps (a short clip, a sixth at a time) then shows each step as one short spring
        // instead of keeping the strip moving at the display's rate between them. The time left still
        // follows the reports' rate.
        estimacion.objetivo = objetivoMostrado (antes, estimacion.objetivo, estimacion.ultimoProgreso, dt);
        progresoVisible.objetivo = estimacion.objetivo;
    }
    return progresoVisible.avanzar (dt, saltar);
}

void VistaTrabajo::mostrarFijo (int pasoFijo, double progreso, double segundos)
{
    paso = pasoFijo;
    progresoVisible.objetivo = progreso;
    progresoVisible.llegar();
    estimacion.segundosRestantes = segundos;
}
