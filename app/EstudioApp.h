#pragma once

#include "aspecto/Aspecto.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PanelPrincipal;
class VentanaFlotante;

// The application object: creates the log, reads the command line and decides how this process runs
// (serving a clip for DaVinci Resolve, standalone with the main window, or one of the scripted checks).
// Owns the main window and the floating windows; the process ends when the last of them has gone.
// Everything here runs on the message thread.
class EstudioApp final : public juce::JUCEApplication
{
public:
    class Ventana;

    EstudioApp();
    ~EstudioApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // Serves one clip in a new floating window; an empty `destino` means the result replaces `entrada`.
    // Returns the window, or nothing when a window already serves that clip.
    VentanaFlotante* abrirParaResolve (const juce::File& entrada, const juce::File& destino);

    // Shows `contenido` in a new main window, replacing an earlier one.
    void mostrarPrincipal (std::unique_ptr<juce::Component> contenido);

    // The clip a parameter names, or an empty file: an absolute path (slash or tilde) to an existing file
    // with an accepted audio extension, after one quote character is taken off each end.
    static juce::File clipDeParametro (const juce::String& parametro);

private:
    // A clip from the main window's queue in its adjust panel beside the window: the panel's outcome and its
    // closing are reported back to `principal`. Returns whether a panel took it.
    bool abrirAjuste (juce::Component::SafePointer<PanelPrincipal> principal, const juce::File& entrada,
                      const juce::File& destino);
    void cerrarPrincipal();
    void cerrarFlotante (VentanaFlotante*);
    // Results of clips handed over from the main window are revealed once, when no other is still to come.
    void revelarEntregado (const juce::File& resultado);
    void revelarSiNoQuedan();

    Aspecto aspecto;
    std::unique_ptr<juce::FileLogger> registro;
    std::unique_ptr<juce::Component> captura;
    std::unique_ptr<Ventana> ventana;
    std::vector<std::unique_ptr<VentanaFlotante>> flotantes;
    // One tooltip window for every window of the app: one inside a window shows no tip for a control in another
    // (an adjust panel's cleaners) and leaves its own tip standing when the mouse goes over there.
    std::unique_ptr<juce::TooltipWindow> ayuda;
    juce::uint32 arranqueMs = 0;
    juce::File porRevelar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EstudioApp)
};
