#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A borderless window holding the panel that serves one clip for DaVinci Resolve.
class VentanaFlotante final : public juce::Component
{
public:
    VentanaFlotante (const juce::File& entrada, const juce::File& destino);
    ~VentanaFlotante() override;

    const juce::File entrada;
    const juce::File destino;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VentanaFlotante)
};
