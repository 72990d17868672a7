/*
 * Builds a throw-away home under a temporary root and runs programs in it. The constructor lays
 * out the folders and the variables; ejecutar passes those variables and the arguments to a new
 * process, sends its output to a file under the same root, waits through esperarProceso and
 * returns the text. The destructor deletes the root with whatever the runs left there, so results
 * must be read before then.
 */
#include "tests/Entorno.h"

#include "ajustes/ListaExec.h"
#include "tests/EsperaProceso.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

juce::File aplicacion()         { return juce::File (VELORA_APP); }
juce::File carpetaDePruebas()   { return juce::File (VELORA_CARPETA_PRUEBAS); }
juce::File hostil (const char* relativo)    { return carpetaDePruebas().getChildFile ("hostiles").getChildFile (relativo); }

Entorno::Entorno()
    : raiz (juce::File::createTempFile ("velora-prueba"))
{
    // createTempFile only picks an unused name; the folder exists from here on.
    raiz.createDirectory();
    home().getChildFile (".config").createDirectory();

    const auto h = home().getFullPathName().toStdString();
    // A run gets this map as its whole environment and inherits nothing from the test process,
    // which is why the display variables are copied over below.
    variables = { { "HOME", h },
                  { "XDG_DATA_HOME", h + "/.local/share" },
                  { "XDG_CACHE_HOME", h + "/.cache" },
                  { "XDG_CONFIG_HOME", h + "/.config" },
                  { "XDG_DATA_DIRS", raiz.getChildFile ("sistema").getFullPathName().toStdString() },
                  { "PATH", "/usr/local/bin:/usr/bin:/bin" },
                  { "LANG", "C.UTF-8" } };

    if (const char* display = std::getenv ("DISPLAY"))
        variables["DISPLAY"] = display;
    if (const char* xauth = std::getenv ("XAUTHORITY"))
        variables["XAUTHORITY"] = xauth;
}

Entorno::~Entorno()
{
    raiz.deleteRecursively();
}

juce::File Entorno::carpeta (const juce::String& nombre) const
{
    auto c = raiz.getChildFile (nombre);
    c.createDirectory();
    return c;
}

Entorno::Resultado Entorno::ejecutar (const juce::String& programa, const juce::StringArray& argumentos,
                                      int limiteMs, std::function<bool()> hasta) const
{
    const auto archivoSalida = raiz.getNonexistentChildFile ("salida", ".txt");

    std::vector<std::string> args { programa.toStdString() };
    for (const auto& a : argumentos)
        args.push_back (a.toStdString());
    ListaExec argv (std::move (args));

    std::vector<std::string> env;
    for (const auto& [k, v] : variables)
        env.push_back (k + "=" + v);
    ListaExec envp (std::move (env));

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init (&acciones);
    posix_spawn_file_actions_addopen (&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&acciones, 1, archivoSalida.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order they were added, so descriptor 1 is already the file when 2 becomes
    // its copy. Both then share one file offset, and neither stream overwrites the other.
    posix_spawn_file_actions_adddup2 (&acciones, 1, 2);

    posix_spawnattr_t atributos;
    posix_spawnattr_init (&atributos);
    posix_spawnattr_setflags (&atributos, POSIX_SPAWN_SETPGROUP);   // its own group, killed as a whole
    // Group 0 means a group numbered like the child's own pid, which esperarProceso counts on when
    // it kills -pid.
    posix_spawnattr_setpgroup (&atributos, 0);

    Resultado r;
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `programa` has to be a path.
    const int error = posix_spawn (&pid, argv.primero(), &acciones, &atributos, argv.datos(), envp.datos());
    posix_spawn_file_actions_destroy (&acciones);
    posix_spawnattr_destroy (&atributos);
    // A failed start leaves codigo at -1, agotado false and salida empty.
    if (error != 0)
        return r;

    const auto fin = esperarProceso (pid, limiteMs, hasta);
    r.codigo = fin.codigo;
    r.agotado = fin.agotado;
    r.salida = archivoSalida.loadFileAsString();
    archivoSalida.deleteFile();
    return r;
}

Entorno::Resultado Entorno::ejecutarApp (const juce::StringArray& argumentos, int limiteMs,
                                         std::function<bool()> hasta) const
{
    return ejecutar (aplicacion().getFullPathName(), argumentos, limiteMs, std::move (hasta));
}

bool envejecer (const juce::File& f, double horas)
{
    // Whole seconds: 1.5 hours takes 5400 off the current time.
    const auto t = static_cast<time_t> (juce::Time::currentTimeMillis() / 1000 - static_cast<juce::int64> (horas * 3600.0));
    struct utimbuf tiempos { t, t };
    return ::utime (f.getFullPathName().toRawUTF8(), &tiempos) == 0;
}

bool esperarHasta (const std::function<bool()>& condicion, int limiteMs)
{
    const auto inicio = juce::Time::getMillisecondCounter();
    while (! condicion())
    {
        // The unsigned difference stays right when the millisecond counter wraps. The condition
        // gets one last look because the last pump may have fulfilled it.
        if (juce::Time::getMillisecondCounter() - inicio > static_cast<juce::uint32> (limiteMs))
            return condicion();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
