#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Fixed geometry of the Resolve panel, in panel coordinates (x, y, width, height).
namespace disposicion
{
    inline constexpr int ancho = 728;
    inline constexpr int alto = 452;

    // The visible card; the 44-pixel margin around it holds the shadow and takes no clicks.
    inline const juce::Rectangle<int> tarjeta { 44, 44, 640, 364 };
    inline constexpr float radioTarjeta = 16.0f;

    // The adjust screen's timeline: a press inside it seeks instead of dragging the window.
    inline const juce::Rectangle<int> bandaBusqueda { 124, 172, 532, 72 };

    bool dentroDeTarjeta (int x, int y);
    bool dentroDeBusqueda (int x, int y);

    // Seek fraction for a press or drag at panel x: (x − 136) / 508, limited to 0..1.
    double fraccionBusqueda (int x);
}

// Bounds of every control, as the panel lays them out for its current screen.
struct Disposicion
{
    juce::Rectangle<int> cancelar, aplicar, reproducir, intensidad, fondo, original, noPreguntar;
    std::array<juce::Rectangle<int>, 3> limpiador;
};

// `ajustando`: the adjust screen is shown (Cancel moves left to make room for Apply); `estudio`: studio
// mode, where the background slider sits right of the intensity slider instead of in its place.
Disposicion disponer (bool ajustando, bool estudio);
