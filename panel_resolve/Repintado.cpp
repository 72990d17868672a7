/*
 * Compares the state last asked for with the current one and collects the regions that differ. A
 * change of general state, strip box or step count asks for everything and returns early.
 * Otherwise the moving parts are tested one by one, and a stored value advances only when its
 * region is added.
 */
#include "panel_resolve/Repintado.h"
#include "panel_resolve/Dibujo.h"

#include <cmath>

juce::RectangleList<int> zonasCambiadas (Visible& pintado, const Visible& ahora, float escala,
                                         juce::Rectangle<int> todo)
{
    juce::RectangleList<int> zonas;
    if (! pintado.valido || pintado.general != ahora.general || pintado.ajustando != ahora.ajustando
        || pintado.numeroPasos != ahora.numeroPasos)
    {
        pintado = ahora;
        // The copy also takes over the flag of `ahora`, so it is set here; left false, the next
        // frame would repaint everything again.
        pintado.valido = true;
        zonas.add (todo);
        return zonas;
    }

    if (std::abs (ahora.hecho - pintado.hecho) >= 0.0001)
    {
        zonas.add (zonas::titulo);
        pintado.hecho = ahora.hecho;
    }

    if (ahora.linea != pintado.linea)
    {
        zonas.add (zonas::lineaInferior);
        pintado.linea = ahora.linea;
    }

    // The halo breathes between 9 % and 16 % alpha: a step of three levels in 255 changes no pixel by more
    // than two levels, and repaints it a third as often as every level would.
    if (ahora.pasoLatido != pintado.pasoLatido
        || (ahora.pasoLatido >= 0 && std::abs ((int) ahora.alfaLatido - (int) pintado.alfaLatido) >= 3))
    {
        if (pintado.pasoLatido >= 0)
            zonas.add (zonas::haloPaso (pintado.pasoLatido, pintado.numeroPasos));
        if (ahora.pasoLatido >= 0)
            zonas.add (zonas::haloPaso (ahora.pasoLatido, ahora.numeroPasos));
        pintado.pasoLatido = ahora.pasoLatido;
        pintado.alfaLatido = ahora.alfaLatido;
    }

    if (std::abs (ahora.mezcla - pintado.mezcla) >= 0.004)
    {
        // The playhead and its glow are stored with the blend, so this region has to cover them
        // too.
        zonas.add (zonas::franja (ahora.ajustando));
        pintado.mezcla = ahora.mezcla;
        pintado.cabezal = ahora.cabezal;
        pintado.nivel = ahora.nivel;
    }
    else if (std::abs (ahora.cabezal - pintado.cabezal) * escala >= 1.0f || std::abs (ahora.nivel - pintado.nivel) >= 0.004f)
    {
        // The old place is erased and the new one drawn. At `escala` 2, half a panel pixel is
        // enough.
        zonas.add (zonas::cabezal (ahora.ajustando, pintado.cabezal));
        zonas.add (zonas::cabezal (ahora.ajustando, ahora.cabezal));
        pintado.cabezal = ahora.cabezal;
        pintado.nivel = ahora.nivel;
    }

    return zonas;
}
