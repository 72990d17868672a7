#include "panel_principal/PanelPrincipal.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "motor/Protocolo.h"
#include "motor/Trabajo.h"

juce::File archivoResultado (const juce::File& clip)
{
    // The name ends in a bracket, so JUCE appends "(2)", "(3)"… directly.
    return clip.getSiblingFile (clip.getFileNameWithoutExtension() + " (Velora Voice).wav").getNonexistentSibling (true);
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
    return pendientes.size() + (trabajo != nullptr ? 1 : 0);
}

void PanelPrincipal::siguiente()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (trabajo != nullptr || pendientes.isEmpty() || ! motorInstalado())
        return;

    const auto entrada = pendientes.removeAndReturn (0);
    const auto salida = archivoResultado (entrada);
    auto* fila = primeraEsperando (entrada);
    if (fila != nullptr)
        fila->resultado = salida;

    // The adjust screen may have changed this preference since the panel was built.
    const bool ajustar = ajustarAlTerminar();
    mostrarAjustar (ajustar);

    if (entregarParaAjustar (alAjustar != nullptr, motorAdmitePistas(), ajustar,
                             valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0), botonNatural.getToggleState(),
                             valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0)))
    {
        if (fila != nullptr)
            fila->estado = ClipEnCola::Estado::entregado;
        actualizarLista();
        alAjustar (entrada, salida);
        siguiente();
        return;
    }

    if (fila != nullptr)
    {
        fila->estado = ClipEnCola::Estado::trabajando;
        fila->inicioMs = juce::Time::getMillisecondCounterHiRes();
    }
    procesar (entrada, salida, fila != nullptr ? fila->id : 0);
}

void PanelPrincipal::procesar (const juce::File& entrada, const juce::File& salida, int id)
{
    progreso = 0.0;
    lineaEstado.setText (texto ("Procesando ", "Processing ") + entrada.getFileName() + juce::String::fromUTF8 ("…"),
                         juce::dontSendNotification);

    trabajo = std::make_unique<Trabajo> (entrada, salida, botonNatural.getToggleState() ? "natural" : "estudio");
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
    trabajo->alFin = [this, entrada, salida, id] (bool ok, const juce::String& mensaje)
    {
        juce::String informe;
        if (const auto medido = trabajo != nullptr && ok ? trabajo->informe() : std::nullopt)
            informe = textoInforme (*medido);
        if (auto* c = entradaDe (id))
        {
            c->estado = ok ? ClipEnCola::Estado::listo : ClipEnCola::Estado::fallo;
            c->mensaje = mensaje;
            c->informe = informe;
        }
        terminarTrabajo (ok, mensaje, entrada, salida);
        if (ok && informe.isNotEmpty() && lineaEstado.getText().startsWith (texto ("Listo: ", "Done: ")))
            lineaEstado.setText (lineaEstado.getText() + "\n" + informe, juce::dontSendNotification);
    };

    trabajo->startThread();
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

    // One file-manager window per queue, not one per result: only once nothing is left to come.
    if (trabajo == nullptr && pendientes.isEmpty() && revelarAlVaciar)
    {
        revelarAlVaciar = false;
        if (revelar)
            revelar (ultimoResultado);
    }
    actualizarLista();
}
