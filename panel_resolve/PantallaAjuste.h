#pragma once

#include "panel_resolve/Disposicion.h"
#include "pistas/Previa.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The adjust screen of the Resolve panel: the intensity and background sliders, listening through the
// preview player, the original-only switch, seeking, another cleaner, "don't ask again" and Apply. A
// transparent component over the whole panel (panel coordinates) that takes no clicks itself, only its
// controls do; the panel draws the rest of the screen. The panel owns it and hears from it through the
// callbacks. Message thread only; the player's mixer is driven through its atomics (pistas/Previa.h).
class PantallaAjuste final : public juce::Component
{
public:
    struct Avisos
    {
        std::function<void()> alAplicar;                                // the Apply button
        std::function<void (const juce::String& nombre)> alCambiarLimpiador;
        std::function<void (bool soloOriginal)> alCambiarOriginal;      // "Hear the original" toggled
        std::function<void()> alCambiar;                                // something the panel draws changed
    };

    // `modo` ("estudio" or "natural") decides whether the intensity counts; `aspecto` is the panel's
    // look-and-feel for every control.
    PantallaAjuste (const juce::String& modo, juce::LookAndFeel& aspecto, Avisos avisos);
    ~PantallaAjuste() override;

    // The player for the screen about to be shown (null: the screen is shown without one).
    void ponerPrevia (std::unique_ptr<Previa> previa);
    // Shows the controls with these values (0..100) and the switch and checkbox off.
    void mostrar (double intensidad, double fondo);
    // Hides the controls and drops the player.
    void ocultar();
    bool activa() const noexcept            { return mostrada; }

    // Sets both sliders, telling their listeners as `aviso` says (the scripted checks move them).
    void ponerValores (double intensidad, double fondo, juce::NotificationType aviso);
    double intensidad() const               { return deslizadorIntensidad.getValue(); }
    double fondo() const                    { return deslizadorFondo.getValue(); }
    bool sinPreguntar() const               { return noPreguntar.getToggleState(); }

    void alternarReproduccion();
    // Brings the play button's icon and title in line with the player (once per frame).
    void seguirReproduccion();
    // Seeks to panel x `x` on the timeline; kept as pending without a player.
    void buscarEn (int x);
    void ponerPosicionPendiente (double fraccion)   { posicionPendiente = fraccion; }
    // The playhead fraction 0..1: the player's position, or the pending seek.
    double cabezal() const;

    // What the drawing shows of the player: whether it has an output, its state (-1 failed, 0 opening,
    // 1 open), and whether it plays.
    struct Escucha
    {
        bool conSalida = false;
        int estadoSalida = 0;
        bool sonando = false;
    };
    Escucha escucha() const;
    bool conPrevia() const noexcept         { return reproductor != nullptr; }
    Previa* previa() noexcept               { return reproductor.get(); }

    void disponer (const Disposicion& d);

private:
    void actualizarMezcla();
    void cambiarOriginal();
    juce::Array<juce::Component*> controles();

    const juce::String modo;
    Avisos avisos;
    juce::TextButton botonAplicar, botonReproducir, botonOriginal;
    std::array<juce::TextButton, 3> botonesLimpiador;
    juce::Slider deslizadorIntensidad, deslizadorFondo;
    juce::ToggleButton noPreguntar;
    std::unique_ptr<Previa> reproductor;
    double posicionPendiente = 0.0;
    bool mostrada = false;

    friend struct AccesoPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PantallaAjuste)
};
