#pragma once

#include "espectro/AnalisisEspectro.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The images the strip draws from the clip picture's data (espectro/AnalisisEspectro.h), kept until the
// data, the tint or the blend changes. Owned by the panel; message thread.

// The colour map of the picture: dark violet through the accent to near white, for x in 0..1.
juce::Colour colorMapa (float x);

// The three images drawn from the picture data and the keys of their last build. Message thread.
struct ImagenesEspectro
{
    juce::Image imagenTinte;     // the part not reached yet, in the palette's tint
    juce::Image imagenColor;     // the part reached, in the colour map
    juce::Image imagenBrillo;    // the glow around the playhead

    // Rebuilds the images for blend `mezcla` (0 = antes, 1 = despues) when the data, the tint or the blend
    // (by 0.004 or more) changed since the last build. Returns true when it rebuilt. The data are keyed by
    // buffer identity: give the vectors new contents by moving new vectors in, not by overwriting them.
    bool actualizar (const std::vector<float>& antes, const std::vector<float>& despues, double mezcla,
                     juce::Colour tinte, float opacidadColor);

    // Blended value of (frame, band), as the images show it.
    static float valorMezclado (const std::vector<float>& antes, const std::vector<float>& despues,
                                double mezcla, size_t indice);

    const float* claveAntes = nullptr;
    size_t cuentaAntes = 0;
    const float* claveDespues = nullptr;
    size_t cuentaDespues = 0;
    double claveMezcla = -1.0;
    juce::Colour claveTinte;

    float nivelBrillo = 0.0f;    // the playhead's glow level at the last paint

    // The same three pictures resampled to the device pixels of a picture area (ancho x alto), so that a
    // paint whose context only scales and translates blits them instead of resampling every frame. Made
    // on demand from the last build's values; dropped by every build.
    struct EnDispositivo
    {
        juce::Image tinte, color, brillo;
        int ancho = 0, alto = 0;
    };
    const EnDispositivo& enDispositivo (int ancho, int alto);

private:
    std::vector<float> valores;                          // the last build's blended values, frame-major
    std::vector<juce::PixelARGB> tablaTinte, tablaColor, tablaBrillo;
    EnDispositivo dispositivo;
};
