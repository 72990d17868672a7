#pragma once

#include <juce_graphics/juce_graphics.h>

// The application's dark, violet-accented theme: named colours and the two font functions every panel uses.
// Stateless; the fonts may be built on any thread, but are drawn on the message thread like all painting.
namespace tema
{
    inline const juce::Colour grisFondo      { 0xff18181a };   // window background, strips
    inline const juce::Colour grisSuperficie { 0xff1f1f22 };   // cards
    inline const juce::Colour grisBoton      { 0xff26262a };   // button fill
    inline const juce::Colour grisPista      { 0xff38383e };   // progress and slider tracks, empty check boxes
    inline const juce::Colour tintaClara     { 0xffebe9e5 };   // primary text, the mark on the main window
    inline const juce::Colour tintaMedia     { 0xffaaa7a2 };   // secondary text
    inline const juce::Colour tintaTenue     { 0xff9a9792 };   // faint text
    inline const juce::Colour acento         { 0xff6c5af2 };   // selected items, progress, playhead
    inline const juce::Colour acentoClaro    { 0xff9d92ff };   // text of a toggled-on button
    inline const juce::Colour acentoOscuro   { 0xff5a47e6 };   // fill of the primary button
    inline const juce::Colour rojoError      { 0xffff6b6d };   // failure texts
    inline const juce::Colour blancoCalido   { 0xfff6f4f0 };   // slider thumbs, text on glass or high contrast

    // The family the design asks for. Where it is not installed (Linux as a rule) the fonts below use Inter,
    // which has the same proportions and a real Medium face; JUCE itself would render the missing family
    // with borrowed glyphs and ignore bold and Medium.
    inline constexpr const char* familiaDiseno = "Helvetica Neue";

    // The installed family that stands for familiaDiseno: itself, else "Inter", else JUCE's default sans.
    // Decided once per process.
    const juce::String& familiaReal();
}

// The design family at `tamano` with style flags (0 plain, 1 bold) and an extra kerning factor of -0.005.
juce::Font fuente (int estilo, float tamano);

// The design family's Medium face at `tamano`, default kerning.
juce::Font fuenteMedia (float tamano);
