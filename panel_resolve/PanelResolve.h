#pragma once

#include "aspecto/Aspecto.h"
#include "motor/EstimacionTiempo.h"
#include "motor/Trabajo.h"
#include "panel_resolve/Dibujo.h"
#include "panel_resolve/ImagenesEspectro.h"
#include "panel_resolve/Paleta.h"
#include "panel_resolve/Repintado.h"
#include "panel_resolve/Resorte.h"
#include "pistas/Previa.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace estudio_mac { struct Vidrio; }

// The panel that serves one clip from start to close: it runs the engine job, follows its progress and
// stages, decides whether the user adjusts the result, hands the result over to its destination, shows the
// outcome and closes itself with a short fade. A VentanaFlotante owns it; it owns its jobs, its preview
// player and its work folder.
//
// Everything here runs on the message thread: construction, component callbacks, the frame callback, job
// callbacks and the second half of every background task (which checks `vivo` first). Members are public:
// the floating window, the drawing and the scripted checks read and set them directly.
class PanelResolve final : public juce::Component
{
public:
    // With `procesar` the clip is read and the engine job starts at once; without it nothing runs (the
    // scripted checks set states by hand). An empty `destino` means the result replaces `entrada`.
    PanelResolve (juce::File entrada, bool procesar, juce::File destino);
    ~PanelResolve() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;          // DibujoPanel.cpp
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // Flow.
    void arrancarTrabajo();
    void recibirProgreso (double p);
    void recibirEtapa (const juce::String& etapa);
    void motorTermino (bool ok, const juce::String& mensaje);
    void terminar (bool ok, const juce::String& mensaje);
    void cancelarOCerrar();
    void fotograma (double segundos);               // one display frame at time `segundos`
    void actualizarAparicion();
    double cabezalAhora() const;                    // playhead fraction 0..1 as the strip shows it
    Visible visibleAhora() const;                   // what the frame callback compares (PanelRepintado.cpp)
    float escalaDispositivo() const;                // device pixels per panel pixel on the current display
    juce::String tituloEstado() const;              // the title of the current state
    int numeroPasos() const                         { return pasos.size(); }

    // Adjust screen.
    void armarAjuste();
    void mostrarAjuste (double intensidad, double fondo);
    void actualizarMezcla();
    void alternarReproduccion();
    void actualizarBotonReproducir();
    void cambiarOriginal();
    void buscarEn (int x);
    void pulsarAplicar();
    void cancelarAjuste();
    void cambiarLimpiador (const juce::String& nombre);
    void ocultarAjuste();

    // Hand-over.
    void aplicar (double intensidad, double fondo);
    void mezclaTermino (bool ok, const juce::String& mensaje);
    void copiarResultado (const juce::String& nota);
    void resultadoCopiado (bool ok, const juce::String& nota);
    juce::File resultadoSinAjustar() const;         // the engine's result in the work folder
    juce::File resultadoMezcla() const;             // where a remix writes before it is handed over

    std::function<void()> alCerrar;
    std::function<void (const juce::String&)> alEvento;
    std::shared_ptr<std::atomic<bool>> vivo = std::make_shared<std::atomic<bool>> (true);
    juce::File entrada;
    juce::File destino;
    juce::String modo;
    bool movimientoReducido = false;
    juce::StringArray pasos;
    int pasoActual = 0;
    std::vector<float> espectroAntes, espectroDespues;
    ImagenesEspectro imagenesEspectro;
    double duracionClip = 0.0;
    Paleta paleta;
    AspectoPanel aspecto { &paleta };
    juce::TextButton botonCancelar, botonAplicar, botonReproducir, botonOriginal;
    std::array<juce::TextButton, 3> botonesLimpiador;
    juce::String limpiador { "rapido" };
    juce::Slider deslizadorIntensidad, deslizadorFondo;
    juce::ToggleButton noPreguntar;
    int modoAjuste = 0;
    juce::File carpetaAjuste;
    std::unique_ptr<Previa> previa;
    std::unique_ptr<Trabajo> trabajoMezcla;
    bool ajustando = false, aplicando = false, buscando = false;
    double posicionPendiente = 0.0;
    juce::ComponentDragger arrastre;
    estudio_mac::Vidrio* vidrio = nullptr;
    bool vidrioSimulado = false;
    juce::Image fondoTarjeta;
    bool sombraEnCamino = false;                    // the card shadow is being rendered on a background thread
    CapaFija capaFija;                              // shadow, card, header and strip box at device resolution
    Visible pintado;                                // what the frame callback last asked to be repainted
    std::unique_ptr<Trabajo> trabajo;
    bool terminado = false, exito = false, fueCancelado = false, esperando = false, cerrando = false,
         salidaPedida = false;
    juce::String resumen;
    juce::String aviso;
    juce::String notaAjuste;                        // why saved adjust values were left unapplied, if so
    // The progress figure and time-left estimate of the running job; the names below are its fields.
    EstimacionTiempo estimacion;
    double& inicioMs = estimacion.inicioMs;
    double& ultimoProgreso = estimacion.ultimoProgreso;
    double& ultimoProgresoSeg = estimacion.ultimoProgresoSeg;
    double& segundosRestantes = estimacion.segundosRestantes;
    double ultimoFotograma = 0.0;
    Resorte aparicion, progresoVisible, revelado, hecho;

    bool yaPintado = false;                         // the first paint has been logged

    // Told of every region the frame callback asks to repaint (panel coordinates); tests watch it.
    std::function<void (juce::Rectangle<int>)> alRepintar;

    // Shows a saved destination in the file browser; replaceable so that tests can watch it.
    std::function<void (const juce::File&)> revelar;

private:
    // Off the desktop (scripted captures, tests), or on one without an X server, the display attachment
    // never fires, so a timer takes over the frame callback there; while the display's frames come it only
    // looks in a few times a second.
    struct RelojSinPantalla final : juce::Timer
    {
        explicit RelojSinPantalla (PanelResolve& p) : panel (p) {}
        void timerCallback() override;
        PanelResolve& panel;
        double ultimaPantalla = -1.0;   // time of the display's last frame callback; -1: none yet
    };

    // The fade-out that follows a success, on a timer of the panel's own: a panel closed sooner takes it
    // along instead of leaving a delayed call behind.
    struct Desvanecer final : juce::Timer
    {
        explicit Desvanecer (PanelResolve& p) : panel (p) {}
        void timerCallback() override;
        PanelResolve& panel;
    };

    void entregar (const juce::File& origen, const juce::String& nota);
    void prepararPrimerFotograma();
    void avanzarBrillo();
    void repintarLoQueCambio();
    void leerResultado (const juce::File& archivo, bool mostrarAlLlegar);

    RelojSinPantalla reloj { *this };
    Desvanecer desvanecer { *this };
    juce::VBlankAttachment pantalla;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelResolve)
};

// The seconds of the high-resolution clock the frame callback is driven with.
double segundosAhora();
