#include "motor/CandadoMotor.h"

#include "ajustes/Instalacion.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::File CandadoMotor::archivo()
{
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    const auto carpeta = runtime != nullptr ? juce::String::fromUTF8 (runtime) : juce::String();
    if (carpeta.startsWithChar ('/') && juce::File (carpeta).isDirectory())
        return juce::File (carpeta).getChildFile ("VeloraVozEstudio.motor");
    return carpetaTrabajo().getChildFile ("VeloraVozEstudio.motor");
}

bool CandadoMotor::entrar (int esperaMs)
{
    if (descriptor >= 0)
        return true;

    const auto ruta = archivo();
    ruta.getParentDirectory().createDirectory();

    // Close-on-exec: an engine that inherited the descriptor would hold the lock for as long as it lives.
    const int fd = ::open (ruta.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;

    const auto limite = juce::Time::getMillisecondCounterHiRes() + esperaMs;
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (juce::Time::getMillisecondCounterHiRes() >= limite)
            break;
        juce::Thread::sleep (10);
    }

    ::close (fd);
    return false;
}

void CandadoMotor::salir()
{
    if (descriptor < 0)
        return;
    ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
    descriptor = -1;
}
