#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PanelResolve;
namespace estudio_mac { struct Vidrio; }

// A borderless, transparent window holding the Resolve panel that serves one clip. Without a compositor,
// where transparent pixels would be drawn black, it is cut to the rounded card and fills the card's colour
// under the panel, so that no black frame shows around it. It floats above DaVinci
// Resolve; several may be open at once, one per clip. EstudioApp owns them (abrirParaResolve creates them,
// the panel's alCerrar closes them). The window attaches a native glass backdrop behind the panel's card
// whenever it gets a native window, and hands it to the panel. Message thread only.
class VentanaFlotante final : public juce::Component
{
public:
    explicit VentanaFlotante (std::unique_ptr<PanelResolve> panel);
    ~VentanaFlotante() override;

    void parentHierarchyChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    std::unique_ptr<PanelResolve> panel;
    bool delPrincipal = false;              // serves a clip handed over from the main window
    std::function<void()> alCerrarse;       // told once this window has been closed and removed
    estudio_mac::Vidrio* vidrio = nullptr;
    juce::ComponentPeer* par = nullptr;     // the native window the glass was made for
    void* ventanaNativa = nullptr;          // its native handle: a replaced window may reuse the peer's address
    bool recortada = false;                 // no compositor: the window is cut to the card

private:
    void quitarVidrio();
    void darVidrioAlPanel (estudio_mac::Vidrio*, bool conVidrio);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VentanaFlotante)
};
