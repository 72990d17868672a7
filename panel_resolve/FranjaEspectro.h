#pragma once

#include "panel_resolve/ImagenesEspectro.h"
#include "panel_resolve/Paleta.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The strip of the Resolve panel: its box, the clip picture in it, the glow and the playhead. Free
// functions of the panel's paint; message thread.

// What the strip needs to know of the panel for one paint.
struct EstadoFranja
{
    bool ajustando = false;
    bool aplicando = false;
    bool exitoFinal = false;            // finished with success
    bool movimientoReducido = false;
    double cabezal = 0.0;               // playhead fraction 0..1
    double mezcla = 0.0;                // blend of the two pictures 0..1
    // The glow level decided by the caller (the panel steps it once per frame, so that the picture does
    // not depend on how often it is painted); negative: worked out and smoothed here, paint by paint.
    float nivelBrillo = -1.0f;
};

// The strip's box in panel coordinates: smaller on the adjust screen, where the play button sits beside it.
juce::Rectangle<float> cajaFranja (bool ajustando);

// The playhead's x in panel coordinates for a fraction 0..1, as the strip draws it.
float xCabezal (bool ajustando, double cabezal);

// The glow level the playhead at panel x `r` asks for: the mean blended value of the column under it,
// times 3.2, limited to 0..1; 0 without a picture.
float nivelBajoCabezal (const std::vector<float>& antes, const std::vector<float>& despues, double mezcla,
                        bool ajustando, float r);

// Draws the strip, the picture (building the images when needed), the glow and the playhead.
void dibujarFranja (juce::Graphics&, const Paleta&, ImagenesEspectro&, const std::vector<float>& antes,
                    const std::vector<float>& despues, const EstadoFranja&);
