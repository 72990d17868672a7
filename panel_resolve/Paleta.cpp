/*
 * Chooses the panel's colours for its glass, high-contrast and plain looks, and paints the shadow
 * around the card into an image. The shadow goes through a chain of helpers: the shape is drawn as
 * a coverage mask, blurred by three rounds of row and column box passes that swap between two
 * buffers, and then filled with the shadow colour. The palette reaches the shadow code only
 * through its glass flag, which selects one shadow layer or two.
 */
#include "panel_resolve/Paleta.h"

#include <array>
#include <cmath>

namespace
{
    juce::Colour blancoA (float alfa)   { return juce::Colours::white.withAlpha (alfa); }
}

// Glass is tested before contrast, so with both flags set the glass colours are used, though
// `altoContraste` is still recorded. Each branch assigns the same fields; a new colour has to be
// set in all three.
Paleta construirPaleta (bool conVidrio, bool altoContraste)
{
    Paleta p;
    p.conVidrio = conVidrio;
    p.altoContraste = altoContraste;
    p.letraMedia = conVidrio || altoContraste;

    const auto acento = coloresPanel::acento;
    // A default `juce::Colour` is fully transparent; it stands for borders and highlights that a
    // look does not show.
    const juce::Colour transparente;

    if (conVidrio)
    {
        // Over glass the card stays translucent whatever the contrast setting: the backdrop is refused
        // by the platform when contrast is raised, so only the drawn glass look reaches here with it.
        const juce::Colour crema (0xfff6f4f0);
        // The glass colours are mostly one base colour at several alphas, so what lies behind the
        // panel shows through them.
        p.colorTarjeta          = juce::Colour (0xff141416).withAlpha (0.3f);
        p.colorBordeTarjeta     = transparente;
        p.colorBrilloTarjeta    = transparente;
        p.colorTexto            = crema;
        p.colorTextoSecundario  = crema.withAlpha (0.74f);
        p.colorTextoTenue       = crema.withAlpha (0.58f);
        p.colorChip             = juce::Colours::black.withAlpha (0.22f);
        p.colorBordeChip        = transparente;
        p.colorTextoChip        = crema.withAlpha (0.74f);
        p.colorFranja           = juce::Colour (0xff0c0c0e).withAlpha (0.55f);
        p.colorBordeFranja      = transparente;
        p.colorTinte            = blancoA (0.24f);
        p.colorLinea            = blancoA (0.16f);
        p.colorAnilloPendiente  = blancoA (0.3f);
        p.colorLineaHecha       = acento.withAlpha (0.55f);
        p.opacidadColor         = 0.92f;
    }
    else if (altoContraste)
    {
        // High contrast uses solid fills and raises the border alphas: the card border is 0.3 here
        // against 0.08 in the plain look.
        p.colorTarjeta          = juce::Colour (0xff1f1f22);
        p.colorBordeTarjeta     = blancoA (0.3f);
        p.colorBrilloTarjeta    = transparente;
        p.colorTexto            = juce::Colour (0xfff6f4f0);
        p.colorTextoSecundario  = juce::Colour (0xffc4c1bc);
        p.colorTextoTenue       = juce::Colour (0xffb0ada8);
        p.colorChip             = juce::Colour (0xff18181a);
        p.colorBordeChip        = blancoA (0.3f);
        p.colorTextoChip        = juce::Colour (0xffc4c1bc);
        p.colorFranja           = juce::Colour (0xff18181a);
        p.colorBordeFranja      = blancoA (0.18f);
        p.colorTinte            = juce::Colour (0xff6a6a72);
        p.colorLinea            = juce::Colour (0xff5a5a62);
        p.colorAnilloPendiente  = juce::Colour (0xff7a7a82);
        p.colorLineaHecha       = acento.withAlpha (0.8f);
        p.opacidadColor         = 1.0f;
    }
    else
    {
        p.colorTarjeta          = juce::Colour (0xff1f1f22);
        p.colorBordeTarjeta     = blancoA (0.08f);
        p.colorBrilloTarjeta    = blancoA (0.06f);
        p.colorTexto            = juce::Colour (0xffebe9e5);
        p.colorTextoSecundario  = juce::Colour (0xffaaa7a2);
        p.colorTextoTenue       = juce::Colour (0xff9a9792);
        p.colorChip             = blancoA (0.06f);
        p.colorBordeChip        = transparente;
        p.colorTextoChip        = juce::Colour (0xffaaa7a2);
        p.colorFranja           = juce::Colour (0xff18181a);
        p.colorBordeFranja      = transparente;
        p.colorTinte            = juce::Colour (0xff4a4a52);
        p.colorLinea            = juce::Colour (0xff3a3a40);
        p.colorAnilloPendiente  = juce::Colour (0xff4a4a52);
        p.colorLineaHecha       = acento.withAlpha (0.55f);
        p.opacidadColor         = 0.92f;
    }
    return p;
}

namespace
{
    // Box widths whose three passes approximate a Gaussian of deviation sigma.
    std::array<int, 3> cajasGauss (double sigma)
    {
        // A box of width w has variance (w * w - 1) / 12, and variances add up over passes; this
        // is the width at which three equal boxes would give sigma squared.
        const double ideal = std::sqrt (12.0 * sigma * sigma / 3.0 + 1.0);
        int menor = (int) std::floor (ideal);
        // Widths must be odd so that a box is centred on its pixel and (width - 1) / 2 is exact.
        if (menor % 2 == 0)
            --menor;
        const int mayor = menor + 2;
        // How many of the three boxes take the smaller width so that the total variance comes
        // closest. For sigma 6 the ideal is about 12.04, so the widths are 11 and 13; m = -72 /
        // -48 = 1.5 rounds to 2, giving 11, 11, 13.
        const double m = std::round ((12.0 * sigma * sigma - 3.0 * menor * menor - 12.0 * menor - 9.0) / (-4.0 * menor - 4.0));
        std::array<int, 3> r {};
        for (int i = 0; i < 3; ++i)
            r[(size_t) i] = (double) i < m ? menor : mayor;
        return r;
    }

    // One running-sum box pass of half-width h along a row of n values (zero outside).
    void pasarCajaFila (const float* origen, float* destino, int n, int h)
    {
        // `origen` and `destino` must be different buffers, since the pass still reads source
        // values behind the one it is writing. The divisor is the full width even near the ends,
        // which is what makes the outside count as zero.
        const float escala = 1.0f / (float) (2 * h + 1);
        float suma = 0.0f;
        // Loads the first h values; the main loop adds the one at i + h before writing. With h = 1
        // the row 0, 3, 0 becomes 1, 1, 1.
        for (int i = 0; i < std::min (h, n); ++i)
            suma += origen[i];
        for (int i = 0; i < n; ++i)
        {
            if (i + h < n)
                suma += origen[i + h];
            // Drops the value that has just left the window, so the cost per pixel does not depend
            // on h.
            if (i - h - 1 >= 0)
                suma -= origen[i - h - 1];
            destino[i] = suma * escala;
        }
    }

    // The same pass down the columns of an ancho x alto image, a whole row at a time so that memory is
    // walked in order.
    void pasarCajaColumnas (const float* origen, float* destino, int ancho, int alto, int h, std::vector<float>& suma)
    {
        const float escala = 1.0f / (float) (2 * h + 1);
        // `suma` holds one running total per column and is shared by successive passes, so it must
        // be cleared; it needs at least `ancho` elements.
        std::fill (suma.begin(), suma.end(), 0.0f);
        const auto fila = [origen, ancho] (int y) { return origen + (size_t) y * (size_t) ancho; };
        for (int y = 0; y < std::min (h, alto); ++y)
            for (int x = 0; x < ancho; ++x)
                suma[(size_t) x] += fila (y)[x];
        for (int y = 0; y < alto; ++y)
        {
            // Row y + h enters the window, and below row y - h - 1 leaves it, for all columns at
            // once.
            if (y + h < alto)
                for (int x = 0; x < ancho; ++x)
                    suma[(size_t) x] += fila (y + h)[x];
            if (y - h - 1 >= 0)
                for (int x = 0; x < ancho; ++x)
                    suma[(size_t) x] -= fila (y - h - 1)[x];
            float* salida = destino + (size_t) y * (size_t) ancho;
            for (int x = 0; x < ancho; ++x)
                salida[x] = suma[(size_t) x] * escala;
        }
    }

    // Draws a soft shadow of `forma` (device pixels) in `color`: the shape's coverage blurred with a
    // Gaussian of deviation sigma. Three box passes per direction keep the cost independent of the radius.
    void sombraSuave (juce::Graphics& g, const juce::Path& forma, juce::Colour color, double sigma, juce::Point<int> desplazamiento)
    {
        // Room for the whole blur: three boxes reach the sum of their half-widths, for sigma 6
        // that is 5 + 5 + 6 = 16 pixels, and the margin is 20. A smaller margin would cut the
        // shadow off in a straight edge.
        const int margen = (int) std::ceil (3.0 * sigma) + 2;
        // The displacement is already part of this area, so the image is later drawn at the area's
        // own corner without adding it again.
        const auto area = (forma.getBounds().getSmallestIntegerContainer() + desplazamiento).expanded (margen);
        const int ancho = area.getWidth(), alto = area.getHeight();

        juce::Image cobertura (juce::Image::SingleChannel, ancho, alto, true);
        {
            // The block ends the life of this Graphics before the pixels are read back below.
            juce::Graphics gc (cobertura);
            gc.setColour (juce::Colours::white);
            // Moves the shape by the displacement and then into the mask's own coordinates, whose
            // origin is the area's corner.
            gc.fillPath (forma, juce::AffineTransform::translation ((float) (desplazamiento.x - area.getX()),
                                                                    (float) (desplazamiento.y - area.getY())));
        }

        // `a` holds the coverage as 0..1 and, after each round, the result; `b` is the step
        // between rows and columns. Floats avoid the rounding that six passes in bytes would pile
        // up.
        std::vector<float> a ((size_t) (ancho * alto)), b (a.size()), suma ((size_t) ancho);
        {
            const juce::Image::BitmapData datos (cobertura, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < alto; ++y)
            {
                const juce::uint8* fila = datos.getLinePointer (y);
                for (int x = 0; x < ancho; ++x)
                    a[(size_t) (y * ancho + x)] = fila[x * datos.pixelStride] / 255.0f;
            }
        }

        for (const int caja : cajasGauss (sigma))
        {
            const int h = (caja - 1) / 2;
            // Rows go from `a` to `b` and columns from `b` back to `a`, so each round starts where
            // the last one ended.
            for (int y = 0; y < alto; ++y)
                pasarCajaFila (a.data() + y * ancho, b.data() + y * ancho, ancho, h);
            pasarCajaColumnas (b.data(), a.data(), ancho, alto, h, suma);
        }

        {
            // The blurred values replace the coverage in the same image, with every pixel
            // rewritten.
            const juce::Image::BitmapData datos (cobertura, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < alto; ++y)
            {
                juce::uint8* fila = datos.getLinePointer (y);
                for (int x = 0; x < ancho; ++x)
                    fila[x * datos.pixelStride] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (a[(size_t) (y * ancho + x)] * 255.0f));
            }
        }
        g.setColour (color);
        // The final `true` makes JUCE use the image as a mask for the current colour, so the
        // colour's alpha sets the shadow's strength.
        g.drawImageAt (cobertura, area.getX(), area.getY(), true);
    }
}

// The image has twice the panel's logical size in each direction, so it has to be drawn at half
// scale. Inside the card it stays transparent, which keeps the shadow from darkening a translucent
// card.
juce::Image renderizarFondoTarjeta (const Paleta& paleta)
{
    using namespace geometriaPanel;
    constexpr float escala = 2.0f;

    // The factor 2 here must agree with `escala`.
    juce::Image imagen (juce::Image::ARGB, ancho * 2, alto * 2, true);
    juce::Graphics g (imagen);
    const auto aEscala = juce::AffineTransform::scale (escala);

    // Everything outside the card: the panel's rectangle with the card cut out (even-odd).
    juce::Path fuera;
    fuera.addRectangle (0.0f, 0.0f, (float) ancho, (float) alto);
    fuera.addRoundedRectangle (tarjeta, radioTarjeta);
    fuera.setUsingNonZeroWinding (false);
    // The clip is given in logical units and scaled here, while `g` itself is left unscaled
    // because `sombraSuave` works in image pixels. It holds for every shadow drawn after it.
    g.reduceClipRegion (fuera, aEscala);

    juce::Path fuente;
    fuente.addRoundedRectangle (46.0f, 46.0f, 636.0f, 360.0f, radioTarjeta);
    fuente.applyTransform (aEscala);

    // A shadow radius is the reach of the blur, twice its deviation, as in the usual design tools;
    // at double resolution the deviation in image pixels equals the radius in logical pixels.
    const auto sombra = [&g, &fuente] (float alfa, int radio, int dy)
    {
        // For radius 32 and offset 12 this gives a deviation of 32 and a shift of 24 image pixels.
        sombraSuave (g, fuente, juce::Colours::black.withAlpha (alfa), (float) radio * escala / 2.0, { 0, (int) ((float) dy * escala) });
    };

    if (paleta.conVidrio)
    {
        sombra (0.28f, 32, 12);
    }
    else
    {
        // A wide shadow first, then a tight one over it that darkens the edge next to the card.
        sombra (0.5f, 42, 18);
        sombra (0.3f, 6, 1);
    }
    return imagen;
}
