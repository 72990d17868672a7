// The capture with a real engine job: no window; the panel runs its clip for real and every step it reaches
// ("ajustar", "fin") is printed as a "PRUEBA " line, with a picture of the adjust screen and of the end.
#include "app/Captura.h"
#include "ajustes/Entorno.h"
#include "app/EstadoPrevia.h"
#include "app/LineaPrueba.h"
#include "estudio_mac/Salida.h"
#include "panel_resolve/PanelResolve.h"

#include <cstdio>

namespace
{
    const char* bandera (bool b) { return b ? "1" : "0"; }

    juce::String lineaPrueba (const PanelResolve& panel, const juce::String& evento)
    {
        const auto e = panel.estado();
        return "PRUEBA " + evento + " terminado=" + bandera (e.terminado) + " exito=" + bandera (e.exito)
               + " cancelado=" + bandera (e.fueCancelado) + " mensaje=" + e.resumen.replace ("\n", " | ");
    }

    // A relative destination is taken from the working folder, as a shell user would mean it.
    juce::File destinoPedido()
    {
        const auto texto = variableEntorno ("VELORA_ESTUDIO_DESTINO");
        if (texto.isEmpty())
            return {};
        return juce::File::getCurrentWorkingDirectory().getChildFile (texto);
    }

    // After the adjust screen has been shown: set the sliders as asked, then cancel or apply.
    void decidirAjuste (PanelResolve& panel)
    {
        panel.ponerValoresAjuste (numeroEntorno ("VELORA_ESTUDIO_INTENSIDAD", 100.0, 0.0, 100.0),
                                  numeroEntorno ("VELORA_ESTUDIO_FONDO", 0.0, 0.0, 100.0), juce::sendNotificationAsync);
        if (banderaActiva ("VELORA_ESTUDIO_CANCELAR"))
            panel.cancelarOCerrar();
        else
            panel.pulsarAplicar();
    }

    // Runs `accion` later on the message thread while the panel still exists.
    void despues (PanelResolve& panel, int ms, std::function<void (PanelResolve&)> accion)
    {
        juce::Timer::callAfterDelay (ms, [v = panel.vivo(), p = &panel, accion = std::move (accion)]
        {
            if (*v)
                accion (*p);
        });
    }
}

juce::String estadoPrevia (PanelResolve& panel, int accion)
{
    auto* reproductor = panel.previaAjuste();
    if (reproductor == nullptr)
        return "sin previa";

    auto& previa = *reproductor;
    auto& mezclador = *previa.mezclador;

    if (accion == 0)
    {
        mezclador.volumen.store (0.0f);
        previa.reproducir (! mezclador.sonando.load());
        panel.repaint();
    }
    else if (accion == 1)
    {
        const double r = std::min (panel.estado().ajustando ? 502.0 / 508.0 : 554.0 / 560.0, 1.0);
        mezclador.posicion.store (static_cast<juce::int64> (r * static_cast<double> (mezclador.muestras)));
        panel.repaint();
    }

    const auto muestras = static_cast<double> (mezclador.muestras < 2 ? 1 : mezclador.muestras);
    const double posicion = juce::jlimit (0.0, 1.0, static_cast<double> (mezclador.posicion.load()) / muestras);

    juce::String salida ("cerrada");
    if (previa.salidaAudio != nullptr)
    {
        const int estado = estudio_mac::estadoSalida (*previa.salidaAudio);
        salida = estado == 1 ? "lista" : (estado < 0 ? "fallo" : "abriendo");
    }

    return juce::String ("sonando=") + bandera (mezclador.sonando.load()) + " posicion=" + juce::String (posicion, 3)
           + " salida=" + salida;
}

std::unique_ptr<juce::Component> capturaReal (juce::JUCEApplication& app, const juce::File& clip, const juce::File& png)
{
    auto panel = std::make_unique<PanelResolve> (clip, true, destinoPedido());
    auto* p = panel.get();

    const auto observar = [p, png, &app] (const juce::String& evento)
    {
        imprimirLineaPrueba (lineaPrueba (*p, evento));

        if (evento != "ajustar")
        {
            escribirInstantanea (*p, png, true);
            juce::Timer::callAfterDelay (300, [&app] { app.systemRequestedQuit(); });
            return;
        }

        escribirInstantanea (*p, juce::File (png.getFullPathName() + ".ajustar.png"), true);

        const bool escucha = banderaActiva ("VELORA_ESTUDIO_ESCUCHA");
        if (escucha)
        {
            imprimirLineaPrueba ("ESCUCHA inicio " + estadoPrevia (*p, 0));
            despues (*p, 1500, [] (PanelResolve& q)
            {
                imprimirLineaPrueba ("ESCUCHA 1.5s " + estadoPrevia (q, -1));
                imprimirLineaPrueba ("ESCUCHA salto " + estadoPrevia (q, 1));
            });
            despues (*p, 3200, [] (PanelResolve& q) { imprimirLineaPrueba ("ESCUCHA fin " + estadoPrevia (q, -1)); });
        }
        despues (*p, escucha ? 3500 : 300, decidirAjuste);
    };
    p->ponerAlEvento (observar);

    // A panel that could not even start (no engine installed) finished inside its constructor, before the
    // observer was set: report that end now.
    if (p->estado().terminado)
        observar ("fin");

    return panel;
}
