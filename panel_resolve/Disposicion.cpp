/*
 * Answers hit tests and supplies control bounds from constant numbers, with no state kept between
 * calls.
 */
#include "panel_resolve/Disposicion.h"

namespace disposicion
{
    bool dentroDeTarjeta (int x, int y)  { return tarjeta.contains (x, y); }
    bool dentroDeBusqueda (int x, int y) { return bandaBusqueda.contains (x, y); }

    double fraccionBusqueda (int x)
    {
        // 136 and 508 are the adjust strip's box (x 124, width 532) inset by 12 on both sides, the
        // span xCabezal uses: a press at 390 gives 0.5, which puts the playhead back at 390.
        return juce::jlimit (0.0, 1.0, (x - 136) / 508.0);
    }
}

Disposicion disponer (bool ajustando, bool estudio)
{
    Disposicion d;
    d.cancelar    = ajustando ? juce::Rectangle<int> (414, 348, 116, 34) : juce::Rectangle<int> (540, 348, 116, 34);
    d.aplicar     = { 540, 348, 116, 34 };
    d.reproducir  = { 72, 188, 40, 40 };
    d.intensidad  = { 156, 258, 146, 28 };
    d.fondo       = estudio ? juce::Rectangle<int> (462, 258, 146, 28) : juce::Rectangle<int> (156, 258, 146, 28);
    d.original    = { 72, 300, 150, 30 };
    d.noPreguntar = { 240, 300, 416, 30 };
    d.limpiador   = { juce::Rectangle<int> (352, 67, 56, 28), juce::Rectangle<int> (412, 67, 56, 28),
                      juce::Rectangle<int> (472, 67, 56, 28) };
    return d;
}
