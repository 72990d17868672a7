#pragma once

#include "motor/EstimacionTiempo.h"
#include "motor/Trabajo.h"
#include "panel_resolve/Resorte.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The working view of the Resolve panel: the engine job of the current run, the steps it goes through, the
// wait for another clip's engine, the progress shown with its time-left estimate, and the notes the engine
// leaves for the summary. The panel owns it and hears from it only through the two callbacks. Message
// thread only (the job's notifications arrive there, Trabajo.h).
class VistaTrabajo final
{
public:
    struct Avisos
    {
        std::function<void()> alCambiar;                                   // something shown changed: repaint
        std::function<void (bool ok, const juce::String& mensaje)> alFin;  // the job's end (Trabajo::alFin)
    };

    // `modo` ("estudio" or "natural") gives the step labels.
    VistaTrabajo (const juce::String& modo, Avisos avisos);
    ~VistaTrabajo();

    // Starts a job for `entrada` writing `salida` (with stems into `carpetaPistas` when that is not empty); a
    // job already there is dropped first, its pending notifications with it. The cleaner is the saved one.
    // With `preparar` (the engine's copy of the clip to make), the job is built now and its engine started
    // once `preparar` has returned on a background task: an empty text, or the message the job then ends
    // with (through alFin) instead.
    void arrancar (const juce::File& entrada, const juce::File& salida, const juce::String& modo,
                   const juce::File& carpetaPistas, std::function<juce::String()> preparar = {});
    // Asks the running job to stop; it then ends through alFin with the cancel message.
    void cancelar();
    // No notification of the job arrives any more (the owner is going, or drops the run).
    void silenciar();
    // Silences and destroys the job, which stops its engine.
    void detener();
    // Back to the first step with no estimate and no notes, the progress heading for 0 (another cleaner).
    void reiniciar();

    // The job's progress (0..1) and stage texts: the steps, the wait and the engine's notes follow them.
    void recibirProgreso (double p);
    void recibirEtapa (const juce::String& etapa);

    // Every step done: the progress heads for the end.
    void completar();

    // One display frame of `dt` seconds. While `siguiendo` (the job runs and nothing else holds the panel) the
    // shown target and the time left creep on from the reports; the progress spring then steps (it jumps with
    // `saltar`). Returns whether the spring moved.
    bool fotograma (double dt, bool siguiendo, bool saltar);

    // A state shown without a job (scripted pictures): step `paso`, progress `progreso` reached at once,
    // `segundos` left.
    void mostrarFijo (int paso, double progreso, double segundos);
    // The progress shown at its target at once.
    void asentar()                                  { progresoVisible.llegar(); }

    bool hayTrabajo() const noexcept                { return trabajo != nullptr; }
    bool pistasEntregadas() const;                  // the job reported its stems (read after its end)
    const juce::String& limpiador() const noexcept  { return limpiadorRonda; }

    const juce::StringArray& pasos() const noexcept { return etiquetas; }
    int pasoActual() const noexcept                 { return paso; }
    bool esperando() const noexcept                 { return enEspera; }
    double progreso() const noexcept                { return progresoVisible.valor; }
    double segundosRestantes() const noexcept       { return estimacion.segundosRestantes; }
    const juce::String& notaMotor() const noexcept  { return nota; }
    // What the engine measured on its result (read after the job's end).
    std::optional<InformeClip> informe() const      { return trabajo != nullptr ? trabajo->informe() : std::nullopt; }

    // How fast the shown figure may creep past the last report, per second: 0.5 %, under three pixels of
    // the strip; a slow engine's reports (0.15 % a second on a long clip) are within it.
    static constexpr double arrastreMaximo = 0.005;

private:
    void salirDeEspera();

    Avisos avisos;
    juce::StringArray etiquetas;
    int paso = 0;
    bool enEspera = false;
    juce::String nota;                  // the engine's note for the summary ("guardián", channels)
    juce::String limpiadorRonda { "rapido" };
    EstimacionTiempo estimacion;
    Resorte progresoVisible;
    std::unique_ptr<Trabajo> trabajo;

    friend struct AccesoPanel;          // the tests' window on the springs and the estimate

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VistaTrabajo)
};

// The progress target shown for one frame of `dt` seconds: the estimate `estimado`, but no more than
// VistaTrabajo::arrastreMaximo * dt past the previous target `antes` or the last report `informe`,
// whichever is higher; never below `antes`.
double objetivoMostrado (double antes, double estimado, double informe, double dt);
