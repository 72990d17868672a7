/*
 * Polls a child process until it exits, the caller has seen enough or time runs out.
 */
#include "tests/EsperaProceso.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/wait.h>

FinDeProceso esperarProceso (pid_t pid, int limiteMs, const std::function<bool()>& hasta,
                             const std::function<void()>& entretanto)
{
    FinDeProceso r;
    const auto inicio = juce::Time::getMillisecondCounter();
    int estado = 0;
    for (;;)
    {
        if (entretanto)
            entretanto();
        if (::waitpid (pid, &estado, WNOHANG) == pid)
        {
            // Exit status 3 gives 3; an end by SIGKILL (9) gives 137.
            r.codigo = WIFEXITED (estado) ? WEXITSTATUS (estado) : 128 + WTERMSIG (estado);
            break;
        }
        const bool listo = hasta && hasta();
        if (listo || juce::Time::getMillisecondCounter() - inicio > static_cast<juce::uint32> (limiteMs))
        {
            // The negative pid signals the whole group, helpers included; codigo keeps its -1.
            r.agotado = ! listo;
            ::kill (-pid, SIGKILL);
            ::waitpid (pid, &estado, 0);
            break;
        }
        juce::Thread::sleep (20);
    }
    return r;
}
