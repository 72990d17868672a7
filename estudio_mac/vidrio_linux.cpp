#include "estudio_mac/Vidrio.h"

// Linux offers no native backdrop behind JUCE's window content: the panel always draws its solid card.
namespace estudio_mac
{
    struct Vidrio {};

    Vidrio* ponerVidrio (juce::Component&, juce::Rectangle<float>, float)  { return nullptr; }
    void moverVidrio (Vidrio*, juce::Rectangle<float>, float)              {}
    void quitarVidrio (Vidrio*)                                            {}

    juce::String describirVidrio (Vidrio* vidrio)
    {
        return vidrio == nullptr ? juce::String::fromUTF8 ("vidrio: no (s\xc3\xb3lido)") : juce::String ("vidrio: si");
    }
}
