#include "app/Colocacion.h"

#include <gtest/gtest.h>

// A clip handed over from the main window opens its panel beside that window, never over it.
TEST (ColocacionJunto, Tabla)
{
    using R = juce::Rectangle<int>;
    const std::vector<PantallaColocacion> ancha { { R (0, 0, 1920, 1080), R (0, 0, 1920, 1080), true } };
    const std::vector<PantallaColocacion> media { { R (0, 0, 1600, 1000), R (0, 0, 1600, 1000), true } };
    const std::vector<PantallaColocacion> estrecha { { R (0, 0, 1024, 768), R (0, 0, 1024, 768), true } };

    struct Caso
    {
        const char* nombre;
        R principal;
        int abiertas;
        const std::vector<PantallaColocacion>* pantallas;
        R flotante, principalDespues;
    };
    const Caso casos[] = {
        // Window 728 x 452 with a 44 px margin: right of the main window by 16 px, card top level with it.
        { "a la derecha", R (100, 200, 560, 488), 0, &ancha, R (676, 156, 728, 452), R (100, 200, 560, 488) },
        { "cascada a la derecha", R (100, 200, 560, 488), 1, &ancha, R (704, 184, 728, 452), R (100, 200, 560, 488) },
        // Only the right margin may leave the display: 1300 + 16 + 728 - 44 > 1920, so it goes left.
        { "a la izquierda", R (1300, 100, 560, 488), 0, &ancha, R (556, 56, 728, 452), R (1300, 100, 560, 488) },
        // Centred on 1600 px neither side has room: the pair (560 + 16 + 684) is centred, the window moves.
        { "la ventana se aparta", R (520, 256, 560, 488), 0, &media, R (746, 212, 728, 452), R (170, 256, 560, 488) },
        // Near the top the card stays on the display: the window's top margin may leave it.
        { "arriba del todo", R (100, 0, 560, 488), 0, &ancha, R (676, -44, 728, 452), R (100, 0, 560, 488) },
        // Too narrow for both: as for DaVinci Resolve, against the main window.
        { "no caben", R (232, 140, 560, 488), 0, &estrecha,
          colocarFlotante (R (232, 140, 560, 488), 728, 452, 0, estrecha), R (232, 140, 560, 488) },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto lugar = colocarJuntoAPrincipal (c.principal, 728, 452, c.abiertas, *c.pantallas);
        EXPECT_EQ (lugar.flotante, c.flotante) << lugar.flotante.toString();
        EXPECT_EQ (lugar.principal, c.principalDespues) << lugar.principal.toString();
        if (c.pantallas != &estrecha)
        {
            EXPECT_FALSE (lugar.flotante.intersects (lugar.principal));
            EXPECT_TRUE ((*c.pantallas)[0].util.contains (lugar.flotante.reduced (44)));
            EXPECT_TRUE ((*c.pantallas)[0].util.contains (lugar.principal));
        }
    }
}
