#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Window placement and accessibility. Message thread only.
namespace estudio_mac
{
    // Bounds of DaVinci Resolve's largest normal window on screen, in JUCE's global coordinates, or an
    // empty rectangle when none is found.
    juce::Rectangle<int> ventanaDeResolve();

    // Keeps the component's window above normal windows and brings it to the front without activating the
    // application. Does nothing when the component has no native window.
    void flotarEncima (juce::Component&);

    // Without a compositor a window's transparent pixels are drawn black: then the window is cut to `caja`
    // (component coordinates) with corners of `radio`, so that nothing outside it is drawn or takes clicks.
    // Returns whether it did so; with a compositor, or without a native window, nothing changes.
    bool recortarVentana (juce::Component&, juce::Rectangle<int> caja, int radio);

    // Brings the component's window to the front with keyboard focus.
    void tomarFoco (juce::Component&);

    bool reducirMovimiento();
    bool aumentarContraste();

    // true: the application hides from the dock while it only serves clips; false: a regular application.
    void comoAccesorio (bool accesorio);

    // Names the component's window for the window manager and the taskbar: the component's name, and the
    // window's UTF-8 title properties written as they are (the toolkit's own conversion drops what the C
    // locale cannot spell, such as a dash). Does nothing more when the component has no native window.
    void ponerTitulo (juce::Component&, const juce::String& titulo);

    // Opens the folder holding `archivo` in the file manager. The path goes to the opener as one argument,
    // never through a shell, so no folder name can run a command. Does not wait for the file manager.
    void mostrarEnCarpeta (const juce::File& archivo);
}
