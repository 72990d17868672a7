/*
 * Flushes a file or a folder to disk through one helper that opens it, calls fsync and closes it;
 * only the open flags differ.
 */
#include "archivos/Sincronizar.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
    void sincronizar (const juce::File& f, int opciones)
    {
        // A read-only descriptor is enough for fsync.
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | opciones);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

void sincronizarArchivo (const juce::File& archivo)    { sincronizar (archivo, 0); }
void sincronizarCarpeta (const juce::File& carpeta)    { sincronizar (carpeta, O_DIRECTORY); }
