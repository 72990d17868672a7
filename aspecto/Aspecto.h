#pragma once

#include "aspecto/Tema.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The application-wide look: rounded buttons, a primary (accent-filled) button marked by the component
// property "principal", and a plain rounded progress bar. The application object owns one and installs it
// as the default look-and-feel for its lifetime. Message thread.
class Aspecto : public juce::LookAndFeel_V4
{
public:
    Aspecto();
    ~Aspecto() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& fondo,
                               bool resaltado, bool pulsado) override;
    juce::Font getTextButtonFont (juce::TextButton&, int altoBoton) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool resaltado, bool pulsado) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int ancho, int alto,
                          double progreso, const juce::String& texto) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override;

    // Questions and notices in the theme: the card's surface with a faint outline, the design fonts, no
    // icon bleeding in from the corner.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& zonaTexto,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Choice boxes and their menus in the design font, on the theme's greys.
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;

    // A font asking for the design family ("Helvetica Neue") gets the installed stand-in (tema::familiaReal),
    // so that fonts built anywhere by name render with real bold and Medium faces.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Aspecto)
};

// The look of a Resolve panel: pill-shaped buttons with play/pause icons (component property "icono"), a
// check box and a slider, following the panel's colour set for its glass and increased-contrast variants.
// Each Resolve panel owns one; the components using it are destroyed before it. Message thread.
class AspectoPanel final : public Aspecto
{
public:
    // The palette fields the drawing depends on.
    struct Estilo
    {
        bool conVidrio = false;
        bool altoContraste = false;
        bool letraMedia = false;
        juce::Colour colorAnilloPendiente = tema::grisPista;
        juce::Colour colorTextoSecundario = tema::tintaMedia;
    };

    // Without a palette: the plain solid variant.
    AspectoPanel();

    // Follows `paleta` (not owned; the panel's colour set, rebuilt in place whenever its glass changes), read
    // afresh at every paint. Any type with the fields of Estilo fits; null behaves as no palette.
    template <typename TipoPaleta>
    explicit AspectoPanel (const TipoPaleta* paleta)
    {
        if (paleta != nullptr)
            leerPaleta = [paleta]
            {
                return Estilo { paleta->conVidrio, paleta->altoContraste, paleta->letraMedia,
                                paleta->colorAnilloPendiente, paleta->colorTextoSecundario };
            };
    }

    ~AspectoPanel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& fondo,
                               bool resaltado, bool pulsado) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool resaltado, bool pulsado) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool resaltado, bool pulsado) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int ancho, int alto, float posicion,
                           float minimo, float maximo, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

private:
    bool tienePaleta() const { return leerPaleta != nullptr; }
    Estilo estilo() const    { return leerPaleta ? leerPaleta() : Estilo(); }

    std::function<Estilo()> leerPaleta;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AspectoPanel)
};

// Shared by both looks: the component's bounds shrunk by half a pixel for crisp 1 px outlines.
juce::Rectangle<float> limitesBoton (const juce::Component&);
