#pragma once

#include <juce_core/juce_core.h>

class PanelResolve;

// The preview report of the real-job capture. `accion`: 0 toggles playback silently, 1 seeks to the point a
// click 6 pixels before the right end of the seek bar gives, -1 only reports. The text is "sin previa"
// without a player, else "sonando=… posicion=… salida=…". Message thread.
juce::String estadoPrevia (PanelResolve& panel, int accion);
