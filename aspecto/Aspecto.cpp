/*
 * Fills in the theme's colours once, in the constructor, and then paints on request without
 * keeping any state of its own. What a button looks like comes from the component at each paint:
 * its "principal" property, toggle state, focus and enabled flag. Font requests take a separate
 * path through getTypefaceForFont, which swaps the design family for the installed one.
 * AspectoPanel inherits all of this and overrides only part of the drawing.
 */
#include "aspecto/Aspecto.h"

namespace
{
    // A component without the property yields an empty value, which converts to false, so unmarked
    // buttons are secondary.
    bool esPrincipal (const juce::Component& c)  { return static_cast<bool> (c.getProperties()["principal"]); }

    // Leaves 8 px at each side and 2 px above and below: a 100 x 30 button gives 84 x 26 for text.
    // Below 16 px of width the result is 0 wide, not negative.
    juce::Rectangle<int> zonaTexto (const juce::Component& c)
    {
        return { 8, 2, juce::jmax (c.getWidth() - 16, 0), juce::jmax (c.getHeight() - 4, 0) };
    }
}

// A 1 px line is centred on its path, so the path runs through pixel centres: at a width of 100 it
// goes from 0.5 to 99.5 and the line covers the first and last pixel columns exactly.
juce::Rectangle<float> limitesBoton (const juce::Component& c)
{
    return { 0.5f, 0.5f, static_cast<float> (juce::jmax (c.getWidth() - 1, 0)),
             static_cast<float> (juce::jmax (c.getHeight() - 1, 0)) };
}

Aspecto::Aspecto()
{
    // JUCE's dark scheme, in the theme's colours: its cyan highlight (scroll bars, JUCE's own file dialog,
    // menus) becomes the accent.
    auto esquema = getDarkColourScheme();
    using C = juce::LookAndFeel_V4::ColourScheme::UIColour;
    esquema.setUIColour (C::windowBackground, tema::grisFondo);
    esquema.setUIColour (C::widgetBackground, tema::grisBoton);
    esquema.setUIColour (C::menuBackground, tema::grisSuperficie);
    esquema.setUIColour (C::outline, tema::grisPista);
    esquema.setUIColour (C::defaultText, tema::tintaClara);
    esquema.setUIColour (C::defaultFill, tema::acento);
    esquema.setUIColour (C::highlightedText, juce::Colours::white);
    esquema.setUIColour (C::highlightedFill, tema::acento.withAlpha (0.35f));
    esquema.setUIColour (C::menuText, tema::tintaClara);
    // Must come before the setColour calls: setting a scheme makes JUCE assign its components'
    // colours anew, which would overwrite them.
    setColourScheme (esquema);
    setColour (juce::ScrollBar::thumbColourId, tema::acento.withAlpha (0.7f));
    setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);

    // These are defaults: a component that sets one of these colours itself keeps its own.
    setColour (juce::ResizableWindow::backgroundColourId, tema::grisFondo);
    setColour (juce::Label::textColourId, tema::tintaClara);
    setColour (juce::TextButton::buttonColourId, tema::grisBoton);
    setColour (juce::TextButton::textColourOffId, tema::tintaClara);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::ProgressBar::backgroundColourId, tema::grisPista);
    setColour (juce::ProgressBar::foregroundColourId, tema::acento);
    setColour (juce::AlertWindow::backgroundColourId, tema::grisSuperficie);
    setColour (juce::AlertWindow::textColourId, tema::tintaClara);
    setColour (juce::AlertWindow::outlineColourId, tema::grisPista);
    setColour (juce::ComboBox::backgroundColourId, tema::grisBoton);
    setColour (juce::ComboBox::outlineColourId, tema::grisPista);
    setColour (juce::ComboBox::textColourId, tema::tintaClara);
    setColour (juce::ComboBox::arrowColourId, tema::tintaMedia);
    setColour (juce::ComboBox::focusedOutlineColourId, tema::acentoClaro);
    setColour (juce::PopupMenu::backgroundColourId, tema::grisSuperficie);
    setColour (juce::PopupMenu::textColourId, tema::tintaClara);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, tema::acento.withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

juce::Font Aspecto::getComboBoxFont (juce::ComboBox&)   { return fuente (0, 13.0f); }
juce::Font Aspecto::getPopupMenuFont()                  { return fuente (0, 13.0f); }

void Aspecto::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alerta, const juce::Rectangle<int>& zonaTexto,
                            juce::TextLayout& texto)
{
    // The window is opaque, so the box is square: rounded corners would show whatever was behind them.
    g.fillAll (alerta.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alerta.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alerta.getLocalBounds(), 1);
    g.setColour (alerta.findColour (juce::AlertWindow::textColourId));
    texto.draw (g, zonaTexto.toFloat());
}

juce::Font Aspecto::getAlertWindowTitleFont()     { return fuente (1, 17.0f); }
juce::Font Aspecto::getAlertWindowMessageFont()   { return fuente (0, 14.0f); }
juce::Font Aspecto::getAlertWindowFont()          { return fuente (0, 13.0f); }

Aspecto::~Aspecto() = default;

// The colour JUCE passes in is ignored, so setting buttonColourId on one button has no effect
// here. "principal" wins over the toggle state: a primary button looks the same on or off.
void Aspecto::drawButtonBackground (juce::Graphics& g, juce::Button& boton, const juce::Colour&,
                                    bool resaltado, bool pulsado)
{
    const bool principal = esPrincipal (boton);
    const bool encendido = boton.getToggleState();

    juce::Colour color;
    if (principal)
        color = resaltado ? tema::acento : tema::acentoOscuro;
    else if (encendido)
        color = tema::acento.withAlpha (0.14f);
    else
        color = resaltado ? tema::grisBoton.brighter (0.08f) : tema::grisBoton;
    // Darkens whichever fill was chosen above, so a primary button pressed under the mouse is a
    // darker accent, not a darker acentoOscuro.
    if (pulsado)
        color = color.darker (0.1f);

    const auto r = limitesBoton (boton);
    g.setColour (color);
    g.fillRoundedRectangle (r, 6.0f);

    if (! principal && encendido)
    {
        g.setColour (tema::acento.withAlpha (0.55f));
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }

    // Keyboard users see where the focus is.
    if (boton.hasKeyboardFocus (false))
    {
        g.setColour (tema::acentoClaro);
        // Drawn last, over the toggle outline. The path lies 1 px inside the edge, so the 1.5 px
        // line covers 0.25 to 1.75 px and is not clipped.
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.5f);
    }
}

// JUCE measures text with this font when it fits a button's width; drawButtonText sets the same
// one by itself, so change both together.
juce::Font Aspecto::getTextButtonFont (juce::TextButton&, int)
{
    return fuente (juce::Font::bold, 13.0f);
}

void Aspecto::drawButtonText (juce::Graphics& g, juce::TextButton& boton, bool, bool)
{
    auto color = esPrincipal (boton) ? juce::Colours::white
                                     : (boton.getToggleState() ? tema::acentoClaro : tema::tintaClara);
    // A button that cannot be pressed still reads (about 5:1 on its fill): the faint ink, not a see-through one.
    if (! boton.isEnabled())
        color = esPrincipal (boton) ? juce::Colours::white.withAlpha (0.6f) : tema::tintaTenue;
    g.setColour (color);
    g.setFont (fuente (juce::Font::bold, 13.0f));
    g.drawFittedText (boton.getButtonText(), zonaTexto (boton), juce::Justification::centred, 2);
}

void Aspecto::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int ancho, int alto,
                               double progreso, const juce::String&)
{
    const auto w = static_cast<float> (ancho), h = static_cast<float> (alto);
    g.setColour (tema::grisPista);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f);

    // A negative value, JUCE's sign for progress of unknown length, leaves the bare track. Values
    // above 1 fill it: on a 200 px bar 0.25 paints 50 px, and 1.5 paints 200.
    if (progreso >= 0.0)
    {
        g.setColour (tema::acento);
        g.fillRoundedRectangle (0.0f, 0.0f, juce::jmax (static_cast<float> (juce::jmin (progreso, 1.0)) * w, 0.0f),
                                h, h / 2.0f);
    }
}

bool Aspecto::isProgressBarOpaque (juce::ProgressBar&)
{
    // The track has rounded ends: the corners outside it belong to the parent.
    return false;
}

juce::Typeface::Ptr Aspecto::getTypefaceForFont (const juce::Font& f)
{
    // The second test skips the swap when the design family itself is in use. JUCE puts this
    // question to the default look-and-feel, so the swap works only while this object is installed
    // as that.
    if (f.getTypefaceName() == tema::familiaDiseno && tema::familiaReal() != tema::familiaDiseno)
    {
        // The copy keeps the height and style asked for; only the family name changes.
        auto sustituta = f;
        sustituta.setTypefaceName (tema::familiaReal());
        return juce::Typeface::createSystemTypefaceFor (sustituta);
    }
    return juce::LookAndFeel_V4::getTypefaceForFont (f);
}
