#pragma once

#include "motor/Informe.h"
#include "motor/ProcesoMotor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One run of the enhancement engine for one clip, on a thread of its own named "velora-estudio". It waits
// until no other clip engine runs (in this process or, per user, in any other), starts the engine, reads its
// line protocol and reports progress, stage texts and one final verdict to the message thread. An engine
// whose script declares "--servir" is not started per clip: the job goes to the process's one serving engine
// (motor/MotorServido.h) and this thread reads its lines from there.
// A remix run (`mezclar`) blends stems already delivered and waits for nobody.
//
// Owned by a panel, which builds it on the message thread, sets the fields and callbacks below, calls
// startThread() once, and may call cancelar() at any time. The callbacks run on the message thread, in the
// order the job posted them, only while `*vivo` holds. A job is never restarted.
class Trabajo final : public juce::Thread
{
public:
    // Message thread. Nothing starts here; the engine's environment is fixed here, once, so the job thread
    // never has to change the process environment.
    Trabajo (juce::File entrada, juce::File salida, juce::String modo);

    // Message thread: stops delivery, kills the engine and waits (up to 4 s) for run() to return.
    ~Trabajo() override;

    // Set before startThread(); not changed while the thread runs.
    std::function<void (double)> alProgreso;                              // each progress value, 0 to 1
    std::function<void (const juce::String&)> alEtapa;                   // each stage text, as the engine wrote it
    std::function<void (bool ok, const juce::String& mensaje)> alFin;    // once, last; mensaje empty when ok
    juce::File carpetaPistas;       // stems folder: after "--pistas", or the source of a remix
    bool mezclar = false;           // remix run from the stems in carpetaPistas
    double intensidad = 100.0;      // remix, 0 to 100
    double fondo = 0.0;             // remix, 0 to 100
    bool mezclaServida = false;     // a remix goes to the serving engine too (a batch's own remixes); others
                                    // never wait behind clips
    juce::String limpiador;         // the cleaner asked for ("rapido", "v1", "v2"); empty: the saved choice
    juce::String sonoridad;         // the loudness target asked for ("-16" … "mantener"); empty: the saved choice

    std::atomic<bool> pistasOk { false };   // the engine reported "PISTAS ok"; read by the owner after alFin

    // The engine's report of this run (its last valid "INFORME" line); read by the owner after alFin.
    std::optional<InformeClip> informe() const;

    const juce::File entrada;
    const juce::File salida;        // may equal entrada
    const juce::String modo;        // "estudio" or "natural"

    std::atomic<bool> cancelado { false };
    // Cleared by the owner before it destroys the job (and by the destructor): queued notifications are dropped.
    const std::shared_ptr<std::atomic<bool>> vivo = std::make_shared<std::atomic<bool>> (true);

    // Message thread, any time: the job ends through its normal end with the cancel message.
    void cancelar();

    // The engine's command line, one argument per element. Reads the installation paths and the cleaner
    // choice now, as run() does when the locks are held.
    juce::StringArray argumentos() const;

    // The environment each engine receives: the process's own, with the thread limits and the models folder.
    const std::vector<std::string>& entornoDelMotor() const noexcept   { return entornoMotor; }

    // Shared by every clip job of the process; tried, never waited on.
    static std::mutex& unoPorProceso();

    void run() override;

private:
    void avisarProgreso (double valor);
    void avisarEtapa (const juce::String& etapa);
    void avisarFin (bool ok, const juce::String& mensaje);

    void recibirInforme (const juce::String& json);

    struct Lectura
    {
        bool listo = false;
        juce::String ultimoError;
    };
    void leerLinea (const juce::String& linea, Lectura& lectura);
    void terminarLectura (const Lectura& lectura);
    void correrServido();
    juce::StringArray argumentosServidos() const;

    juce::CriticalSection candadoProceso;   // guards proceso
    juce::CriticalSection candadoInforme;   // guards informeRecibido
    std::optional<InformeClip> informeRecibido;
    std::unique_ptr<ProcesoMotor> proceso;
    const std::vector<std::string> entornoMotor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Trabajo)
};
