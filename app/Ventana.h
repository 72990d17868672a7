#pragma once

#include "app/EstudioApp.h"

// The main window: an ordinary titled window holding the main panel. Not resizable; the close button
// calls `alCerrar`, which the application posts so the window is never deleted inside its own handler.
// While the panel still has clips to enhance, the close button first asks, with Cancel as the default.
class EstudioApp::Ventana final : public juce::DocumentWindow,
                                   private juce::Timer
{
public:
    explicit Ventana (std::function<void()> alCerrar);
    ~Ventana() override;

    void closeButtonPressed() override;
    // The window itself takes the focus when it is activated with nothing inside focused: the panel's keys
    // (Ctrl+O) still work, and the focus moves on to the panel's first control.
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;

private:
    // A dark veil over the whole window.
    struct Velo final : juce::Component
    {
        Velo()                                  { setInterceptsMouseClicks (true, true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.55f)); }
    };

    // While it asks: the clips under way, which may finish (or fail) meanwhile, keep its text true.
    void timerCallback() override;

    std::function<void()> alCerrar;
    juce::Component::SafePointer<juce::Component> pregunta;   // the open confirmation, if any
    std::unique_ptr<Velo> velo;                               // over the window while it asks

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ventana)
};
