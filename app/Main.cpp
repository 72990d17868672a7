#include "app/EstudioApp.h"
#include "app/LineaComandos.h"

JUCE_CREATE_APPLICATION_DEFINE (EstudioApp)

// The command line for people (batch mode, help, version) is served before JUCE's application object exists,
// so it needs no display and opens no window. Every other start is the application's, exactly as before.
extern "C" int main (int argc, char* argv[])
{
    if (const auto codigo = ejecutarLineaComandos (argc, argv))
        return *codigo;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
