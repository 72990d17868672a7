/*
 * Runs the controls with which the user tunes a cleaned clip while hearing it. Slider and toggle
 * changes are written into the mixer of the preview player, which this component owns, and the
 * panel is then told through the callbacks in `avisos`. The player may be absent, so whatever
 * touches it tests for null first, and seeking falls back on a pending fraction. A player is
 * handed over with ponerPrevia before mostrar, which pushes the slider values into it; ocultar
 * destroys it.
 */
#include "panel_resolve/PantallaAjuste.h"
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"

namespace
{
    struct Limpiador { const char* nombre; const char* es; const char* en; const char* ayudaEs; const char* ayudaEn; };

    // Matched by index with botonesLimpiador, so there must be at least as many entries here as
    // buttons. `nombre` is the key compared with the chosen cleaner and passed to the callback;
    // the other strings are only shown.
    const Limpiador limpiadores[] = {
        { "rapido", "Rápida", "Fast",
          "Termina en menos de lo que dura el clip", "Finishes in less than the clip's length" },
        { "v1", "v1", "v1",
          "Más fiel con ruido fuerte", "Truer with loud noise" },
        { "v2", "v2", "v2",
          "Restauración profunda", "Deep restoration" },
    };

    // The controls keep no keyboard focus: Return, Space and Esc must always reach the panel.
    void prepararControl (juce::Component& c, juce::LookAndFeel& aspecto)
    {
        c.setLookAndFeel (&aspecto);
        c.setWantsKeyboardFocus (false);
        c.setMouseClickGrabsKeyboardFocus (false);
    }

    void prepararDeslizador (juce::Slider& s, double valorDobleClic, const juce::String& titulo)
    {
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (0.0, 100.0, 1.0);
        // Double-click and Alt-click both return the slider to this value: 100 for intensity, 0
        // for background.
        s.setDoubleClickReturnValue (true, valorDobleClic, juce::ModifierKeys::altModifier);
        s.setTitle (titulo);
    }
}

PantallaAjuste::PantallaAjuste (const juce::String& modoIn, juce::LookAndFeel& aspecto, Avisos avisosIn)
    : modo (modoIn), avisos (std::move (avisosIn))
{
    // Clicks between the controls fall through to whatever lies behind; only the child controls
    // take the mouse.
    setInterceptsMouseClicks (false, true);

    for (auto* c : controles())
    {
        prepararControl (*c, aspecto);
        // Added hidden: nothing appears until mostrar turns the controls on.
        addChildComponent (*c);
    }

    botonAplicar.setButtonText (texto ("Aplicar", "Apply"));
    botonAplicar.getProperties().set ("principal", true);
    botonAplicar.onClick = [this] { if (avisos.alAplicar) avisos.alAplicar(); };

    botonReproducir.getProperties().set ("icono", "play");
    botonReproducir.setTitle (texto ("Reproducir", "Play"));
    botonReproducir.onClick = [this] { alternarReproduccion(); };

    botonOriginal.setButtonText (texto ("Oír el original", "Hear the original"));
    botonOriginal.setClickingTogglesState (true);
    botonOriginal.onClick = [this] { cambiarOriginal(); };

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

        boton.setButtonText (texto (datos.es, datos.en));
        boton.setTooltip (texto (datos.ayudaEs, datos.ayudaEn));
        boton.setClickingTogglesState (true);
        // Buttons of one parent that share a group id exclude each other, so lighting one cleaner
        // puts out the rest. The number only has to differ from that of other groups among these
        // siblings.
        boton.setRadioGroupId (7, juce::dontSendNotification);
        boton.setEnabled (limpiadorDisponible (nombre));
        // Set without notification, so marking the initial choice does not call
        // alCambiarLimpiador.
        boton.setToggleState (nombre == elegido, juce::dontSendNotification);
        boton.onClick = [this, nombre] { if (avisos.alCambiarLimpiador) avisos.alCambiarLimpiador (nombre); };
    }
}

// The player goes first, while the controls still exist. The controls then let go of the look,
// which belongs to the caller; JUCE asserts when a LookAndFeel is destroyed while still in use.
PantallaAjuste::~PantallaAjuste()
{
    reproductor.reset();
    for (auto* c : controles())
        c->setLookAndFeel (nullptr);
}

juce::Array<juce::Component*> PantallaAjuste::controles()
{
    juce::Array<juce::Component*> todos { &botonAplicar, &botonReproducir, &botonOriginal, &deslizadorIntensidad,
                                          &deslizadorFondo, &noPreguntar };
    for (auto& b : botonesLimpiador)
        todos.add (&b);
    return todos;
}

// Takes ownership and destroys any earlier player. The slider values are not sent here: they reach
// the new mixer at the next actualizarMezcla, which mostrar calls.
void PantallaAjuste::ponerPrevia (std::unique_ptr<Previa> previaIn)
{
    reproductor = std::move (previaIn);
}

void PantallaAjuste::mostrar (double intensidadIn, double fondoIn)
{
    mostrada = true;
    // Both sliders are set silently, so the mixer gets the pair in one go below instead of once
    // per slider. The slider rounds to whole steps and clamps to 0..100, so 62.4 becomes 62.
    deslizadorIntensidad.setValue (intensidadIn, juce::dontSendNotification);
    deslizadorFondo.setValue (fondoIn, juce::dontSendNotification);
    botonOriginal.setToggleState (false, juce::dontSendNotification);
    noPreguntar.setToggleState (false, juce::dontSendNotification);

    if (reproductor != nullptr)
        actualizarMezcla();

    for (auto* c : controles())
        c->setVisible (true);
    // Must follow the loop, which shows every control: intensity has an effect only in the
    // "estudio" mode.
    deslizadorIntensidad.setVisible (modo == "estudio");
}

void PantallaAjuste::ocultar()
{
    // Playback ends with the player, and cabezal falls back on the pending fraction. Showing the
    // screen with sound again takes a new ponerPrevia.
    reproductor.reset();
    mostrada = false;
    for (auto* c : controles())
        c->setVisible (false);
}

// With a notifying `aviso`, each slider whose value changes runs actualizarMezcla; with
// dontSendNotification the mixer keeps its old values.
void PantallaAjuste::ponerValores (double intensidadIn, double fondoIn, juce::NotificationType aviso)
{
    deslizadorIntensidad.setValue (intensidadIn, aviso);
    deslizadorFondo.setValue (fondoIn, aviso);
}

void PantallaAjuste::actualizarMezcla()
{
    if (reproductor != nullptr)
    {
        auto& mezclador = *reproductor->mezclador;
        // Sliders count in percent and the mixer in fractions: 35 is stored as 0.35. Outside
        // "estudio" the intensity is fixed at 1, whatever the hidden slider holds.
        mezclador.intensidad.store (modo == "estudio" ? static_cast<float> (deslizadorIntensidad.getValue() / 100.0) : 1.0f);
        mezclador.fondo.store (static_cast<float> (deslizadorFondo.getValue() / 100.0));
    }
    if (avisos.alCambiar)
        avisos.alCambiar();
}

void PantallaAjuste::alternarReproduccion()
{
    if (reproductor == nullptr)
        return;
    // Only the player is switched here; the button's icon changes later, when seguirReproduccion
    // reads the mixer's flag.
    reproductor->reproducir (! reproductor->mezclador->sonando.load());
    if (avisos.alCambiar)
        avisos.alCambiar();
}

void PantallaAjuste::seguirReproduccion()
{
    if (! mostrada || reproductor == nullptr)
        return;

    const bool sonando = reproductor->mezclador->sonando.load();
    const juce::String icono (sonando ? "pausa" : "play");
    // The icon property doubles as the memory of what was last shown, so repeated calls repaint
    // the button only when playback has started or stopped.
    if (botonReproducir.getProperties()["icono"].toString() != icono)
    {
        botonReproducir.getProperties().set ("icono", icono);
        botonReproducir.setTitle (sonando ? texto ("Pausa", "Pause") : texto ("Reproducir", "Play"));
        botonReproducir.repaint();
    }
}

void PantallaAjuste::cambiarOriginal()
{
    // The button has already toggled itself when onClick runs, so this is the new state.
    const bool soloOriginal = botonOriginal.getToggleState();
    if (reproductor != nullptr)
        reproductor->mezclador->soloOriginal.store (soloOriginal);
    if (avisos.alCambiarOriginal)
        avisos.alCambiarOriginal (soloOriginal);
}

void PantallaAjuste::buscarEn (int x)
{
    const double f = disposicion::fraccionBusqueda (x);
    // The fraction becomes a sample index: 0.25 of 480000 samples is 120000. Without a player the
    // fraction itself is kept, for cabezal to report.
    if (reproductor != nullptr)
        reproductor->mezclador->posicion.store (static_cast<juce::int64> (f * static_cast<double> (reproductor->mezclador->muestras)));
    else
        posicionPendiente = f;
    if (avisos.alCambiar)
        avisos.alCambiar();
}

double PantallaAjuste::cabezal() const
{
    double cabezal = posicionPendiente;
    if (reproductor != nullptr)
    {
        const auto muestras = reproductor->mezclador->muestras;
        // The divisor is at least 1, so an empty clip does not divide by zero. Position 120000 of
        // 480000 gives 0.25, and the clamp below holds positions outside the clip within 0..1.
        cabezal = static_cast<double> (reproductor->mezclador->posicion.load())
                  / static_cast<double> (muestras < 2 ? 1 : muestras);
    }
    return juce::jlimit (0.0, 1.0, cabezal);
}

// A snapshot of the player. Without one the defaults of Escucha are returned; with a player but no
// audio output, estadoSalida is 0.
PantallaAjuste::Escucha PantallaAjuste::escucha() const
{
    Escucha e;
    if (reproductor != nullptr)
    {
        e.conSalida = reproductor->salidaAudio != nullptr;
        e.estadoSalida = e.conSalida ? estudio_mac::estadoSalida (*reproductor->salidaAudio) : 0;
        e.sonando = reproductor->mezclador->sonando.load();
    }
    return e;
}

void PantallaAjuste::disponer (const Disposicion& d)
{
    botonAplicar.setBounds (d.aplicar);
    botonReproducir.setBounds (d.reproducir);
    deslizadorIntensidad.setBounds (d.intensidad);
    deslizadorFondo.setBounds (d.fondo);
    botonOriginal.setBounds (d.original);
    noPreguntar.setBounds (d.noPreguntar);
    for (size_t i = 0; i < botonesLimpiador.size(); ++i)
        botonesLimpiador[i].setBounds (d.limpiador[i]);
}
