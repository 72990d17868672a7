/*
 * Paints a panel's buttons, check boxes and sliders in its current colours. Each drawing method
 * calls estilo() once at its start and works from that copy, so a palette changed in place shows
 * at the next repaint. Glass and high contrast then choose among fills, outlines and inks, while
 * the component supplies its own state and properties. Without a palette both flags are false and
 * the solid theme colours apply.
 */
#include "aspecto/Aspecto.h"

namespace
{
    // The same rule as in Aspecto.cpp, repeated because that one is local to its file; keep both
    // in step.
    bool esPrincipal (const juce::Component& c)  { return static_cast<bool> (c.getProperties()["principal"]); }
}

AspectoPanel::AspectoPanel() = default;
AspectoPanel::~AspectoPanel() = default;

void AspectoPanel::drawButtonBackground (juce::Graphics& g, juce::Button& boton, const juce::Colour&,
                                         bool resaltado, bool pulsado)
{
    const auto e = estilo();
    const bool principal = esPrincipal (boton);
    const bool encendido = boton.getToggleState();
    const bool activo = boton.isEnabled();

    const auto r = limitesBoton (boton);
    // Half the height turns the ends into semicircles: a 30 px button has a 29 px outline and a
    // radius of 14.5.
    const auto radio = r.getHeight() / 2.0f;

    juce::Colour color;
    if (principal)
    {
        // Disabled is tested first, so a button that cannot be pressed does not react to the
        // mouse.
        if (! activo)       color = tema::acentoOscuro.withAlpha (0.4f);
        else if (pulsado)   color = tema::acentoOscuro.darker (0.1f);
        else if (resaltado) color = tema::acento;
        else                color = tema::acentoOscuro;
    }
    else if (encendido)
    {
        // A switched-on button keeps this one fill under the mouse, pressed or disabled.
        color = tema::acento.withAlpha (e.conVidrio ? 0.4f : 0.24f);
    }
    else if (e.conVidrio)
    {
        const float alfa = ! activo ? 0.06f : pulsado ? 0.08f : resaltado ? 0.18f : 0.12f;
        color = juce::Colours::white.withAlpha (alfa);
    }
    else
    {
        color = tema::grisBoton;
        if (activo && pulsado)
            color = color.darker (0.1f);
        else if (activo && resaltado)
            color = color.brighter (0.08f);
    }

    g.setColour (color);
    g.fillRoundedRectangle (r, radio);

    if (principal)
        return;
    if (encendido)
        g.setColour (tema::acento.withAlpha (0.75f));
    else if (e.conVidrio || e.altoContraste)
        g.setColour (juce::Colours::white.withAlpha (e.altoContraste ? 0.35f : 0.1f));
    else
        return;
    g.drawRoundedRectangle (r, radio, 1.0f);
}

void AspectoPanel::drawButtonText (juce::Graphics& g, juce::TextButton& boton, bool, bool)
{
    const auto e = estilo();
    auto color = esPrincipal (boton) ? juce::Colours::white
                                     : ((e.conVidrio || e.altoContraste) ? tema::blancoCalido : tema::tintaClara);
    if (! boton.isEnabled())
        color = color.withAlpha (e.conVidrio ? 0.4f : 0.45f);
    g.setColour (color);

    const auto icono = boton.getProperties()["icono"].toString();
    // An icon replaces the text. Any value but "pausa" draws the play triangle.
    if (icono.isNotEmpty())
    {
        const auto centro = boton.getLocalBounds().toFloat().getCentre();
        const float cx = centro.x, cy = centro.y;
        if (icono == "pausa")
        {
            // Two 4 px bars with a 4 px gap, 12 px in all around the centre: for cx = 20 they
            // cover 14 to 18 and 22 to 26.
            g.fillRoundedRectangle (cx - 6.0f, cy - 7.0f, 4.0f, 14.0f, 1.0f);
            g.fillRoundedRectangle (cx + 2.0f, cy - 7.0f, 4.0f, 14.0f, 1.0f);
        }
        else
        {
            juce::Path triangulo;
            // Shifted right on purpose of balance: its centre of mass lies 0.5 px left of cx,
            // where centring its 12 px box would put it 2 px left.
            triangulo.addTriangle (cx - 4.5f, cy - 7.5f, cx - 4.5f, cy + 7.5f, cx + 7.5f, cy);
            g.fillPath (triangulo);
        }
        return;
    }

    g.setFont (fuente (juce::Font::bold, 13.0f));
    g.drawFittedText (boton.getButtonText(),
                      { 8, 2, juce::jmax (boton.getWidth() - 16, 0), juce::jmax (boton.getHeight() - 4, 0) },
                      juce::Justification::centred, 1);
}

void AspectoPanel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& boton, bool resaltado, bool)
{
    const auto e = estilo();
    // Centres the 16 px box: 4 px from the top in a 24 px row.
    const float b = static_cast<float> (boton.getHeight() - 16) / 2.0f;

    if (boton.getToggleState())
    {
        g.setColour (tema::acento);
        g.fillRoundedRectangle (1.0f, b, 16.0f, 16.0f, 4.5f);

        juce::Path tick;
        tick.startNewSubPath (5.0f, b + 8.3f);
        tick.lineTo (8.0f, b + 11.2f);
        tick.lineTo (13.2f, b + 4.8f);
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        const auto anillo = tienePaleta() ? e.colorAnilloPendiente.brighter (resaltado ? 0.3f : 0.0f) : tema::grisPista;
        g.setColour (anillo);
        // The 1.5 px line is centred on its path, so its outer edge runs from 1 to 17 px, the same
        // as the filled box; the size does not jump on a click.
        g.drawRoundedRectangle (1.75f, b + 0.75f, 14.5f, 14.5f, 4.5f, 1.5f);
    }

    g.setColour (tienePaleta() ? e.colorTextoSecundario : tema::tintaMedia);
    g.setFont (e.letraMedia ? fuenteMedia (13.0f) : fuente (juce::Font::plain, 13.0f));
    g.drawFittedText (boton.getButtonText(), { 26, 0, juce::jmax (boton.getWidth() - 26, 0), boton.getHeight() },
                      juce::Justification::centredLeft, 1);
}

void AspectoPanel::drawLinearSlider (juce::Graphics& g, int x, int y, int ancho, int alto, float posicion,
                                     float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const auto e = estilo();
    const float fx = static_cast<float> (x);
    const float m = static_cast<float> (y) + static_cast<float> (alto) / 2.0f;

    juce::Colour pista = tema::grisPista;
    if (tienePaleta() && e.conVidrio)
        pista = juce::Colours::white.withAlpha (0.22f);
    else if (tienePaleta() && e.altoContraste)
        pista = juce::Colour (0xff6a6a72);

    g.setColour (pista);
    g.fillRoundedRectangle (fx, m - 2.0f, static_cast<float> (ancho), 4.0f, 2.0f);
    g.setColour (tema::acento);
    // `posicion` is the thumb's centre in pixels, not the slider's value: with x = 8 and posicion
    // = 58 the filled part is 50 px wide.
    g.fillRoundedRectangle (fx, m - 2.0f, juce::jmax (posicion - fx, 0.0f), 4.0f, 2.0f);

    g.setColour (juce::Colours::black.withAlpha (0.25f));
    // The shadow goes under the thumb, so it is drawn first; centred 1 px lower and half a pixel
    // larger in radius, it shows 1.5 px below.
    g.fillEllipse (posicion - 8.5f, m - 7.5f, 17.0f, 17.0f);
    g.setColour (tema::blancoCalido);
    g.fillEllipse (posicion - 8.0f, m - 8.0f, 16.0f, 16.0f);
}

int AspectoPanel::getSliderThumbRadius (juce::Slider&)
{
    // Half of the 16 px thumb drawn above. JUCE insets the track by this much, so a different
    // thumb size needs a change here or its ends get cut off.
    return 8;
}
