#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's look-and-feel, installed as the process default while the application lives.
class Aspecto : public juce::LookAndFeel_V4
{
public:
    Aspecto() = default;
};
