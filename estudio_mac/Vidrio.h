#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The native translucent backdrop behind a panel's card. Where the platform offers none, ponerVidrio
// returns null and the panel draws its solid card. Message thread only.
namespace estudio_mac
{
    struct Vidrio;

    Vidrio* ponerVidrio (juce::Component& ventana, juce::Rectangle<float> caja, float radio);
    void moverVidrio (Vidrio*, juce::Rectangle<float> caja, float radio);
    void quitarVidrio (Vidrio*);
    juce::String describirVidrio (Vidrio*);
}
