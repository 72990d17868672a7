#include "tests/Pintura.h"
#include "panel_resolve/Dibujo.h"

#include <gtest/gtest.h>

namespace
{
    // A panel's drawing state with its own caches, rendered into a transparent image as the panel is.
    struct Lienzo
    {
        explicit Lienzo (Paleta p = construirPaleta (false, false)) : paleta (p)
        {
            vista.paleta = &paleta;
            vista.fondoTarjeta = &fondo;
            vista.imagenes = &imagenes;
            vista.espectroAntes = &antes;
            vista.espectroDespues = &despues;
            vista.modo = "estudio";
            vista.titulo = "Mejorando la voz";
            vista.nombreClip = "entrevista larga.wav";
            vista.duracionClip = 83.0;
            vista.pasos = { "Quitar el ruido", "Regenerar la voz", "Revisar y unir" };
            vista.progreso = 0.46;
            vista.cabezal = 0.46;
        }

        juce::Image pintar (float escala = 1.0f)
        {
            juce::Image img (juce::Image::ARGB, juce::roundToInt (728 * escala), juce::roundToInt (452 * escala), true);
            juce::Graphics g (img);
            g.addTransform (juce::AffineTransform::scale (escala));
            dibujarPanel (g, vista);
            return img;
        }

        Paleta paleta;
        juce::Image fondo;
        ImagenesEspectro imagenes;
        std::vector<float> antes, despues;
        VistaPanel vista;
    };

    // How much text ink lies in a box: summed brightness above the card's.
    double tinta (const juce::Image& img, juce::Rectangle<int> caja)
    {
        double suma = 0.0;
        for (int y = caja.getY(); y < caja.getBottom(); ++y)
            for (int x = caja.getX(); x < caja.getRight(); ++x)
                suma += std::max (0.0f, img.getPixelAt (x, y).getBrightness() - 0.14f);
        return suma;
    }

    int violeta (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); }
}

TEST (Dibujo, Duracion)
{
    struct Caso { double segundos; const char* texto; };
    const Caso casos[] = {
        { 3599.4, "59:59" }, { 3599.5, "1:00:00" }, { 0.4, "0:00" }, { 0.5, "0:01" }, { 59.5, "1:00" },
        { 61.0, "1:01" }, { 3725.0, "1:02:05" }, { 36000.0, "10:00:00" }, { 600.49, "10:00" },
    };
    for (const auto c : casos)
        EXPECT_EQ (textoDuracion (c.segundos), c.texto) << c.segundos;
}

TEST (Dibujo, AltoContrasteBordeBlancoSinBrilloYLetraMedia)
{
    Lienzo normal;
    Lienzo contraste (construirPaleta (false, true));
    const auto n = normal.pintar();
    const auto c = contraste.pintar();

    // The left edge carries the outline: much brighter with high contrast.
    EXPECT_GT (c.getPixelAt (44, 226).getBrightness(), n.getPixelAt (44, 226).getBrightness() + 0.1f);
    // The top edge: in high contrast only the outline (as bright as the side); normally the highlight
    // line adds to the outline there.
    EXPECT_NEAR (c.getPixelAt (300, 44).getBrightness(), c.getPixelAt (44, 226).getBrightness(), 0.02f);
    EXPECT_GT (n.getPixelAt (300, 44).getBrightness(), n.getPixelAt (44, 226).getBrightness() + 0.01f);

    // Small texts in the Medium face: heavier than the regular face with the same colours.
    EXPECT_TRUE (contraste.paleta.letraMedia);
    Lienzo regular (construirPaleta (false, true));
    regular.paleta.letraMedia = false;
    const juce::Rectangle<int> nombre (72, 144, 300, 20);
    EXPECT_GT (tinta (c, nombre), tinta (regular.pintar(), nombre) * 1.05);
}

TEST (Dibujo, VidrioTarjetaMetidaSombraUnicaYTranslucida)
{
    Lienzo normal;
    Lienzo vidrio (construirPaleta (true, false));
    const auto n = normal.pintar();
    const auto v = vidrio.pintar();

    // One pixel inset: the outermost column of the card stays empty over glass.
    EXPECT_EQ (n.getPixelAt (44, 226).getAlpha(), 255);
    EXPECT_EQ (v.getPixelAt (44, 226).getAlpha(), 0);
    EXPECT_GT (v.getPixelAt (45, 226).getAlpha(), 0);

    // Translucent card, chip and strip.
    EXPECT_NEAR (v.getPixelAt (500, 110).getAlpha(), 77, 3);          // card: 0.3
    EXPECT_LT (v.getPixelAt (650, 72).getAlpha(), 255);               // inside the chip
    EXPECT_LT (v.getPixelAt (120, 190).getAlpha(), 255);              // the strip
    EXPECT_EQ (n.getPixelAt (500, 110).getAlpha(), 255);

    // The single softer shadow is lighter below the card than the normal pair.
    EXPECT_GT (v.getPixelAt (364, 425).getAlpha(), 0);
    EXPECT_LT (v.getPixelAt (364, 425).getAlpha(), n.getPixelAt (364, 425).getAlpha());
}

TEST (Dibujo, VidrioSimuladoPintaSuDegradado)
{
    Lienzo simulado (construirPaleta (true, false));
    simulado.vista.vidrioSimulado = true;
    const auto s = simulado.pintar();
    // Opaque now, and lighter at the top than at the bottom.
    EXPECT_EQ (s.getPixelAt (500, 110).getAlpha(), 255);
    EXPECT_EQ (s.getPixelAt (44, 226).getAlpha(), 255);
    EXPECT_GT (s.getPixelAt (640, 60).getBrightness(), s.getPixelAt (640, 395).getBrightness());
}

TEST (Dibujo, TituloRojoSoloParaUnFalloReal)
{
    const juce::Rectangle<int> titulo (72, 110, 400, 32);
    struct Caso { bool exito; bool cancelado; bool rojo; };
    for (const auto c : { Caso { false, false, true }, Caso { false, true, false }, Caso { true, false, false } })
    {
        Lienzo l;
        l.vista.terminado = true;
        l.vista.exito = c.exito;
        l.vista.fueCancelado = c.cancelado;
        l.vista.titulo = c.rojo ? "No se pudo mejorar" : "Cancelado";
        l.vista.resumen = "El clip quedó como estaba.";
        EXPECT_EQ (rojos (l.pintar(), titulo) > 30, c.rojo) << c.exito << c.cancelado;
    }
}

TEST (Dibujo, LineaDeSalidaDeAudioEnElAjuste)
{
    const juce::Rectangle<int> linea (72, 346, 318, 38);
    struct Caso { bool conSalida; int estado; bool sonando; bool rojo; };
    const Caso casos[] = {
        { true, -1, false, true },      // the output failed: red line
        { true, 0, false, false },      // opening but not playing: the key hint
        { true, 0, true, false },       // opening while playing
        { true, 1, true, false },
        { false, -1, false, false },    // no player: the hint
    };
    for (const auto c : casos)
    {
        Lienzo l;
        l.vista.ajustando = true;
        l.vista.titulo = "Ajusta el resultado";
        l.vista.conSalida = c.conSalida;
        l.vista.estadoSalida = c.estado;
        l.vista.sonando = c.sonando;
        const auto img = l.pintar();
        EXPECT_EQ (rojos (img, linea) > 30, c.rojo) << c.estado << c.sonando;
        EXPECT_GT (tinta (img, linea), 20.0);
    }
}

TEST (Dibujo, PulsoSoloSinMovimientoReducido)
{
    // The running step's halo (step 1, x = 72 + 194.67) breathes with the clock unless motion is reduced.
    const juce::Rectangle<int> halo (263, 299, 26, 26);
    for (const bool reducido : { false, true })
    {
        Lienzo l;
        l.vista.pasoActual = 1;
        l.vista.movimientoReducido = reducido;
        l.vista.segundos = 0.0;
        const auto a = l.pintar();
        l.vista.segundos = 0.2778;   // a quarter of a 0.9 Hz breath later
        const auto b = l.pintar();
        bool iguales = true;
        for (int y = halo.getY(); y < halo.getBottom(); ++y)
            for (int x = halo.getX(); x < halo.getRight(); ++x)
                iguales = iguales && a.getPixelAt (x, y) == b.getPixelAt (x, y);
        EXPECT_EQ (iguales, reducido);
    }
}

TEST (Dibujo, TodosLosPasosHechos)
{
    Lienzo hecho;
    hecho.vista.pasoActual = 3;
    hecho.vista.terminado = true;
    hecho.vista.exito = true;
    Lienzo empezando;
    empezando.vista.pasoActual = 0;
    const auto h = hecho.pintar (2.0f);
    const auto e = empezando.pintar (2.0f);

    const float u = 584.0f / 3.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float x = 72.0f + (float) i * u;
        SCOPED_TRACE (i);
        // A filled accent disc with a white tick (at scale 2).
        const auto disco = h.getPixelAt (juce::roundToInt ((x + 8.0f) * 2), juce::roundToInt ((303.0f + 3.0f) * 2));
        EXPECT_GT (violeta (disco), 100);
        const auto tick = h.getPixelAt (juce::roundToInt ((x + 7.0f) * 2), juce::roundToInt ((303.0f + 11.0f) * 2) - 1);
        EXPECT_GT (tick.getBrightness(), 0.85f);
        EXPECT_LT (violeta (e.getPixelAt (juce::roundToInt ((x + 8.0f) * 2), juce::roundToInt ((303.0f + 3.0f) * 2))), 100);

        if (i >= 1)
        {
            // The connector just left of the step: accent when done, grey while pending.
            const int cx = juce::roundToInt ((x - 16.0f) * 2), cy = 621;
            EXPECT_GT (violeta (h.getPixelAt (cx, cy)), 40);
            EXPECT_LT (std::abs (violeta (e.getPixelAt (cx, cy))), 12);
            EXPECT_GT (e.getPixelAt (cx, cy).getBrightness(), 0.2f);
        }
    }
}

// A cancelled run shows its steps cancelled (grey rings with a dash, grey connectors), never ticked, however
// far the engine had got (here: all the way, cancelled on the adjust screen).
TEST (Dibujo, UnaCancelacionMuestraLosPasosCancelados)
{
    Lienzo cancelado;
    cancelado.vista.pasoActual = 3;
    cancelado.vista.terminado = true;
    cancelado.vista.fueCancelado = true;
    const auto c = cancelado.pintar (2.0f);

    const float u = 584.0f / 3.0f;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const float x = 72.0f + (float) i * u;
        EXPECT_LT (violeta (c.getPixelAt (juce::roundToInt ((x + 8.0f) * 2), juce::roundToInt ((303.0f + 3.0f) * 2))), 20)
            << "no accent disc";
        EXPECT_LT (c.getPixelAt (juce::roundToInt ((x + 7.0f) * 2), juce::roundToInt ((303.0f + 11.0f) * 2) - 1).getBrightness(), 0.5f)
            << "no white tick";
        EXPECT_GT (c.getPixelAt (juce::roundToInt ((x + 8.0f) * 2), juce::roundToInt ((303.0f + 8.0f) * 2)).getBrightness(), 0.35f)
            << "the dash in the middle of the ring";
        if (i >= 1)
        {
            EXPECT_LT (std::abs (violeta (c.getPixelAt (juce::roundToInt ((x - 16.0f) * 2), 621))), 12) << "a grey connector";
        }
    }
}

TEST (Dibujo, MarcaDeHechoYTituloQueSeDesplaza)
{
    Lienzo sin;
    Lienzo con;
    con.vista.hecho = 1.0;
    const auto a = sin.pintar();
    const auto b = con.pintar();
    EXPECT_LT (violeta (a.getPixelAt (85, 118)), 30);
    EXPECT_GT (violeta (b.getPixelAt (85, 118)), 100);
    // The title moves 38 px right: its last ink column shifts (the mark itself lies left of it).
    const auto ultimaTinta = [] (const juce::Image& img)
    {
        for (int x = 655; x > 72; --x)
            for (int y = 112; y < 140; ++y)
                if (img.getPixelAt (x, y).getBrightness() > 0.6f)
                    return x;
        return -1;
    };
    EXPECT_GT (ultimaTinta (a), 200);
    EXPECT_NEAR (ultimaTinta (b) - ultimaTinta (a), 38, 2);
}

TEST (Dibujo, ProgresoConPorcentajeYTiempo)
{
    Lienzo l;
    l.vista.progreso = 0.469;
    const auto sinTiempo = l.pintar();
    l.vista.tiempoRestante = "Faltan unos 45 s";
    const auto conTiempo = l.pintar();
    // The percentage is the same; the text after it changes.
    const juce::Rectangle<int> cifra (72, 346, 40, 38), resto (130, 346, 300, 38);
    EXPECT_NEAR (tinta (sinTiempo, cifra), tinta (conTiempo, cifra), 1e-9);
    EXPECT_NE (tinta (sinTiempo, resto), tinta (conTiempo, resto));
}
