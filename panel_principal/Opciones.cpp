/*
 * Sets up the options of the main panel: the mode, the cleaner, adjusting when done, and the
 * instructions for Resolve. prepararOpciones loads the saved choices into the buttons without
 * notifying, then connects the handlers. From there each pulsar method reads the buttons' state,
 * saves it as a preference where there is one, and refreshes the text beside it. necesitaV1 and
 * necesitaV2 are filled once during the setup and reused for enabling, tooltips and descriptions.
 */
#include "panel_principal/PanelPrincipal.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "aspecto/Tema.h"

namespace
{
    // Buttons with the same group number switch each other off, so one choice stays on. The group
    // is assigned without notifying, so no click handler runs because of it.
    void botonDeGrupo (juce::TextButton& boton, int grupo, const juce::String& rotulo)
    {
        boton.setButtonText (rotulo);
        boton.setClickingTogglesState (true);
        boton.setRadioGroupId (grupo, juce::dontSendNotification);
    }

    void estiloEtiqueta (juce::Label& etiqueta, float alto, juce::Colour color)
    {
        etiqueta.setFont (fuente (juce::Font::plain, alto));
        etiqueta.setColour (juce::Label::textColourId, color);
        // Long descriptions wrap onto a second line instead of being squeezed onto one.
        etiqueta.setMinimumHorizontalScale (1.0f);
    }
}

namespace
{
    // Looks in the "modelos" folder beside the engine's script. Any name other than "v1" is taken
    // as v2, so the fast cleaner must not be passed here.
    bool faltaModelo (const juce::String& limpiador)
    {
        return ! archivoScript().getParentDirectory().getChildFile ("modelos")
                     .getChildFile (limpiador == "v1" ? "denoiser.safetensors" : "reuse_la.onnx").existsAsFile();
    }
}

// Says why a cleaner cannot be used; empty means that it can, and prepararOpciones enables the
// button on that basis. A missing model is checked before blaming the engine, because the user can
// put the file in place. As in faltaModelo, anything but "v1" gets the v2 wording.
juce::String necesidadLimpiador (const juce::String& limpiador)
{
    if (limpiadorDisponible (limpiador))
        return {};
    if (faltaModelo (limpiador))
        return limpiador == "v1" ? texto ("Necesita el modelo v1 en la carpeta de modelos del motor",
                                          "Needs the v1 model in the engine's models folder")
                                 : texto ("Necesita el modelo v2 en la carpeta de modelos del motor",
                                          "Needs the v2 model in the engine's models folder");
    return limpiador == "v1" ? texto ("El motor instalado no ofrece la limpieza v1",
                                      "The installed engine does not offer cleaner v1")
                             : texto ("El motor instalado no ofrece la limpieza v2",
                                      "The installed engine does not offer cleaner v2");
}

// The lines are broken by hand, and those that continue a step start with three spaces to sit
// under its text. A translation has to keep each line short enough for the label.
juce::String textoInstrucciones()
{
    // The go-to-folder shortcut of the file dialogs here is Ctrl+L.
    const juce::StringArray lineas {
        texto ("1. En Resolve: DaVinci Resolve › Preferences › System › Audio Plugins.",
               "1. In Resolve: DaVinci Resolve › Preferences › System › Audio Plugins."),
        texto ("2. En \"Setup External Audio Processes\" pulsa Add.",
               "2. Under \"Setup External Audio Processes\" click Add."),
        texto ("3. Name: Velora Voice Studio. Type: Command Line.",
               "3. Name: Velora Voice Studio. Type: Command Line."),
        texto ("   Path: doble clic, pulsa Ctrl+L, pega la ruta (botón Copiar ruta) y Open.",
               "   Path: double-click, press Ctrl+L, paste the path (Copy path button) and Open."),
        texto ("4. Save, y reinicia Resolve si te lo pide.",
               "4. Save, and restart Resolve if it asks."),
        texto ("5. En Fairlight: clic derecho en el clip › External Audio Process ›",
               "5. In Fairlight: right-click the clip › External Audio Process ›"),
        texto ("   Velora Voice Studio. Resolve agrega la versión mejorada como una capa nueva.",
               "   Velora Voice Studio. Resolve adds the enhanced version as a new layer."),
        texto ("   El modo (Estudio o Natural) es el que elijas aquí arriba.",
               "   The mode (Studio or Natural) is the one you pick above."),
    };
    return lineas.joinIntoString ("\n");
}

void PanelPrincipal::prepararOpciones()
{
    // Group 1 is the mode and group 2 the cleaner; the numbers must differ, or picking a cleaner
    // would switch the mode off. Any saved mode other than "natural" selects Studio.
    botonDeGrupo (botonEstudio, 1, texto ("Estudio · regenera la voz", "Studio · rebuilds the voice"));
    botonDeGrupo (botonNatural, 1, texto ("Natural · solo quita el ruido", "Natural · just removes noise"));
    (modoGuardado() == "natural" ? botonNatural : botonEstudio).setToggleState (true, juce::dontSendNotification);
    estiloEtiqueta (descripcionModo, 12.0f, tema::tintaTenue);
    actualizarDescripcionModo();
    // Both buttons share one handler, which reads the resulting state and so does not need to know
    // which one was clicked.
    botonEstudio.onClick = [this] { pulsarModo(); };
    botonNatural.onClick = [this] { pulsarModo(); };

    botonDeGrupo (botonRapida, 2, texto ("Limpieza rápida", "Fast clean"));
    botonDeGrupo (botonV1, 2, texto ("Limpieza v1", "Clean v1"));
    botonDeGrupo (botonV2, 2, texto ("Limpieza v2", "Clean v2"));
    // These must be known before mostrarLimpiador runs below, since the description it writes
    // includes what the cleaners lack.
    necesitaV1 = necesidadLimpiador ("v1");
    necesitaV2 = necesidadLimpiador ("v2");
    botonV1.setEnabled (necesitaV1.isEmpty());
    botonV2.setEnabled (necesitaV2.isEmpty());
    // A greyed-out cleaner says what it lacks, with the folder it looks in.
    const auto carpeta = archivoScript().getParentDirectory().getChildFile ("modelos").getFullPathName();
    botonV1.setTooltip (necesitaV1.isEmpty() ? juce::String() : necesitaV1 + ": " + carpeta + " (denoiser.safetensors)");
    botonV2.setTooltip (necesitaV2.isEmpty() ? juce::String() : necesitaV2 + ": " + carpeta + " (reuse_la.onnx)");
    estiloEtiqueta (descripcionLimpiador, 12.0f, tema::tintaTenue);
    // Shows the chosen cleaner before the click handlers are connected, so loading the choice does
    // not write it back to the preferences.
    mostrarLimpiador();
    for (auto* boton : { &botonRapida, &botonV1, &botonV2 })
        boton->onClick = [this] { pulsarLimpiador(); };

    botonResolve.setButtonText (texto ("Usar desde Resolve", "Use from Resolve"));
    prepararEntrega();

    botonAjustar.setClickingTogglesState (true);
    // An engine without support for tracks leaves the button disabled, yet it still shows the
    // saved preference.
    botonAjustar.setEnabled (motorAdmitePistas());
    mostrarAjustar (ajustarAlTerminar());
    botonAjustar.onClick = [this] { pulsarAjustar(); };

    botonCopiar.setButtonText (texto ("Copiar ruta", "Copy path"));
    botonCopiar.getProperties().set ("principal", true);
    botonCopiar.onClick = [this] { pulsarCopiar(); };

    instrucciones.setText (textoInstrucciones(), juce::dontSendNotification);
    estiloEtiqueta (instrucciones, 13.0f, tema::tintaMedia);
    instrucciones.setJustificationType (juce::Justification::topLeft);

    // The path shown here is the same one that pulsarCopiar puts on the clipboard and that
    // refrescarLanzador writes to.
    rutaLanzador.setText (lanzadorResolve().getFullPathName(), juce::dontSendNotification);
    estiloEtiqueta (rutaLanzador, 11.0f, tema::tintaTenue);
}

void PanelPrincipal::pulsarModo()
{
    // Only Natural is asked, since the group leaves Studio as the other case;
    // actualizarDescripcionModo decides in the same way.
    guardarPreferencia ("modo", botonNatural.getToggleState() ? "natural" : "estudio");
    actualizarDescripcionModo();
    mostrarSonoridad();   // an unchosen target follows the mode
}

void PanelPrincipal::actualizarDescripcionModo()
{
    descripcionModo.setText (
        botonNatural.getToggleState()
            ? texto ("Quita el ruido sin regenerar: la voz sigue siendo exactamente la de la persona. Rápido.",
                     "Removes noise without rebuilding: the voice stays exactly the person's own. Fast.")
            : texto ("Regenera la voz como si se grabara en estudio: quita ruido, eco y música. Un guardián vuelve a la versión natural si algo suena raro.",
                     "Rebuilds the voice as if recorded in a studio: removes noise, echo and music. A safeguard falls back to the natural version if anything sounds off."),
        juce::dontSendNotification);
}

void PanelPrincipal::pulsarLimpiador()
{
    // With neither v1 nor v2 on, the choice is the fast cleaner, saved as "rapido".
    guardarPreferencia ("limpiador", botonV1.getToggleState() ? "v1" : botonV2.getToggleState() ? "v2" : "rapido");
    actualizarDescripcionLimpiador();
}

// Brings the buttons into line with the chosen cleaner without saving anything. A value that is
// neither "v1" nor "v2" lands on the fast button.
void PanelPrincipal::mostrarLimpiador()
{
    const auto limpiador = limpiadorElegido();
    (limpiador == "v1" ? botonV1 : limpiador == "v2" ? botonV2 : botonRapida)
        .setToggleState (true, juce::dontSendNotification);
    actualizarDescripcionLimpiador();
}

// Builds the text from the buttons' current state, so it must run after they change. The first
// line describes the selected cleaner; a second one is added only when some cleaner is
// unavailable, whichever is selected.
void PanelPrincipal::actualizarDescripcionLimpiador()
{
    juce::String descripcion;
    if (botonV1.getToggleState())
        descripcion = texto ("v1: más limpia y fiel a la voz, también con público o ruido fuerte.",
                             "v1: cleaner and truer to the voice, even with crowds or loud noise.");
    else if (botonV2.getToggleState())
        descripcion = texto ("v2: restauración profunda.",
                             "v2: deep restoration.");
    else
        descripcion = texto ("Rápida: termina en menos de lo que dura el clip.",
                             "Fast: finishes in less than the clip's length.");

    // Each description takes one line of the two: the second says what the greyed-out cleaners need.
    juce::StringArray notas;
    // One joint sentence replaces two nearly equal ones when both models are missing. Being
    // unavailable is not enough for it: a cleaner can have its model and still not be offered by
    // the engine, and then each reason is given separately.
    if (necesitaV1.isNotEmpty() && necesitaV2.isNotEmpty() && faltaModelo ("v1") && faltaModelo ("v2"))
        notas.add (texto ("v1 y v2 necesitan su modelo en la carpeta de modelos del motor",
                          "v1 and v2 need their model in the engine's models folder"));
    else
    {
        if (necesitaV1.isNotEmpty()) notas.add (necesitaV1);
        if (necesitaV2.isNotEmpty()) notas.add (necesitaV2);
    }
    // With only v1 lacking its model, the second line is its own sentence plus the full stop added
    // here; two separate reasons are joined by a dot.
    if (! notas.isEmpty())
        descripcion << "\n" << notas.joinIntoString (juce::String::fromUTF8 (" · ")) << ".";
    descripcionLimpiador.setText (descripcion, juce::dontSendNotification);
}

void PanelPrincipal::pulsarAjustar()
{
    // The button has already toggled itself by the time of the click, so this is the new value.
    const bool encendido = botonAjustar.getToggleState();
    guardarPreferencia ("ajustar", encendido);
    mostrarAjustar (encendido);
}

void PanelPrincipal::mostrarAjustar (bool encendido)
{
    // Also called while the options are being prepared; not notifying keeps this from triggering
    // pulsarAjustar, which would save the preference again.
    botonAjustar.setToggleState (encendido, juce::dontSendNotification);
    botonAjustar.setButtonText (encendido ? texto ("Ajustar al terminar: sí", "Adjust when done: on")
                                          : texto ("Ajustar al terminar: no", "Adjust when done: off"));
}

void PanelPrincipal::pulsarCopiar()
{
    juce::SystemClipboard::copyTextToClipboard (lanzadorResolve().getFullPathName());
    botonCopiar.setButtonText (texto ("Copiada", "Copied"));

    // The label returns after 1.5 seconds, when the panel may be gone. The lambda carries its own
    // copy of vivo and checks it before touching any member.
    juce::Timer::callAfterDelay (1500, [this, panelVivo = vivo]
    {
        if (*panelVivo)
            botonCopiar.setButtonText (texto ("Copiar ruta", "Copy path"));
    });
}
