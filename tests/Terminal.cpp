/*
 * Runs a program with each standard stream either on a pseudo-terminal or redirected, and collects
 * what it wrote. The parent keeps the master side and drains it while it waits; redirected output
 * and errors go to files in a temporary folder, read once the wait is over. Terminal text and
 * redirected output both end up in `salida`.
 */
#include "tests/Terminal.h"

#include "ajustes/ListaExec.h"
#include "tests/EsperaProceso.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Takes what is waiting now and returns. The master is non-blocking, so an empty terminal
    // gives an error from read, just as a closed one does, and both end the loop; it can be called
    // again for later output.
    void leerTodo (int fd, juce::MemoryOutputStream& destino)
    {
        char bloque[4096];
        for (;;)
        {
            const auto n = ::read (fd, bloque, sizeof (bloque));
            if (n <= 0)
                return;
            destino.write (bloque, static_cast<size_t> (n));
        }
    }
}

ResultadoTerminal ejecutarEnTerminal (const Entorno& entorno, const juce::String& programa,
                                      const juce::StringArray& argumentos, EnTerminal flujos, int limiteMs,
                                      std::function<bool()> hasta)
{
    ResultadoTerminal r;
    int maestro = -1, esclavo = -1;
    winsize tamano {};
    tamano.ws_col = 80;
    tamano.ws_row = 24;
    if (::openpty (&maestro, &esclavo, nullptr, nullptr, &tamano) != 0)
        return r;
    ::fcntl (maestro, F_SETFL, ::fcntl (maestro, F_GETFL) | O_NONBLOCK);

    const auto carpeta = juce::File::createTempFile ("velora-terminal");
    carpeta.createDirectory();
    const auto archivoSalida = carpeta.getChildFile ("salida.txt");
    const auto archivoErrores = carpeta.getChildFile ("errores.txt");

    ListaExec argv (programa, argumentos);
    auto env = entorno.lineasDeVariables();
    env.push_back ("TERM=xterm");
    ListaExec envp (std::move (env));

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init (&acciones);
    if (flujos.entrada)
        posix_spawn_file_actions_adddup2 (&acciones, esclavo, 0);
    else
        posix_spawn_file_actions_addopen (&acciones, 0, "/dev/null", O_RDONLY, 0);
    if (flujos.salida)
        posix_spawn_file_actions_adddup2 (&acciones, esclavo, 1);
    else
        posix_spawn_file_actions_addopen (&acciones, 1, archivoSalida.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (flujos.errores)
        posix_spawn_file_actions_adddup2 (&acciones, esclavo, 2);
    else
        posix_spawn_file_actions_addopen (&acciones, 2, archivoErrores.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so these closes must follow the dup2 calls,
    // which need `esclavo` still open.
    posix_spawn_file_actions_addclose (&acciones, maestro);
    posix_spawn_file_actions_addclose (&acciones, esclavo);

    posix_spawnattr_t atributos;
    posix_spawnattr_init (&atributos);
    posix_spawnattr_setflags (&atributos, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a new group numbered as its own pid, apart from the tests'
    // group.
    posix_spawnattr_setpgroup (&atributos, 0);

    pid_t pid = 0;
    const int error = posix_spawn (&pid, argv.primero(), &acciones, &atributos, argv.datos(), envp.datos());
    posix_spawn_file_actions_destroy (&acciones);
    posix_spawnattr_destroy (&atributos);
    ::close (esclavo);

    juce::MemoryOutputStream pantalla;
    if (error == 0)
    {
        // A terminal nobody reads would stop the program.
        const auto fin = esperarProceso (pid, limiteMs, hasta, [&] { leerTodo (maestro, pantalla); });
        r.codigo = fin.codigo;
        r.agotado = fin.agotado;
        // Picks up what the program wrote between the last drain and its end.
        leerTodo (maestro, pantalla);
    }
    ::close (maestro);

    r.salida = pantalla.toUTF8();
    // Terminal text comes first, whatever the order of writing. Errors sent to the terminal are in
    // `salida` too, and `errores` stays empty because its file was never created.
    if (! flujos.salida)
        r.salida << archivoSalida.loadFileAsString();
    r.errores = archivoErrores.loadFileAsString();
    carpeta.deleteRecursively();
    return r;
}
