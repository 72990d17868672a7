// What the Resolve panel repaints frame by frame, watched through the component: the regions its frame
// callback asks for, and the picture they build up compared with a whole paint of the same state.
// GoogleTest goes first: the X headers define macros (None, Bool…) that clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/VentanaFlotante.h"
#include "panel_resolve/PanelResolve.h"
#include "tests/AccesoPanel.h"
#include "tests/Entorno.h"
#include "tests/PantallaPrivada.h"
#include "tests/Usuario.h"
#include "tests/Variables.h"

#include <cmath>

namespace
{
    // A clip picture with structure: a wandering band over noise, so that the glow follows the sound.
    std::vector<float> imagenDePrueba()
    {
        juce::Random azar (3);
        std::vector<float> v (1116 * 160);
        for (size_t f = 0; f < 1116; ++f)
            for (size_t b = 0; b < 160; ++b)
            {
                const double centro = 60.0 + 40.0 * std::sin ((double) f / 70.0);
                v[f * 160 + b] = std::min (1.0f, (float) std::exp (-std::pow (((double) b - centro) / 8.0, 2.0)) + 0.2f * azar.nextFloat());
            }
        return v;
    }

    // A panel that runs nothing, settled and showing the work at a third, with the frames it asks to
    // repaint collected.
    struct PanelEnMarcha
    {
        PanelEnMarcha()
        {
            clip = u.archivo ("toma.wav");
            escribirWav (clip, 4800);
            panel = std::make_unique<PanelResolve> (clip, false, juce::File());
            AccesoPanel::espectroAntes (*panel) = imagenDePrueba();
            AccesoPanel::duracionClip (*panel) = 754.0;
            AccesoPanel::pasoActual (*panel) = 1;
            AccesoPanel::aparicion (*panel).valor = AccesoPanel::aparicion (*panel).objetivo = 1.0;
            panel->actualizarAparicion();
            AccesoPanel::progreso (*panel).valor = AccesoPanel::progreso (*panel).objetivo = 0.3;
            AccesoPanel::segundosRestantes (*panel) = 500.0;
            panel->ponerAlRepintar ([this] (juce::Rectangle<int> z) { zonas.add (z); });
            AccesoPanel::ultimoFotograma (*panel) = t;
        }

        // One 60 Hz frame; returns what it asked to repaint.
        juce::RectangleList<int> cuadro()
        {
            zonas.clear();
            panel->fotograma (t += 1.0 / 60.0);
            return zonas;
        }

        // The whole panel as a window of scale `escala` shows it.
        juce::Image entero (float escala) { return panel->createComponentSnapshot (panel->getLocalBounds(), true, escala); }

        // Repaints `region` of `imagen` the way a window does: cleared, then the panel painted clipped to it.
        void repintar (juce::Image& imagen, const juce::RectangleList<int>& region, float escala)
        {
            if (region.isEmpty())
                return;
            for (const auto& z : region)
                imagen.clear ((z.toFloat() * escala).getSmallestIntegerContainer());
            // As the window's repaint does: the regions as the context's clip in device pixels, then the scale.
            juce::RectangleList<int> enDispositivo;
            for (const auto& z : region)
                enDispositivo.add ((z.toFloat() * escala).getSmallestIntegerContainer());
            juce::LowLevelGraphicsSoftwareRenderer contexto (imagen, {}, enDispositivo);
            juce::Graphics g (contexto);
            g.addTransform (juce::AffineTransform::scale (escala));
            panel->paintEntireComponent (g, true);
        }

        Usuario u;
        juce::File clip;
        std::unique_ptr<PanelResolve> panel;
        juce::RectangleList<int> zonas;
        double t = 50.0;
    };

    bool dentro (const juce::RectangleList<int>& zonas, const juce::RectangleList<int>& permitido)
    {
        for (const auto& z : zonas)
            if (! permitido.containsRectangle (z))
                return false;
        return true;
    }

    int diferenciaMaxima (const juce::Image& a, const juce::Image& b)
    {
        int peor = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                peor = std::max ({ peor, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                   std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            }
        return peor;
    }
}

// With nothing on screen changing, a run of frames repaints nothing at all, in every state that has no
// moving part: working with reduced motion (no breathing halo), waiting, finished, failed.
TEST (Repintado, NadaCambiaNadaSeRepinta)
{
    struct Caso { const char* nombre; bool reducido, esperando, terminado, exito; };
    const Caso casos[] = {
        { "trabajando sin animaciones", true, false, false, false },
        { "en espera", false, true, false, false },
        { "terminado", false, false, true, true },
        { "fallido", false, false, true, false },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        PanelEnMarcha p;
        AccesoPanel::movimientoReducido (*p.panel) = c.reducido;
        AccesoPanel::esperando (*p.panel) = c.esperando;
        if (c.terminado)
        {
            p.panel->terminar (c.exito, "No se pudo");
            AccesoPanel::progreso (*p.panel).llegar();
            AccesoPanel::hecho (*p.panel).llegar();
        }
        EXPECT_FALSE (p.cuadro().isEmpty());   // the first frame sees everything as new
        int repintados = 0;
        for (int i = 0; i < 120; ++i)
            repintados += p.cuadro().getNumRectangles();
        EXPECT_EQ (repintados, 0);
    }
}

// Working with the playhead still, only the running step's halo breathes: every repaint is that small
// region, and it comes only when the halo's alpha has changed by three levels (two seconds of breathing
// at 0.9 Hz between 9 % and 16 %: about twenty times, not every frame).
TEST (Repintado, ElLatidoSoloRepintaSuHalo)
{
    PanelEnMarcha p;
    p.cuadro();
    const auto halo = zonas::haloPaso (1, p.panel->numeroPasos());
    int conRepintado = 0;
    for (int i = 0; i < 120; ++i)
    {
        const auto z = p.cuadro();
        EXPECT_TRUE (dentro (z, halo)) << z.getBounds().toString();
        conRepintado += z.isEmpty() ? 0 : 1;
    }
    EXPECT_GT (conRepintado, 10);
    EXPECT_LT (conRepintado, 40);
    EXPECT_LE (halo.getWidth() * halo.getHeight(), 30 * 30);
}

// Progress moving slowly: only the playhead's narrow band and the bottom line are repainted, and only
// once the playhead has moved a whole pixel; at the frame rate while it moves that far each frame.
TEST (Repintado, ElProgresoSoloRepintaElCabezalYLaCifra)
{
    PanelEnMarcha p;
    AccesoPanel::movimientoReducido (*p.panel) = true;      // no halo: only the progress moves
    AccesoPanel::espectroAntes (*p.panel).assign (1116 * 160, 0.5f);   // an even picture: the glow stays as it is
    p.cuadro();
    juce::RectangleList<int> permitido (zonas::franja (false));
    permitido.add (zonas::lineaInferior);

    // A thousandth of the progress is 0.56 px of the strip: about every other frame repaints.
    int conRepintado = 0;
    for (int i = 0; i < 60; ++i)
    {
        AccesoPanel::progreso (*p.panel).objetivo += 0.001;
        const auto z = p.cuadro();
        EXPECT_TRUE (dentro (z, permitido)) << z.getBounds().toString();
        for (const auto& r : z)
        {
            // The playhead with its glow, never the whole strip.
            EXPECT_TRUE (r.getY() >= zonas::lineaInferior.getY() || r.getWidth() <= 2 * 46 + 4) << r.toString();
        }
        conRepintado += z.isEmpty() ? 0 : 1;
    }
    EXPECT_GE (conRepintado, 25);
    EXPECT_LE (conRepintado, 35);

    // Three pixels a frame: every frame.
    conRepintado = 0;
    for (int i = 0; i < 30; ++i)
    {
        AccesoPanel::progreso (*p.panel).objetivo += 3.0 / 560.0;
        conRepintado += p.cuadro().isEmpty() ? 0 : 1;
    }
    EXPECT_EQ (conRepintado, 30);
}

// The regions add up to the same picture as painting the whole panel: with the progress moving, the step
// changing and the result revealed, at scale 1 (shadow kept at device resolution) and 2, with and without
// the glow easing and the halo breathing. A moving part left where it was would differ by far more than
// the tolerance, which covers two things: the renderer's coverage on the edge of a clip region (the card
// fill comes out at alpha 253 there instead of 255), and the glow changes under 0.004 held back.
TEST (Repintado, PorZonasComoEntero)
{
    struct Caso { float escala; bool reducido; };
    for (const auto c : { Caso { 1.0f, true }, Caso { 2.0f, true }, Caso { 2.0f, false } })
    {
        SCOPED_TRACE (juce::String (c.escala) + (c.reducido ? " reducido" : ""));
        PanelEnMarcha p;
        AccesoPanel::movimientoReducido (*p.panel) = c.reducido;
        AccesoPanel::espectroDespues (*p.panel) = imagenDePrueba();
        std::reverse (AccesoPanel::espectroDespues (*p.panel).begin(), AccesoPanel::espectroDespues (*p.panel).end());
        p.cuadro();
        auto imagen = p.entero (c.escala);
        for (int i = 0; i < 90; ++i)
        {
            AccesoPanel::progreso (*p.panel).objetivo += 1.3 / 560.0;
            if (i == 30)
                p.panel->recibirEtapa ("Uniendo");
            if (i == 50)
                AccesoPanel::revelado (*p.panel).objetivo = 1.0;
            p.repintar (imagen, p.cuadro(), c.escala);
        }
        EXPECT_LE (diferenciaMaxima (imagen, p.entero (c.escala)), 2);
    }
}

// Once the panel has grown in, its scale is exactly 1 (so it is drawn untransformed) and the frames that
// follow never set its transform again, however the other springs move.
TEST (Repintado, LaTransformacionSoloCambiaConLaEscala)
{
    PanelEnMarcha p;
    AccesoPanel::aparicion (*p.panel).valor = 0.0;
    p.panel->actualizarAparicion();
    EXPECT_TRUE (p.panel->isTransformed());
    for (int i = 0; i < 240 && ! AccesoPanel::aparicion (*p.panel).enReposo(); ++i)
        p.cuadro();
    ASSERT_TRUE (AccesoPanel::aparicion (*p.panel).enReposo());
    EXPECT_FALSE (p.panel->isTransformed());

    const auto marca = juce::AffineTransform::translation (3.0f, 0.0f);
    p.panel->setTransform (marca);
    for (int i = 0; i < 30; ++i)
    {
        AccesoPanel::progreso (*p.panel).objetivo += 0.01;
        AccesoPanel::hecho (*p.panel).objetivo = 1.0;
        p.cuadro();
    }
    EXPECT_EQ (p.panel->getTransform(), marca);
}

namespace
{
    // A see-through child over the whole panel: the window paints it with every repaint of the panel, so
    // it sees how often the panel is really painted on screen and which area each paint covers.
    struct Testigo final : juce::Component
    {
        Testigo() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics& g) override
        {
            ++veces;
            zonas.add (g.getClipBounds());
        }
        int veces = 0;
        juce::Array<juce::Rectangle<int>> zonas;
    };

    // Runs the message loop until the panel has seen `n` more display frames (each moves its frame clock), or
    // until `limiteMs` passes. Counting frames, not milliseconds: on a busy machine a stretch of wall time
    // can hold no frame at all, and proves nothing about what a frame repaints.
    bool esperarCuadros (PanelResolve& panel, int n, int limiteMs = 30000)
    {
        const auto hasta = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limiteMs);
        double ultimo = AccesoPanel::ultimoFotograma (panel);
        int vistos = 0;
        while (vistos < n && juce::Time::getMillisecondCounter() < hasta)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            if (AccesoPanel::ultimoFotograma (panel) != ultimo)
            {
                ultimo = AccesoPanel::ultimoFotograma (panel);
                ++vistos;
            }
        }
        return vistos >= n;
    }

    ::Window ventanaX (juce::Component& ventana)
    {
        auto* par = ventana.getPeer();
        return par != nullptr ? static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (par->getNativeHandle())) : None;
    }

    // Whether the X server has mapped `ventana` (asked on the test's own connection): from then on, the
    // exposures the map causes are on their way to the window.
    bool mapeada (ServidorX& x, juce::Component& ventana)
    {
        XWindowAttributes a {};
        const auto v = ventanaX (ventana);
        return v != None && XGetWindowAttributes (x.pantalla, v, &a) != 0 && a.map_state == IsViewable;
    }

    // JUCE reads X events when its connection becomes readable, and then all that Xlib has queued; an event
    // Xlib read in along with a reply waits until the next one arrives. An event of no meaning to the window
    // (a client message of a type of the test's own) arrives after everything the server sent before it, so
    // the late exposure of the map is handled in the frames that follow, not in the middle of a measurement.
    void despertar (ServidorX& x, juce::Component& ventana)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = ventanaX (ventana);
        e.xclient.message_type = XInternAtom (x.pantalla, "VELORA_PRUEBA_DESPIERTA", False);
        e.xclient.format = 32;
        XSendEvent (x.pantalla, e.xclient.window, False, NoEventMask, &e);
        XSync (x.pantalla, False);
    }

    // The panel in a floating window on the display JUCE talks to: still, then with the progress moving.
    void verEnPantalla (ServidorX& x)
    {
        Usuario u;
        const auto clip = u.archivo ("toma.wav");
        escribirWav (clip, 4800);
        Testigo testigo;
        VentanaFlotante ventana (std::make_unique<PanelResolve> (clip, false, juce::File()));
        auto& panel = *ventana.panel;
        AccesoPanel::espectroAntes (panel) = imagenDePrueba();
        AccesoPanel::pasoActual (panel) = 1;
        AccesoPanel::movimientoReducido (panel) = true;
        AccesoPanel::aparicion (panel).valor = AccesoPanel::aparicion (panel).objetivo = 1.0;
        AccesoPanel::progreso (panel).valor = AccesoPanel::progreso (panel).objetivo = 0.3;
        testigo.setBounds (panel.getLocalBounds());
        panel.addAndMakeVisible (testigo);

        ventana.setTopLeftPosition (100, 100);
        ventana.addToDesktop (0);
        panel.actualizarAparicion();
        ventana.setVisible (true);
        // On the screen and painted once. The generous limits only bound a hung run: each wait ends on its state.
        ASSERT_TRUE (esperarHasta ([&] { return mapeada (x, ventana) && testigo.veces > 0; }, 30000));

        // The map's exposures, and the shadow rendered on another thread (later on a slow, checking build),
        // repaint the panel when they come: wait for a quiet spell of frames first. A panel that never stops
        // painting still fails below.
        const auto hasta = juce::Time::getMillisecondCounter() + 30000;
        do
        {
            testigo.veces = 0;
            despertar (x, ventana);
            ASSERT_TRUE (esperarCuadros (panel, 15)) << "the display's frames stopped";
        } while (testigo.veces != 0 && juce::Time::getMillisecondCounter() < hasta);

        // Still: frames keep coming (about 0.6 s of them at 60 Hz) and none paints anything.
        testigo.veces = 0;
        EXPECT_TRUE (esperarCuadros (panel, 36)) << "the frames kept coming";
        EXPECT_EQ (testigo.veces, 0);

        // Moving three pixels a frame, two frames per step: the band is painted, nothing else.
        testigo.veces = 0;
        testigo.zonas.clear();
        for (int i = 0; i < 20; ++i)
        {
            AccesoPanel::progreso (panel).objetivo += 3.0 / 560.0;
            ASSERT_TRUE (esperarCuadros (panel, 2));
        }
        EXPECT_GT (testigo.veces, 5);
        const juce::Rectangle<int> banda (68, 172, 592, 216);   // from the strip's top to the bottom line's foot
        for (const auto& z : testigo.zonas)
            EXPECT_TRUE (banda.contains (z)) << z.toString();   // never the card, the header or the title
        panel.removeChildComponent (&testigo);
    }
}

// On screen, in a floating window whose display calls back every frame: a settled panel is not painted
// at all while nothing changes, and a moving progress paints only the band of the strip and the bottom line.
// On a private X server, so that other tests' windows coming and going cannot expose this one.
class RepintadoEnPantalla : public PantallaPrivada {};

TEST_F (RepintadoEnPantalla, QuietoNadaYEnMarchaSoloLoQueSeMueve)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    verEnPantalla (*x);
}
