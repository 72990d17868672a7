#include "app/Pruebas.h"

// Stand-in until the mix check exists: it says so and quits with a failure code.
void ejecutarPruebaMezcla (juce::JUCEApplication& app)
{
    std::puts ("PRUEBA_MEZCLA no disponible");
    app.setApplicationReturnValue (2);
    app.quit();
}
