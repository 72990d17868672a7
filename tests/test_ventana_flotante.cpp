#include "app/EstudioApp.h"
#include "app/VentanaFlotante.h"
#include "estudio_mac/EstudioMac.h"
#include "panel_resolve/PanelResolve.h"
#include "tests/AccesoPanel.h"
#include "tests/Entorno.h"
#include "tests/RegistroEnMemoria.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<VentanaFlotante*> flotantesEnPantalla()
    {
        std::vector<VentanaFlotante*> r;
        auto& escritorio = juce::Desktop::getInstance();
        for (int i = 0; i < escritorio.getNumComponents(); ++i)
            if (auto* v = dynamic_cast<VentanaFlotante*> (escritorio.getComponent (i)))
                r.push_back (v);
        return r;
    }
}

TEST (VentanaFlotante, TomaElPanelYSuTamano)
{
    Usuario u;
    const auto clip = u.archivo ("toma.wav");
    escribirWav (clip);
    VentanaFlotante ventana (std::make_unique<PanelResolve> (clip, false, juce::File()));

    EXPECT_EQ (ventana.getWidth(), 728);
    EXPECT_EQ (ventana.getHeight(), 452);
    EXPECT_FALSE (ventana.isOpaque());
    bool propios = true, hijos = false;
    ventana.getInterceptsMouseClicks (propios, hijos);
    EXPECT_FALSE (propios);
    EXPECT_TRUE (hijos);
    ASSERT_NE (ventana.panel, nullptr);
    EXPECT_EQ (ventana.panel->getParentComponent(), &ventana);
    EXPECT_EQ (ventana.panel->getBounds(), ventana.getLocalBounds());
    EXPECT_EQ (ventana.vidrio, nullptr);
    EXPECT_EQ (ventana.par, nullptr);
}

TEST (VentanaFlotante, AlEntrarEnElEscritorioPideVidrio)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    Usuario u;
    const auto clip = u.archivo ("toma.wav");
    escribirWav (clip);
    RegistroInstalado registro;
    VentanaFlotante ventana (std::make_unique<PanelResolve> (clip, false, juce::File()));
    ventana.panel->simularVidrio();

    ventana.addToDesktop (0);
    EXPECT_NE (ventana.par, nullptr);
    EXPECT_TRUE (registro.lineas.contains (juce::String::fromUTF8 ("vidrio: no (sólido)")));
    // No native glass here: the palette has the glass look only because the panel draws it itself.
    EXPECT_TRUE (AccesoPanel::paleta (*ventana.panel).conVidrio);

    // On the desktop the window, not the panel, fades.
    AccesoPanel::aparicion (*ventana.panel).valor = 0.5;
    ventana.panel->actualizarAparicion();
    EXPECT_NEAR (ventana.getAlpha(), 0.5f, 0.01f);   // stored as 8 bits
    EXPECT_FLOAT_EQ (ventana.panel->getAlpha(), 1.0f);

}

TEST (VentanaFlotante, AbrirParaResolve)
{
    const auto* pantalla = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (pantalla == nullptr)
        GTEST_SKIP() << "no display";

    Usuario u;   // no engine installed: each panel fails at once and stays open
    RegistroInstalado registro;
    juce::Array<juce::File> clips;
    for (auto nombre : { "a.wav", "b.wav", "c.wav" })
    {
        clips.add (u.archivo (nombre));
        escribirWav (clips.getLast());
    }

    {
        EstudioApp app;
        for (const auto& clip : clips)
            app.abrirParaResolve (clip, {});
        app.abrirParaResolve (clips[1], {});

        EXPECT_TRUE (registro.lineas.contains (juce::String::fromUTF8 ("ya se está mejorando: ") + clips[1].getFullPathName()));
        const auto ventanas = flotantesEnPantalla();
        ASSERT_EQ (ventanas.size(), 3u);

        // Centred across the display (no DaVinci Resolve window here) and cascaded by 28 pixels.
        const auto zona = pantalla->userArea;
        const int x0 = zona.getX() + zona.getWidth() / 2 - 364;
        const int y0 = zona.getY() + static_cast<int> (static_cast<float> (zona.getHeight()) * 0.42f) - 226;
        std::vector<juce::Point<int>> posiciones;
        for (auto* v : ventanas)
        {
            posiciones.push_back (v->getPosition());
            EXPECT_TRUE (v->isVisible());
            EXPECT_TRUE (v->panel->estado().terminado);
            // Floating above the others, with its glass made for the native window it has now.
            EXPECT_TRUE (v->isAlwaysOnTop());
            EXPECT_TRUE (juce::ComponentPeer::isValidPeer (v->par));
            EXPECT_EQ (v->par, v->getPeer());
        }
        std::sort (posiciones.begin(), posiciones.end(), [] (auto a, auto b) { return a.x < b.x; });
        EXPECT_EQ (posiciones[0], juce::Point<int> (x0, y0));
        EXPECT_EQ (posiciones[1], juce::Point<int> (x0 + 28, y0 + 28));
        EXPECT_EQ (posiciones[2], juce::Point<int> (x0 + 56, y0 + 56));
    }
    EXPECT_TRUE (flotantesEnPantalla().empty());
}

// Floating a window that is already on the desktop makes JUCE replace its native window on X11: whatever held
// the old peer must let go of it (an address sanitizer build reports any use of the freed one).
TEST (VentanaFlotante, FlotarEncimaSobreviveAlCambioDeVentanaNativa)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    Usuario u;
    const auto clip = u.archivo ("toma.wav");
    escribirWav (clip);
    RegistroInstalado registro;
    VentanaFlotante ventana (std::make_unique<PanelResolve> (clip, false, juce::File()));
    ventana.addToDesktop (0);
    ventana.setVisible (true);
    auto* antes = ventana.getPeer();
    ASSERT_NE (antes, nullptr);
    ASSERT_EQ (ventana.par, antes);

    estudio_mac::flotarEncima (ventana);

    EXPECT_TRUE (ventana.isAlwaysOnTop());
    EXPECT_TRUE (ventana.isOnDesktop());
    auto* despues = ventana.getPeer();
    ASSERT_NE (despues, nullptr);
    EXPECT_TRUE (juce::ComponentPeer::isValidPeer (despues));
    EXPECT_EQ (ventana.par, despues) << "the glass follows the new native window";
    EXPECT_EQ (registro.contar ("vidrio: "), 2) << "asked again for the new native window";

    EXPECT_EQ (ventana.ventanaNativa, despues->getNativeHandle());

    // Floating it again changes nothing: the window stays the one it is.
    const auto nativa = despues->getNativeHandle();
    estudio_mac::flotarEncima (ventana);
    EXPECT_EQ (ventana.getPeer(), despues);
    EXPECT_EQ (ventana.getPeer()->getNativeHandle(), nativa);
    EXPECT_EQ (registro.contar ("vidrio: "), 2);
}
