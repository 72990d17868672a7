/*
 * Finds the zenity program, builds its command line, runs it on a thread of its own and turns its
 * ending and its output into an EleccionSelector. The thread spawns the dialog, drains both of its
 * pipes until they close, collects its exit status and hands all three to leerEleccion; the result
 * then crosses to the message thread through callAsync. The destructor and run share two atomics:
 * proceso holds the pid while there is a child to signal, and vivo, kept by shared pointer,
 * silences a result that arrives after the object has gone.
 */
#include "panel_principal/SelectorEscritorio.h"

#include "ajustes/Idioma.h"
#include "ajustes/ListaExec.h"
#include "ajustes/Utf8.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; passing it to the spawn gives the dialog the app's
// environment, its display variables among them.
extern char** environ;

namespace
{
    // More than any selection of files could print; a dialog printing without end is a failed one.
    constexpr size_t maximoSalida = 64u << 20;
    // Error text past this limit is dropped and the run goes on, whereas output past its own limit
    // fails the run.
    constexpr size_t maximoErrores = 64u << 10;

    EleccionSelector fallo (const juce::String& detalle)
    {
        EleccionSelector e;
        e.estado = EleccionSelector::Estado::fallo;
        e.detalle = detalle;
        return e;
    }
}

EleccionSelector leerEleccion (int estado, const juce::MemoryBlock& salida, const juce::String& errores)
{
    // A raw wait status has to be told apart first: the exit code means something only after
    // WIFEXITED.
    if (WIFSIGNALED (estado))
        return fallo (texto ("zenity terminó por la señal ", "zenity ended on signal ") + juce::String (WTERMSIG (estado)));
    if (! WIFEXITED (estado))
        return fallo (texto ("zenity no terminó bien", "zenity did not end normally"));

    const int codigo = WEXITSTATUS (estado);
    // 1 is the dialog's answer to Cancel, Escape or its window closed; it is also what it gives when it
    // cannot open the display at all, and then it says so.
    if (codigo == 1 && ! errores.containsIgnoreCase ("cannot open display"))
    {
        EleccionSelector e;
        e.estado = EleccionSelector::Estado::cancelado;
        return e;
    }
    if (codigo != 0)
        return fallo (texto ("zenity terminó con el código ", "zenity exited with code ") + juce::String (codigo));

    std::string_view bytes (static_cast<const char*> (salida.getData()), salida.getSize());
    // Just one line feed goes, because a file name may itself end in one.
    if (! bytes.empty() && bytes.back() == '\n')
        bytes.remove_suffix (1);   // the line feed the dialog ends with, not part of the last name
    if (bytes.empty())
        return fallo (texto ("zenity no devolvió ningún archivo", "zenity returned no file"));

    EleccionSelector e;
    e.estado = EleccionSelector::Estado::elegidos;
    const std::string_view separador (separadorSelector);
    // "/a/x.wav///b/y.wav" splits at 8, the leftmost "//", so the third slash opens the second
    // path at 10; that one ends at 18, the size, and the next start, 20, ends the loop. Output
    // that ends in a separator gives an empty last piece and fails below.
    for (size_t inicio = 0; inicio <= bytes.size();)
    {
        auto fin = bytes.find (separador, inicio);
        if (fin == std::string_view::npos)
            fin = bytes.size();
        const auto ruta = bytes.substr (inicio, fin - inicio);
        // Anything but absolute paths is not the dialog's answer (an error text printed where names go).
        if (ruta.empty() || ruta.front() != '/')
            return fallo (texto ("zenity devolvió algo que no son rutas de archivos", "zenity returned something other than file paths"));
        // One unreadable name does not fail the rest, so the state can be elegidos with rutas
        // empty and noUtf8 above zero.
        if (esUtf8Valido (ruta))
            e.rutas.add (juce::String::fromUTF8 (ruta.data(), static_cast<int> (ruta.size())));
        else
            ++e.noUtf8;
        inicio = fin + separador.size();
    }
    return e;
}

juce::File programaSelector()
{
    const auto camino = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    for (const auto& carpeta : juce::StringArray::fromTokens (camino, ":", ""))
    {
        // A relative entry would depend on the current folder.
        if (! juce::File::isAbsolutePath (carpeta))
            continue;
        const auto programa = juce::File (carpeta).getChildFile ("zenity");
        // Folders also carry the execute permission, so that test alone would not do.
        if (programa.existsAsFile() && ::access (programa.getFullPathName().toRawUTF8(), X_OK) == 0)
            return programa;
    }
    return {};
}

juce::StringArray ordenSelector (const juce::File& programa, const juce::String& titulo, const juce::String& nombreFiltro,
                                 const juce::String& patrones, const juce::File& carpeta)
{
    // Each element reaches the program as one argument with no shell between, so spaces and quotes
    // in the title or the folder need no escaping.
    juce::StringArray orden { programa.getFullPathName(), "--file-selection", "--multiple",
                              juce::String ("--separator=") + separadorSelector, "--title=" + titulo };
    // The final slash makes the dialog open inside the folder instead of selecting it in its
    // parent.
    if (carpeta.isDirectory())
        orden.add ("--filename=" + carpeta.getFullPathName() + "/");
    // zenity parts patterns with spaces: "*.wav;*.WAV" becomes "*.wav *.WAV".
    orden.add ("--file-filter=" + nombreFiltro + " | " + patrones.replaceCharacter (';', ' '));
    orden.add ("--file-filter=" + texto ("Todos los archivos", "All files") + " | *");
    return orden;
}

SelectorEscritorio::SelectorEscritorio (juce::StringArray ordenIn, std::function<void (const EleccionSelector&)> fin)
    : juce::Thread ("velora-selector"), orden (std::move (ordenIn)), alTerminar (std::move (fin))
{
    startThread();
}

SelectorEscritorio::~SelectorEscritorio()
{
    // Cleared before the signal, so that the ending it causes is not reported to an owner that is
    // going away.
    vivo->store (false);
    if (const int pid = proceso.load(); pid > 0)
        ::kill (pid, SIGTERM);
    if (! waitForThreadToExit (3000))
    {
        // Read again, since the child may have been collected during the wait. The wait that
        // follows has no limit because the thread still uses this object's members.
        if (const int pid = proceso.load(); pid > 0)
            ::kill (pid, SIGKILL);
        waitForThreadToExit (-1);
    }
}

void SelectorEscritorio::run()
{
    int tuboSalida[2] = { -1, -1 }, tuboErrores[2] = { -1, -1 };
    const auto avisar = [this] (EleccionSelector e)
    {
        // The message carries copies of vivo and alTerminar, not this object, which it may
        // outlive. The flag is tested on the message thread, where the destructor also runs, so it
        // cannot change between the test and the call.
        juce::MessageManager::callAsync ([e = std::move (e), v = vivo, f = alTerminar]
        {
            if (*v && f)
                f (e);
        });
    };
    // Close-on-exec keeps the pipe ends from leaking into the child; the duplicates made below as
    // 1 and 2 do not inherit that flag.
    if (::pipe2 (tuboSalida, O_CLOEXEC) != 0 || ::pipe2 (tuboErrores, O_CLOEXEC) != 0)
    {
        for (int fd : { tuboSalida[0], tuboSalida[1], tuboErrores[0], tuboErrores[1] })
            if (fd >= 0)
                ::close (fd);
        avisar (fallo (texto ("no se pudo abrir zenity", "zenity could not be started")));
        return;
    }

    ListaExec argv (orden);

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init (&acciones);
    posix_spawn_file_actions_addopen (&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&acciones, tuboSalida[1], 1);
    posix_spawn_file_actions_adddup2 (&acciones, tuboErrores[1], 2);
    pid_t pid = 0;
    const int error = posix_spawn (&pid, argv.primero(), &acciones, nullptr, argv.datos(), environ);
    // The write ends are closed next for a reason: while this process held them, the reads below
    // would never see the end of the output.
    posix_spawn_file_actions_destroy (&acciones);
    ::close (tuboSalida[1]);
    ::close (tuboErrores[1]);
    if (error != 0)
    {
        ::close (tuboSalida[0]);
        ::close (tuboErrores[0]);
        avisar (fallo (texto ("no se pudo abrir zenity", "zenity could not be started")));
        return;
    }
    proceso = pid;

    // Both outputs are read as they come, so that neither can fill up and stop the dialog.
    juce::MemoryOutputStream salida, errores;
    bool demasiado = false;
    pollfd fds[2] = { { tuboSalida[0], POLLIN, 0 }, { tuboErrores[0], POLLIN, 0 } };
    int abiertos = 2;
    while (abiertos > 0)
    {
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            // poll skips a negative descriptor, which is how a closed pipe leaves the set. A
            // hang-up counts as readable, so the read gets what is left and then 0.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char bloque[8192];
            const auto n = ::read (fds[i].fd, bloque, sizeof (bloque));
            if (n <= 0)
            {
                ::close (fds[i].fd);
                fds[i].fd = -1;
                --abiertos;
                continue;
            }
            auto& destino = i == 0 ? salida : errores;
            const size_t limite = i == 0 ? maximoSalida : maximoErrores;
            // Bytes over the limit are still read and then dropped, or the full pipe would block
            // the child.
            if (destino.getDataSize() + static_cast<size_t> (n) <= limite)
                destino.write (bloque, static_cast<size_t> (n));
            else if (i == 0)
                demasiado = true;
        }
    }
    for (const auto& f : fds)
        if (f.fd >= 0)
            ::close (f.fd);

    int estado = 0;
    while (::waitpid (pid, &estado, 0) < 0 && errno == EINTR) {}
    // Once collected, the pid may be given to another process, so the destructor must no longer
    // signal it.
    proceso = 0;
    if (! vivo->load())
        return;

    const auto textoErrores = textoDeBytes (std::string_view (static_cast<const char*> (errores.getData()), errores.getDataSize()));
    if (textoErrores.isNotEmpty())
        juce::Logger::writeToLog ("selector: " + textoErrores.trim().substring (0, 500));
    // Comes before the output is parsed, because with blocks missing the paths in it could be cut
    // or joined.
    if (demasiado)
    {
        avisar (fallo (texto ("zenity escribió demasiado", "zenity printed too much")));
        return;
    }
    avisar (leerEleccion (estado, salida.getMemoryBlock(), textoErrores));
}
