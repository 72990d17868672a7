// The Resolve panel's own paint, rendered through the component as the snapshots render it.
#include "tests/AccesoPanel.h"
#include "tests/Pintura.h"
#include "panel_resolve/PanelResolve.h"
#include "ajustes/Idioma.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

namespace
{
    // A panel held at the end of its entrance, so that a snapshot shows it fully in place and
    // tests can set single values through AccesoPanel. The user environment is declared before the
    // panel, so the panel is destroyed first.
    struct PanelQuieto
    {
        PanelQuieto()
        {
            clip = u.archivo ("toma.wav");
            escribirWav (clip, 4800);
            panel = std::make_unique<PanelResolve> (clip, false, juce::File());
            // Value and target are both set: with the target elsewhere, a later frame would start
            // moving the value again.
            AccesoPanel::aparicion (*panel).valor = 1.0;
            AccesoPanel::aparicion (*panel).objetivo = 1.0;
            panel->actualizarAparicion();
        }

        void paleta (bool vidrio, bool contraste)
        {
            // The cached card picture holds the colours it was painted with, so it is emptied
            // along with the palette change; the next paint rebuilds it.
            AccesoPanel::paleta (*panel) = construirPaleta (vidrio, contraste);
            AccesoPanel::fondoTarjeta (*panel) = juce::Image();
        }

        // Scale 1 keeps image pixels equal to panel coordinates, which the fixed positions in
        // these tests rely on.
        juce::Image foto() { return panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f); }

        Usuario u;
        juce::File clip;
        std::unique_ptr<PanelResolve> panel;
    };

    // Near zero for any grey, however bright, and large for the violet accent.
    int violeta (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); }

    // The leftmost column with text ink in a box.
    int primeraTinta (const juce::Image& img, juce::Rectangle<int> caja)
    {
        // Columns are the outer loop, so the first hit is the leftmost one; -1 means the box holds
        // no ink.
        for (int x = caja.getX(); x < caja.getRight(); ++x)
            for (int y = caja.getY(); y < caja.getBottom(); ++y)
                if (img.getPixelAt (x, y).getBrightness() > 0.3f)
                    return x;
        return -1;
    }
}

TEST (DibujoPanel, TresPaletas)
{
    PanelQuieto normal, contraste, vidrio;
    contraste.paleta (false, true);
    vidrio.paleta (true, false);
    const auto n = normal.foto(), c = contraste.foto(), v = vidrio.foto();
    EXPECT_GT (c.getPixelAt (44, 226).getBrightness(), n.getPixelAt (44, 226).getBrightness() + 0.1f);
    EXPECT_EQ (v.getPixelAt (44, 226).getAlpha(), 0);
    // The glass card's opacity is 0.3, about 77 of 255, so half is a loose upper bound.
    EXPECT_LT (v.getPixelAt (500, 110).getAlpha(), 128);
    EXPECT_EQ (n.getPixelAt (500, 110).getAlpha(), 255);
    // The shadow is drawn outside the card, from the cache the panel keeps.
    EXPECT_GT (n.getPixelAt (364, 425).getAlpha(), 0);
    EXPECT_TRUE (AccesoPanel::fondoTarjeta (*normal.panel).isValid());
}

TEST (DibujoPanel, DuracionHastaUnaHora)
{
    // "59:59" is narrower than "1:00:00" in the right-aligned length box.
    PanelQuieto a, b;
    // The length is rounded to whole seconds: 3599.4 gives 59:59, while 3599.5 becomes 3600 and
    // gains the hour digit.
    AccesoPanel::duracionClip (*a.panel) = 3599.4;
    AccesoPanel::duracionClip (*b.panel) = 3599.5;
    const juce::Rectangle<int> caja (566, 144, 90, 20);
    const int x1 = primeraTinta (a.foto(), caja), x2 = primeraTinta (b.foto(), caja);
    // Rules out -1 first, since a missing text would otherwise spoil the comparison of the two
    // columns.
    ASSERT_GT (x1, 0);
    ASSERT_GT (x2, 0);
    EXPECT_GT (x1, x2 + 5);
    PanelQuieto sin;
    EXPECT_EQ (primeraTinta (sin.foto(), caja), -1);     // unknown length: nothing
}

TEST (DibujoPanel, TituloRojoSoloSiFalla)
{
    const juce::Rectangle<int> titulo (72, 110, 400, 32);
    PanelQuieto fallo, cancelado, listo;
    fallo.panel->terminar (false, "El motor de Estudio se detuvo sin terminar.");
    // A cancellation also arrives as a failure, and only its message sets it apart. It goes
    // through texto so that it matches the language in use.
    cancelado.panel->terminar (false, texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was."));
    listo.panel->terminar (true, {});
    ASSERT_TRUE (cancelado.panel->estado().fueCancelado);
    EXPECT_GT (rojos (fallo.foto(), titulo), 50);
    EXPECT_EQ (rojos (cancelado.foto(), titulo), 0);
    EXPECT_EQ (rojos (listo.foto(), titulo), 0);
}

TEST (DibujoPanel, MovimientoReducidoSaltaAlObjetivo)
{
    for (const bool reducido : { false, true })
    {
        PanelQuieto p;
        AccesoPanel::movimientoReducido (*p.panel) = reducido;
        AccesoPanel::progreso (*p.panel).objetivo = 0.5;
        AccesoPanel::hecho (*p.panel).objetivo = 1.0;
        // Sets the previous frame's time, so that the next call advances exactly 0.016 s.
        AccesoPanel::ultimoFotograma (*p.panel) = 10.0;
        p.panel->fotograma (10.016);      // one 60 Hz frame
        // Exact equality is intended: reduced motion lands on the target itself, while one
        // ordinary frame leaves the value short of it.
        EXPECT_EQ (AccesoPanel::progreso (*p.panel).valor == 0.5, reducido);
        EXPECT_EQ (AccesoPanel::hecho (*p.panel).valor == 1.0, reducido);
        // The success mark is fully there at once only with reduced motion.
        EXPECT_EQ (violeta (p.foto().getPixelAt (85, 123)) > 100, reducido);
    }
}

TEST (DibujoPanel, TodosLosPasosHechos)
{
    PanelQuieto p;
    // One past the last step index, which means that no step is left running or pending.
    AccesoPanel::pasoActual (*p.panel) = p.panel->numeroPasos();
    p.panel->terminar (true, {});
    const auto img = p.foto();
    // The steps share 584 px from x = 72. With three of them each takes 194.67 px, so step 1
    // starts at 267.
    const float u = 584.0f / (float) p.panel->numeroPasos();
    for (int i = 0; i < p.panel->numeroPasos(); ++i)
    {
        const int x = juce::roundToInt (72.0f + (float) i * u);
        // Near the top of the disc, above the white tick, so the accent fill is what gets sampled.
        EXPECT_GT (violeta (img.getPixelAt (x + 8, 306)), 100) << i;
        if (i >= 1)
        {
            EXPECT_GT (violeta (img.getPixelAt (x - 16, 311)), 30) << i;
        }
    }
}

TEST (DibujoPanel, ResultadoDeOtroTamanoNoSeMezcla)
{
    // A result picture of another size is ignored whatever the blend: the strip shows the clip's.
    PanelQuieto mezclado, solo;
    // 1116 columns of 160 bands, stored column after column, so band 40 of column f is at f * 160
    // + 40.
    std::vector<float> antes (1116 * 160, 0.0f);
    for (size_t f = 0; f < 1116; ++f)
        antes[f * 160 + 40] = 1.0f;                          // one bright low band
    for (auto* p : { &mezclado, &solo })
    {
        AccesoPanel::espectroAntes (*p->panel) = antes;
        AccesoPanel::progreso (*p->panel).valor = 1.0;               // all in colour
        AccesoPanel::pasoActual (*p->panel) = p->panel->numeroPasos();
        AccesoPanel::aplicando (*p->panel) = true;                          // no playhead, no glow
    }
    // Every value is at full strength and the blend below is complete, so any use of this picture
    // would show against the panel that has none.
    AccesoPanel::espectroDespues (*mezclado.panel) = std::vector<float> (500 * 160, 1.0f);
    AccesoPanel::revelado (*mezclado.panel).valor = 1.0;
    // The two panels differ only in the ignored result, so the sampled strip must match pixel for
    // pixel.
    const auto a = mezclado.foto(), b = solo.foto();
    for (int x = 90; x < 640; x += 37)
        for (int y = 182; y < 275; y += 5)
            ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << x << "," << y;
}
