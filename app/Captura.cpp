#include "app/Pruebas.h"

// Stand-in until the snapshot captures exist: it says so and quits with a failure code.
std::unique_ptr<juce::Component> ejecutarCaptura (juce::JUCEApplication& app, const juce::File&)
{
    std::puts ("CAPTURA no disponible");
    app.setApplicationReturnValue (2);
    app.quit();
    return {};
}
