/*
 * Builds and runs the closing question, from its wording to the single answer it gives.
 * confirmarCierre creates the window, puts it on the desktop and makes it modal; the buttons, the
 * keys and a count that drops to zero all end in responder, which lets just the first answer
 * through. The shown text and its layout change together in disponerTexto, which also sets the
 * window's height, so the card grows or shrinks with the message.
 */
#include "app/ConfirmarCierre.h"
#include "ajustes/Idioma.h"
#include "aspecto/Tema.h"
#include "estudio_mac/Ventanas.h"

namespace
{
    constexpr int relleno = 24;
    constexpr int altoBoton = 32;
}

juce::String textoConfirmarCierre (int clips)
{
    // The singular needs a sentence of its own in both languages; other counts are set between two
    // translated halves.
    if (clips == 1)
        return texto ("Se cancelará la mejora de 1 clip.", "1 clip is still being enhanced. Closing cancels it.");
    return texto ("Se cancelará la mejora de ", "") + juce::String (clips)
           + texto (" clips.", " clips are still being enhanced. Closing cancels them.");
}

PreguntaCierre::PreguntaCierre (const juce::String& titulo, const juce::String& mensajeIn, std::function<void (bool)> f)
    : juce::TopLevelWindow (titulo, false), mensaje (mensajeIn), alResponder (std::move (f))
{
    setOpaque (false);   // its corners are rounded
    setDropShadowEnabled (false);
    setWantsKeyboardFocus (true);

    seguir.setButtonText (texto ("Seguir mejorando", "Keep enhancing"));
    seguir.getProperties().set ("principal", true);   // the default answer is drawn as the primary button
    seguir.onClick = [this] { responder (false); };
    cerrar.setButtonText (texto ("Cerrar y cancelar", "Close and cancel"));
    cerrar.onClick = [this] { responder (true); };
    addAndMakeVisible (cerrar);
    addAndMakeVisible (seguir);

    disponerTexto();
}

void PreguntaCierre::disponerTexto()
{
    juce::AttributedString a;
    a.append (mensaje, fuente (juce::Font::plain, 14.0f), tema::tintaMedia);
    a.setWordWrap (juce::AttributedString::byWord);
    // The text must be laid out before the height is known. The sum is padding, 24 for the title,
    // a gap of 10, the text, a gap of 22, the buttons and padding: a text 34 px high gives 170.
    // paint draws the text at relleno + 34, the same title and gap, so the two must change
    // together.
    diseno.createLayout (a, static_cast<float> (ancho - 2 * relleno));
    const int altoTexto = static_cast<int> (std::ceil (diseno.getHeight()));
    setSize (ancho, relleno + 24 + 10 + altoTexto + 22 + altoBoton + relleno);
}

void PreguntaCierre::clipsEnCurso (int clips)
{
    if (respondida)
        return;
    if (clips <= 0)
    {
        responder (false);
        return;
    }
    const auto nuevo = textoConfirmarCierre (clips);
    if (nuevo == mensaje)
        return;
    mensaje = nuevo;
    // The new sentence may wrap into another number of lines; a changed height makes setSize call
    // resized, which moves the buttons and cuts the window again.
    disponerTexto();
    repaint();
}

PreguntaCierre::~PreguntaCierre() = default;

void PreguntaCierre::paint (juce::Graphics& g)
{
    const auto tarjeta = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (tema::grisSuperficie);
    g.fillRoundedRectangle (tarjeta, radio);
    g.setColour (tema::grisPista);
    g.drawRoundedRectangle (tarjeta, radio, 1.0f);

    g.setColour (tema::tintaClara);
    g.setFont (fuente (juce::Font::bold, 17.0f));
    g.drawText (getName(), relleno, relleno, getWidth() - 2 * relleno, 24, juce::Justification::centredLeft);
    diseno.draw (g, juce::Rectangle<float> (static_cast<float> (relleno), static_cast<float> (relleno + 34),
                                            static_cast<float> (getWidth() - 2 * relleno), diseno.getHeight()));
}

void PreguntaCierre::resized()
{
    // The buttons right below the text, the default one last (nearest the right edge).
    auto fila = getLocalBounds().reduced (relleno).removeFromBottom (altoBoton);
    seguir.setBounds (fila.removeFromRight (150));
    fila.removeFromRight (8);
    cerrar.setBounds (fila.removeFromRight (150));
    if (isOnDesktop())
        estudio_mac::recortarVentana (*this, getLocalBounds(), juce::roundToInt (radio));
}

bool PreguntaCierre::keyPressed (const juce::KeyPress& tecla)
{
    if (tecla == juce::KeyPress::returnKey || tecla == juce::KeyPress::escapeKey)
    {
        // Return presses the focused button when it is "Close and cancel"; otherwise both keep enhancing.
        responder (tecla == juce::KeyPress::returnKey && cerrar.hasKeyboardFocus (false));
        return true;
    }
    return false;
}

// The constructor sets the size before there is a native window, so resized cannot cut it then;
// this runs once addToDesktop has created one.
void PreguntaCierre::parentHierarchyChanged()
{
    // Without a compositor its transparent corners would be black: the window is cut to the card.
    if (isOnDesktop())
        estudio_mac::recortarVentana (*this, getLocalBounds(), juce::roundToInt (radio));
}

// No title bar or close button is asked of the system, which is why paint draws the title itself.
int PreguntaCierre::getDesktopWindowStyleFlags() const
{
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

bool PreguntaCierre::triggerButtonClick (const juce::String& textoBoton)
{
    // Matches the label in the interface language. triggerClick only posts the click, so true
    // comes back before the answer has been handled.
    for (auto* b : { &seguir, &cerrar })
        if (b->getButtonText() == textoBoton)
        {
            b->triggerClick();
            return true;
        }
    return false;
}

void PreguntaCierre::responder (bool cierra)
{
    if (respondida)
        return;
    // Set before anything else, so a callback that leads back here finds the question already
    // answered. Leaving the modal state schedules the deletion for a later turn of the message
    // loop, so alResponder can still be used below.
    respondida = true;
    exitModalState (cierra ? 1 : 0);
    if (alResponder)
        alResponder (cierra);
}

juce::Component* confirmarCierre (juce::Component& ventana, int clips, std::function<void()> cerrar,
                                  std::function<void()> respondida)
{
    const auto titulo = texto ("¿Cerrar Velora Voice Studio?", "Close Velora Voice Studio?");
    auto* pregunta = new PreguntaCierre (titulo, textoConfirmarCierre (clips),
                                         [cerrar = std::move (cerrar), respondida = std::move (respondida)] (bool cierra)
    {
        // Runs ahead of `cerrar`, so a caller that kept the returned pointer can drop it before
        // the closing begins.
        if (respondida)
            respondida();
        if (cierra && cerrar)
            cerrar();
    });
    pregunta->centreAroundComponent (&ventana, pregunta->getWidth(), pregunta->getHeight());
    pregunta->addToDesktop();
    estudio_mac::ponerTitulo (*pregunta, titulo);
    pregunta->setVisible (true);
    // The last argument hands ownership to the modal manager, which deletes the window after
    // exitModalState; the caller must not delete it.
    pregunta->enterModalState (true, nullptr, true);
    pregunta->grabKeyboardFocus();
    return pregunta;
}
