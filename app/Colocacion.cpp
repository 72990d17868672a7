/*
 * Computes window rectangles from a list of displays and shows or moves nothing itself: the caller
 * applies the result. Each public placement has a form that takes the list and a thin one that
 * reads it from the Desktop on each call and forwards, so the arithmetic depends on its arguments
 * alone. Both pick a display by its overlap with the reference. The placement beside the main
 * window tries the right, then the left, then moving that window, and ends in the centred
 * placement when none fits.
 */
#include "app/Colocacion.h"

namespace
{
    constexpr int margen = 44;          // the floating panel's transparent margin around its card
    constexpr int escalon = 28;         // cascade step per open floating window
    constexpr int hueco = 16;           // between the main window and a floating window beside it, room for its frame

    const PantallaColocacion* principalDe (const std::vector<PantallaColocacion>& pantallas)
    {
        for (const auto& p : pantallas)
            if (p.principal)
                return &p;
        return nullptr;
    }

    // As the toolkit decides: the largest intersection, later displays winning ties, and some display even
    // when none intersects.
    const PantallaColocacion* pantallaPara (juce::Rectangle<int> r, const std::vector<PantallaColocacion>& pantallas)
    {
        const PantallaColocacion* elegida = nullptr;
        // Starting at -1 lets an overlap of 0 win too, so a reference outside every display gets
        // the last one, and null means an empty list. The pointer aims into `pantallas` and must
        // not outlive its elements.
        int mayor = -1;
        for (const auto& p : pantallas)
        {
            const auto comun = p.total.getIntersection (r);
            const int area = comun.getWidth() * comun.getHeight();
            if (area >= mayor)
            {
                mayor = area;
                elegida = &p;
            }
        }
        return elegida;
    }
}

juce::Rectangle<int> colocarFlotante (juce::Rectangle<int> referencia, int ancho, int alto, int abiertas,
                                      const std::vector<PantallaColocacion>& pantallas)
{
    if (referencia.getWidth() < 1 || referencia.getHeight() < 1)
    {
        const auto* principal = principalDe (pantallas);
        referencia = principal != nullptr ? principal->util : juce::Rectangle<int> (0, 0, 1440, 900);
    }

    // For a reference of 1920 x 1080 at (0, 0), a 500 x 300 window and one already open: x = 960 -
    // 250 + 28 = 738 and y = 453 - 150 + 28 = 331.
    const int c = escalon * abiertas;
    const int x = referencia.getX() + referencia.getWidth() / 2 - ancho / 2 + c;
    const int y = referencia.getY() + static_cast<int> (static_cast<float> (referencia.getHeight()) * 0.42f) - alto / 2 + c;
    juce::Rectangle<int> lugar (x, y, ancho, alto);

    if (const auto* pantalla = pantallaPara (referencia, pantallas))
    {
        const auto& u = pantalla->util;
        const juce::Rectangle<int> permitida (u.getX() - margen, u.getY() - margen,
                                              juce::jmax (u.getWidth() + 2 * margen, 0),
                                              juce::jmax (u.getHeight() + 2 * margen, 0));
        // This also shrinks a window larger than the permitted area, so the result can be smaller
        // than ancho x alto.
        lugar = lugar.constrainedWithin (permitida);
    }
    return lugar;
}

juce::Rectangle<int> colocarFlotante (juce::Rectangle<int> referencia, int ancho, int alto, int abiertas)
{
    std::vector<PantallaColocacion> pantallas;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        pantallas.push_back ({ d.totalArea, d.userArea, d.isMain });
    return colocarFlotante (referencia, ancho, alto, abiertas, pantallas);
}

ColocacionJunto colocarJuntoAPrincipal (juce::Rectangle<int> principal, int ancho, int alto, int abiertas,
                                        const std::vector<PantallaColocacion>& pantallas)
{
    const auto* pantalla = pantallaPara (principal, pantallas);
    if (pantalla == nullptr || principal.isEmpty())
        return { colocarFlotante (principal, ancho, alto, abiertas, pantallas), principal };

    // The whole floating window, transparent margin included, stays off the main window: without a
    // compositor the margin is not see-through, and it takes the clicks that land on it. Only the margin
    // may leave the display.
    const auto& u = pantalla->util;
    const int c = escalon * abiertas;
    // The card starts `margen` below y, which puts its top level with the main window's. The jmax
    // keeps the upper limit from dropping under the lower one when the window is taller than the
    // area; its top then stays in view.
    const int y = juce::jlimit (u.getY() - margen, juce::jmax (u.getY() - margen, u.getBottom() + margen - alto),
                                principal.getY() - margen + c);
    const auto en = [&] (int x) { return juce::Rectangle<int> (x, y, ancho, alto); };

    if (const int derecha = principal.getRight() + hueco + c; derecha + ancho - margen <= u.getRight())
        return { en (derecha), principal };
    if (const int izquierda = principal.getX() - hueco - ancho - c; izquierda + margen >= u.getX())
        return { en (izquierda), principal };

    // Measured from the main window's left edge to the card's right edge, without the far margin.
    // A main window 1200 wide and a 600 panel need 1200 + 16 + 600 - 44 = 1772; on a 1920 area
    // starting at 0 the main window goes to x = 74 and the panel to 1290, leaving 74 px on either
    // side of the pair.
    const int anchoPar = principal.getWidth() + hueco + c + ancho - margen;
    if (anchoPar <= u.getWidth())
    {
        const auto movida = principal.withX (u.getX() + (u.getWidth() - anchoPar) / 2);
        return { en (movida.getRight() + hueco + c), movida };
    }
    return { colocarFlotante (principal, ancho, alto, abiertas, pantallas), principal };
}

ColocacionJunto colocarJuntoAPrincipal (juce::Rectangle<int> principal, int ancho, int alto, int abiertas)
{
    std::vector<PantallaColocacion> pantallas;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        pantallas.push_back ({ d.totalArea, d.userArea, d.isMain });
    return colocarJuntoAPrincipal (principal, ancho, alto, abiertas, pantallas);
}
