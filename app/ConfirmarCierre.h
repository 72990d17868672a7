#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Asks before the main window closes while clips are still being enhanced. The question is a window of its
// own over `ventana`, modal to it; Cancel is the default (Return and Escape both choose it). `cerrar` runs
// only when the user confirms. Returns the question's window, which deletes itself when answered.
// Message thread only.
juce::Component* confirmarCierre (juce::Component& ventana, int clips, std::function<void()> cerrar);

// The question's text for `clips` clips.
juce::String textoConfirmarCierre (int clips);
