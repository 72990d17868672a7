#pragma once

#include <juce_core/juce_core.h>

// Opens the folder holding `archivo` in the system's file browser. The folder is handed to xdg-open as one
// argument of an argument list, never through a shell, so no character of the path is interpreted.
// Returns at once; the browser is started and waited for on a short-lived thread.
void revelarEnNavegador (const juce::File& archivo);
