#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The standalone panel: clips dropped on it are queued and enhanced one by one.
class PanelPrincipal final : public juce::Component
{
public:
    PanelPrincipal() { setSize (560, 488); }

    // Hands a finished clip over to the adjust flow (entrada, salida).
    std::function<void (const juce::File&, const juce::File&)> alAjustar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelPrincipal)
};
