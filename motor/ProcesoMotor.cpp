#include "motor/ProcesoMotor.h"

#include "ajustes/ListaExec.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    void cerrar (int& fd)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    // Between fork and exec only async-signal-safe calls are allowed: everything is prepared beforehand.
    [[noreturn]] void enElHijo (pid_t padre, int escritura, int aviso, int lectura, char* const* argv, char* const* envp)
    {
        ::setpgid (0, 0);
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != padre)   // the parent died before the death signal was armed
            ::_exit (127);

        // Both pipe ends are first moved above 2: started with a standard stream closed, a pipe may have got
        // descriptor 0, 1 or 2 and would be overwritten (or keep close-on-exec) in the dup2 calls below.
        const int origenEntrada = lectura >= 0 ? lectura : ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        const int entradaHijo = origenEntrada >= 0 ? ::fcntl (origenEntrada, F_DUPFD_CLOEXEC, 3) : -1;
        const int salidaHijo = ::fcntl (escritura, F_DUPFD_CLOEXEC, 3);
        if (entradaHijo >= 0)
            ::dup2 (entradaHijo, 0);
        ::dup2 (salidaHijo, 1);
        ::dup2 (salidaHijo, 2);

        // Nothing else of the application (lock files, sockets, the other end of the pipe) reaches the engine.
        const auto avisoU = static_cast<unsigned int> (aviso);
        const bool cerrados = (avisoU <= 3 || ::syscall (SYS_close_range, 3U, avisoU - 1U, 0U) == 0)
                              && ::syscall (SYS_close_range, avisoU + 1U, ~0U, 0U) == 0;
        if (! cerrados)
            for (int fd = 3; fd < 65536; ++fd)
                if (fd != aviso)
                    ::close (fd);

        ::execve (argv[0], argv, envp);

        const int error = errno;
        [[maybe_unused]] auto escrito = ::write (aviso, &error, sizeof (error));
        ::_exit (127);
    }
}

ProcesoMotor::~ProcesoMotor()
{
    matar();
    {
        std::lock_guard<std::mutex> l (candado);
        if (idProceso > 0 && ! recogido)
        {
            int estado = 0;
            ::waitpid (idProceso, &estado, 0);
            recogido = true;
        }
    }
    cerrar (tuberia);
    cerrarEntrada();
}

bool ProcesoMotor::iniciar (const juce::StringArray& argumentos, const std::vector<std::string>& entorno, bool conEntrada)
{
    if (argumentos.isEmpty() || idProceso > 0)
        return false;

    ListaExec argv (argumentos);
    ListaExec envp (entorno);

    int salida[2] = { -1, -1 };
    int aviso[2] = { -1, -1 };   // close-on-exec: stays silent when exec succeeds, carries errno when not
    if (::pipe2 (salida, O_CLOEXEC) != 0)
        return false;
    if (::pipe2 (aviso, O_CLOEXEC) != 0)
    {
        cerrar (salida[0]);
        cerrar (salida[1]);
        return false;
    }

    int paraElMotor[2] = { -1, -1 };   // the engine's input: it reads [0], this side writes [1]
    if (conEntrada && ::pipe2 (paraElMotor, O_CLOEXEC) != 0)
    {
        for (int* fd : { &salida[0], &salida[1], &aviso[0], &aviso[1] })
            cerrar (*fd);
        return false;
    }

    const pid_t padre = ::getpid();
    const pid_t hijo = ::fork();
    if (hijo == 0)
    {
        // The child's ends of the pipes must survive exec; dup2 onto 0, 1 and 2 clears close-on-exec there.
        enElHijo (padre, salida[1], aviso[1], paraElMotor[0], argv.datos(), envp.datos());
    }

    cerrar (salida[1]);
    cerrar (aviso[1]);
    cerrar (paraElMotor[0]);

    if (hijo < 0)
    {
        cerrar (salida[0]);
        cerrar (aviso[0]);
        cerrar (paraElMotor[1]);
        return false;
    }

    ::setpgid (hijo, hijo);   // also here, so a kill right after this call already reaches the group
    {
        std::lock_guard<std::mutex> l (candado);
        idProceso = hijo;
        recogido = false;
    }

    int error = 0;
    ssize_t n = 0;
    do
        n = ::read (aviso[0], &error, sizeof (error));
    while (n < 0 && errno == EINTR);
    cerrar (aviso[0]);

    if (n > 0)   // exec failed: the child has exited with 127
    {
        std::lock_guard<std::mutex> l (candado);
        int estado = 0;
        ::waitpid (hijo, &estado, 0);
        recogido = true;
        cerrar (salida[0]);
        cerrar (paraElMotor[1]);
        return false;
    }

    ::fcntl (salida[0], F_SETFL, ::fcntl (salida[0], F_GETFL) | O_NONBLOCK);
    tuberia = salida[0];
    if (paraElMotor[1] >= 0)
    {
        ::fcntl (paraElMotor[1], F_SETFL, ::fcntl (paraElMotor[1], F_GETFL) | O_NONBLOCK);
        const std::lock_guard<std::mutex> l (candadoEntrada);
        entrada = paraElMotor[1];
    }
    return true;
}

bool ProcesoMotor::escribir (const std::string& datos, int esperaMs)
{
    const std::lock_guard<std::mutex> l (candadoEntrada);
    if (entrada < 0)
        return false;

    const auto limite = juce::Time::getMillisecondCounterHiRes() + esperaMs;
    size_t hecho = 0;
    while (hecho < datos.size())
    {
        // send() is for sockets; MSG_NOSIGNAL has no pipe equivalent, so a closed pipe's SIGPIPE is held
        // back for this thread only and consumed if it came.
        sigset_t pipe, antes;
        sigemptyset (&pipe);
        sigaddset (&pipe, SIGPIPE);
        ::pthread_sigmask (SIG_BLOCK, &pipe, &antes);
        const auto n = ::write (entrada, datos.data() + hecho, datos.size() - hecho);
        const int error = errno;
        if (n < 0 && error == EPIPE)
        {
            const timespec nada { 0, 0 };
            ::sigtimedwait (&pipe, nullptr, &nada);
        }
        ::pthread_sigmask (SIG_SETMASK, &antes, nullptr);

        if (n > 0)
        {
            hecho += static_cast<size_t> (n);
            continue;
        }
        if (n < 0 && error == EINTR)
            continue;
        if (n < 0 && error != EAGAIN && error != EWOULDBLOCK)
            return false;

        const auto queda = limite - juce::Time::getMillisecondCounterHiRes();
        if (queda <= 0)
            return false;
        pollfd p { entrada, POLLOUT, 0 };
        ::poll (&p, 1, juce::jmax (1, static_cast<int> (queda)));
    }
    return true;
}

void ProcesoMotor::cerrarEntrada()
{
    const std::lock_guard<std::mutex> l (candadoEntrada);
    cerrar (entrada);
}

int ProcesoMotor::leer (char* destino, int maximo, int esperaMs)
{
    if (tuberia < 0)
        return finDeSalida;

    for (;;)
    {
        const auto n = ::read (tuberia, destino, static_cast<size_t> (maximo));
        if (n > 0)
            return static_cast<int> (n);
        if (n == 0)
            return finDeSalida;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return finDeSalida;
        if (esperaMs <= 0)
            return 0;

        pollfd p { tuberia, POLLIN, 0 };
        if (::poll (&p, 1, esperaMs) <= 0)
            return 0;
        esperaMs = 0;   // something arrived (or the pipe closed): one more read tells which
    }
}

bool ProcesoMotor::terminado()
{
    std::lock_guard<std::mutex> l (candado);
    if (idProceso <= 0 || recogido)
        return true;

    siginfo_t info {};
    if (::waitid (P_PID, static_cast<id_t> (idProceso), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    if (info.si_pid != idProceso)
        return false;

    // The exited engine is a zombie now and still holds its group's id, so this cannot hit a stranger.
    ::kill (-idProceso, SIGKILL);
    int estado = 0;
    ::waitpid (idProceso, &estado, 0);
    recogido = true;
    return true;
}

void ProcesoMotor::matar()
{
    std::lock_guard<std::mutex> l (candado);
    if (idProceso > 0 && ! recogido)
    {
        if (::kill (-idProceso, SIGKILL) != 0)
            ::kill (idProceso, SIGKILL);   // the group was not formed yet
    }
}
