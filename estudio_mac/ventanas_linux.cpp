#include "estudio_mac/Ventanas.h"

// Fallbacks until the X11 window search and the desktop settings are in place.
namespace estudio_mac
{
    juce::Rectangle<int> ventanaDeResolve()        { return {}; }
    void flotarEncima (juce::Component&)           {}
    void tomarFoco (juce::Component&)              {}
    bool reducirMovimiento()                       { return false; }
    bool aumentarContraste()                       { return false; }
    void comoAccesorio (bool)                      {}
}
