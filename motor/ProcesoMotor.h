#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <vector>

// One running engine: a child process in a process group of its own, with standard output and standard error
// merged into one pipe that this side reads without blocking. Killing it kills the whole group, so a helper the
// engine started cannot keep the pipe (and the job) alive; the child also gets SIGKILL when the thread that
// started it dies, so no engine outlives the application.
//
// iniciar, leer and terminado: the job thread. matar: any thread (the message thread cancels with it).
class ProcesoMotor final
{
public:
    ProcesoMotor() = default;
    ~ProcesoMotor();   // kills the group if the engine still runs, reaps it, closes the pipe

    // Starts argumentos[0] (an absolute path, PATH is not searched) with exactly `argumentos` as its argv and
    // `entorno` ("NAME=value" entries) as its whole environment. False when the program could not be executed.
    // Its standard input is /dev/null, or with `conEntrada` a pipe this side writes with escribir().
    bool iniciar (const juce::StringArray& argumentos, const std::vector<std::string>& entorno, bool conEntrada = false);

    // Writes all of `datos` to the engine's input, waiting up to `esperaMs` for room in the pipe. False when
    // the engine has no input pipe, closed it (it exited) or did not take the bytes in time. Never raises
    // SIGPIPE. Any thread, one at a time.
    bool escribir (const std::string& datos, int esperaMs);

    // Closes the engine's input: end of input tells a serving engine to finish its jobs and exit.
    void cerrarEntrada();

    static constexpr int finDeSalida = -1;

    // Reads what is available, waiting up to `esperaMs` for something to arrive. Returns the number of bytes
    // read, 0 when nothing came, or finDeSalida once every writer has closed the pipe.
    int leer (char* destino, int maximo, int esperaMs);

    // True once the engine has exited. The first time it sees the exit it kills what is left of the engine's
    // group (while the exited engine still reserves the group's id) and reaps the engine.
    bool terminado();

    // SIGKILL to the engine's whole group, unless it has already been reaped.
    void matar();

    int pid() const noexcept    { return idProceso; }

private:
    std::mutex candado;     // guards the reaping against a kill from another thread (no kill after reaping)
    int idProceso = -1;
    bool recogido = false;
    int tuberia = -1;
    std::mutex candadoEntrada;  // guards entrada against a close during a write
    int entrada = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcesoMotor)
};
