/*
 * Fills two combo boxes, loudness and cores, and carries each choice to and from the saved
 * preferences. prepararEntrega builds both lists, selects the saved entries and connects the
 * handlers that write a new choice back. mostrarSonoridad brings the loudness box in line with the
 * current mode. Item ids tie these steps together: both boxes count from 1, because a JUCE combo
 * box keeps 0 for "nothing selected".
 */
#include "panel_principal/PanelPrincipal.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Nucleos.h"
#include "ajustes/Preferencias.h"
#include "aspecto/Tema.h"

// The delivery options of the main panel: the loudness target and how many cores the engine may use. Each
// is offered only by an engine that declares it; otherwise it is greyed out and says why.

juce::String nombreSonoridad (const juce::String& valor)
{
    // Non-ASCII bytes go through fromUTF8 because juce::String's plain char constructor expects
    // ASCII.
    const auto menos = juce::String::fromUTF8 ("\xe2\x88\x92");
    const auto punto = juce::String::fromUTF8 (" \xc2\xb7 ");
    if (valor == "-16")  return menos + "16 LUFS" + punto + texto ("pódcast", "podcast");
    if (valor == "-14")  return menos + "14 LUFS" + punto + texto ("vídeo en línea", "streaming video");
    if (valor == "-23")  return menos + "23 LUFS" + punto + texto ("emisión, EBU R128", "broadcast, EBU R128");
    if (valor == "-24")  return menos + "24 LUFS" + punto + "ATSC A/85";
    // A value outside the four targets above, an empty one included, ends here.
    return texto ("Mantener el nivel", "Keep the level");
}

void PanelPrincipal::prepararEntrega()
{
    for (auto* e : { &etiquetaSonoridad, &etiquetaNucleos })
    {
        e->setFont (fuente (juce::Font::plain, 12.0f));
        e->setColour (juce::Label::textColourId, tema::tintaMedia);
        e->setJustificationType (juce::Justification::centredLeft);
    }
    etiquetaSonoridad.setText (texto ("Sonoridad", "Loudness"), juce::dontSendNotification);
    etiquetaNucleos.setText (texto ("Núcleos", "Cores"), juce::dontSendNotification);

    // Ids follow the order of valoresSonoridad: index 0 gets id 1, index 1 gets id 2.
    // mostrarSonoridad counts the same way and elegirSonoridad subtracts the 1, so the three must
    // change together.
    int id = 1;
    for (const auto* v : valoresSonoridad)
        selectorSonoridad.addItem (nombreSonoridad (v), id++);
    const bool conSonoridad = motorAdmiteSonoridad();
    selectorSonoridad.setEnabled (conSonoridad);
    const auto sinSonoridad = texto ("El motor instalado no ofrece una sonoridad objetivo",
                                     "The installed engine does not offer a loudness target");
    selectorSonoridad.setTooltip (conSonoridad ? texto ("La sonoridad del resultado; los picos quedan a −1 dBTP como mucho",
                                                        "The result's loudness; peaks stay at −1 dBTP at most")
                                               : sinSonoridad);
    selectorSonoridad.setTitle (texto ("Sonoridad", "Loudness"));
    mostrarSonoridad();
    selectorSonoridad.onChange = [this] { elegirSonoridad(); };

    const int disponibles = nucleosDeAfinidad();
    // Id 1 means all cores and id n + 1 means n cores, hence the shift in the loop below and in
    // elegirNucleos.
    selectorNucleos.addItem (texto ("Todos", "All") + " (" + juce::String (disponibles) + ")", 1);
    for (int n = 1; n <= disponibles; ++n)
        selectorNucleos.addItem (juce::String (n), n + 1);
    const int guardados = nucleosGuardados();
    // With 8 cores available, a saved 4 selects id 5, while a saved 12 falls back to id 1, "All".
    // The selection sends no notification, so the saved number is not overwritten by showing it.
    selectorNucleos.setSelectedId (guardados >= 1 && guardados <= disponibles ? guardados + 1 : 1, juce::dontSendNotification);
    const bool conNucleos = motorAdmiteNucleos();
    selectorNucleos.setEnabled (conNucleos);
    selectorNucleos.setTooltip (conNucleos ? texto ("Cuántos núcleos puede usar el motor", "How many cores the engine may use")
                                           : texto ("El motor instalado usa los núcleos a su manera",
                                                    "The installed engine chooses its cores by itself"));
    selectorNucleos.setTitle (texto ("Núcleos", "Cores"));
    selectorNucleos.onChange = [this] { elegirNucleos(); };

}

void PanelPrincipal::mostrarSonoridad()
{
    // What the next clip will get: the saved choice, or the mode's own target.
    const auto valor = sonoridadElegida (botonNatural.getToggleState() ? "natural" : "estudio");
    int id = 1;
    for (const auto* v : valoresSonoridad)
    {
        // A value that matches no entry leaves the box's selection as it was.
        if (valor == v)
            selectorSonoridad.setSelectedId (id, juce::dontSendNotification);
        ++id;
    }
}

void PanelPrincipal::elegirSonoridad()
{
    // With nothing selected the id is 0, so i becomes -1 and the range check keeps it from
    // indexing the array.
    const int i = selectorSonoridad.getSelectedId() - 1;
    if (i >= 0 && i < static_cast<int> (std::size (valoresSonoridad)))
        guardarPreferencia ("sonoridad", valoresSonoridad[i]);
}

void PanelPrincipal::elegirNucleos()
{
    const int id = selectorNucleos.getSelectedId();
    if (id >= 1)
        guardarPreferencia ("nucleos", id - 1);   // 0: all of them
}
