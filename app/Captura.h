#pragma once

#include "ajustes/Entorno.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The three snapshot-capture variants. Each returns the panel it built (kept alive by the application) and
// arranges for the process to quit itself. `png` is the path named by VELORA_ESTUDIO_CAPTURA.
std::unique_ptr<juce::Component> capturaPrincipal (juce::JUCEApplication&, const juce::File& png);
std::unique_ptr<juce::Component> capturaEstado (juce::JUCEApplication&, const juce::File& clip, const juce::File& png);
std::unique_ptr<juce::Component> capturaReal (juce::JUCEApplication&, const juce::File& clip, const juce::File& png);

// Renders `panel` at scale 2 (children included) and writes it to `png`; with `fondoOscuro` the picture is
// first laid on an opaque 0xff2a2a2e backing (the Resolve panel is transparent around its card).
// A failed write is not reported.
void escribirInstantanea (juce::Component& panel, const juce::File& png, bool fondoOscuro);
