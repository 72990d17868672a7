#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Asks before the main window closes while clips are still being enhanced or adjusted. The question is a
// window of its own over `ventana`, modal to it, drawn as the app's cards are (rounded, the card's surface and
// outline; shaped to its corners where there is no compositor). "Keep enhancing" is the default: Return and
// Escape both choose it; "Close and cancel" closes. Message thread only.
class PreguntaCierre final : public juce::TopLevelWindow
{
public:
    // `alResponder` gets true when the user chose to close.
    PreguntaCierre (const juce::String& titulo, const juce::String& mensaje, std::function<void (bool cerrar)> alResponder);
    ~PreguntaCierre() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    int getDesktopWindowStyleFlags() const override;

    // The clips still under way changed while it asks: its text says how many; with none left it goes, as
    // "Keep enhancing" (nothing is left to lose, and the window never closes without an answer).
    void clipsEnCurso (int clips);

    const juce::String& textoMostrado() const noexcept  { return mensaje; }
    int getNumButtons() const noexcept      { return 2; }
    // Clicks the button with that text, as a user would; false when there is none.
    bool triggerButtonClick (const juce::String& textoBoton);

    static constexpr int ancho = 440;
    static constexpr float radio = 12.0f;

private:
    void responder (bool cerrar);
    void disponerTexto();

    juce::String mensaje;
    juce::TextLayout diseno;
    juce::TextButton seguir, cerrar;
    std::function<void (bool)> alResponder;
    bool respondida = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreguntaCierre)
};

// Shows the question over `ventana` for `clips` clips; `cerrar` runs only when the user confirms, `respondida`
// after any answer (first). Returns the question's window, which deletes itself once answered.
juce::Component* confirmarCierre (juce::Component& ventana, int clips, std::function<void()> cerrar,
                                  std::function<void()> respondida = {});

// The question's text for `clips` clips.
juce::String textoConfirmarCierre (int clips);
