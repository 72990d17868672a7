#include "app/Pruebas.h"

// Stand-ins until the mix check and the snapshot capture exist: each says so and quits with a failure code.
void ejecutarPruebaMezcla (juce::JUCEApplication& app)
{
    std::puts ("PRUEBA_MEZCLA no disponible");
    app.setApplicationReturnValue (2);
    app.quit();
}

std::unique_ptr<juce::Component> ejecutarCaptura (juce::JUCEApplication& app, const juce::File&)
{
    std::puts ("CAPTURA no disponible");
    app.setApplicationReturnValue (2);
    app.quit();
    return {};
}
