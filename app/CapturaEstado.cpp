// The capture of the Resolve panel in a set state: nothing runs; the panel's members are set as the state
// named by VELORA_ESTUDIO_ESTADO asks (a progress fraction, "espera", "ajustar", "listo" or "error"), the
// clip's picture and length are read in place, and the panel is written as a PNG on the dark backing.
#include "app/Captura.h"
#include "ajustes/Idioma.h"
#include "espectro/AnalisisEspectro.h"
#include "espectro/LecturaEspectro.h"
#include "pistas/DuracionAudio.h"
#include "panel_resolve/PanelResolve.h"

namespace
{
    // The file whose picture stands for the result: VELORA_ESTUDIO_DESPUES, else the clip itself.
    juce::File archivoDespues (const juce::File& clip)
    {
        const auto ruta = variableEntorno ("VELORA_ESTUDIO_DESPUES");
        return ruta.isEmpty() ? clip : juce::File::getCurrentWorkingDirectory().getChildFile (ruta);
    }

    double valorAjusteCaptura (const char* variable, double porDefecto)
    {
        const auto texto = variableEntorno (variable);
        return juce::jlimit (0.0, 100.0, texto.isEmpty() ? porDefecto : texto.getDoubleValue());
    }

    void fijarEstado (PanelResolve& panel, const juce::File& clip, const juce::String& estado)
    {
        panel.espectroAntes = calcularEspectro (clip, espectro::columnasPanel);
        panel.duracionClip = duracionArchivo (clip);
        panel.aparicion.valor = 1.0;
        panel.aparicion.velocidad = 0.0;
        panel.aparicion.objetivo = 1.0;
        panel.actualizarAparicion();

        const int n = panel.numeroPasos();
        if (estado == "espera")
        {
            panel.esperando = true;
        }
        else if (estado == "ajustar")
        {
            panel.espectroDespues = calcularEspectro (archivoDespues (clip), espectro::columnasPanel);
            panel.pasoActual = n;
            panel.posicionPendiente = 0.37;
            panel.mostrarAjuste (valorAjusteCaptura ("VELORA_ESTUDIO_INTENSIDAD", 100.0),
                                 valorAjusteCaptura ("VELORA_ESTUDIO_FONDO", 0.0));
            panel.progresoVisible.llegar();
            panel.hecho.llegar();
            panel.revelado.llegar();
        }
        else if (estado == "listo" || estado == "error")
        {
            const bool listo = estado == "listo";
            panel.terminar (listo, texto ("El motor de Estudio se detuvo sin terminar.", "The Estudio engine stopped before finishing."));
            if (listo)
                panel.espectroDespues = calcularEspectro (archivoDespues (clip), espectro::columnasPanel);
            panel.hecho.objetivo = listo ? 1.0 : 0.0;
            panel.progresoVisible.llegar();
            panel.hecho.llegar();
            panel.revelado.llegar();
        }
        else
        {
            const double p = juce::jlimit (0.0, 1.0, estado.getDoubleValue());
            panel.progresoVisible.objetivo = p;
            panel.progresoVisible.llegar();
            panel.pasoActual = juce::jmin ((int) (p * n), n - 1);
            panel.segundosRestantes = 47.0;
        }
        panel.repaint();
    }
}

std::unique_ptr<juce::Component> capturaEstado (juce::JUCEApplication& app, const juce::File& clip, const juce::File& png)
{
    auto panel = std::make_unique<PanelResolve> (clip, false, juce::File());

    if (banderaActiva ("VELORA_ESTUDIO_VIDRIO"))
    {
        // The panel's own glass look: no native backdrop, the glass palette, the drawn gradient.
        panel->vidrioSimulado = true;
        panel->vidrio = nullptr;
        panel->paleta = construirPaleta (true, panel->paleta.altoContraste);
        panel->fondoTarjeta = juce::Image();
        panel->actualizarAparicion();
    }

    auto estado = variableEntorno ("VELORA_ESTUDIO_ESTADO");
    if (estado.isEmpty())
        estado = "0.46";
    fijarEstado (*panel, clip, estado);

    escribirInstantanea (*panel, png, true);
    juce::Timer::callAfterDelay (50, [&app] { app.systemRequestedQuit(); });
    return panel;
}
