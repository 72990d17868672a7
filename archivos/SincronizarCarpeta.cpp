/*
 * Opens a folder read-only just to fsync its entries; O_DIRECTORY refuses anything else.
 */
#include "archivos/SincronizarCarpeta.h"

#include <fcntl.h>
#include <unistd.h>

void sincronizarCarpeta (const juce::File& carpeta)
{
    const int fd = ::open (carpeta.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
