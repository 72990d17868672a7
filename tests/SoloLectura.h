#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a folder refuse new entries for the lifetime of the object. Permission bits do not stop root (the
// tests may run as root), so the folder is also marked immutable where the file system allows it.
// `activa()` tells whether creating a file in it really fails; tests skip themselves otherwise.
class SoloLectura
{
public:
    explicit SoloLectura (const juce::File& carpetaIn) : carpeta (carpetaIn)
    {
        ::chmod (ruta(), 0555);
        inmutable = cambiarInmutable (true);
        const auto prueba = carpeta.getChildFile (".velora-prueba-escritura");
        const int fd = ::open (prueba.getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            prueba.deleteFile();
        }
        bloqueada = fd < 0;
    }

    ~SoloLectura()
    {
        if (inmutable)
            cambiarInmutable (false);
        ::chmod (ruta(), 0755);
    }

    bool activa() const { return bloqueada; }

private:
    const char* ruta() const { return carpeta.getFullPathName().toRawUTF8(); }

    bool cambiarInmutable (bool poner)
    {
        const int fd = ::open (ruta(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int banderas = 0;
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &banderas) == 0;
        if (ok)
        {
            banderas = poner ? (banderas | FS_IMMUTABLE_FL) : (banderas & ~FS_IMMUTABLE_FL);
            ok = ::ioctl (fd, FS_IOC_SETFLAGS, &banderas) == 0;
        }
        ::close (fd);
        return ok;
    }

    juce::File carpeta;
    bool inmutable = false;
    bool bloqueada = false;
};
