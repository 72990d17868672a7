/*
 * Paints the spectrogram strip from back to front: box, unreached part in tint, reached part in
 * colour, glow, then playhead. cajaFranja fixes the geometry and xCabezal turns the playhead
 * fraction into the x at which the two pictures meet. The images and the last glow level live in
 * the caller's ImagenesEspectro; the glow step stores that level, and the playhead's halo and the
 * next paint's smoothing read it, so the glow has to come before the playhead.
 */
#include "panel_resolve/FranjaEspectro.h"

#include <cmath>

juce::Rectangle<float> cajaFranja (bool ajustando)
{
    // The adjust box equals disposicion::bandaBusqueda, so the strip drawn is the strip that can
    // be pressed; change both together.
    return ajustando ? juce::Rectangle<float> (124.0f, 172.0f, 532.0f, 72.0f)
                     : juce::Rectangle<float> (72.0f, 176.0f, 584.0f, 104.0f);
}

namespace
{
    // One of the pictures as this paint draws it: the device-resolution copy blitted where the context
    // allows, else the picture itself stretched over the area with high-quality resampling.
    struct Dibujable
    {
        // Borrowed from the ImagenesEspectro of this paint; transformada counts only when estirar
        // is false, area only when it is true.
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
        // Rounding outward leaves no gap where two stretches meet: at 300.4 the tint starts at 300
        // and the colour ends at 301, sharing one column. Only the clip changes, so the picture
        // stays put while the playhead moves.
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
    // The picture is inset by 12 on both sides: fraction 0.5 gives 84 + 280 = 364 on the normal
    // strip and 136 + 254 = 390 on the adjust screen.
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
    // At the right end the quotient is 1, which would index one frame past the last (1116 of
    // 1116), hence the limit.
    const int q = juce::jlimit (0, columnas - 1, (int) ((r - x0) / ancho * (float) columnas));
    double suma = 0.0;
    for (size_t b = 0; b < (size_t) espectro::bandas; ++b)
        suma += ImagenesEspectro::valorMezclado (antes, despues, mezcla, (size_t) q * espectro::bandas + b);
    // A mean of 0.25 gives 0.8; from 0.3125 upwards the level stays at 1.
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
        // The half-pixel inset centres the one-pixel stroke inside the box, so that its outer edge
        // matches the fill's.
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
        // Has to run before enDispositivo below, because a rebuild drops the device-resolution
        // copies.
        imagenes.actualizar (antes, despues, mezcla, paleta.colorTinte, paleta.opacidadColor);

        const juce::Graphics::ScopedSaveState guardado (g);
        juce::Path interior;
        interior.addRoundedRectangle (caja.reduced (1.0f), 9.0f);
        g.reduceClipRegion (interior);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        // The device-resolution copies need whole device pixels for the picture area.
        const float escala = g.getInternalContext().getPhysicalPixelScaleFactor();
        // At scale 2 the normal 560 x 94 area becomes 1120 x 188 and is blitted; at 1.25 its
        // height would be 117.5, so the pictures are stretched instead.
        const float anchoD = area.getWidth() * escala, altoD = area.getHeight() * escala;
        const bool exacto = escala > 0.0f && std::abs (anchoD - std::round (anchoD)) < 0.01f
                            && std::abs (altoD - std::round (altoD)) < 0.01f;
        Dibujable tinte { &imagenes.imagenTinte, {}, true, area };
        Dibujable color { &imagenes.imagenColor, {}, true, area };
        Dibujable brillo { &imagenes.imagenBrillo, {}, true, area };
        if (exacto)
        {
            const auto& d = imagenes.enDispositivo ((int) std::round (anchoD), (int) std::round (altoD));
            // Undoes the device scale, so that a copy 1120 pixels wide covers 560 panel units
            // again, then moves it to the area's corner.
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
                // Moves 35% of the way per paint: from 0.2 towards 0.8 gives 0.41. With no earlier
                // level, or with reduced motion, the target is taken at once.
                const float previo = imagenes.nivelBrillo;
                if (! estado.movimientoReducido && previo > 0.0f)
                    nivel = previo + (nivel - previo) * 0.35f;
            }
            imagenes.nivelBrillo = nivel;

            // The glow reaches 14 to 44 units to the left, but only 0.35 of that to the right,
            // where it is also weaker (0.6).
            const float radio = 14.0f + 30.0f * nivel;
            const int desde = std::max ((int) std::floor (r - radio), (int) std::floor (x0));
            const int hasta = std::min ((int) std::ceil (r + 0.35f * radio), (int) std::ceil (x0 + ancho));
            for (int i = desde; i < hasta; ++i)
            {
                const float z = (float) i + 0.5f;
                // Falls linearly from 1 at the playhead to 0 at the radius and is squared below:
                // at level 1, 22 units to the left gives 0.5 and an opacity of 0.25.
                const float caida = std::max (1.0f - (z < r ? (r - z) / radio : (z - r) / (0.35f * radio)), 0.0f);
                const float opacidad = (z < r ? 1.0f : 0.6f) * caida * caida * (0.45f + 0.55f * nivel);
                if (opacidad <= 0.002f)
                    continue;
                // Clips can only shrink, so each column needs its own saved state; without it the
                // second column would be left with an empty clip.
                const juce::Graphics::ScopedSaveState columna (g);
                g.reduceClipRegion (i, (int) caja.getY(), 1, (int) std::ceil (caja.getHeight()));
                g.setOpacity (opacidad);
                brillo.dibujar (g);
            }
        }
    }

    if (estado.aplicando)
        return;
    // After success the playhead fades out as the result picture comes in: a blend of 0.75 leaves
    // 0.25, and from about 0.99 it is skipped.
    const float o = estado.exitoFinal ? (float) (1.0 - mezcla) : 1.0f;
    if (estado.exitoFinal && o <= 0.01f)
        return;

    // Keeps the halo and the marker inside the rounded box when the playhead is near either end.
    const juce::Graphics::ScopedSaveState guardado (g);
    juce::Path borde;
    borde.addRoundedRectangle (caja, 10.0f);
    g.reduceClipRegion (borde);

    const float nivel = imagenes.nivelBrillo;
    // The halo grows from 22 to 44 units with the level, the bound that zonas::cabezal states for
    // repaints.
    const float radio = 22.0f + 22.0f * nivel;
    g.setGradientFill (juce::ColourGradient (acento.withAlpha (o * (0.18f + 0.22f * nivel)), r, medio,
                                             acento.withAlpha (0.0f), r + radio, medio, true));
    g.fillRect (r - radio, caja.getY() + 4.0f, 2.0f * radio, caja.getHeight() - 8.0f);

    g.setColour (acento.withAlpha (o));
    // The bar starts 8 below the top, so the marker's tip at 10 overlaps it and no gap shows.
    g.fillRect (r - 1.0f, caja.getY() + 8.0f, 2.0f, caja.getHeight() - 8.0f);
    juce::Path triangulo;
    triangulo.addTriangle (r - 6.5f, caja.getY() + 1.0f, r + 6.5f, caja.getY() + 1.0f, r, caja.getY() + 10.0f);
    g.fillPath (triangulo);
}
