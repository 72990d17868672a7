// The adjust screen of the Resolve panel: intensity and background, listening through the preview player,
// the original-only switch, seeking, another cleaner, apply and cancel. Message thread only.
#include "panel_resolve/PanelResolve.h"
#include "ajustes/Entorno.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "panel_resolve/Disposicion.h"


namespace
{
    // One row of the cleaner table: the key that is saved as the preference and compared with the
    // current choice, then the button text and its tooltip, each in Spanish and English.
    struct Limpiador { const char* nombre; const char* es; const char* en; const char* ayudaEs; const char* ayudaEn; };

    // The order matters: armarAjuste() pairs row i with botonesLimpiador[i], so a new button needs
    // its row here at the same index.
    const Limpiador limpiadores[] = {
        { "rapido", "Rápida", "Fast",
          "Termina en menos de lo que dura el clip", "Finishes in less than the clip's length" },
        { "v1", "v1", "v1",
          "Más fiel con ruido fuerte; tarda varias veces lo que dura el clip",
          "Truer with loud noise; takes several times the clip's length" },
        { "v2", "v2", "v2",
          "Restauración profunda; tarda más de 10 veces lo que dura el clip",
          "Deep restoration; takes over 10 times the clip's length" },
    };

    // The controls keep no keyboard focus: Return, Space and Esc must always reach the panel.
    void prepararControl (juce::Component& c, juce::LookAndFeel& aspecto)
    {
        c.setLookAndFeel (&aspecto);
        c.setWantsKeyboardFocus (false);
        c.setMouseClickGrabsKeyboardFocus (false);
    }

    // Both sliders run from 0 to 100 in whole steps. A double click, or a click with Alt held,
    // returns the slider to valorDobleClic.
    void prepararDeslizador (juce::Slider& s, double valorDobleClic, const juce::String& titulo)
    {
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (0.0, 100.0, 1.0);
        s.setDoubleClickReturnValue (true, valorDobleClic, juce::ModifierKeys::altModifier);
        s.setTitle (titulo);
    }
}

// Builds the controls once and adds them hidden; mostrarAjuste() and ocultarAjuste() then only
// switch their visibility.
void PanelResolve::armarAjuste()
{
    // The casts give the list a single element type, since the controls are of different classes.
    for (juce::Component* c : { static_cast<juce::Component*> (&botonAplicar), static_cast<juce::Component*> (&botonReproducir),
                                static_cast<juce::Component*> (&botonOriginal), static_cast<juce::Component*> (&deslizadorIntensidad),
                                static_cast<juce::Component*> (&deslizadorFondo), static_cast<juce::Component*> (&noPreguntar) })
    {
        prepararControl (*c, aspecto);
        addChildComponent (*c);
    }

    botonAplicar.setButtonText (texto ("Aplicar", "Apply"));
    botonAplicar.getProperties().set ("principal", true);
    botonAplicar.onClick = [this] { pulsarAplicar(); };

    botonReproducir.getProperties().set ("icono", "play");
    botonReproducir.setTitle (texto ("Reproducir", "Play"));
    botonReproducir.onClick = [this] { alternarReproduccion(); };

    botonOriginal.setButtonText (texto ("Oír el original", "Hear the original"));
    // The button flips its own state before onClick runs, so cambiarOriginal() reads the new
    // state.
    botonOriginal.setClickingTogglesState (true);
    botonOriginal.onClick = [this] { cambiarOriginal(); };

    // The reset values, 100 and 0, are the pair that aplicar() delivers as a plain copy, with no
    // remix.
    prepararDeslizador (deslizadorIntensidad, 100.0, texto ("Intensidad", "Intensity"));
    prepararDeslizador (deslizadorFondo, 0.0, texto ("Fondo", "Background"));
    deslizadorIntensidad.onValueChange = [this] { actualizarMezcla(); };
    deslizadorFondo.onValueChange = [this] { actualizarMezcla(); };

    noPreguntar.setButtonText (texto ("Aplicar sin preguntar la próxima vez", "Apply without asking next time"));

    const auto elegido = limpiadorElegido();
    for (size_t i = 0; i < botonesLimpiador.size(); ++i)
    {
        auto& boton = botonesLimpiador[i];
        const auto& datos = limpiadores[i];
        const juce::String nombre (datos.nombre);

        prepararControl (boton, aspecto);
        boton.setButtonText (texto (datos.es, datos.en));
        boton.setTooltip (texto (datos.ayudaEs, datos.ayudaEn));
        boton.setClickingTogglesState (true);
        // The shared group keeps one cleaner lit: choosing another turns the previous one off, and
        // clicking the lit one leaves it on.
        boton.setRadioGroupId (7, juce::dontSendNotification);
        boton.setEnabled (limpiadorDisponible (nombre));
        // Set without a notification, so that showing the current choice doesn't count as a click.
        boton.setToggleState (nombre == elegido, juce::dontSendNotification);
        boton.onClick = [this, nombre] { cambiarLimpiador (nombre); };
        addChildComponent (boton);
    }
}

// Switches the panel to the adjust screen with the given percentages, and reports "ajustar" last,
// once the controls are in place.
void PanelResolve::mostrarAjuste (double intensidad, double fondo)
{
    ajustando = true;
    progresoVisible.objetivo = 1.0;
    revelado.objetivo = 1.0;

    // The values are set silently, so the sliders' callbacks don't run; actualizarMezcla() is
    // called below to pass them to the player in one go.
    deslizadorIntensidad.setValue (intensidad, juce::dontSendNotification);
    deslizadorFondo.setValue (fondo, juce::dontSendNotification);
    botonOriginal.setToggleState (false, juce::dontSendNotification);
    noPreguntar.setToggleState (false, juce::dontSendNotification);

    if (previa != nullptr)
        actualizarMezcla();

    botonCancelar.setEnabled (true);
    botonCancelar.setButtonText (texto ("Cancelar", "Cancel"));

    for (juce::Component* c : { static_cast<juce::Component*> (&botonAplicar), static_cast<juce::Component*> (&botonReproducir),
                                static_cast<juce::Component*> (&botonOriginal), static_cast<juce::Component*> (&deslizadorFondo),
                                static_cast<juce::Component*> (&noPreguntar) })
        c->setVisible (true);
    for (auto& b : botonesLimpiador)
        b.setVisible (true);
    // Intensity can be adjusted only in "estudio"; in other modes the slider stays hidden and its
    // value is ignored.
    deslizadorIntensidad.setVisible (modo == "estudio");

    resized();
    repaint();

    if (alEvento)
        alEvento ("ajustar");
}

void PanelResolve::ocultarAjuste()
{
    for (juce::Component* c : { static_cast<juce::Component*> (&botonAplicar), static_cast<juce::Component*> (&botonReproducir),
                                static_cast<juce::Component*> (&botonOriginal), static_cast<juce::Component*> (&deslizadorIntensidad),
                                static_cast<juce::Component*> (&deslizadorFondo), static_cast<juce::Component*> (&noPreguntar) })
        c->setVisible (false);
    for (auto& b : botonesLimpiador)
        b.setVisible (false);
}

// Passes the sliders to the mixer as fractions, so 35 becomes 0.35. The stores are atomic, so a
// slider can be moved while the sound plays.
void PanelResolve::actualizarMezcla()
{
    if (previa != nullptr)
    {
        auto& mezclador = *previa->mezclador;
        // Outside "estudio" the intensity is fixed at full, matching the 100 that pulsarAplicar()
        // sends, so what is heard is what gets applied.
        mezclador.intensidad.store (modo == "estudio" ? static_cast<float> (deslizadorIntensidad.getValue() / 100.0) : 1.0f);
        mezclador.fondo.store (static_cast<float> (deslizadorFondo.getValue() / 100.0));
    }
    repaint();
}

void PanelResolve::alternarReproduccion()
{
    if (previa == nullptr)
        return;
    previa->reproducir (! previa->mezclador->sonando.load());
    repaint();
}

void PanelResolve::actualizarBotonReproducir()
{
    if (previa == nullptr)
        return;

    // The state comes from the mixer and not from the last click, so the button shows what the
    // player is really doing.
    const bool sonando = previa->mezclador->sonando.load();
    const juce::String icono (sonando ? "pausa" : "play");
    // The icon property doubles as a record of what is shown: while it matches, repeated calls
    // cost no repaint.
    if (botonReproducir.getProperties()["icono"].toString() != icono)
    {
        botonReproducir.getProperties().set ("icono", icono);
        botonReproducir.setTitle (sonando ? texto ("Pausa", "Pause") : texto ("Reproducir", "Play"));
        botonReproducir.repaint();
    }
}

void PanelResolve::cambiarOriginal()
{
    const bool soloOriginal = botonOriginal.getToggleState();
    if (previa != nullptr)
        previa->mezclador->soloOriginal.store (soloOriginal);
    // The picture shows the clip while the untouched recording plays, and the result otherwise.
    revelado.objetivo = soloOriginal ? 0.0 : 1.0;
}

// Moves the playhead to the horizontal position x. With 480000 samples, a fraction of 0.25 lands
// on sample 120000; without a player the fraction itself is kept in posicionPendiente.
void PanelResolve::buscarEn (int x)
{
    const double f = disposicion::fraccionBusqueda (x);
    if (previa != nullptr)
        previa->mezclador->posicion.store (static_cast<juce::int64> (f * static_cast<double> (previa->mezclador->muestras)));
    else
        posicionPendiente = f;
    repaint();
}

void PanelResolve::pulsarAplicar()
{
    // Return can also lead here, so the state is checked rather than relying on the button being
    // visible.
    if (! ajustando)
        return;

    const bool estudio = modo == "estudio";
    const double i = estudio ? deslizadorIntensidad.getValue() : 100.0;
    const double f = deslizadorFondo.getValue();

    // A scripted capture must leave the user's choices alone.
    if (trabajo != nullptr && ! variableConValor ("VELORA_ESTUDIO_CAPTURA"))
    {
        if (estudio)
            guardarPreferencia ("intensidad", i);
        guardarPreferencia ("fondo", f);
        // Only a ticked box is saved; leaving it clear doesn't change the stored preference.
        if (noPreguntar.getToggleState())
            guardarPreferencia ("ajustar", false);
    }

    aplicar (i, f);
}

// Gives up the finished run. The engine's result is still in the work folder at this point, so
// deleting that folder leaves the destination untouched.
void PanelResolve::cancelarAjuste()
{
    // The player is released before the folder its stems were loaded from is deleted.
    previa.reset();
    ajustando = false;
    ocultarAjuste();
    resized();

    carpetaAjuste.deleteRecursively (false);
    carpetaAjuste = juce::File();

    terminar (false, texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was."));
}

// Discards the current run and starts again from the clip with another cleaner. The choice is
// saved first, so it stays even if the new run is canceled.
void PanelResolve::cambiarLimpiador (const juce::String& nombre)
{
    // Clicking the cleaner already in use ends here, so its finished run isn't thrown away.
    if (! ajustando || trabajo == nullptr || nombre == limpiador)
        return;

    guardarPreferencia ("limpiador", nombre);
    juce::Logger::writeToLog ("limpiador cambiado en el panel: " + nombre);

    previa.reset();
    ajustando = false;
    ocultarAjuste();

    *trabajo->vivo = false;
    // The flag is cleared before the job is destroyed, so that its queued notifications are
    // dropped. The folder is deleted after that, because the engine writes into it.
    trabajo.reset();

    carpetaAjuste.deleteRecursively (false);
    carpetaAjuste = juce::File();

    // Nothing measured or drawn for the old run may carry over: its result picture, step,
    // progress, time estimate and notice are all cleared before the new job starts.
    espectroDespues = {};
    pasoActual = 0;
    ultimoProgreso = 0.0;
    segundosRestantes = 0.0;
    ultimoProgresoSeg = 0.0;
    estimacion.vaciarHistorial();
    aviso.clear();
    // Only the targets change, so the progress and the picture glide back to the start instead of
    // jumping.
    progresoVisible.objetivo = 0.0;
    revelado.objetivo = 0.0;

    botonCancelar.setButtonText (texto ("Cancelar", "Cancel"));
    resized();
    repaint();

    arrancarTrabajo();
}
