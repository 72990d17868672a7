#pragma once

#include "aspecto/Aspecto.h"
#include "panel_resolve/ControlEntrega.h"
#include "panel_resolve/Dibujo.h"
#include "panel_resolve/ImagenesEspectro.h"
#include "panel_resolve/Paleta.h"
#include "panel_resolve/PantallaAjuste.h"
#include "panel_resolve/Repintado.h"
#include "panel_resolve/Resorte.h"
#include "panel_resolve/VistaTrabajo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace estudio_mac { struct Vidrio; }

// The panel that serves one clip from start to close: it runs the engine job, follows its progress and
// stages, decides whether the user adjusts the result, hands the result over to its destination, shows the
// outcome and closes itself with a short fade. A VentanaFlotante owns it.
//
// It is the composition of three parts that keep their own state and talk to it through callbacks: the
// working view (VistaTrabajo: the job, its steps and progress), the adjust screen (PantallaAjuste: its
// controls and the preview player) and the hand-over (ControlEntrega: the work folder, the remix, the copy
// into place). The panel itself keeps the outcome, the pictures of the clip and the result, the look, the
// springs of its appearance and the frame clock, and draws everything (PanelPintura.cpp).
//
// Everything here runs on the message thread: construction, component callbacks, the frame callback, job
// callbacks and the second half of every background task (which checks `vivo` first).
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
    void paint (juce::Graphics&) override;          // PanelPintura.cpp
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

    // Adjust screen.
    void armarAjuste();
    void mostrarAjuste (double intensidad, double fondo);
    void pulsarAplicar();
    void cancelarAjuste();
    void cambiarLimpiador (const juce::String& nombre);

    // Hand-over.
    void aplicar (double intensidad, double fondo);
    void copiarResultado (const juce::String& nota);
    void resultadoCopiado (bool ok, const juce::String& nota, const juce::String& fallo);

    // What the panel shows, as its owner, the scripted checks and the tests read it.
    struct Estado
    {
        bool ajustando = false, aplicando = false, terminado = false, exito = false, fueCancelado = false,
             esperando = false, cerrando = false;
        bool conTrabajo = false;                    // an engine run exists (the panel was built with `procesar`)
        bool vidrioSimulado = false;
        juce::String resumen;                       // the text under the title once finished
    };
    Estado estado() const;
    juce::String tituloEstado() const;              // the title of the current state
    int numeroPasos() const                         { return vista.pasos().size(); }
    const juce::File& archivoEntrada() const noexcept   { return entrada; }
    const juce::File& archivoDestino() const noexcept   { return destino; }
    // The panel's alive flag, for calls posted or delayed on its behalf: false once it is gone.
    std::shared_ptr<std::atomic<bool>> vivo() const     { return estaVivo; }

    // What its owner sets.
    void ponerAlCerrar (std::function<void()> f)                        { alCerrar = std::move (f); }
    void ponerAlEvento (std::function<void (const juce::String&)> f)    { alEvento = std::move (f); }
    // Shows a saved destination in the file browser; replaceable so that tests can watch it.
    void ponerRevelar (std::function<void (const juce::File&)> f)       { revelar = std::move (f); }
    // Told of every region the frame callback asks to repaint (panel coordinates); tests watch it.
    void ponerAlRepintar (std::function<void (juce::Rectangle<int>)> f) { alRepintar = std::move (f); }
    // The glass backdrop behind the card (null: none) and whether the palette is the glass one; the
    // floating window hands it over and takes it back.
    void ponerVidrio (estudio_mac::Vidrio* vidrio, bool conVidrio);

    // States set without a run (scripted checks, tests, benchmarks).
    void ponerImagenClip (std::vector<float> espectro, double duracion);
    void ponerImagenResultado (std::vector<float> espectro, bool revelar);
    void simularVidrio();                           // the panel's own glass look, no native backdrop
    void aparecerYa();                              // fully shown at once, no fade
    void asentarResortes();                         // progress, reveal and mark at their targets at once
    void mostrarProgresoFijo (int paso, double progreso, double segundosRestantes);
    void ponerPosicionPendiente (double fraccion)   { ajuste.ponerPosicionPendiente (fraccion); }
    void ponerValoresAjuste (double intensidad, double fondo, juce::NotificationType aviso)
                                                    { ajuste.ponerValores (intensidad, fondo, aviso); }
    Previa* previaAjuste() noexcept                 { return ajuste.previa(); }

    double cabezalAhora() const;                    // playhead fraction 0..1 as the strip shows it
    Visible visibleAhora() const;                   // what the frame callback compares (PanelPintura.cpp)
    float escalaDispositivo() const;                // device pixels per panel pixel on the current display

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

    void prepararPrimerFotograma();
    void avanzarBrillo();
    void repintarLoQueCambio();
    void leerResultado (const juce::File& archivo, bool mostrarAlLlegar);
    bool ajustando() const noexcept                 { return ajuste.activa(); }
    bool aplicando() const noexcept                 { return entrega.aplicando(); }

    // Started before anything else: the first paint needs the font list, which takes a while to make.
    const bool letraPedida;
    const std::shared_ptr<std::atomic<bool>> estaVivo = std::make_shared<std::atomic<bool>> (true);
    const juce::File entrada;
    const juce::File destino;
    const juce::String modo;
    bool movimientoReducido = false;

    std::function<void()> alCerrar;
    std::function<void (const juce::String&)> alEvento;
    std::function<void (juce::Rectangle<int>)> alRepintar;
    std::function<void (const juce::File&)> revelar;

    // The look.
    Paleta paleta;
    AspectoPanel aspecto { &paleta };
    estudio_mac::Vidrio* vidrio = nullptr;
    bool vidrioSimulado = false;
    juce::Image fondoTarjeta;
    bool sombraEnCamino = false;                    // the card shadow is being rendered on a background thread
    CapaFija capaFija;                              // shadow, card, header and strip box at device resolution

    // The pictures of the clip and of the result, and the strip's images of them.
    std::vector<float> espectroAntes, espectroDespues;
    ImagenesEspectro imagenesEspectro;
    double duracionClip = 0.0;

    // The parts; declared in this order so that the job writing into the work folder goes first.
    ControlEntrega entrega;
    VistaTrabajo vista;
    juce::TextButton botonCancelar;
    PantallaAjuste ajuste;
    int modoAjuste = 0;
    juce::String notaAjuste;                        // why saved adjust values were left unapplied, if so

    // The outcome. Where a finished run's summary is made: terminar.
    bool terminado = false, exito = false, fueCancelado = false;
    juce::String resumen;
    juce::String notaEntrega;                       // the hand-over's note for the summary, if any

    // Input, springs and frames.
    bool buscando = false;
    juce::ComponentDragger arrastre;
    bool cerrando = false, salidaPedida = false;
    Resorte aparicion, revelado, hecho;
    double ultimoFotograma = 0.0;
    Visible pintado;                                // what the frame callback last asked to be repainted
    bool yaPintado = false;                         // the first paint has been logged

    RelojSinPantalla reloj { *this };
    Desvanecer desvanecer { *this };
    juce::VBlankAttachment pantalla;

    friend struct AccesoPanel;                      // the tests' window on the springs and the parts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelResolve)
};

// The seconds of the high-resolution clock the frame callback is driven with.
double segundosAhora();
