#include "archivos/TareasFondo.h"
#include "tests/ProcesoHijo.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <string>

// The test thread becomes JUCE's message thread, so tests can pump posted work with runDispatchLoopUntil.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    // The application ignores X errors (JUCE installs its handlers only in a standalone app); without a
    // window manager, putting a window on the desktop raises one (an atom only a manager creates), and
    // Xlib's default handler would end the whole test run.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // A second process a test started (tests/ProcesoHijo.h) runs its entry instead of the tests.
    if (argc == 3 && std::string (argv[1]) == argumentoHijo())
        return ejecutarProcesoHijo (argv[2]);
    const int resultado = RUN_ALL_TESTS();
    // Background tasks that panels started must not outlive JUCE.
    esperarTareas (10000);
    return resultado;
}
