/*
 * Implements the lock with a non-blocking flock() that is polled, and a queue of waiting instances
 * kept purely in file names. entrar() keeps the descriptor that owns the lock and salir() gives it
 * up. Espera puts a marker in the folder that archivo() chooses, and otroEspera() scans that same
 * folder to see who came earlier. Instances therefore see each other only when they resolve the
 * same folder.
 */
#include "motor/CandadoMotor.h"

#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <limits>

juce::File CandadoMotor::archivo()
{
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    const auto carpeta = runtime != nullptr ? juce::String::fromUTF8 (runtime) : juce::String();
    // The leading slash is checked first because juce::File expects an absolute path. An unset
    // variable gives an empty string and falls through to the work folder.
    if (carpeta.startsWithChar ('/') && juce::File (carpeta).isDirectory())
        return juce::File (carpeta).getChildFile ("VeloraVozEstudio.motor");
    return carpetaTrabajo().getChildFile ("VeloraVozEstudio.motor");
}

bool CandadoMotor::entrar (int esperaMs)
{
    // Already held by this object: a second descriptor would be refused by the first one's lock.
    if (descriptor >= 0)
        return true;

    // Cleared so that a failure from an earlier attempt is not reported for this one.
    errorAlAbrir = 0;
    const auto ruta = archivo();
    ruta.getParentDirectory().createDirectory();

    // Close-on-exec: an engine that inherited the descriptor would hold the lock for as long as it lives.
    const int fd = ::open (ruta.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes a symbolic link at this path fail with ELOOP, one of the causes
    // textoDeError() words.
    if (fd < 0)
    {
        errorAlAbrir = errno;
        return false;
    }

    // The lock is tried before the clock is checked, so a wait of 0 still makes one attempt. With
    // a wait of 25 the tries fall at about 0, 10, 20 and 30 ms.
    const auto limite = juce::Time::getMillisecondCounterHiRes() + esperaMs;
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = fd;
            return true;
        }
        // A lock held elsewhere or an interrupted call is worth another try; any other error would
        // not go away by waiting.
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            errorAlAbrir = errno;
            break;
        }
        // Running out of time leaves errorAlAbrir at 0, which is how callers tell a busy lock from
        // an unusable one.
        if (juce::Time::getMillisecondCounterHiRes() >= limite)
            break;
        juce::Thread::sleep (10);
    }

    ::close (fd);
    return false;
}

// Can be called repeatedly, as the destructor does after an explicit call. The file stays on disk:
// if it were deleted, one process could hold the old file while another locked a new one of the
// same name.
void CandadoMotor::salir()
{
    if (descriptor < 0)
        return;
    ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
    descriptor = -1;
}

juce::String CandadoMotor::textoDeError (int numeroError)
{
    return textoDeError (numeroError, velora::enEspanol());
}

juce::String CandadoMotor::textoDeError (int numeroError, bool espanol)
{
    const char* causa = nullptr;
    switch (numeroError)
    {
        case ELOOP:     causa = espanol ? "es un enlace simbólico" : "it is a symbolic link"; break;
        case EISDIR:    causa = espanol ? "es una carpeta" : "it is a folder"; break;
        case EACCES:
        case EPERM:     causa = espanol ? "no hay permiso para abrirlo" : "there is no permission to open it"; break;
        case EROFS:     causa = espanol ? "el disco es de solo lectura" : "the disk is read-only"; break;
        case ENOENT:
        case ENOTDIR:   causa = espanol ? "su carpeta no existe" : "its folder does not exist"; break;
        default:        causa = std::strerror (numeroError); break;
    }
    // The literals hold accented UTF-8 text, which a plain juce::String constructor would not
    // decode.
    const auto u8 = [] (const char* t) { return juce::String::fromUTF8 (t); };
    const auto ruta = archivo().getFullPathName();
    return espanol ? u8 ("No se puede usar el candado del motor, ") + ruta + " (" + u8 (causa)
                         + u8 ("). Comprueba que XDG_RUNTIME_DIR es una carpeta tuya con permiso de escritura. El clip quedó como estaba.")
                   : u8 ("The engine lock ") + ruta + " can't be used (" + u8 (causa)
                         + u8 ("). Check that XDG_RUNTIME_DIR is a folder of yours that you can write to. The clip was left as it was.");
}

namespace
{
    const char* prefijoEspera = "VeloraVozEstudio.motor.espera.";

    // A marker's time and process, or false when the name is not one.
    bool leerMarca (const juce::String& nombre, juce::int64& momento, int& pid)
    {
        if (! nombre.startsWith (prefijoEspera))
            return false;
        const auto resto = nombre.substring (static_cast<int> (std::strlen (prefijoEspera)));
        const auto tiempo = resto.upToFirstOccurrenceOf (".", false, false);
        const auto proceso = resto.fromFirstOccurrenceOf (".", false, false);
        // The length limits keep the numbers in range: 18 digits fit in an int64 and 9 in an int.
        // A tail of "1700000000000000.4321" gives that time and process 4321; a further dot makes
        // the name invalid.
        if (tiempo.isEmpty() || tiempo.length() > 18 || ! tiempo.containsOnly ("0123456789")
            || proceso.isEmpty() || proceso.length() > 9 || ! proceso.containsOnly ("0123456789"))
            return false;
        momento = tiempo.getLargeIntValue();
        pid = proceso.getIntValue();
        // Process 0 is refused because kill() would take it as the caller's whole process group.
        return pid > 0;
    }

    bool procesoVivo (int pid)
    {
        // Signal 0 delivers nothing and only checks existence. EPERM means the process exists but
        // may not be signalled.
        return ::kill (pid, 0) == 0 || errno == EPERM;
    }
}

void CandadoMotor::Espera::anunciar()
{
    if (anunciada())
        return;
    desde = std::chrono::duration_cast<std::chrono::microseconds> (
                std::chrono::system_clock::now().time_since_epoch()).count();
    const auto carpeta = archivo().getParentDirectory();
    carpeta.createDirectory();
    const auto nueva = carpeta.getChildFile (juce::String (prefijoEspera) + juce::String (desde) + "." + juce::String (::getpid()));
    const int fd = ::open (nueva.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The marker is empty, as its name says everything. If it cannot be created, marca stays
    // unset, so a later call tries again with a new time.
    if (fd >= 0)
    {
        ::close (fd);
        marca = nueva;
    }
}

void CandadoMotor::Espera::retirar()
{
    if (! anunciada())
        return;
    ::unlink (marca.getFullPathName().toRawUTF8());
    // Clearing marca is what ends the announcement; desde keeps its old value, which otroEspera()
    // then ignores.
    marca = juce::File();
}

bool CandadoMotor::otroEspera (const Espera& espera)
{
    // Without an announcement the limit is the largest int64, so every valid marker counts as
    // earlier.
    return otroEsperaDesdeAntes (espera.anunciada() ? espera.momento() : std::numeric_limits<juce::int64>::max());
}

bool CandadoMotor::otroEsperaDesdeAntes (juce::int64 antes)
{
    const auto carpeta = archivo().getParentDirectory();
    const int propio = ::getpid();
    bool hay = false;
    for (const auto& f : carpeta.findChildFiles (juce::File::findFiles, false, juce::String (prefijoEspera) + "*",
                                                 juce::File::FollowSymlinks::no))
    {
        juce::int64 momento = 0;
        int pid = 0;
        // Markers of this process are skipped, even those of other Espera objects in it.
        if (! leerMarca (f.getFileName(), momento, pid) || pid == propio)
            continue;
        if (! procesoVivo (pid))
        {
            ::unlink (f.getFullPathName().toRawUTF8());   // left by an instance that was killed
            continue;
        }
        // Equal times give way to nobody. The loop goes on after a match so that the remaining
        // dead markers are removed too.
        if (momento < antes)
            hay = true;
    }
    return hay;
}
