#include "panel_resolve/Espectro.h"

#include <cmath>

namespace
{
    struct Parada
    {
        float x;
        float a, r, g, b;
    };

    constexpr Parada paradas[] = {
        { 0.0f,  255.0f, 0x24, 0x1a, 0x7a },
        { 0.25f, 255.0f, 0x4c, 0x3a, 0xd6 },
        { 0.5f,  255.0f, 0x6c, 0x5a, 0xf2 },
        { 0.78f, 255.0f, 0xa9, 0x9c, 0xff },
        { 1.0f,  255.0f, 0xf1, 0xee, 0xff },
    };

    juce::uint8 aByte (float v)      { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v)); }
    juce::uint8 alfaByte (float a)   { return a <= 0.0f ? 0 : (a >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (a * 255.0f)); }

    // Writes a colour with the given alpha into an ARGB pixel (premultiplied, as JUCE stores them).
    void poner (juce::PixelARGB& p, juce::Colour c, float alfa)
    {
        p.setARGB (alfaByte (alfa), c.getRed(), c.getGreen(), c.getBlue());
        p.premultiply();
    }
}

juce::Colour colorMapa (float x)
{
    size_t tramo = 3;
    float t = 0.0f;
    if (x < paradas[1].x)       { tramo = 0; t = (x - paradas[0].x) / 0.25f; }
    else if (x < paradas[2].x)  { tramo = 1; t = (x - paradas[1].x) / 0.25f; }
    else if (x < paradas[3].x)  { tramo = 2; t = (x - paradas[2].x) / 0.28f; }
    else                        { t = std::min ((x - paradas[3].x) / 0.22f, 1.0f); }
    t = juce::jlimit (0.0f, 1.0f, t);

    const auto& a = paradas[tramo];
    const auto& b = paradas[tramo + 1];
    const auto mezcla = [t] (float u, float v) { return aByte (u + t * (v - u)); };
    return juce::Colour (mezcla (a.r, b.r), mezcla (a.g, b.g), mezcla (a.b, b.b), mezcla (a.a, b.a));
}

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
    if (antes.size() < (size_t) alto)
        return false;
    const int ancho = (int) (antes.size() / (size_t) alto);

    const bool mismoTamano = imagenTinte.isValid() && imagenTinte.getWidth() == ancho && imagenTinte.getHeight() == alto;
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

    if (! mismoTamano)
    {
        imagenTinte = juce::Image (juce::Image::ARGB, ancho, alto, true);
        imagenColor = juce::Image (juce::Image::ARGB, ancho, alto, true);
        imagenBrillo = juce::Image (juce::Image::ARGB, ancho, alto, true);
    }

    // Every pixel depends only on its value e, so the three colours are tabulated once per build over
    // e in steps of 1/4096 (finer than any 8-bit step of the results) and looked up per pixel.
    constexpr int pasos = 4096;
    const auto base = tinte.withAlpha (1.0f);
    const float k = std::max (2.6f * tinte.getFloatAlpha(), 0.55f);
    const float a = opacidadColor;
    tablaTinte.resize (pasos + 1);
    tablaColor.resize (pasos + 1);
    tablaBrillo.resize (pasos + 1);
    for (size_t i = 0; i <= (size_t) pasos; ++i)
    {
        const float e = (float) i / (float) pasos;
        const float d = std::min (1.6f * e, 1.0f);
        poner (tablaTinte[i], base.brighter (1.1f * e), (0.35f + 0.65f * e) * k * d);
        poner (tablaColor[i], colorMapa (e), a * d);
        poner (tablaBrillo[i], colorMapa (std::min (1.25f * e + 0.12f, 1.0f)), std::min (1.2f * d, 1.0f));
    }

    const bool conDespues = despues.size() == antes.size();
    const float m = (float) mezcla;
    valores.resize ((size_t) ancho * (size_t) alto);
    for (size_t i = 0; i < valores.size(); ++i)
    {
        float v = antes[i];
        if (conDespues)
            v = v + m * (despues[i] - v);
        valores[i] = juce::jlimit (0.0f, 1.0f, v);
    }
    dispositivo = {};

    juce::Image::BitmapData pTinte (imagenTinte, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData pColor (imagenColor, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData pBrillo (imagenBrillo, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < alto; ++y)
    {
        const size_t b = (size_t) (alto - 1 - y);
        auto* filaTinte = reinterpret_cast<juce::PixelARGB*> (pTinte.getLinePointer (y));
        auto* filaColor = reinterpret_cast<juce::PixelARGB*> (pColor.getLinePointer (y));
        auto* filaBrillo = reinterpret_cast<juce::PixelARGB*> (pBrillo.getLinePointer (y));
        for (int x = 0; x < ancho; ++x)
        {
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

    Pesos pesosArea (int n, int m)
    {
        Pesos p;
        const double paso = (double) n / (double) m;
        for (int o = 0; o < m; ++o)
        {
            const double a = o * paso, b = (o + 1) * paso;
            const int primero = std::min ((int) std::floor (a), n - 1);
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
            const auto indice = (size_t) juce::roundToInt (juce::jlimit (0.0f, 1.0f, e) * ultimaTabla);
            filaTinte[x] = tablaTinte[indice];
            filaColor[x] = tablaColor[indice];
            filaBrillo[x] = tablaBrillo[indice];
        }
    }
    return dispositivo;
}

juce::Rectangle<float> cajaFranja (bool ajustando)
{
    return ajustando ? juce::Rectangle<float> (124.0f, 172.0f, 532.0f, 72.0f)
                     : juce::Rectangle<float> (72.0f, 176.0f, 584.0f, 104.0f);
}

namespace
{
    // One of the pictures as this paint draws it: the device-resolution copy blitted where the context
    // allows, else the picture itself stretched over the area with high-quality resampling.
    struct Dibujable
    {
        const juce::Image* imagen = nullptr;
        juce::AffineTransform transformada;
        bool estirar = true;
        juce::Rectangle<float> area;

        void dibujar (juce::Graphics& g) const
        {
            if (imagen == nullptr || ! imagen->isValid())
                return;
            if (estirar)
                g.drawImage (*imagen, area, juce::RectanglePlacement::stretchToFit);
            else
                g.drawImageTransformed (*imagen, transformada);
        }
    };

    // Draws a picture limited to the columns [izquierda, derecha) rounded outward.
    void dibujarTramo (juce::Graphics& g, const Dibujable& d, juce::Rectangle<float> caja, float izquierda, float derecha)
    {
        const int x0 = (int) std::floor (izquierda), x1 = (int) std::ceil (derecha);
        if (x1 - x0 <= 0)
            return;
        const juce::Graphics::ScopedSaveState guardado (g);
        g.reduceClipRegion (x0, (int) std::floor (caja.getY()), x1 - x0, (int) std::ceil (caja.getHeight()) + 1);
        d.dibujar (g);
    }
}

float xCabezal (bool ajustando, double cabezal)
{
    const auto caja = cajaFranja (ajustando);
    const float x0 = caja.getX() + 12.0f;
    const float ancho = std::max (caja.getWidth() - 24.0f, 0.0f);
    return x0 + (float) juce::jlimit (0.0, 1.0, cabezal) * ancho;
}

float nivelBajoCabezal (const std::vector<float>& antes, const std::vector<float>& despues, double mezcla,
                        bool ajustando, float r)
{
    const auto caja = cajaFranja (ajustando);
    const float x0 = caja.getX() + 12.0f;
    const float ancho = std::max (caja.getWidth() - 24.0f, 0.0f);
    const int columnas = (int) (antes.size() / (size_t) espectro::bandas);
    if (columnas < 1 || ancho <= 0.0f)
        return 0.0f;
    const int q = juce::jlimit (0, columnas - 1, (int) ((r - x0) / ancho * (float) columnas));
    double suma = 0.0;
    for (size_t b = 0; b < (size_t) espectro::bandas; ++b)
        suma += ImagenesEspectro::valorMezclado (antes, despues, mezcla, (size_t) q * espectro::bandas + b);
    return juce::jlimit (0.0f, 1.0f, (float) (suma / espectro::bandas * 3.2));
}

void dibujarFranja (juce::Graphics& g, const Paleta& paleta, ImagenesEspectro& imagenes,
                    const std::vector<float>& antes, const std::vector<float>& despues, const EstadoFranja& estado)
{
    const auto caja = cajaFranja (estado.ajustando);
    const auto acento = coloresPanel::acento;

    g.setColour (paleta.colorFranja);
    g.fillRoundedRectangle (caja, 10.0f);
    if (seDibuja (paleta.colorBordeFranja))
    {
        g.setColour (paleta.colorBordeFranja);
        g.drawRoundedRectangle (caja.getX() + 0.5f, caja.getY() + 0.5f, std::max (caja.getWidth() - 1.0f, 0.0f),
                                std::max (caja.getHeight() - 1.0f, 0.0f), 10.0f, 1.0f);
    }

    const float x0 = caja.getX() + 12.0f;
    const float ancho = std::max (caja.getWidth() - 24.0f, 0.0f);
    const float medio = caja.getY() + 14.0f + std::max (caja.getHeight() - 28.0f, 0.0f) / 2.0f;
    const juce::Rectangle<float> area (x0, caja.getY() + 5.0f, ancho, caja.getHeight() - 10.0f);
    const float r = xCabezal (estado.ajustando, estado.cabezal);
    const double mezcla = juce::jlimit (0.0, 1.0, estado.mezcla);

    if (antes.empty())
    {
        g.setColour (paleta.colorLinea);
        g.fillRect (x0, medio - 0.5f, ancho, 1.0f);
    }
    else
    {
        imagenes.actualizar (antes, despues, mezcla, paleta.colorTinte, paleta.opacidadColor);

        const juce::Graphics::ScopedSaveState guardado (g);
        juce::Path interior;
        interior.addRoundedRectangle (caja.reduced (1.0f), 9.0f);
        g.reduceClipRegion (interior);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        // The device-resolution copies need whole device pixels for the picture area.
        const float escala = g.getInternalContext().getPhysicalPixelScaleFactor();
        const float anchoD = area.getWidth() * escala, altoD = area.getHeight() * escala;
        const bool exacto = escala > 0.0f && std::abs (anchoD - std::round (anchoD)) < 0.01f
                            && std::abs (altoD - std::round (altoD)) < 0.01f;
        Dibujable tinte { &imagenes.imagenTinte, {}, true, area };
        Dibujable color { &imagenes.imagenColor, {}, true, area };
        Dibujable brillo { &imagenes.imagenBrillo, {}, true, area };
        if (exacto)
        {
            const auto& d = imagenes.enDispositivo ((int) std::round (anchoD), (int) std::round (altoD));
            const auto t = juce::AffineTransform::scale (1.0f / escala).translated (area.getX(), area.getY());
            if (d.tinte.isValid())
            {
                tinte = { &d.tinte, t, false, area };
                color = { &d.color, t, false, area };
                brillo = { &d.brillo, t, false, area };
            }
        }

        dibujarTramo (g, tinte, caja, r, area.getRight());
        dibujarTramo (g, color, caja, area.getX(), r);

        const int columnas = (int) (antes.size() / (size_t) espectro::bandas);
        const bool conBrillo = ! estado.aplicando && ! (estado.exitoFinal && ! estado.ajustando);
        if (conBrillo && columnas > 0 && ancho > 0.0f && imagenes.imagenBrillo.isValid())
        {
            float nivel = estado.nivelBrillo;
            if (nivel < 0.0f)
            {
                nivel = nivelBajoCabezal (antes, despues, mezcla, estado.ajustando, r);
                const float previo = imagenes.nivelBrillo;
                if (! estado.movimientoReducido && previo > 0.0f)
                    nivel = previo + (nivel - previo) * 0.35f;
            }
            imagenes.nivelBrillo = nivel;

            const float radio = 14.0f + 30.0f * nivel;
            const int desde = std::max ((int) std::floor (r - radio), (int) std::floor (x0));
            const int hasta = std::min ((int) std::ceil (r + 0.35f * radio), (int) std::ceil (x0 + ancho));
            for (int i = desde; i < hasta; ++i)
            {
                const float z = (float) i + 0.5f;
                const float caida = std::max (1.0f - (z < r ? (r - z) / radio : (z - r) / (0.35f * radio)), 0.0f);
                const float opacidad = (z < r ? 1.0f : 0.6f) * caida * caida * (0.45f + 0.55f * nivel);
                if (opacidad <= 0.002f)
                    continue;
                const juce::Graphics::ScopedSaveState columna (g);
                g.reduceClipRegion (i, (int) caja.getY(), 1, (int) std::ceil (caja.getHeight()));
                g.setOpacity (opacidad);
                brillo.dibujar (g);
            }
        }
    }

    if (estado.aplicando)
        return;
    const float o = estado.exitoFinal ? (float) (1.0 - mezcla) : 1.0f;
    if (estado.exitoFinal && o <= 0.01f)
        return;

    const juce::Graphics::ScopedSaveState guardado (g);
    juce::Path borde;
    borde.addRoundedRectangle (caja, 10.0f);
    g.reduceClipRegion (borde);

    const float nivel = imagenes.nivelBrillo;
    const float radio = 22.0f + 22.0f * nivel;
    g.setGradientFill (juce::ColourGradient (acento.withAlpha (o * (0.18f + 0.22f * nivel)), r, medio,
                                             acento.withAlpha (0.0f), r + radio, medio, true));
    g.fillRect (r - radio, caja.getY() + 4.0f, 2.0f * radio, caja.getHeight() - 8.0f);

    g.setColour (acento.withAlpha (o));
    g.fillRect (r - 1.0f, caja.getY() + 8.0f, 2.0f, caja.getHeight() - 8.0f);
    juce::Path triangulo;
    triangulo.addTriangle (r - 6.5f, caja.getY() + 1.0f, r + 6.5f, caja.getY() + 1.0f, r, caja.getY() + 10.0f);
    g.fillPath (triangulo);
}
