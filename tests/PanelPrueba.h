#pragma once

#include "tests/RegistroEnMemoria.h"
#include "ajustes/Instalacion.h"
#include "panel_resolve/PanelResolve.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"
#include "tests/Bytes.h"
#include "tests/AnotadoPorMotores.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>


// An isolated user for in-process tests of the Resolve panel. Its engine is a copy of
// tests/motores_prueba/motor_ajuste.py (with the models of both cleaners beside it), which delivers stems
// and a manifest when asked, remixes, copies every result it writes into `copias()` and records each
// command line in `argumentos()`. The log lines of the process are captured.
struct PanelPrueba
{
    // `palabras`: what the engine does differently (see the script). `conPistas` false: an engine whose
    // script does not mention stems, so the installation reports that it cannot deliver them.
    explicit PanelPrueba (const juce::String& palabras = {}, bool conPistas = true)
    {
        auto textoScript = carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").loadFileAsString();
        if (! conPistas)
            textoScript = textoScript.replace ("--pistas", "--sin-nada");
        const auto script = usuario.crear ("motor/velora_estudio.py", textoScript);
        usuario.crear ("motor/modelos/denoiser.safetensors");
        usuario.crear ("motor/modelos/reuse_la.onnx");

        usuario.variables.poner ("VELORA_ESTUDIO_PYTHON", "/usr/bin/python3");
        usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
        usuario.variables.poner ("VELORA_PRUEBA_AJUSTE", palabras.toStdString());
        usuario.variables.poner ("VELORA_PRUEBA_COPIAS", copias().getFullPathName().toStdString());
        usuario.variables.poner ("VELORA_PRUEBA_ARGUMENTOS", argumentos().getFullPathName().toStdString());
        usuario.variables.quitar ("VELORA_ESTUDIO_CAPTURA");

        clip = usuario.archivo ("clips/toma.wav");
        clip.getParentDirectory().createDirectory();
        escribirWav (clip, 24000, 48000.0);
        clip.loadFileAsData (original);

        juce::Logger::setCurrentLogger (&capturado);
    }

    ~PanelPrueba()
    {
        panel.reset();
        juce::Logger::setCurrentLogger (nullptr);
    }

    juce::File copias() const       { return usuario.archivo ("copias"); }
    juce::File argumentos() const   { return usuario.archivo ("argumentos.txt"); }

    // Builds the panel for the clip (or `entrada`) and starts it; with `destino` empty the clip is replaced.
    PanelResolve& abrir (const juce::File& destino = {}, const juce::File& entrada = {})
    {
        panel = std::make_unique<PanelResolve> (entrada == juce::File() ? clip : entrada, true, destino);
        panel->ponerRevelar ([this] (const juce::File& f) { revelados.add (f); });
        return *panel;
    }

    bool esperar (const std::function<bool()>& condicion, int limiteMs = 15000) const
    {
        return esperarHasta (condicion, limiteMs);
    }

    bool esperarFin() const         { return esperar ([this] { return panel->estado().terminado; }); }
    bool esperarAjuste() const      { return esperar ([this] { return panel->estado().ajustando; }); }

    // The command lines the engine was started with, oldest first.
    juce::Array<juce::StringArray> lineasDeMando() const    { return ::lineasDeMando (argumentos()); }


    // Work folders ("ajuste-…") still present.
    int carpetasDeAjuste() const
    {
        return carpetaTrabajo().getNumberOfChildFiles (juce::File::findDirectories, "ajuste-*");
    }

    bool registroTiene (const juce::String& linea) const   { return capturado.copia().contains (linea); }

    using Capturado = RegistroEnMemoria;

    Usuario usuario;
    Capturado capturado;
    juce::File clip;
    juce::MemoryBlock original;
    juce::Array<juce::File> revelados;
    std::unique_ptr<PanelResolve> panel;
};

// A mouse event at panel coordinates (x, y), for driving mouseDown and mouseDrag directly.
inline juce::MouseEvent eventoRaton (juce::Component& c, int x, int y, int clics = 1)
{
    const auto ahora = juce::Time::getCurrentTime();
    const juce::Point<float> p (static_cast<float> (x), static_cast<float> (y));
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(), 0.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, ahora, p, ahora, clics, false);
}
