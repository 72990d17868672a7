/*
 * Turns the clip's band values, blended between two data sets, into three ARGB pictures through
 * colour tables indexed by value. `actualizar` compares its keys with those of the last build and,
 * when they differ, refills the tables, the blended values and the images with one pixel per cell.
 * `enDispositivo` then resamples those stored values to a requested pixel size and colours them
 * with the same tables, so it has something to give only after a build. Each build drops the
 * resampled set, which keeps the two sizes in step.
 */
#include "panel_resolve/ImagenesEspectro.h"

#include <cmath>

namespace
{
    // A colour stop at position x; the channels are floats on the 0..255 scale so that they can be
    // interpolated directly.
    struct Parada
    {
        float x;
        float a, r, g, b;
    };

    // The stops must stay in ascending x, and their spacing (0.25, 0.25, 0.28, 0.22) is repeated
    // as the divisors in `colorMapa`; move a stop and its divisors must move too.
    constexpr Parada paradas[] = {
        { 0.0f,  255.0f, 0x24, 0x1a, 0x7a },
        { 0.25f, 255.0f, 0x4c, 0x3a, 0xd6 },
        { 0.5f,  255.0f, 0x6c, 0x5a, 0xf2 },
        { 0.78f, 255.0f, 0xa9, 0x9c, 0xff },
        { 1.0f,  255.0f, 0xf1, 0xee, 0xff },
    };

    juce::uint8 aByte (float v)      { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v)); }
    // Takes alpha as a fraction, so 0.2 gives 51; the ends are settled first, so values outside
    // 0..1 cannot wrap in the cast.
    juce::uint8 alfaByte (float a)   { return a <= 0.0f ? 0 : (a >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (a * 255.0f)); }

    // Writes a colour with the given alpha into an ARGB pixel (premultiplied, as JUCE stores them).
    void poner (juce::PixelARGB& p, juce::Colour c, float alfa)
    {
        // Only red, green and blue are read from `c`; its own alpha is ignored. `premultiply`
        // scales by the alpha already stored in the pixel, so it has to come second.
        p.setARGB (alfaByte (alfa), c.getRed(), c.getGreen(), c.getBlue());
        p.premultiply();
    }
}

juce::Colour colorMapa (float x)
{
    // Starts at the last segment, which the final branch keeps; `tramo` therefore never exceeds 3
    // and `tramo + 1` stays inside the five stops.
    size_t tramo = 3;
    float t = 0.0f;
    // Finds the segment and how far x lies along it. For x = 0.57 the segment is 2 and t = 0.07 /
    // 0.28 = 0.25, so red is 108 + 0.25 * (169 - 108) = 123.25, stored as 123.
    if (x < paradas[1].x)       { tramo = 0; t = (x - paradas[0].x) / 0.25f; }
    else if (x < paradas[2].x)  { tramo = 1; t = (x - paradas[1].x) / 0.25f; }
    else if (x < paradas[3].x)  { tramo = 2; t = (x - paradas[2].x) / 0.28f; }
    else                        { t = std::min ((x - paradas[3].x) / 0.22f, 1.0f); }
    // An x below 0 gives a negative t, which this turns into the first stop's colour.
    t = juce::jlimit (0.0f, 1.0f, t);

    const auto& a = paradas[tramo];
    const auto& b = paradas[tramo + 1];
    const auto mezcla = [t] (float u, float v) { return aByte (u + t * (v - u)); };
    return juce::Colour (mezcla (a.r, b.r), mezcla (a.g, b.g), mezcla (a.b, b.b), mezcla (a.a, b.a));
}

// Needs `indice` below `antes.size()`. When the sizes differ the blend is ignored and the `antes`
// value returned. With 0.2 and 0.6 at blend 0.25 the result is 0.3; unlike the stored values of a
// build, it is not limited to 0..1.
float ImagenesEspectro::valorMezclado (const std::vector<float>& antes, const std::vector<float>& despues,
                                       double mezcla, size_t indice)
{
    float v = antes[indice];
    if (despues.size() == antes.size())
        v = (float) (v + mezcla * (despues[indice] - v));
    return v;
}

bool ImagenesEspectro::actualizar (const std::vector<float>& antes, const std::vector<float>& despues,
                                   double mezcla, juce::Colour tinte, float opacidadColor)
{
    constexpr int alto = espectro::bandas;
    // Less than one whole frame: the keys and the images of the last build stay as they were.
    if (antes.size() < (size_t) alto)
        return false;
    // Integer division leaves an incomplete last frame out of the picture.
    const int ancho = (int) (antes.size() / (size_t) alto);

    const bool mismoTamano = imagenTinte.isValid() && imagenTinte.getWidth() == ancho && imagenTinte.getHeight() == alto;
    // The blend is compared with that of the last build, not of the last call, so small steps add
    // up: built at 0.500, a call with 0.503 is skipped and one with 0.505 rebuilds.
    if (mismoTamano && claveAntes == antes.data() && cuentaAntes == antes.size()
        && claveDespues == despues.data() && cuentaDespues == despues.size()
        && std::abs (mezcla - claveMezcla) < 0.004 && tinte == claveTinte)
        return false;

    claveAntes = antes.data();
    cuentaAntes = antes.size();
    claveDespues = despues.data();
    cuentaDespues = despues.size();
    claveMezcla = mezcla;
    claveTinte = tinte;

    // Images of the right size are reused without clearing, because the loops below write every
    // pixel.
    if (! mismoTamano)
    {
        imagenTinte = juce::Image (juce::Image::ARGB, ancho, alto, true);
        imagenColor = juce::Image (juce::Image::ARGB, ancho, alto, true);
        imagenBrillo = juce::Image (juce::Image::ARGB, ancho, alto, true);
    }

    // Every pixel depends only on its value e, so the three colours are tabulated once per build over
    // e in steps of 1/4096 (finer than any 8-bit step of the results) and looked up per pixel.
    constexpr int pasos = 4096;
    // The tint's alpha is taken out of the colour here and comes back through the factor k, which
    // has a floor of 0.55. A tint alpha of 0.24 gives k = 0.624; an opaque one gives 2.6, and
    // `alfaByte` caps the resulting alpha.
    const auto base = tinte.withAlpha (1.0f);
    const float k = std::max (2.6f * tinte.getFloatAlpha(), 0.55f);
    const float a = opacidadColor;
    // One entry more than the steps, so that e = 1 has its own entry at index 4096.
    tablaTinte.resize (pasos + 1);
    tablaColor.resize (pasos + 1);
    tablaBrillo.resize (pasos + 1);
    for (size_t i = 0; i <= (size_t) pasos; ++i)
    {
        const float e = (float) i / (float) pasos;
        // Fades quiet cells out: d is 0 at e = 0 and reaches 1 at e = 0.625.
        const float d = std::min (1.6f * e, 1.0f);
        poner (tablaTinte[i], base.brighter (1.1f * e), (0.35f + 0.65f * e) * k * d);
        poner (tablaColor[i], colorMapa (e), a * d);
        poner (tablaBrillo[i], colorMapa (std::min (1.25f * e + 0.12f, 1.0f)), std::min (1.2f * d, 1.0f));
    }

    const bool conDespues = despues.size() == antes.size();
    const float m = (float) mezcla;
    valores.resize ((size_t) ancho * (size_t) alto);
    // Same blend as `valorMezclado`, then limited to 0..1; without the limit the table index
    // computed from a value could fall outside the table.
    for (size_t i = 0; i < valores.size(); ++i)
    {
        float v = antes[i];
        if (conDespues)
            v = v + m * (despues[i] - v);
        valores[i] = juce::jlimit (0.0f, 1.0f, v);
    }
    // `enDispositivo` recognises its cached set by size alone, so without this it would go on
    // returning pictures of the old values.
    dispositivo = {};

    juce::Image::BitmapData pTinte (imagenTinte, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData pColor (imagenColor, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData pBrillo (imagenBrillo, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < alto; ++y)
    {
        // Row 0 is the top of the image, so it takes the highest band.
        const size_t b = (size_t) (alto - 1 - y);
        auto* filaTinte = reinterpret_cast<juce::PixelARGB*> (pTinte.getLinePointer (y));
        auto* filaColor = reinterpret_cast<juce::PixelARGB*> (pColor.getLinePointer (y));
        auto* filaBrillo = reinterpret_cast<juce::PixelARGB*> (pBrillo.getLinePointer (y));
        for (int x = 0; x < ancho; ++x)
        {
            // Values lie frame by frame: frame x starts at x * alto. A value of 0.5 looks up entry
            // 2048.
            const auto indice = (size_t) juce::roundToInt (valores[(size_t) x * (size_t) alto + b] * (float) pasos);
            filaTinte[x] = tablaTinte[indice];
            filaColor[x] = tablaColor[indice];
            filaBrillo[x] = tablaBrillo[indice];
        }
    }
    return true;
}

namespace
{
    // Area weights for resampling n source cells onto m output cells: output o covers the source span
    // [o n / m, (o + 1) n / m), and each source cell counts by its overlap.
    struct Pesos
    {
        std::vector<int> desde;         // first source cell of each output
        std::vector<int> cuantos;       // how many cells
        std::vector<float> peso;        // cuantos[o] weights per output, flattened
        std::vector<size_t> inicio;     // where each output's weights start
    };

    // Needs n and m of at least 1. For n = 5 and m = 2 each output spans 2.5 cells: output 0 takes
    // cells 0, 1 and half of 2 with weights 0.4, 0.4 and 0.2. When enlarging, say 2 onto 4, each
    // output falls in one cell with weight 1. The weights of an output add up to 1 apart from
    // rounding, so levels are kept.
    Pesos pesosArea (int n, int m)
    {
        Pesos p;
        const double paso = (double) n / (double) m;
        for (int o = 0; o < m; ++o)
        {
            const double a = o * paso, b = (o + 1) * paso;
            const int primero = std::min ((int) std::floor (a), n - 1);
            // The span's end is exclusive, hence ceil minus 1: an end of 5.0 stops at cell 4. The
            // limits give each output at least one cell and keep rounding from reaching past n -
            // 1.
            const int ultimo = std::min (std::max ((int) std::ceil (b) - 1, primero), n - 1);
            p.desde.push_back (primero);
            p.cuantos.push_back (ultimo - primero + 1);
            p.inicio.push_back (p.peso.size());
            for (int i = primero; i <= ultimo; ++i)
                p.peso.push_back ((float) ((std::min (b, (double) i + 1) - std::max (a, (double) i)) / paso));
        }
        return p;
    }
}

// Keeps one size at a time. The reference is to the member itself, so its contents change with the
// next build or a call for another size.
const ImagenesEspectro::EnDispositivo& ImagenesEspectro::enDispositivo (int ancho, int alto)
{
    constexpr int bandas = espectro::bandas;
    const int columnas = (int) (valores.size() / (size_t) bandas);
    if (columnas < 1 || ancho < 1 || alto < 1)
        return dispositivo = {};
    if (dispositivo.ancho == ancho && dispositivo.alto == alto && dispositivo.tinte.isValid())
        return dispositivo;

    // Frames onto device columns, then bands onto device rows (low bands at the bottom).
    const auto h = pesosArea (columnas, ancho);
    // Holds the half-resampled picture, all bands of one device column together; it starts at zero
    // because the weighted frames are added into it.
    std::vector<float> porColumna ((size_t) ancho * (size_t) bandas, 0.0f);
    for (size_t x = 0; x < (size_t) ancho; ++x)
        for (int j = 0; j < h.cuantos[x]; ++j)
        {
            const float w = h.peso[h.inicio[x] + (size_t) j];
            const float* fuente = valores.data() + (size_t) (h.desde[x] + j) * (size_t) bandas;
            float* destino = porColumna.data() + x * (size_t) bandas;
            for (size_t b = 0; b < (size_t) bandas; ++b)
                destino[b] += w * fuente[b];
        }

    const auto v = pesosArea (bandas, alto);
    dispositivo.ancho = ancho;
    dispositivo.alto = alto;
    // Created uncleared; the loop below fills each pixel.
    dispositivo.tinte = juce::Image (juce::Image::ARGB, ancho, alto, false);
    dispositivo.color = juce::Image (juce::Image::ARGB, ancho, alto, false);
    dispositivo.brillo = juce::Image (juce::Image::ARGB, ancho, alto, false);
    juce::Image::BitmapData pTinte (dispositivo.tinte, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData pColor (dispositivo.color, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData pBrillo (dispositivo.brillo, juce::Image::BitmapData::writeOnly);
    const auto ultimaTabla = (float) (tablaTinte.size() - 1);
    for (int y = 0; y < alto; ++y)
    {
        // Row y shows, counted from the top, the band span of output (alto - 1 - y) counted from the bottom.
        const auto o = (size_t) (alto - 1 - y);
        auto* filaTinte = reinterpret_cast<juce::PixelARGB*> (pTinte.getLinePointer (y));
        auto* filaColor = reinterpret_cast<juce::PixelARGB*> (pColor.getLinePointer (y));
        auto* filaBrillo = reinterpret_cast<juce::PixelARGB*> (pBrillo.getLinePointer (y));
        for (size_t x = 0; x < (size_t) ancho; ++x)
        {
            const float* columna = porColumna.data() + x * (size_t) bandas;
            float e = 0.0f;
            for (int j = 0; j < v.cuantos[o]; ++j)
                e += v.peso[v.inicio[o] + (size_t) j] * columna[v.desde[o] + j];
            // Values are averaged before the colour lookup, so the colour is that of the mean. The
            // limit matters because rounded weights can add up to slightly more than 1, which
            // could index past the table.
            const auto indice = (size_t) juce::roundToInt (juce::jlimit (0.0f, 1.0f, e) * ultimaTabla);
            filaTinte[x] = tablaTinte[indice];
            filaColor[x] = tablaColor[indice];
            filaBrillo[x] = tablaBrillo[indice];
        }
    }
    return dispositivo;
}
