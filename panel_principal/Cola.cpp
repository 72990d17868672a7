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

void PanelPrincipal::siguiente()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (trabajo != nullptr || pendientes.isEmpty() || ! motorInstalado())
        return;

    const auto entrada = pendientes.removeAndReturn (0);
    const auto salida = archivoResultado (entrada);

    // The adjust screen may have changed this preference since the panel was built.
    const bool ajustar = ajustarAlTerminar();
    mostrarAjustar (ajustar);

    if (entregarParaAjustar (alAjustar != nullptr, motorAdmitePistas(), ajustar,
                             valorAjuste ("fondo", "VELORA_ESTUDIO_FONDO", 0.0), botonNatural.getToggleState(),
                             valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 100.0)))
    {
        alAjustar (entrada, salida);
        siguiente();
        return;
    }

    procesar (entrada, salida);
}

void PanelPrincipal::procesar (const juce::File& entrada, const juce::File& salida)
{
    progreso = 0.0;
    lineaEstado.setText (texto ("Procesando ", "Processing ") + entrada.getFileName() + juce::String::fromUTF8 ("…"),
                         juce::dontSendNotification);

    trabajo = std::make_unique<Trabajo> (entrada, salida, botonNatural.getToggleState() ? "natural" : "estudio");
    trabajo->alProgreso = [this] (double p) { progreso = p; };
    trabajo->alEtapa = [this, entrada] (const juce::String& etapa)
    {
        lineaEstado.setText (entrada.getFileName() + juce::String::fromUTF8 (" · ") + traducirEtapa (etapa),
                             juce::dontSendNotification);
    };
    trabajo->alFin = [this, entrada, salida] (bool ok, const juce::String& mensaje)
    {
        terminarTrabajo (ok, mensaje, entrada, salida);
    };

    trabajo->startThread();
    resized();
}

void PanelPrincipal::terminarTrabajo (bool ok, const juce::String& mensaje, const juce::File& entrada,
                                      const juce::File& salida)
{
    if (ok)
    {
        lineaEstado.setText (texto ("Listo: ", "Done: ") + salida.getFileName(), juce::dontSendNotification);
        if (revelar)
            revelar (salida);
    }
    else
    {
        lineaEstado.setText (entrada.getFileName() + ": " + mensaje, juce::dontSendNotification);
    }

    // This runs inside the job's own callback: the job is released by a later message.
    std::shared_ptr<Trabajo> terminado (std::move (trabajo));
    juce::MessageManager::callAsync ([terminado] {});

    resized();
    siguiente();
}
