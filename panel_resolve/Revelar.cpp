#include "panel_resolve/Revelar.h"

void revelarEnNavegador (const juce::File& archivo)
{
    const auto carpeta = archivo.isDirectory() ? archivo : archivo.getParentDirectory();
    juce::Thread::launch ([carpeta]
    {
        juce::ChildProcess navegador;
        // Waiting reaps the child, so no zombie is left behind for the life of the process.
        if (navegador.start (juce::StringArray { "xdg-open", carpeta.getFullPathName() }, 0))
            navegador.waitForProcessToFinish (60000);
    });
}
