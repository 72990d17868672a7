// GoogleTest goes first: the X headers define macros (None, Bool…) that clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/EstudioApp.h"
#include "app/VentanaFlotante.h"
#include "tests/Entorno.h"
#include "tests/PantallaPrivada.h"
#include "tests/Usuario.h"

// With DaVinci Resolve's window on screen, the floating panel sits centred across it and a little above its
// middle, not across the screen (1600 x 1000 here).
class FlotanteSobreResolve : public PantallaPrivada {};

TEST_F (FlotanteSobreResolve, CentradoSobreLaVentanaDeResolve)
{
    x->ventana ("DaVinci Resolve - Proyecto", 100, 60, 1000, 700);

    Usuario u;   // no engine: the panel ends with its message and stays open
    const auto clip = u.archivo ("toma.wav");
    escribirWav (clip);

    {
        EstudioApp app;
        app.abrirParaResolve (clip, {});

        VentanaFlotante* flotante = nullptr;
        auto& escritorio = juce::Desktop::getInstance();
        for (int i = 0; i < escritorio.getNumComponents(); ++i)
            if (auto* v = dynamic_cast<VentanaFlotante*> (escritorio.getComponent (i)))
                flotante = v;
        ASSERT_NE (flotante, nullptr);

        const int w = flotante->getWidth(), h = flotante->getHeight();
        EXPECT_EQ (flotante->getPosition(),
                   juce::Point<int> (100 + 1000 / 2 - w / 2, 60 + static_cast<int> (700.0f * 0.42f) - h / 2));
        EXPECT_TRUE (flotante->isAlwaysOnTop());
        app.shutdown();
    }
}
