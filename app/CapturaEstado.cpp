// The capture of the Resolve panel in a set state: nothing runs; the panel's members are set as the state
// named by VELORA_ESTUDIO_ESTADO asks (a progress fraction, "espera", "ajustar", "listo", "error" or
// "cancelado": cancelled after the engine had got through its steps), the
// clip's picture and length are read in place, and the panel is written as a PNG on the dark backing.
#include "app/Captura.h"
#include "ajustes/Idioma.h"
#include "ajustes/JsonAcotado.h"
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
        return numeroEntorno (variable, porDefecto, 0.0, 100.0);
    }

    void fijarEstado (PanelResolve& panel, const juce::File& clip, const juce::String& estado)
    {
        panel.ponerImagenClip (calcularEspectro (clip, espectro::columnasPanel), duracionArchivo (clip));
        panel.aparecerYa();

        const int n = panel.numeroPasos();
        if (estado == "espera")
        {
            // What the engine says while another clip holds it.
            panel.recibirEtapa (juce::String::fromUTF8 ("Esperando a que termine el otro clip…"));
        }
        else if (estado == "ajustar")
        {
            panel.ponerImagenResultado (calcularEspectro (archivoDespues (clip), espectro::columnasPanel), false);
            panel.ponerPosicionPendiente (0.37);
            panel.mostrarAjuste (valorAjusteCaptura ("VELORA_ESTUDIO_INTENSIDAD", 100.0),
                                 valorAjusteCaptura ("VELORA_ESTUDIO_FONDO", 0.0));
            panel.asentarResortes();
        }
        else if (estado == "cancelado")
        {
            panel.mostrarProgresoFijo (n - 1, 1.0, 0.0);
            panel.terminar (false, texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was."));
            panel.asentarResortes();
        }
        else if (estado == "listo" || estado == "error")
        {
            const bool listo = estado == "listo";
            panel.terminar (listo, texto ("El motor de Estudio se detuvo sin terminar.", "The Estudio engine stopped before finishing."));
            if (listo)
                panel.ponerImagenResultado (calcularEspectro (archivoDespues (clip), espectro::columnasPanel), false);
            panel.asentarResortes();
        }
        else
        {
            const double p = juce::jlimit (0.0, 1.0, json_acotado::numero (juce::var (estado)).value_or (0.0));
            panel.mostrarProgresoFijo (juce::jmin ((int) (p * n), n - 1), p, 47.0);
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
        panel->simularVidrio();
    }

    auto estado = variableEntorno ("VELORA_ESTUDIO_ESTADO");
    if (estado.isEmpty())
        estado = "0.46";
    fijarEstado (*panel, clip, estado);

    escribirInstantanea (*panel, png, true);
    juce::Timer::callAfterDelay (50, [&app] { app.systemRequestedQuit(); });
    return panel;
}
