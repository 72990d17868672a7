/*
 * Checks where colocarFlotante puts a floating window, given a reference rectangle, the window's
 * size, the number already open and the displays. The table compares exact rectangles, while the
 * loop test only requires the visible card to stay on the display as the count grows. Both draw on
 * the constant display lists below, so no state passes from one test to the other.
 */
#include "app/Colocacion.h"

#include <gtest/gtest.h>

namespace
{
    using R = juce::Rectangle<int>;
    // Both rectangles of a display are equal in these lists, so no case here tells one from the
    // other. The flag marks the main display.
    const std::vector<PantallaColocacion> unaPantalla { { R (0, 0, 1920, 1080), R (0, 0, 1920, 1080), true } };
    const std::vector<PantallaColocacion> dosPantallas { { R (0, 0, 1920, 1080), R (0, 0, 1920, 1080), true },
                                                         { R (1920, 0, 1280, 1024), R (1920, 0, 1280, 1024), false } };
    // Too small for the 728 x 452 window even when grown by the 44 px margin: 600 + 88 = 688 and
    // 300 + 88 = 388, the reduced size expected below.
    const std::vector<PantallaColocacion> pantallaPequena { { R (0, 0, 600, 300), R (0, 0, 600, 300), true } };
    const std::vector<PantallaColocacion> sinPrincipal { { R (0, 0, 800, 600), R (0, 0, 800, 600), false } };
    const std::vector<PantallaColocacion> ninguna;
}

TEST (Colocacion, Tabla)
{
    struct Caso
    {
        const char* nombre;
        // An empty rectangle, even one with a width but zero height, counts as no reference.
        R referencia;
        // Each window already open shifts the result 28 px right and down: 596 + 28 = 624, 227 +
        // 28 = 255.
        int ancho, alto, abiertas;
        const std::vector<PantallaColocacion>* pantallas;
        R esperado;
    };
    const Caso casos[] = {
        // x = 960 - 364, y = int (1080 * 0.42f) = 453, - 226
        { "centrada y algo por encima del medio", R (0, 0, 1920, 1080), 728, 452, 0, &unaPantalla, R (596, 227, 728, 452) },
        { "cascada 1", R (0, 0, 1920, 1080), 728, 452, 1, &unaPantalla, R (624, 255, 728, 452) },
        { "cascada 2", R (0, 0, 1920, 1080), 728, 452, 2, &unaPantalla, R (652, 283, 728, 452) },
        { "sin referencia: la pantalla principal", R(), 728, 452, 0, &unaPantalla, R (596, 227, 728, 452) },
        { "referencia de 0 de alto", R (10, 10, 500, 0), 728, 452, 0, &unaPantalla, R (596, 227, 728, 452) },
        { "sin pantallas: 1440 x 900", R(), 728, 452, 0, &ninguna, R (356, 152, 728, 452) },
        { "sin pantalla principal: 1440 x 900, limitada a la que hay", R(), 728, 452, 0, &sinPrincipal, R (116, 152, 728, 452) },
        // Wanted x 1536; the grown area ends at 1964, so x = 1964 - 728 and only the 44 px margin is off screen.
        // 600 * 0.42f is 251.99999 in single precision, so y = 100 + 251 - 226.
        { "junto al borde derecho", R (1500, 100, 800, 600), 728, 452, 0, &unaPantalla, R (1236, 125, 728, 452) },
        { "junto al borde izquierdo", R (-300, 50, 800, 600), 728, 452, 0, &unaPantalla, R (-44, 75, 728, 452) },
        { "abajo del todo", R (0, 900, 1920, 600), 728, 452, 0, &unaPantalla, R (596, 672, 728, 452) },
        { "mayor que la pantalla: se reduce", R(), 728, 452, 0, &pantallaPequena, R (-44, -44, 688, 388) },
        { "la pantalla con mas parte de la referencia", R (1400, 500, 900, 500), 728, 452, 0, &dosPantallas, R (1236, 484, 728, 452) },
        { "en la segunda pantalla", R (2000, 100, 1000, 800), 728, 452, 0, &dosPantallas, R (2136, 210, 728, 452) },
        // Divisions truncate: 1001 / 2 = 500, 727 / 2 = 363, 999 * 0.42f = 419.58 -> 419, 451 / 2 = 225.
        { "divisiones enteras", R (0, 0, 1001, 999), 727, 451, 0, &unaPantalla, R (137, 194, 727, 451) },
        // 100 * 0.42 in single precision is exactly 42 (in double it is 41.99999...).
        { "precision simple", R (0, 0, 100, 100), 10, 10, 0, &unaPantalla, R (45, 37, 10, 10) },
    };

    for (const auto& c : casos)
        EXPECT_EQ (colocarFlotante (c.referencia, c.ancho, c.alto, c.abiertas, *c.pantallas), c.esperado) << c.nombre;
}

TEST (Colocacion, LaTarjetaQuedaEnPantallaAunqueLaCascadaCrezca)
{
    // Many windows cascading towards the bottom right: the card (the window minus its 44 px margin) stays
    // inside the user area.
    for (int abiertas = 0; abiertas < 40; ++abiertas)
    {
        // With none open, x = 1560 - 364 = 1196 and y = 600 + 201 - 226 = 575. The furthest
        // allowed corner is 1236, 672, so x reaches its limit at abiertas = 2 (1252) and y at 4
        // (687).
        const auto lugar = colocarFlotante (R (1200, 600, 720, 480), 728, 452, abiertas, unaPantalla);
        EXPECT_TRUE (R (0, 0, 1920, 1080).contains (lugar.reduced (44))) << abiertas << " " << lugar.toString();
    }
}
