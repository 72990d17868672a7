#include "app/Pruebas.h"
#include "app/LineaPrueba.h"
#include "ajustes/Entorno.h"
#include "estudio_mac/EstudioMac.h"
#include "pistas/Previa.h"

#include <cmath>
#include <cstdio>

// The mix check: loads a stem folder and either exports its mix to a WAV file or plays it silently through
// the audio output and reports how playback went. It runs inside start-up on the message thread, blocking
// it, and quits with its verdict as the exit code.
namespace
{
    // A plain decimal with up to 6 significant digits, never in exponent form.
    juce::String decimal (double valor)
    {
        char texto[64];
        std::snprintf (texto, sizeof (texto), "%.6g", valor);
        juce::String s (texto);
        if (! s.containsChar ('e'))
            return s;

        const int decimales = juce::jlimit (0, 30, 5 - static_cast<int> (std::floor (std::log10 (std::abs (valor)))));
        s = juce::String (valor, decimales);
        return s.contains (".") ? s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : s;
    }

    double fraccion (const Mezclador& m)
    {
        const auto total = static_cast<double> (m.muestras < 2 ? 1 : m.muestras);
        return juce::jlimit (0.0, 1.0, static_cast<double> (m.posicion.load()) / total);
    }

    const char* nombreEstado (const Previa& previa)
    {
        if (previa.salidaAudio == nullptr)
            return "abriendo";
        switch (estudio_mac::estadoSalida (*previa.salidaAudio))
        {
            case 1:  return "lista";
            case -1: return "fallo";
            default: return "abriendo";
        }
    }

    bool escuchar (Previa& previa)
    {
        auto& m = *previa.mezclador;
        m.volumen.store (0.0f);
        previa.reproducir (true);

        const auto inicio = juce::Time::getMillisecondCounter();
        while (previa.salidaAudio != nullptr && estudio_mac::estadoSalida (*previa.salidaAudio) == 0
               && juce::Time::getMillisecondCounter() - inicio < 20000)
            juce::Thread::sleep (50);
        const auto abrioMs = juce::Time::getMillisecondCounter() - inicio;

        juce::Thread::sleep (1000);
        const auto posicion1s = fraccion (m);

        m.posicion.store (static_cast<juce::int64> (0.99 * static_cast<double> (m.muestras)));
        juce::Thread::sleep (1200);

        const bool sonando = m.sonando.load();
        imprimirLineaPrueba (juce::String ("ESCUCHA salida=") + nombreEstado (previa) + " abrio_ms=" + juce::String (abrioMs)
                  + " posicion_1s=" + decimal (posicion1s) + " sonando_al_final=" + (sonando ? "1" : "0"));

        return previa.salidaAudio != nullptr && estudio_mac::estadoSalida (*previa.salidaAudio) == 1
            && posicion1s > 0.02 && ! sonando;
    }
}

void ejecutarPruebaMezcla (juce::JUCEApplication& app)
{
    bool ok = false;
    std::weak_ptr<estudio_mac::Salida> salida;

    {
        auto previa = std::make_unique<Previa>();

        if (previa->cargar (juce::File (variableEntorno ("VELORA_ESTUDIO_PRUEBA_MEZCLA"))))
        {
            auto& m = *previa->mezclador;
            m.intensidad.store (static_cast<float> (numeroEntorno ("VELORA_ESTUDIO_INTENSIDAD", 100.0, 0.0, 100.0) / 100.0));
            m.fondo.store (static_cast<float> (numeroEntorno ("VELORA_ESTUDIO_FONDO", 0.0, 0.0, 100.0) / 100.0));
            m.soloOriginal.store (banderaActiva ("VELORA_ESTUDIO_ORIGINAL"));

            if (banderaActiva ("VELORA_ESTUDIO_ESCUCHA"))
                ok = escuchar (*previa);
            else
                ok = previa->exportar (juce::File (variableEntorno ("VELORA_ESTUDIO_PRUEBA_SALIDA")));

            salida = previa->salidaAudio;
        }
    }

    // The player is gone and its output closes on its own worker; let the device stop before the
    // process tears down the toolkit around it.
    const auto inicio = juce::Time::getMillisecondCounter();
    while (! salida.expired() && juce::Time::getMillisecondCounter() - inicio < 3000)
        juce::Thread::sleep (10);

    imprimirLineaPrueba (juce::String ("PRUEBA_MEZCLA ") + (ok ? "ok" : "error"));
    app.setApplicationReturnValue (ok ? 0 : 1);
    app.quit();
}
