#pragma once

#include "motor/CandadoMotor.h"
#include "motor/LineasMotor.h"
#include "motor/ProcesoMotor.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One enhancement engine in serve mode ("--servir" in its script) for every clip job of this application: the
// engine imports its libraries once and runs job after job (several at once when it may use several cores),
// each tagged with its id. A `Trabajo` hands its job over here instead of starting an engine of its own and
// goes on reading its own lines, cancelling and reporting as before (motor/Trabajo.h).
//
// The server holds both engine locks (this process's and the machine's, CandadoMotor) while its engine runs,
// and runs it while jobs or reservations keep it (a batch or a queue with clips left). Between two clips it
// lets an instance that waits for the lock go first: it sends nothing new, lets its jobs end, stops the
// engine, and waits for the lock again. An engine that dies fails the jobs it had, once each, and a new one
// takes the rest. Its own thread, "velora-servicio", does all of this; the methods below are thread-safe.
class MotorServido final : private juce::Thread
{
public:
    // One job as its owner sees it: the engine's lines for it and how it ended.
    class Pedido final
    {
    public:
        // Waits up to `esperaMs` for news; moves the job's lines (the "@<id> " tag removed) into `lineas`.
        // True once the job has ended; `lineas` then holds its last lines.
        bool esperar (int esperaMs, std::vector<juce::String>& lineas);

        bool esperandoTurno() const;    // the job waits for another instance's engine
        bool terminado() const;
        bool motorCaido() const;        // it ended because its engine died, without a final line
        // Not 0 when it ended unrun because the engine lock cannot be used: the errno (CandadoMotor::error).
        int errorDeCandado() const;
        int id() const noexcept         { return numero; }

    private:
        friend class MotorServido;

        int numero = 0;
        std::string orden;              // the "TRABAJO" line, sent once the engine has room
        bool mezcla = false;
        std::vector<std::string> entorno;

        mutable std::mutex candado;
        std::condition_variable aviso;
        std::vector<juce::String> recibidas;
        bool fin = false, caido = false, turno = false;
        int candadoInutil = 0;
        bool enviado = false, cancelar = false, cancelEnviado = false;
        double cancelMs = 0.0;
    };

    // The process's server, made on first use; it lives while a job or a holder keeps a pointer to it.
    static std::shared_ptr<MotorServido> obtener();

    // The server if one is alive now.
    static std::shared_ptr<MotorServido> existente();

    ~MotorServido() override;

    // Queues a job: `argumentos` is the engine's argument list after the script (as a clip run or a remix takes
    // it), `entorno` the environment an engine gets (the first job's starts it). Remixes go before waiting clips.
    std::shared_ptr<Pedido> enviar (const juce::StringArray& argumentos, bool mezcla, const std::vector<std::string>& entorno);

    // Ends the job as soon as possible: a waiting one at once, a running one through the engine (and, when it
    // does not answer within a few seconds, by stopping that engine).
    void cancelar (const std::shared_ptr<Pedido>& pedido);

    // The job line for `id` and `argumentos`: "TRABAJO <id> <JSON array of strings>" with a line feed. Only
    // quote, backslash and control characters are escaped; the rest stays UTF-8.
    static std::string lineaTrabajo (int id, const juce::StringArray& argumentos);

    // How many engines this server has started, for the log and tests.
    int arranques() const;

    static constexpr int esperaCancelarMs = 3000;

private:
    MotorServido();
    void run() override;

    bool tomarCandados();
    void soltarCandados();
    bool arrancar();
    void pararMotor();
    void leerSalida();
    void repartir();
    void atenderCancelaciones();
    void motorCaido (const juce::String& causa);
    void fallarPorCandado (int numeroError);
    void terminar (const std::shared_ptr<Pedido>& p, bool caido);
    void enTurno (bool esperando);
    void lineaDelMotor (const juce::String& linea);

    mutable std::mutex candado;                             // guards the queues below
    std::condition_variable hayTrabajo;
    std::deque<std::shared_ptr<Pedido>> pendientes;         // not sent yet
    std::vector<std::shared_ptr<Pedido>> enVuelo;           // sent, no final line yet
    std::vector<std::string> entornoArranque;
    int siguienteId = 1;
    int motoresArrancados = 0;

    // The server's thread only.
    std::unique_ptr<ProcesoMotor> motor;
    CandadoMotor candadoMaquina;
    CandadoMotor::Espera espera;
    bool tengoMutex = false;
    bool sirviendo = false;         // the engine said "SIRVIENDO 1"
    bool cediendo = false;          // lets another instance go before the next clip
    int capacidad = 1;              // jobs at once in this engine
    int caidasSeguidas = 0;
    juce::String ultimoErrorSuelto; // an untagged "ERROR" line (an engine that fails before serving)
    LectorLineas lector;
    int lineasSueltas = 0;          // untagged lines logged from this engine
    double cedidoDesdeMs = 0.0;     // since when a waiting instance has been let go first
    double ultimaMiradaMs = 0.0;    // the last look for waiting instances while serving
    juce::int64 turnoDesde = 0;     // since when this turn was waited for (0: taken without waiting)
    bool unoHecho = false;          // a job has ended in this turn

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MotorServido)
};
