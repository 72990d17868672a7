#include "app/Captura.h"

// Stand-in until this capture variant exists: it says so and quits with a failure code.
std::unique_ptr<juce::Component> capturaPrincipal (juce::JUCEApplication& app, const juce::File&)
{
    std::puts ("CAPTURA no disponible");
    app.setApplicationReturnValue (2);
    app.quit();
    return {};
}
