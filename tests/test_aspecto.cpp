/*
 * Paints widgets into images and checks single pixels against colours worked out from the theme.
 * pintarSobre puts a component over a known background, and colorCercano compares with a
 * tolerance, so translucent fills are expected as the same overlay on that background. The main
 * window's Aspecto is set against AspectoPanel, which may take a palette by address. The last
 * tests cover the drawn mark and the fonts. A look must outlive the widgets that use it, so they
 * let go of it before it is destroyed.
 */
#include "aspecto/Aspecto.h"
#include "aspecto/Marca.h"
#include "tests/Pintura.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Opaque, so a translucent fill over it gives one colour that the tests can compute.
    const juce::Colour fondo { 0xff101012 };

    // A stand-in for the Resolve panel's colour set: only the fields the look reads.
    struct PaletaDePrueba
    {
        // These defaults must draw the same as no palette at all;
        // SinPaletaDibujaComoLaPaletaNormal compares the two pixel by pixel.
        bool conVidrio = false, altoContraste = false, letraMedia = false;
        juce::Colour colorAnilloPendiente { 0xff4a4a52 };
        juce::Colour colorTextoSecundario { 0xffaaa7a2 };
    };

    // A button tied to a look for its own lifetime. The look is held by reference and must be
    // declared before the button. With no text, the centre pixel shows the bare fill.
    struct Boton
    {
        Boton (juce::LookAndFeel& lf, int w, int h, const juce::String& texto = {})
        {
            boton.setLookAndFeel (&lf);
            boton.setButtonText (texto);
            boton.setSize (w, h);
        }
        ~Boton() { boton.setLookAndFeel (nullptr); }
        juce::TextButton boton;
    };

    // Finds the smallest rectangle around the pixels with alpha above 8, so a faint antialiased
    // rim does not widen it. The limits start inside out; if no pixel counts, x1 stays -1 and the
    // result is empty. Both ends are included, hence the + 1: columns 11 to 32 give a width of 22.
    juce::Rectangle<int> contornoVisible (const juce::Image& imagen)
    {
        int x0 = imagen.getWidth(), y0 = imagen.getHeight(), x1 = -1, y1 = -1;
        for (int y = 0; y < imagen.getHeight(); ++y)
            for (int x = 0; x < imagen.getWidth(); ++x)
                if (imagen.getPixelAt (x, y).getAlpha() > 8)
                {
                    x0 = juce::jmin (x0, x); y0 = juce::jmin (y0, y);
                    x1 = juce::jmax (x1, x); y1 = juce::jmax (y1, y);
                }
        return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }

    // An exact comparison without tolerance. The sizes are checked first, so the loops can use
    // those of a for both images.
    bool mismasImagenes (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

TEST (Aspecto, BotonEncendidoLlevaTinteYContornoEnAmbasClases)
{
    Aspecto principal;
    AspectoPanel panel;
    PaletaDePrueba vidrio;
    vidrio.conVidrio = true;
    AspectoPanel panelVidrio (&vidrio);

    struct Caso { const char* nombre; juce::LookAndFeel* lf; bool encendido; juce::Colour relleno; juce::Colour contorno; };
    // The lit fill grows stronger from look to look (0.14, 0.24, 0.4), while both panel variants
    // share one outline. A transparent outline leaves the expected edge colour at the fill alone.
    const Caso casos[] = {
        { "principal encendido", &principal, true, tema::acento.withAlpha (0.14f), tema::acento.withAlpha (0.55f) },
        { "panel encendido", &panel, true, tema::acento.withAlpha (0.24f), tema::acento.withAlpha (0.75f) },
        { "vidrio encendido", &panelVidrio, true, tema::acento.withAlpha (0.4f), tema::acento.withAlpha (0.75f) },
        { "principal apagado", &principal, false, tema::grisBoton, juce::Colours::transparentBlack },
        { "panel apagado", &panel, false, tema::grisBoton, juce::Colours::transparentBlack },
        { "vidrio apagado", &panelVidrio, false, juce::Colours::white.withAlpha (0.12f), juce::Colours::white.withAlpha (0.1f) },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Boton b (*c.lf, 120, 30);
        b.boton.setToggleState (c.encendido, juce::dontSendNotification);
        const auto imagen = pintarSobre (b.boton, fondo);

        EXPECT_TRUE (colorCercano (imagen.getPixelAt (60, 15), fondo.overlaidWith (c.relleno)))
            << hex (imagen.getPixelAt (60, 15));
        // The top edge: half the fill's coverage, then the 1 px outline over it.
        const auto borde = fondo.overlaidWith (c.relleno.withMultipliedAlpha (0.5f)).overlaidWith (c.contorno);
        // The shape is inset by half a pixel, so the top row is covered by half. The tolerance is
        // set by hand here because two blends are rounded one after the other.
        EXPECT_TRUE (colorCercano (imagen.getPixelAt (60, 0), borde, 6)) << hex (imagen.getPixelAt (60, 0)) << " " << hex (borde);
    }
}

TEST (Aspecto, FormaRedondeadaEnPrincipalYPildoraEnPanel)
{
    Aspecto principal;
    AspectoPanel panel;
    Boton a (principal, 120, 30), b (panel, 120, 30);
    const auto ia = pintarSobre (a.boton, fondo), ib = pintarSobre (b.boton, fondo);

    // Radius 6 leaves (3, 3) inside the main look's button; the pill (radius 14.5) leaves it outside.
    EXPECT_TRUE (colorCercano (ia.getPixelAt (3, 3), tema::grisBoton, 30)) << hex (ia.getPixelAt (3, 3));
    // Measured from the pixel's centre at 3.5: the corner circle of radius 6 is centred at 6.5,
    // which puts it 4.2 away and inside. The pill's circle is centred at 15, which puts it 16.3
    // away and outside 14.5.
    EXPECT_TRUE (colorCercano (ib.getPixelAt (3, 3), fondo)) << hex (ib.getPixelAt (3, 3));
    EXPECT_TRUE (colorCercano (ib.getPixelAt (15, 15), tema::grisBoton));
}

TEST (Aspecto, PrincipalDesactivado)
{
    Aspecto principal;
    AspectoPanel panel;

    struct Caso { const char* nombre; juce::LookAndFeel* lf; juce::Colour esperado; };
    // The main look paints a disabled main button with the full dark accent, while the panel lets
    // 60 % of the background through.
    const Caso casos[] = {
        { "ventana principal: no cambia", &principal, tema::acentoOscuro },
        { "panel: acento oscuro al 40 %", &panel, fondo.overlaidWith (tema::acentoOscuro.withAlpha (0.4f)) },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Boton b (*c.lf, 120, 30);
        // The looks recognise a main button by this property, so it has to be set before painting.
        b.boton.getProperties().set ("principal", true);
        b.boton.setEnabled (false);
        const auto imagen = pintarSobre (b.boton, fondo);
        EXPECT_TRUE (colorCercano (imagen.getPixelAt (60, 15), c.esperado)) << hex (imagen.getPixelAt (60, 15));
    }
}

namespace
{
    // The relative luminance of the web accessibility rules: each channel is made linear, then
    // weighted, with green counting most. Alpha is ignored, so the colour should be opaque.
    double luminanciaRelativa (juce::Colour c)
    {
        const auto lineal = [] (float v) { return v <= 0.03928f ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lineal (c.getFloatRed()) + 0.7152 * lineal (c.getFloatGreen()) + 0.0722 * lineal (c.getFloatBlue());
    }

    // Gives 1 for equal colours and 1.05 / 0.05 = 21 for black against white. The order of the
    // arguments does not matter.
    double contraste (juce::Colour a, juce::Colour b)
    {
        const auto la = luminanciaRelativa (a), lb = luminanciaRelativa (b);
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    }
}

// A button that cannot be pressed (the cleaners whose models are missing) still reads: its label keeps at least
// 4.5:1 against its fill, as small text needs.
TEST (Aspecto, UnBotonDesactivadoSeLee)
{
    Aspecto principal;
    Boton b (principal, 150, 30, "Clean v1");
    b.boton.setEnabled (false);
    const auto imagen = pintarSobre (b.boton, tema::grisFondo);
    // The ink is taken as the brightest pixel, because the antialiased edges of the letters are
    // mixes of ink and fill. The search starts from the fill: if nothing brighter were drawn, the
    // contrast would be 1 and the test would fail.
    juce::Colour tinta = tema::grisBoton;
    for (int y = 0; y < imagen.getHeight(); ++y)
        for (int x = 0; x < imagen.getWidth(); ++x)
            if (imagen.getPixelAt (x, y).getPerceivedBrightness() > tinta.getPerceivedBrightness())
                tinta = imagen.getPixelAt (x, y);
    EXPECT_GE (contraste (tinta, tema::grisBoton), 4.5) << tinta.toDisplayString (false);
}

// Scroll bars and JUCE's own widgets take the accent, never the stock cyan.
TEST (Aspecto, SinElCianDeJuce)
{
    Aspecto principal;
    for (const int id : { (int) juce::ScrollBar::thumbColourId, (int) juce::Slider::thumbColourId,
                          (int) juce::TextEditor::focusedOutlineColourId, (int) juce::ListBox::outlineColourId })
    {
        const auto c = principal.findColour (id);
        // Cyan shows as green and blue both well above red.
        EXPECT_FALSE (c.getGreen() > c.getRed() + 40 && c.getBlue() > c.getRed() + 40) << std::hex << id << " " << c.toDisplayString (true);
    }
    const auto pulgar = principal.findColour (juce::ScrollBar::thumbColourId);
    // In cyan, green and blue are about equal, so a blue far above green rules it out as well.
    EXPECT_GT ((int) pulgar.getBlue() - (int) pulgar.getGreen(), 80) << "the violet accent";
}

TEST (Aspecto, IconosSinTexto)
{
    AspectoPanel panel;
    for (const char* icono : { "pausa", "play" })
    {
        SCOPED_TRACE (icono);
        // The same button with and without text must give identical images, which proves that an
        // icon replaces the label instead of being drawn over it.
        Boton conTexto (panel, 60, 40, "Pausa larga"), sinTexto (panel, 60, 40);
        conTexto.boton.getProperties().set ("icono", icono);
        sinTexto.boton.getProperties().set ("icono", icono);
        const auto imagen = pintarSobre (conTexto.boton, fondo);
        EXPECT_TRUE (mismasImagenes (imagen, pintarSobre (sinTexto.boton, fondo)));

        // Centre (30, 20).
        if (juce::String (icono) == "pausa")
        {
            EXPECT_TRUE (colorCercano (imagen.getPixelAt (26, 20), tema::tintaClara));   // left bar
            EXPECT_TRUE (colorCercano (imagen.getPixelAt (33, 20), tema::tintaClara));   // right bar
            EXPECT_TRUE (colorCercano (imagen.getPixelAt (30, 20), tema::grisBoton));    // gap
            EXPECT_TRUE (colorCercano (imagen.getPixelAt (26, 10), tema::grisBoton));    // above the bars
        }
        else
        {
            EXPECT_TRUE (colorCercano (imagen.getPixelAt (30, 20), tema::tintaClara));
            // This point is up and to the right of the centre, where a triangle pointing right has
            // already narrowed; the next one lies to the left of the triangle.
            EXPECT_TRUE (colorCercano (imagen.getPixelAt (36, 14), tema::grisBoton));
            EXPECT_TRUE (colorCercano (imagen.getPixelAt (23, 20), tema::grisBoton));
        }
    }
}

TEST (Aspecto, BarraDeProgreso)
{
    Aspecto aspecto;
    double valor = 0.0;
    juce::ProgressBar barra (valor);
    // The rounded ends leave the background visible, so the bar must not claim to be opaque, or
    // JUCE would skip painting what lies behind it.
    EXPECT_FALSE (aspecto.isProgressBarOpaque (barra));

    struct Caso { double progreso; int x; juce::Colour esperado; };
    // The bar is 100 wide, so x reads as a percentage: at 0.5, x 25 is filled and 75 is not. A
    // negative progress, which JUCE uses for an unknown amount, shows an empty track, and 2.0 is
    // held at full.
    const Caso casos[] = {
        { -1.0, 50, tema::grisPista }, { -1.0, 5, tema::grisPista }, { -1.0, 95, tema::grisPista },
        { 0.5, 25, tema::acento },     { 0.5, 75, tema::grisPista },
        { 2.0, 95, tema::acento },     { 0.0, 50, tema::grisPista },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.progreso);
        juce::Image imagen (juce::Image::ARGB, 100, 6, true);
        juce::Graphics g (imagen);
        g.fillAll (fondo);
        aspecto.drawProgressBar (g, barra, 100, 6, c.progreso, "50%");
        EXPECT_TRUE (colorCercano (imagen.getPixelAt (c.x, 3), c.esperado)) << c.x << " " << hex (imagen.getPixelAt (c.x, 3));
        // The wide tolerance allows for a corner pixel that the rounded track covers in part.
        EXPECT_TRUE (colorCercano (imagen.getPixelAt (0, 0), fondo, 40)) << "rounded ends";
    }
}

TEST (Aspecto, CasillaYDeslizador)
{
    PaletaDePrueba contraste;
    // Set before the look is built, together with a ring colour different from the default, so
    // that the two looks can be told apart at the same pixel.
    contraste.altoContraste = true;
    contraste.colorAnilloPendiente = juce::Colour (0xff7a7a82);
    AspectoPanel sinPaleta, conContraste (&contraste);

    juce::ToggleButton casilla ("Ajustar");
    casilla.setSize (160, 24);
    casilla.setLookAndFeel (&sinPaleta);
    auto imagen = pintarSobre (casilla, fondo);
    // Off: a ring in the track grey, empty inside. Box top (24 - 16) / 2 = 4; the ring covers x 1 to 2.5.
    EXPECT_TRUE (colorCercano (imagen.getPixelAt (1, 12), tema::grisPista, 20)) << hex (imagen.getPixelAt (1, 12));
    EXPECT_TRUE (colorCercano (imagen.getPixelAt (9, 12), fondo));

    casilla.setLookAndFeel (&conContraste);
    // Repainted after each change, since the image is a copy of how the box looked at that moment.
    imagen = pintarSobre (casilla, fondo);
    EXPECT_TRUE (colorCercano (imagen.getPixelAt (1, 12), contraste.colorAnilloPendiente, 20)) << hex (imagen.getPixelAt (1, 12));

    casilla.setToggleState (true, juce::dontSendNotification);
    imagen = pintarSobre (casilla, fondo);
    // Near the top left of the box, which was empty when off: once ticked, the accent fills the
    // box and is not just a ring.
    EXPECT_TRUE (colorCercano (imagen.getPixelAt (3, 6), tema::acento));
    casilla.setLookAndFeel (nullptr);

    juce::Slider deslizador (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    deslizador.setLookAndFeel (&sinPaleta);
    deslizador.setRange (0.0, 100.0);
    deslizador.setValue (50.0, juce::dontSendNotification);
    deslizador.setSize (200, 24);
    imagen = pintarSobre (deslizador, fondo);
    // The slider is asked for the position, because the look's thumb radius shortens the track at
    // both ends. The points 30 pixels to each side are well clear of the thumb's radius of 8.
    const int x = juce::roundToInt (deslizador.getPositionOfValue (50.0));
    EXPECT_TRUE (colorCercano (imagen.getPixelAt (x, 12), tema::blancoCalido)) << hex (imagen.getPixelAt (x, 12));
    EXPECT_TRUE (colorCercano (imagen.getPixelAt (x - 30, 12), tema::acento));
    EXPECT_TRUE (colorCercano (imagen.getPixelAt (x + 30, 12), tema::grisPista));
    EXPECT_EQ (sinPaleta.getSliderThumbRadius (deslizador), 8);
    deslizador.setLookAndFeel (nullptr);
}

TEST (Aspecto, SinPaletaDibujaComoLaPaletaNormal)
{
    // Both buttons carry text, so the colour and place of the label are compared along with the
    // fill.
    PaletaDePrueba normal;
    AspectoPanel sinPaleta, conNormal (&normal);
    for (bool encendido : { false, true })
    {
        Boton a (sinPaleta, 100, 30, "Aplicar"), b (conNormal, 100, 30, "Aplicar");
        a.boton.setToggleState (encendido, juce::dontSendNotification);
        b.boton.setToggleState (encendido, juce::dontSendNotification);
        EXPECT_TRUE (mismasImagenes (pintarSobre (a.boton, fondo), pintarSobre (b.boton, fondo))) << encendido;
    }
}

TEST (Marca, LlenaElRectanguloYSeCentra)
{
    struct Caso { int w, h; juce::Rectangle<int> visible; };
    // The mark is a square as large as the shorter side, centred on the longer one: in 44 x 22 it
    // is 22 wide and starts at (44 - 22) / 2 = 11.
    const Caso casos[] = { { 22, 22, { 0, 0, 22, 22 } }, { 44, 22, { 11, 0, 22, 22 } }, { 22, 44, { 0, 11, 22, 22 } } };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        juce::Image imagen (juce::Image::ARGB, c.w, c.h, true);
        juce::Graphics g (imagen);
        dibujarMarca (g, tema::tintaClara, 0.0f, 0.0f, static_cast<float> (c.w), static_cast<float> (c.h));
        EXPECT_EQ (contornoVisible (imagen), c.visible);
    }
}

TEST (Marca, TresAberturasYCapsulaDeAcento)
{
    // 96 x 96 is scale 4 from the 24-unit design square at (4, 4).
    juce::Image imagen (juce::Image::ARGB, 96, 96, true);
    {
        juce::Graphics g (imagen);
        // Red is passed so that the badge cannot be confused with the capsule, which keeps the
        // accent whatever colour is given.
        dibujarMarca (g, juce::Colours::red, 0.0f, 0.0f, 96.0f, 96.0f);
    }
    // Turns design units into pixels: (16, 16) becomes ((16 - 4) * 4, (16 - 4) * 4) = (48, 48),
    // the centre of the image.
    const auto en = [&imagen] (float dx, float dy) { return imagen.getPixelAt (juce::roundToInt ((dx - 4) * 4), juce::roundToInt ((dy - 4) * 4)); };

    // Alpha 0 means that the openings are real holes, through which whatever is behind the mark
    // shows.
    EXPECT_EQ (en (14.2f, 16.0f).getAlpha(), 0);                       // middle opening beside the capsule
    EXPECT_EQ (en (16.0f, 9.0f).getAlpha(), 0);                        // middle opening above it
    EXPECT_EQ (en (10.25f, 16.0f).getAlpha(), 0);                      // the left bar
    EXPECT_EQ (en (21.75f, 16.0f).getAlpha(), 0);                      // the right bar
    EXPECT_EQ (en (10.25f, 11.0f).getAlpha(), 255);                    // above the short bars: badge
    EXPECT_TRUE (colorCercano (en (16.0f, 16.0f), tema::acento));      // the inner capsule
    EXPECT_TRUE (colorCercano (en (7.0f, 16.0f), juce::Colours::red)); // the badge
    EXPECT_TRUE (colorCercano (en (12.6f, 16.0f), juce::Colours::red)); // between two bars
    EXPECT_EQ (imagen.getPixelAt (1, 1).getAlpha(), 0);                // outside the rounded badge
}

TEST (Tema, FuentesConCarasReales)
{
    const auto familia = tema::familiaReal();
    // The expected family depends on the machine: without the design family installed, Inter must
    // take its place.
    if (! juce::Font::findAllTypefaceNames().contains (tema::familiaDiseno))
    {
        EXPECT_EQ (familia, "Inter") << "fonts-inter is a build dependency";
    }

    // getTypefacePtr gives the face that was actually found, so a silent fallback to another font
    // would show in its name or style.
    EXPECT_EQ (fuente (juce::Font::plain, 13.0f).getTypefacePtr()->getName(), familia);
    EXPECT_EQ (fuente (juce::Font::bold, 13.0f).getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ (fuenteMedia (13.0f).getTypefacePtr()->getStyle(), "Medium");
    // The factor is relative to the font height: at 13 it draws the letters 0.065 pixels closer.
    EXPECT_FLOAT_EQ (fuente (juce::Font::plain, 13.0f).getExtraKerningFactor(), -0.005f);
    // A wider line shows that the bold face is really used for measuring too.
    EXPECT_GT (fuente (juce::Font::bold, 13.0f).getStringWidthFloat ("Velora Voice Studio"),
               fuente (juce::Font::plain, 13.0f).getStringWidthFloat ("Velora Voice Studio"));

    // Fonts built elsewhere by the design family's name get the same faces while Aspecto is the default.
    Aspecto aspecto;
    // Must be alive while the font below looks up its typeface, and is destroyed before aspecto
    // because it is declared after it.
    AspectoPorDefecto porDefecto (aspecto);
    EXPECT_EQ (juce::Font (tema::familiaDiseno, 15.0f, juce::Font::bold).getTypefacePtr()->getName(), familia);
}
