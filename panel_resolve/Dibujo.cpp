/*
 * Paints the whole panel from one VistaPanel, in fixed coordinates whose content runs from x 72 to
 * 656. dibujarPanel lays down the card first, because everything else goes on top of it, and then
 * calls each part whose box meets the clip region, so that a small animated repaint stays cheap.
 * The parts read their state from the view; the card also fills two caches through the view's
 * pointers, the shadow and its copy at device scale. The zonas functions repeat the geometry of
 * the drawing code, so a part that moves has to move in both.
 */
#include "panel_resolve/Dibujo.h"
#include "panel_resolve/FranjaEspectro.h"
#include "ajustes/Idioma.h"
#include "aspecto/Marca.h"
#include "aspecto/Tema.h"

#include <cmath>

namespace
{
    // The distance between them, 584, is written out again in listaPasos and haloPaso, so the
    // three must change together.
    constexpr float izquierdo = 72.0f, derecho = 656.0f;

    // Joins the points into one open line; an empty list gives an empty path.
    juce::Path trazo (std::initializer_list<juce::Point<float>> puntos)
    {
        juce::Path p;
        bool primero = true;
        for (const auto& q : puntos)
        {
            if (primero)
                p.startNewSubPath (q);
            else
                p.lineTo (q);
            primero = false;
        }
        return p;
    }

    // The tolerance absorbs float error in the product: a side of 364 at scale 1.25 gives 455 and
    // passes, at 1.3 it gives 473.2 and does not.
    bool entero (float x)   { return std::abs (x - std::round (x)) < 0.01f; }

    // The shadow at the paint's device scale, made again when the shadow or the scale changed; null when
    // the paint does not lie on whole device pixels (it would be resampled anyway) or already has the
    // shadow's own scale.
    const CapaFija* sombraEnDispositivo (juce::Graphics& g, const VistaPanel& v)
    {
        if (v.capa == nullptr || ! v.alineado)
            return nullptr;
        const float escala = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The shadow image holds two pixels per panel unit, hence the halves here and the 0.5
        // scale wherever it is drawn.
        const float ancho = (float) v.fondoTarjeta->getWidth() * 0.5f, alto = (float) v.fondoTarjeta->getHeight() * 0.5f;
        // Written as a negated comparison so that a scale that is not a number is turned away too.
        if (! (escala > 0.0f) || std::abs (escala - 2.0f) < 0.001f || ! entero (ancho * escala) || ! entero (alto * escala))
            return nullptr;

        auto& c = *v.capa;
        // The address of the pixel data tells one shadow from another, so a new shadow has to come
        // as a new image, not as pixels changed in place.
        const void* sombra = v.fondoTarjeta->getPixelData();
        if (! c.imagen.isValid() || c.escala != escala || c.sombra != sombra)
        {
            c.imagen = juce::Image (juce::Image::ARGB, juce::roundToInt (ancho * escala), juce::roundToInt (alto * escala), true);
            juce::Graphics gc (c.imagen);
            // The two scales multiply: at 1.5, a shadow 1000 pixels wide is 500 units and fills
            // 750 pixels of the copy.
            gc.addTransform (juce::AffineTransform::scale (escala));
            gc.drawImageTransformed (*v.fondoTarjeta, juce::AffineTransform::scale (0.5f));
            c.escala = escala;
            c.sombra = sombra;
        }
        return &c;
    }

    void tarjeta (juce::Graphics& g, const VistaPanel& v)
    {
        const auto& p = *v.paleta;
        // A missing shadow is rendered here and kept for later paints, unless sinSombraTodavia
        // asks for the card to go without one for now.
        if (v.fondoTarjeta != nullptr && (v.fondoTarjeta->isValid() || ! v.sinSombraTodavia))
        {
            if (! v.fondoTarjeta->isValid())
                *v.fondoTarjeta = renderizarFondoTarjeta (p);
            // The shadow image is empty inside the card; leaving out the card's interior (all but its
            // rounded corners) spares most of the blending of this panel-sized image.
            const juce::Graphics::ScopedSaveState guardado (g);
            // The two rectangles form a cross that leaves out the four 16 by 16 corners, where the
            // rounded edge lets the shadow show. The saved state brings the clip back at the end
            // of this block, before the card itself is filled.
            g.excludeClipRegion ({ 60, 44, 608, 364 });
            g.excludeClipRegion ({ 44, 60, 640, 332 });
            // The inverse scale cancels the context's own, so the copy's pixels land one to one on
            // the device.
            if (const auto* capa = sombraEnDispositivo (g, v))
                g.drawImageTransformed (capa->imagen, juce::AffineTransform::scale (1.0f / capa->escala));
            else
                g.drawImageTransformed (*v.fondoTarjeta, juce::AffineTransform::scale (0.5f));
        }

        // An opaque base that has to go under the card's colour, which is painted over it next.
        if (v.vidrioSimulado)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4b4b52), 0.0f, 44.0f,
                                                     juce::Colour (0xff35353b), 0.0f, 408.0f, false));
            g.fillRoundedRectangle (44.0f, 44.0f, 640.0f, 364.0f, 16.0f);
        }

        g.setColour (p.colorTarjeta);
        // With glass the fill is one unit smaller on each side, and its radius drops from 16 to 15
        // so that both curves keep the same centre.
        if (p.conVidrio)
            g.fillRoundedRectangle (45.0f, 45.0f, 638.0f, 362.0f, 15.0f);
        else
            g.fillRoundedRectangle (44.0f, 44.0f, 640.0f, 364.0f, 16.0f);

        if (seDibuja (p.colorBordeTarjeta))
        {
            // A line one unit thick centred on 44.5 covers exactly 44 to 45; centred on 44 it
            // would straddle two pixels at scale 1.
            g.setColour (p.colorBordeTarjeta);
            g.drawRoundedRectangle (44.5f, 44.5f, 639.0f, 363.0f, 16.0f, 1.0f);
        }
        if (seDibuja (p.colorBrilloTarjeta))
        {
            g.setColour (p.colorBrilloTarjeta);
            // Runs from 62 to 666, inside the straight part of the top edge, which lies between
            // the corners at 60 and 668.
            g.fillRect (62.0f, 44.5f, 604.0f, 1.0f);
        }
    }

    void cabecera (juce::Graphics& g, const VistaPanel& v)
    {
        const auto& p = *v.paleta;
        dibujarMarca (g, p.colorTexto, 72.0f, 70.0f, 22.0f, 22.0f);

        g.setColour (p.colorTextoSecundario);
        g.setFont (fuenteMedia (13.0f));
        g.drawText ("Velora Voice Studio", juce::Rectangle<float> (104.0f, 70.0f, 220.0f, 22.0f),
                    juce::Justification::centredLeft);

        const auto chip = v.modo == "natural" ? texto ("Modo natural", "Natural mode") : texto ("Modo estudio", "Studio mode");
        const auto letraChip = fuenteMedia (12.0f);
        // The chip is fixed at the right margin and grows to the left, with 11 units of padding on
        // each side: a text 80 wide gives a box of 102 that starts at 554.
        const float cw = letraChip.getStringWidthFloat (chip) + 22.0f;
        const juce::Rectangle<float> caja (derecho - cw, 69.0f, cw, 24.0f);
        g.setColour (p.colorChip);
        g.fillRoundedRectangle (caja, 12.0f);
        if (seDibuja (p.colorBordeChip))
        {
            g.setColour (p.colorBordeChip);
            g.drawRoundedRectangle (derecho - cw + 0.5f, 69.5f, std::max (cw - 1.0f, 0.0f), 23.0f, 12.0f, 1.0f);
        }
        g.setColour (p.colorTextoChip);
        g.setFont (letraChip);
        g.drawText (chip, caja, juce::Justification::centred, false);
    }

    // The success mark grows in and its tick draws itself as s goes from 0 to 1.
    void marcaHecho (juce::Graphics& g, float s)
    {
        // The diameter goes from 15.6 to 26 while the centre stays at (85, 126), since half of it
        // is taken off each coordinate.
        const float t = (0.6f + 0.4f * s) * 26.0f;
        g.setColour (coloresPanel::acento.withAlpha (s));
        g.fillEllipse (85.0f - t / 2.0f, 126.0f - t / 2.0f, t, t);

        const auto tick = trazo ({ { 79.5f, 126.5f }, { 83.5f, 130.5f }, { 91.0f, 121.5f } });
        const float largo = tick.getLength();
        // One dash of the length drawn so far, then a gap longer than the whole tick, so no second
        // dash can appear: at s = 0.5 just the first half shows.
        const float guiones[] = { largo * s, largo + 1.0f };
        juce::Path dibujado;
        // The dashed stroke comes back as an outline, which is why it is filled below and not
        // stroked.
        juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createDashedStroke (dibujado, tick, guiones, 2);
        g.setColour (juce::Colours::white);
        g.fillPath (dibujado);
    }

    void titulos (juce::Graphics& g, const VistaPanel& v)
    {
        const auto& p = *v.paleta;
        const float s = (float) juce::jlimit (0.0, 1.0, v.hecho);
        if (s > 0.001f)
            marcaHecho (g, s);

        // A cancelled run is not a failure and keeps the normal title colour.
        const bool fallo = v.terminado && ! v.exito && ! v.fueCancelado;
        g.setColour (fallo ? coloresPanel::rojoError : p.colorTexto);
        g.setFont (fuenteMedia (25.0f).withExtraKerningFactor (-0.015f));
        // The title slides from 72 to 110 as the mark, which reaches 98 at full size, takes its
        // place; the width shrinks to match, so the right edge stays at 656.
        const float x = izquierdo + 38.0f * s;
        g.drawText (v.titulo, juce::Rectangle<float> (x, 110.0f, std::max (derecho - x, 0.0f), 32.0f),
                    juce::Justification::centredLeft);

        g.setFont (letraPequena (p));
        g.setColour (p.colorTextoSecundario);
        g.drawText (v.nombreClip, juce::Rectangle<float> (72.0f, 144.0f, 494.0f, 20.0f), juce::Justification::centredLeft);
        // A duration of zero or less is left out. The name's box ends at 566, where this one
        // starts, so the two cannot overlap.
        if (v.duracionClip > 0.0)
        {
            g.setColour (p.colorTextoTenue);
            g.drawText (textoDuracion (v.duracionClip), juce::Rectangle<float> (566.0f, 144.0f, 90.0f, 20.0f),
                        juce::Justification::centredRight);
        }
    }

    void anillo (juce::Graphics& g, juce::Colour c, float x, float e)
    {
        g.setColour (c);
        // The stroke is centred on its path, so an inset of half its 1.5 width keeps the ring
        // within a 16 by 16 box, the size of the filled circle of a finished step.
        g.drawEllipse (x + 0.75f, e + 0.75f, 14.5f, 14.5f, 1.5f);
    }

    void listaPasos (juce::Graphics& g, const VistaPanel& v)
    {
        const auto& p = *v.paleta;
        const int n = v.pasos.size();
        // Also protects the division below.
        if (n < 1)
            return;
        const int actual = v.pasoActual;
        // Every step gets an equal share: four steps are 146 wide, with circles at 72, 218, 364
        // and 510.
        const float u = 584.0f / (float) n;
        const float c = 311.0f, e = c - 8.0f;
        const auto letra = fuenteMedia (12.5f);
        g.setFont (letra);

        const double latido = latidoPaso (v.movimientoReducido, v.segundos);

        // A repaint of one step's halo skips the parts of the other steps (measuring and laying out text
        // is most of the cost) that lie wholly outside it.
        const auto toca = [&g] (float x0, float y0, float ancho, float alto)
        {
            // Boxes can come out with no width, such as a label's from 23 steps on, where the
            // share falls below 26; those count as untouched.
            return ancho > 0.0f && g.clipRegionIntersects (juce::Rectangle<float> (x0, y0, ancho, alto).getSmallestIntegerContainer());
        };

        // A cancelled run did none of its steps for the user (its result was thrown away): every step is
        // shown cancelled, a grey ring with a dash, whatever the engine had got through.
        const bool cancelado = v.terminado && v.fueCancelado;

        for (int i = 0; i < n; ++i)
        {
            const float x = izquierdo + (float) i * u;
            // A run that has ended has no running step, so every step shows its tick only if
            // pasoActual has reached the number of steps.
            const bool corriendo = ! v.terminado && ! v.esperando && i == actual;

            // The connector lies somewhere between the previous label's start and this step's circle.
            const float previo = izquierdo + (float) (i - 1) * u + 24.0f;
            // Tested with the widest span the line could have, because its real start needs the
            // label measured, which is the cost being avoided.
            if (i >= 1 && toca (previo, c - 1.0f, x - 12.0f - previo, 2.0f))
            {
                // The line starts 14 past the previous label's text and stops 12 before the
                // circle. With four steps and a first label 60 wide it goes from 170 to 206; a
                // label that leaves no room gets no line.
                const float o = previo + letra.getStringWidthFloat (v.pasos[i - 1]) + 14.0f;
                if (x - 12.0f > o)
                {
                    g.setColour ((corriendo || i < actual) && ! cancelado ? p.colorLineaHecha : p.colorLinea);
                    g.fillRect (o, c - 0.5f, x - 12.0f - o, 1.0f);
                }
            }

            // This box must stay equal to zonas::haloPaso: the halo is 24 wide from x - 4, with
            // one unit to spare on each side. The label's box likewise leaves 2 around its text.
            const bool tocaCirculo = toca (x - 5.0f, e - 5.0f, 26.0f, 26.0f);
            const bool tocaEtiqueta = toca (x + 22.0f, 298.0f, u - 26.0f, 26.0f);
            if (! tocaCirculo && ! tocaEtiqueta)
                continue;

            juce::Colour colorEtiqueta;
            if (cancelado)
            {
                anillo (g, p.colorAnilloPendiente, x, e);
                g.setColour (p.colorTextoTenue);
                g.fillRoundedRectangle (x + 4.5f, e + 7.25f, 7.0f, 1.5f, 0.75f);
                colorEtiqueta = p.colorTextoTenue;
            }
            else if (i < actual)
            {
                g.setColour (coloresPanel::acento);
                g.fillEllipse (x, e, 16.0f, 16.0f);
                g.setColour (juce::Colours::white);
                g.strokePath (trazo ({ { x + 4.2f, e + 8.3f }, { x + 7.0f, e + 11.0f }, { x + 12.0f, e + 5.0f } }),
                              juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                colorEtiqueta = p.colorTextoSecundario;
            }
            else if (corriendo)
            {
                // The translucent halo goes first, so that the ring and the dot stay at full
                // strength over it.
                g.setColour (coloresPanel::acento.withAlpha ((float) latido));
                g.fillEllipse (x - 4.0f, e - 4.0f, 24.0f, 24.0f);
                anillo (g, coloresPanel::acento, x, e);
                g.setColour (coloresPanel::acento);
                g.fillEllipse (x + 5.0f, e + 5.0f, 6.0f, 6.0f);
                colorEtiqueta = p.colorTexto;
            }
            else
            {
                anillo (g, p.colorAnilloPendiente, x, e);
                colorEtiqueta = p.colorTextoTenue;
            }

            if (! tocaEtiqueta)
                continue;
            g.setColour (colorEtiqueta);
            g.setFont (letra);
            g.drawText (v.pasos[i], juce::Rectangle<float> (x + 24.0f, 300.0f, u - 30.0f, 22.0f), juce::Justification::centredLeft);
        }
    }

    void etiquetasAjuste (juce::Graphics& g, const VistaPanel& v)
    {
        const auto& p = *v.paleta;
        // A group is 278 wide, so the second one, at 378, ends exactly at the right margin of 656.
        // As for the rounding, 62.5 reads 62 and 63.5 reads 64.
        const auto grupo = [&] (float x, const juce::String& nombre, double valor)
        {
            g.setFont (letraPequena (p));
            g.setColour (p.colorTextoSecundario);
            g.drawText (nombre, juce::Rectangle<float> (x, 258.0f, 76.0f, 28.0f), juce::Justification::centredLeft);
            g.setColour (p.colorTexto);
            // Halves to even, as the default floating-point rounding does.
            g.drawText (juce::String ((int) std::nearbyint (valor)) + " %", juce::Rectangle<float> (x + 230.0f, 258.0f, 48.0f, 28.0f),
                        juce::Justification::centredRight);
        };
        // Any mode other than "estudio" shows the background alone, at the left.
        if (v.modo == "estudio")
        {
            grupo (72.0f, texto ("Intensidad", "Intensity"), v.intensidad);
            grupo (378.0f, texto ("Fondo", "Background"), v.fondo);
        }
        else
        {
            grupo (72.0f, texto ("Fondo", "Background"), v.fondo);
        }
    }

    void lineaInferior (juce::Graphics& g, const VistaPanel& v)
    {
        const auto& p = *v.paleta;
        constexpr float y = 346.0f, alto = 38.0f;
        const auto pequena = letraPequena (p);
        g.setFont (pequena);

        // Adjusting wins over every other state and returns at once, so the states below are not
        // looked at.
        if (v.ajustando)
        {
            juce::String linea = texto ("Enter aplica · Esc cancela · Espacio reproduce", "Enter applies · Esc cancels · Space plays");
            juce::Colour color = p.colorTextoTenue;
            // An output that failed takes the place of the key hints. The opening message needs
            // sonando as well, so an output still at 0 with nothing playing leaves the hints in
            // place.
            if (v.conSalida && v.estadoSalida < 0)
            {
                linea = texto ("No se pudo abrir la salida de audio. Puedes aplicar igual.", "Couldn't open the audio output. You can still apply.");
                color = coloresPanel::rojoError;
            }
            else if (v.conSalida && v.estadoSalida == 0 && v.sonando)
            {
                linea = texto ("Abriendo la salida de audio…", "Opening the audio output…");
            }
            g.setColour (color);
            g.drawFittedText (linea, juce::Rectangle<float> (izquierdo, y, 318.0f, alto).toNearestInt(), juce::Justification::centredLeft, 2);
            return;
        }

        const juce::Rectangle<float> caja (izquierdo, y, 444.0f, alto);
        // Tested before terminado, so a run that has ended but is still being saved says so
        // instead of showing its summary.
        if (v.aplicando)
        {
            g.setColour (p.colorTextoSecundario);
            g.drawText (texto ("Guardando el resultado…", "Saving the result…"), caja, juce::Justification::centredLeft);
        }
        else if (v.terminado)
        {
            g.setColour (p.colorTextoSecundario);
            g.drawFittedText (v.resumen, caja.toNearestInt(), juce::Justification::centredLeft, 2);
        }
        else if (v.esperando)
        {
            g.setColour (p.colorTextoSecundario);
            g.drawText (texto ("Empieza cuando termine el otro clip", "Starts when the other clip finishes"), caja,
                        juce::Justification::centredLeft);
        }
        else
        {
            // Rounded down so that 100 % waits for a progress of 1: 0.996 still reads 99 %.
            const auto cifra = juce::String ((int) std::floor (v.progreso * 100.0)) + " %";
            const auto letraCifra = fuenteMedia (15.0f);
            // The figure's measured width, plus a gap of 14, sets where the remaining time starts;
            // that text gets what is left of the 444.
            const float ancho = letraCifra.getStringWidthFloat (cifra) + 14.0f;
            g.setColour (p.colorTexto);
            g.setFont (letraCifra);
            g.drawText (cifra, juce::Rectangle<float> (izquierdo, y, ancho, alto), juce::Justification::centredLeft, false);

            g.setColour (p.colorTextoSecundario);
            g.setFont (pequena);
            const auto resto = v.tiempoRestante.isNotEmpty() ? v.tiempoRestante : texto ("Calculando el tiempo", "Estimating time");
            g.drawText (resto, juce::Rectangle<float> (izquierdo + ancho, y, std::max (444.0f - ancho, 0.0f), alto),
                        juce::Justification::centredLeft);
        }
    }
}

double latidoPaso (bool movimientoReducido, double segundos)
{
    return movimientoReducido ? 0.12
                              : (0.45 + 0.35 * (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.9 * segundos))) * 0.2;
}

// The box of step i's circle and halo, rounded outwards to whole units: step 1 of 4 has its circle
// at 218 and gives x 213 to 239, y 298 to 324. No steps gives an empty rectangle; i itself is not
// checked against n.
juce::Rectangle<int> zonas::haloPaso (int i, int n)
{
    if (n < 1)
        return {};
    const float x = izquierdo + (float) i * (584.0f / (float) n);
    return juce::Rectangle<float> (x - 5.0f, 298.0f, 26.0f, 26.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> zonas::franja (bool ajustando)
{
    // Two units more on each side than the strip's own box, then rounded outwards.
    return cajaFranja (ajustando).expanded (2.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> zonas::cabezal (bool ajustando, float r)
{
    const auto caja = franja (ajustando);
    // Rounding down on the left and up on the right keeps the whole band covered: r = 300.5 gives
    // 254 to 347. The intersection then cuts it to the strip, and is empty when r lies far outside
    // it.
    const int desde = (int) std::floor (r - 46.0f), hasta = (int) std::ceil (r + 46.0f);
    return caja.getIntersection ({ desde, caja.getY(), hasta - desde, caja.getHeight() });
}

juce::Font letraPequena (const Paleta& p)
{
    return p.letraMedia ? fuenteMedia (13.0f) : fuente (0, 13.0f);
}

juce::String textoDuracion (double segundos)
{
    // The total is rounded before it is split, so the seconds never read 60: 59.6 gives 1:00 and
    // 3599.6 gives 1:00:00.
    const auto n = (long long) std::round (segundos);   // halves away from zero
    if (n >= 3600)
        return juce::String::formatted ("%d:%02d:%02d", (int) (n / 3600), (int) (n / 60 % 60), (int) (n % 60));
    return juce::String::formatted ("%d:%02d", (int) (n / 60), (int) (n % 60));
}

void dibujarPanel (juce::Graphics& g, const VistaPanel& v)
{
    // These four are dereferenced without a further test. fondoTarjeta and capa may be null: the
    // card is then drawn without its shadow, or with the shadow at its own scale.
    jassert (v.paleta != nullptr && v.imagenes != nullptr && v.espectroAntes != nullptr && v.espectroDespues != nullptr);

    // A repaint of a few small regions skips every part that lies wholly outside them.
    const auto toca = [&g] (juce::Rectangle<int> zona) { return g.clipRegionIntersects (zona); };

    // Not tested against the clip, since the card lies behind all the other parts.
    tarjeta (g, v);
    if (toca ({ 70, 66, 588, 30 }))
        cabecera (g, v);

    if (toca ({ 70, 106, 588, 60 }))
        titulos (g, v);

    if (toca (zonas::franja (v.ajustando)))
    {
        EstadoFranja franja;
        franja.ajustando = v.ajustando;
        franja.aplicando = v.aplicando;
        // Needs both flags, so a run that was cancelled or failed does not get the strip's final
        // look.
        franja.exitoFinal = v.terminado && v.exito;
        franja.movimientoReducido = v.movimientoReducido;
        franja.cabezal = v.cabezal;
        // Held to 0..1 here, as titulos does with hecho, so the strip gets a proper fraction
        // whatever the animation passes.
        franja.mezcla = juce::jlimit (0.0, 1.0, v.revelado);
        franja.nivelBrillo = v.nivelBrillo;
        dibujarFranja (g, *v.paleta, *v.imagenes, *v.espectroAntes, *v.espectroDespues, franja);
    }

    // The labels and the step list are alternatives: while adjusting, the steps are not drawn even
    // if the clip reaches their area.
    if (v.ajustando)
    {
        if (toca ({ 70, 256, 588, 32 }))
            etiquetasAjuste (g, v);
    }
    else if (toca ({ 68, 294, 592, 34 }))
    {
        listaPasos (g, v);
    }

    if (toca (zonas::lineaInferior))
        lineaInferior (g, v);
}
