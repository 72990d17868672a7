#include "panel_resolve/FranjaEspectro.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<float> llena (int frames, float valor) { return std::vector<float> ((size_t) frames * 160, valor); }

    juce::Image pintar (const Paleta& paleta, ImagenesEspectro& imagenes, const std::vector<float>& antes,
                        const std::vector<float>& despues, const EstadoFranja& estado)
    {
        juce::Image img (juce::Image::ARGB, 728, 452, true);
        juce::Graphics g (img);
        dibujarFranja (g, paleta, imagenes, antes, despues, estado);
        return img;
    }

    // Premultiplied storage rounds each component by a step or so.
    void casiIgual (juce::Colour a, juce::Colour b, int tolerancia = 2)
    {
        EXPECT_NEAR (a.getRed(), b.getRed(), tolerancia);
        EXPECT_NEAR (a.getGreen(), b.getGreen(), tolerancia);
        EXPECT_NEAR (a.getBlue(), b.getBlue(), tolerancia);
        EXPECT_NEAR (a.getAlpha(), b.getAlpha(), tolerancia);
    }

    // How violet a pixel is: the colour picture is strongly blue, the tint almost grey.
    int violeta (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); }
}

// The colour map reads as a level: from a dark violet to near white, every channel rising all the way (no
// level looks darker or less saturated than a lower one), violet throughout, without a visible step where its
// segments meet, opaque, and levels outside 0..1 look like the ends.
TEST (ColorMapa, DeOscuroAClaroSinSaltos)
{
    auto anterior = colorMapa (0.0f);
    for (int i = 1; i <= 1000; ++i)
    {
        const auto c = colorMapa ((float) i / 1000.0f);
        SCOPED_TRACE (i);
        EXPECT_EQ (c.getAlpha(), 255);
        EXPECT_GE (c.getRed(), anterior.getRed());
        EXPECT_GE (c.getGreen(), anterior.getGreen());
        EXPECT_GE (c.getBlue(), anterior.getBlue());
        EXPECT_LE (c.getRed() - anterior.getRed(), 2);
        EXPECT_LE (c.getGreen() - anterior.getGreen(), 2);
        EXPECT_LE (c.getBlue() - anterior.getBlue(), 2);
        EXPECT_GE (c.getBlue(), c.getRed());
        anterior = c;
    }
    EXPECT_LT (colorMapa (0.0f).getPerceivedBrightness(), 0.3f);
    EXPECT_GT (colorMapa (1.0f).getPerceivedBrightness(), 0.9f);
    EXPECT_GT (violeta (colorMapa (0.0f)), 60);
    EXPECT_EQ (colorMapa (-1.0f).getARGB(), colorMapa (0.0f).getARGB());
    EXPECT_EQ (colorMapa (2.0f).getARGB(), colorMapa (1.0f).getARGB());
}

TEST (ImagenesEspectro, PixelesYOrientacion)
{
    auto antes = llena (20, 0.0f);
    antes[3 * 160 + 10] = 1.0f;     // frame 3, band 10
    ImagenesEspectro im;
    ASSERT_TRUE (im.actualizar (antes, {}, 0.0, juce::Colour (0xff4a4a52), 0.92f));
    ASSERT_EQ (im.imagenColor.getWidth(), 20);
    ASSERT_EQ (im.imagenColor.getHeight(), 160);

    // Low bands at the bottom: band 10 is row 149.
    const auto c = im.imagenColor.getPixelAt (3, 149);
    EXPECT_NEAR (c.getFloatAlpha(), 0.92f, 0.01f);
    casiIgual (c.withAlpha (1.0f), colorMapa (1.0f));
    EXPECT_EQ (im.imagenColor.getPixelAt (3, 10).getAlpha(), 0);
    EXPECT_EQ (im.imagenColor.getPixelAt (4, 149).getAlpha(), 0);

    // Tint: alpha (0.35 + 0.65) * max (2.6, 0.55) * 1 = full; colour brightened by 1.1.
    const auto t = im.imagenTinte.getPixelAt (3, 149);
    EXPECT_EQ (t.getAlpha(), 255);
    EXPECT_EQ (t.getARGB(), juce::Colour (0xff4a4a52).brighter (1.1f).getARGB());
    EXPECT_EQ (im.imagenBrillo.getPixelAt (3, 149).getAlpha(), 255);
    EXPECT_EQ (im.imagenTinte.getPixelAt (0, 0).getAlpha(), 0);

    // A translucent tint (glass) scales the tint's alpha by 2.6 * 0.24; half level gives d = 0.8.
    auto medio = llena (2, 0.5f);
    ImagenesEspectro vidrio;
    vidrio.actualizar (medio, {}, 0.0, juce::Colours::white.withAlpha (0.24f), 0.92f);
    EXPECT_NEAR (vidrio.imagenTinte.getPixelAt (0, 0).getFloatAlpha(), (0.35f + 0.65f * 0.5f) * 2.6f * 0.24f * 0.8f, 0.01f);
    EXPECT_NEAR (vidrio.imagenColor.getPixelAt (1, 5).getFloatAlpha(), 0.92f * 0.8f, 0.01f);
}

TEST (ImagenesEspectro, ClavesDeLaCache)
{
    const juce::Colour tinte (0xff4a4a52);
    auto antes = llena (10, 0.2f);
    auto despues = llena (10, 0.9f);
    ImagenesEspectro im;
    EXPECT_TRUE (im.actualizar (antes, despues, 0.0, tinte, 0.92f));
    EXPECT_FALSE (im.actualizar (antes, despues, 0.0, tinte, 0.92f));
    EXPECT_FALSE (im.actualizar (antes, despues, 0.0039, tinte, 0.92f));
    EXPECT_TRUE (im.actualizar (antes, despues, 0.0041, tinte, 0.92f));
    EXPECT_TRUE (im.actualizar (antes, despues, 0.0041, juce::Colour (0xff6a6a72), 0.92f));
    despues = llena (10, 0.5f);     // a new buffer moved in
    EXPECT_TRUE (im.actualizar (antes, despues, 0.0041, juce::Colour (0xff6a6a72), 0.92f));
    EXPECT_FALSE (im.actualizar (llena (0, 0.0f), {}, 0.0, tinte, 0.92f));   // too little data: nothing built
    EXPECT_EQ (im.imagenColor.getWidth(), 10);
}

TEST (ImagenesEspectro, MezclaYTamanosDistintos)
{
    const juce::Colour tinte (0xff4a4a52);
    const auto antes = llena (8, 0.1f);
    const auto despues = llena (8, 0.9f);
    const auto otroTamano = llena (9, 0.9f);

    ImagenesEspectro soloAntes, alFinal, distinto;
    soloAntes.actualizar (antes, {}, 0.0, tinte, 0.92f);
    alFinal.actualizar (antes, despues, 1.0, tinte, 0.92f);
    distinto.actualizar (antes, otroTamano, 1.0, tinte, 0.92f);

    casiIgual (alFinal.imagenColor.getPixelAt (2, 2).withAlpha (1.0f), colorMapa (0.9f));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ (distinto.imagenColor.getPixelAt (x, 50).getARGB(), soloAntes.imagenColor.getPixelAt (x, 50).getARGB());
    EXPECT_EQ (distinto.imagenColor.getWidth(), 8);
}

TEST (Franja, CabezalALaIzquierdaSoloTinteALaDerechaSoloColor)
{
    const auto paleta = construirPaleta (false, false);
    const auto antes = llena (1116, 0.5f);
    for (const bool ajustando : { false, true })
    {
        SCOPED_TRACE (ajustando);
        const auto caja = cajaFranja (ajustando);
        const int y = (int) caja.getCentreY();
        // While applying there is neither glow nor playhead, so every column shows one image alone.
        EstadoFranja estado;
        estado.ajustando = ajustando;
        estado.aplicando = true;

        ImagenesEspectro im;
        estado.cabezal = 0.0;
        const auto izquierda = pintar (paleta, im, antes, {}, estado);
        estado.cabezal = 1.0;
        const auto derecha = pintar (paleta, im, antes, {}, estado);
        for (int x = (int) caja.getX() + 13; x < (int) caja.getRight() - 13; x += 7)
        {
            EXPECT_LT (violeta (izquierda.getPixelAt (x, y)), 12) << x;
            EXPECT_GT (violeta (derecha.getPixelAt (x, y)), 60) << x;
        }

        // Halfway: colour up to the playhead, tint after it.
        estado.cabezal = 0.5;
        const auto mitad = pintar (paleta, im, antes, {}, estado);
        const int r = (int) (caja.getX() + 12 + 0.5 * (caja.getWidth() - 24));
        EXPECT_GT (violeta (mitad.getPixelAt (r - 3, y)), 60);
        EXPECT_LT (violeta (mitad.getPixelAt (r + 3, y)), 12);
    }
}

TEST (Franja, SinImagenLaLineaFina)
{
    const auto paleta = construirPaleta (false, false);
    ImagenesEspectro im;
    EstadoFranja estado;
    estado.aplicando = true;
    const auto img = pintar (paleta, im, {}, {}, estado);
    // Box (72, 176, 584, 104): mid = 176 + 14 + 76 / 2 = 228, so the line covers row 227.5..228.5.
    const auto linea = img.getPixelAt (300, 227);
    const auto fondo = img.getPixelAt (300, 215);
    EXPECT_EQ (fondo.getARGB(), paleta.colorFranja.getARGB());
    EXPECT_NE (linea.getARGB(), fondo.getARGB());
    EXPECT_NEAR (linea.getRed(), (paleta.colorLinea.getRed() + paleta.colorFranja.getRed()) / 2, 3);
    EXPECT_EQ (img.getPixelAt (80, 227).getARGB(), fondo.getARGB());   // the line starts at x0 = 84
    EXPECT_FALSE (im.imagenColor.isValid());
}

TEST (Franja, CabezalYSuOpacidad)
{
    const auto paleta = construirPaleta (false, false);
    const auto antes = llena (100, 0.0f);
    const auto caja = cajaFranja (false);
    const int xCabezal = 84 + 280;   // playhead at 0.5 of W = 560: r = 364, line over 363..365
    const int y = 260;

    struct Caso { bool aplicando; bool exito; double mezcla; bool visible; };
    const Caso casos[] = {
        { false, false, 1.0, true },    // working: opacity 1 whatever the blend
        { true, false, 0.0, false },    // applying: no playhead
        { false, true, 0.0, true },     // just succeeded: still there
        { false, true, 0.995, false },  // result revealed: faded away
    };
    for (const auto c : casos)
    {
        ImagenesEspectro im;
        EstadoFranja estado;
        estado.cabezal = 0.5;
        estado.aplicando = c.aplicando;
        estado.exitoFinal = c.exito;
        estado.mezcla = c.mezcla;
        const auto img = pintar (paleta, im, antes, {}, estado);
        const auto px = img.getPixelAt (xCabezal, y);
        EXPECT_EQ (px.getARGB() == coloresPanel::acento.getARGB(), c.visible) << c.aplicando << c.exito << c.mezcla;
        EXPECT_EQ (img.getPixelAt (xCabezal, (int) caja.getY() + 3).getGreen() > 60, c.visible);  // the triangle
    }
}

TEST (Franja, BrilloSuavizadoSalvoMovimientoReducido)
{
    const auto paleta = construirPaleta (false, false);
    // Columns 0..49 quiet (0.1), 50..99 loud (0.3): levels 0.32 and 0.96.
    auto antes = llena (100, 0.1f);
    std::fill (antes.begin() + 50 * 160, antes.end(), 0.3f);

    for (const bool reducido : { false, true })
    {
        ImagenesEspectro im;
        EstadoFranja estado;
        estado.movimientoReducido = reducido;
        estado.cabezal = 0.25;
        pintar (paleta, im, antes, {}, estado);
        EXPECT_NEAR (im.nivelBrillo, 0.32f, 1e-4f);     // the first level is taken as it is
        estado.cabezal = 0.75;
        pintar (paleta, im, antes, {}, estado);
        EXPECT_NEAR (im.nivelBrillo, reducido ? 0.96f : 0.32f + (0.96f - 0.32f) * 0.35f, 1e-4f) << reducido;
    }

    // No glow while applying, nor after success outside the adjust screen: the level stays.
    ImagenesEspectro im;
    EstadoFranja estado;
    estado.cabezal = 0.75;
    estado.exitoFinal = true;
    pintar (paleta, im, antes, {}, estado);
    EXPECT_EQ (im.nivelBrillo, 0.0f);
    estado.ajustando = true;
    pintar (paleta, im, antes, {}, estado);
    EXPECT_GT (im.nivelBrillo, 0.9f);
}

TEST (Franja, BrilloIluminaAlrededorDelCabezal)
{
    const auto paleta = construirPaleta (false, false);
    const auto antes = llena (100, 0.3f);
    EstadoFranja estado;
    estado.cabezal = 0.5;
    ImagenesEspectro im;
    const auto conBrillo = pintar (paleta, im, antes, {}, estado);
    estado.aplicando = true;
    ImagenesEspectro im2;
    const auto sinBrillo = pintar (paleta, im2, antes, {}, estado);
    // Behind the playhead (r = 364, radius 14 + 30 * 0.96) the glow brightens; far ahead it does not reach.
    EXPECT_GT (conBrillo.getPixelAt (348, 200).getBrightness(), sinBrillo.getPixelAt (348, 200).getBrightness() + 0.05f);
    EXPECT_EQ (conBrillo.getPixelAt (410, 200).getARGB(), sinBrillo.getPixelAt (410, 200).getARGB());
}

TEST (Franja, BordeSoloConAltoContraste)
{
    ImagenesEspectro im;
    EstadoFranja estado;
    estado.aplicando = true;
    const auto normal = pintar (construirPaleta (false, false), im, {}, {}, estado);
    const auto contraste = pintar (construirPaleta (false, true), im, {}, {}, estado);
    // The top edge row of the box at y 176.
    EXPECT_EQ (normal.getPixelAt (300, 176).getARGB(), juce::Colour (0xff18181a).getARGB());
    EXPECT_GT (contraste.getPixelAt (300, 176).getRed(), 0x18 + 20);
}

TEST (Franja, CopiaDeDispositivoComoLaImagenEstirada)
{
    // At scale 2 the strip blits device-resolution copies; a context off the pixel grid by a fraction
    // makes it stretch the pictures themselves. Both must show the same picture.
    auto antes = llena (1116, 0.0f);
    for (size_t f = 0; f < 1116; ++f)
        for (size_t b = 0; b < 160; ++b)
            antes[f * 160 + b] = (float) (0.5 + 0.5 * std::sin ((double) f / 40.0 + (double) b / 15.0));
    const auto paleta = construirPaleta (false, false);
    EstadoFranja estado;
    estado.aplicando = true;
    estado.cabezal = 0.5;

    const auto pintarA = [&] (float desplazamiento)
    {
        juce::Image img (juce::Image::ARGB, 1456, 904, true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (2.0f).translated (desplazamiento, 0.0f));
        ImagenesEspectro im;
        dibujarFranja (g, paleta, im, antes, {}, estado);
        return img;
    };
    const auto exacta = pintarA (0.0f);
    const auto estirada = pintarA (0.37f);
    double diferencia = 0.0;
    int n = 0;
    for (int y = 370; y < 540; y += 3)
        for (int x = 180; x < 1280; x += 3)
        {
            const auto a = exacta.getPixelAt (x, y), b = estirada.getPixelAt (x, y);
            diferencia += std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getBlue() - (int) b.getBlue());
            ++n;
        }
    EXPECT_LT (diferencia / n, 6.0);
    // And it is a real picture: the colour half (left of the playhead at 728) is clearly violet.
    int violetas = 0;
    for (int x = 180; x < 700; x += 5)
        violetas += violeta (exacta.getPixelAt (x, 450)) > 40 ? 1 : 0;
    EXPECT_GT (violetas, 30);
}
