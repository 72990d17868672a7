#include "app/ConfirmarCierre.h"
#include "ajustes/Idioma.h"
#include "estudio_mac/Ventanas.h"

juce::String textoConfirmarCierre (int clips)
{
    if (clips == 1)
        return texto ("Se cancelará la mejora de 1 clip.", "1 clip is still being enhanced. Closing cancels it.");
    return texto ("Se cancelará la mejora de ", "") + juce::String (clips)
           + texto (" clips.", " clips are still being enhanced. Closing cancels them.");
}

juce::Component* confirmarCierre (juce::Component& ventana, int clips, std::function<void()> cerrar)
{
    auto* pregunta = new juce::AlertWindow (texto ("¿Cerrar Velora Voice Studio?", "Close Velora Voice Studio?"),
                                            textoConfirmarCierre (clips), juce::MessageBoxIconType::NoIcon,
                                            &ventana);
    estudio_mac::ponerTitulo (*pregunta, texto ("¿Cerrar Velora Voice Studio?", "Close Velora Voice Studio?"));
    const auto cancelar = texto ("Cancelar", "Cancel");
    pregunta->addButton (cancelar, 0, juce::KeyPress (juce::KeyPress::returnKey),
                         juce::KeyPress (juce::KeyPress::escapeKey));
    pregunta->addButton (texto ("Cerrar y cancelar", "Close and cancel"), 1);
    // The default answer is the one drawn as the primary button.
    for (auto* hijo : pregunta->getChildren())
        if (auto* boton = dynamic_cast<juce::TextButton*> (hijo); boton != nullptr && boton->getButtonText() == cancelar)
            boton->getProperties().set ("principal", true);

    pregunta->enterModalState (true, juce::ModalCallbackFunction::create ([cerrar = std::move (cerrar)] (int respuesta)
    {
        if (respuesta == 1 && cerrar)
            cerrar();
    }), true);
    return pregunta;
}
