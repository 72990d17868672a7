#pragma once

#include "panel_resolve/PanelResolve.h"

// The tests' window on what the Resolve panel and its parts keep private: the springs, the frame clock, the
// pictures, the parts' state and the controls, so that a test can set up a frame or press a control the way
// the user would. Nothing in the program uses it.
struct AccesoPanel
{
    // Springs and the frame clock.
    static Resorte& aparicion (PanelResolve& p)             { return p.aparicion; }
    static Resorte& progreso (PanelResolve& p)              { return p.vista.progresoVisible; }
    static Resorte& revelado (PanelResolve& p)              { return p.revelado; }
    static Resorte& hecho (PanelResolve& p)                 { return p.hecho; }
    static bool& movimientoReducido (PanelResolve& p)       { return p.movimientoReducido; }
    static double& ultimoFotograma (PanelResolve& p)        { return p.ultimoFotograma; }

    // The working view.
    static int& pasoActual (PanelResolve& p)                { return p.vista.paso; }
    static bool& esperando (PanelResolve& p)                { return p.vista.enEspera; }
    static double& segundosRestantes (PanelResolve& p)      { return p.vista.estimacion.segundosRestantes; }
    static double ultimoProgreso (PanelResolve& p)          { return p.vista.estimacion.ultimoProgreso; }
    static const juce::String& aviso (PanelResolve& p)      { return p.vista.nota; }
    static const Trabajo* trabajo (PanelResolve& p)         { return p.vista.trabajo.get(); }

    // The hand-over.
    static bool& aplicando (PanelResolve& p)                { return p.entrega.enCurso; }
    static const juce::File& carpetaAjuste (PanelResolve& p) { return p.entrega.carpetaAjuste; }
    static const Trabajo* trabajoMezcla (PanelResolve& p)   { return p.entrega.trabajoMezcla.get(); }

    // The pictures and the look.
    static std::vector<float>& espectroAntes (PanelResolve& p)   { return p.espectroAntes; }
    static std::vector<float>& espectroDespues (PanelResolve& p) { return p.espectroDespues; }
    static double& duracionClip (PanelResolve& p)           { return p.duracionClip; }
    static Paleta& paleta (PanelResolve& p)                 { return p.paleta; }
    static juce::Image& fondoTarjeta (PanelResolve& p)      { return p.fondoTarjeta; }
    static bool sombraEnCamino (PanelResolve& p)            { return p.sombraEnCamino; }

    // Input and closing.
    static bool buscando (PanelResolve& p)                  { return p.buscando; }
    static bool salidaPedida (PanelResolve& p)              { return p.salidaPedida; }

    // The controls.
    static juce::TextButton& botonCancelar (PanelResolve& p)     { return p.botonCancelar; }
    static juce::TextButton& botonAplicar (PanelResolve& p)      { return p.ajuste.botonAplicar; }
    static juce::TextButton& botonReproducir (PanelResolve& p)   { return p.ajuste.botonReproducir; }
    static juce::TextButton& botonOriginal (PanelResolve& p)     { return p.ajuste.botonOriginal; }
    static std::array<juce::TextButton, 3>& botonesLimpiador (PanelResolve& p) { return p.ajuste.botonesLimpiador; }
    static juce::Slider& deslizadorIntensidad (PanelResolve& p)  { return p.ajuste.deslizadorIntensidad; }
    static juce::Slider& deslizadorFondo (PanelResolve& p)       { return p.ajuste.deslizadorFondo; }
    static juce::ToggleButton& noPreguntar (PanelResolve& p)     { return p.ajuste.noPreguntar; }
    static Previa* previa (PanelResolve& p)                      { return p.ajuste.reproductor.get(); }
};
