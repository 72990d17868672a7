#pragma once

#include "panel_resolve/ImagenesEspectro.h"
#include "panel_resolve/Paleta.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The card's shadow at the device resolution of the paint, so that a panel on a display of another scale
// than the shadow's own (twice the panel's) blits it instead of resampling it on every paint. Made by the
// same resampling the paint would do, so it draws exactly the same pixels.
struct CapaFija
{
    juce::Image imagen;
    float escala = 0.0f;
    const void* sombra = nullptr;                 // pixels of the shadow image it was made from
};

// The drawing of the Resolve panel: card and shadow, mark and name, mode chip, success mark, state title,
// clip name and length, the spectrogram strip, the step list or the adjust screen's value labels, and the
// bottom line. The panel's paint callback fills a VistaPanel from its state and calls dibujarPanel, so the
// drawing reads nothing else and can be rendered and probed on its own. Message thread.
struct VistaPanel
{
    // Colours and the caches the drawing keeps between paints (owned by the panel).
    const Paleta* paleta = nullptr;
    juce::Image* fondoTarjeta = nullptr;          // the card shadow; rendered here when invalid
    ImagenesEspectro* imagenes = nullptr;
    const std::vector<float>* espectroAntes = nullptr;
    const std::vector<float>* espectroDespues = nullptr;
    bool vidrioSimulado = false;
    bool sinSombraTodavia = false;                // the shadow is on its way: leave it out rather than make it here
    // The device-resolution shadow, used only when the panel lies on whole device pixels (no transform).
    CapaFija* capa = nullptr;
    bool alineado = false;

    // What is shown.
    juce::String modo;                            // "estudio" or "natural"
    juce::String titulo;                          // the title of the panel's state
    juce::String nombreClip;
    double duracionClip = 0.0;                    // seconds; 0 = not known
    juce::StringArray pasos;
    int pasoActual = 0;
    juce::String resumen;
    juce::String tiempoRestante;                  // time-left text; empty while there is no estimate

    // State flags.
    bool ajustando = false, aplicando = false, terminado = false, exito = false, fueCancelado = false,
         esperando = false, movimientoReducido = false;

    // Spring values.
    double hecho = 0.0;                           // success mark
    double progreso = 0.0;                        // shown progress
    double revelado = 0.0;                        // result picture over the clip picture

    double cabezal = 0.0;                         // playhead fraction
    float nivelBrillo = -1.0f;                    // glow level; negative: the strip works it out

    // The adjust screen: whether a preview with an audio output exists, that output's state (-1 failed,
    // 0 opening, 1 open), whether the preview plays, and the two slider values (0..100).
    bool conSalida = false;
    int estadoSalida = 0;
    bool sonando = false;
    double intensidad = 100.0, fondo = 0.0;

    double segundos = 0.0;                        // the clock that drives the running step's pulse
};

void dibujarPanel (juce::Graphics&, const VistaPanel&);

// The alpha of the running step's halo at `segundos`: a 0.9 Hz breathing, constant with reduced motion.
double latidoPaso (bool movimientoReducido, double segundos);

// Where the parts of the panel that move lie, in panel coordinates, each with room for its antialiasing.
namespace zonas
{
    // The success mark and the title beside it, which slides as the mark grows.
    inline const juce::Rectangle<int> titulo { 70, 106, 588, 40 };
    // The bottom line: percentage and time left, or the state's text.
    inline const juce::Rectangle<int> lineaInferior { 70, 344, 448, 42 };
    // The halo of step `i` of `n`.
    juce::Rectangle<int> haloPaso (int i, int n);
    // The whole strip, playhead marker included.
    juce::Rectangle<int> franja (bool ajustando);
    // The playhead with its glow and marker at panel x `r`: 44 each side at the most.
    juce::Rectangle<int> cabezal (bool ajustando, float r);
}

// The clip length as shown: whole seconds rounded half away from zero, "%d:%02d" or "%d:%02d:%02d".
juce::String textoDuracion (double segundos);

// The small text font: Medium 13 with the palette's letraMedia, else regular 13.
juce::Font letraPequena (const Paleta&);
