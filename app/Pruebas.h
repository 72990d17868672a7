#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The scripted checks started from environment variables. Each ends the process itself.

// The mix check ("VELORA_ESTUDIO_PRUEBA_MEZCLA"): runs without a window and quits with its result code.
void ejecutarPruebaMezcla (juce::JUCEApplication& app);

// The snapshot capture ("VELORA_ESTUDIO_CAPTURA"): returns the panel it renders, which must outlive the
// start-up call, or nothing.
std::unique_ptr<juce::Component> ejecutarCaptura (juce::JUCEApplication& app, const juce::File& clip);
