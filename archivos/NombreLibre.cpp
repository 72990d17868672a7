#include "archivos/NombreLibre.h"

#include <sys/stat.h>

bool nombreOcupado (const juce::File& archivo)
{
    // A name that cannot even be looked up (too long, a folder without permission) counts as free: saving
    // under it then fails with the reason the user is told.
    struct stat st {};
    return ::lstat (archivo.getFullPathName().toRawUTF8(), &st) == 0;
}

juce::File primerNombreLibre (const juce::File& carpeta, const juce::String& prefijo, const juce::String& extension)
{
    auto f = carpeta.getChildFile (prefijo + extension);
    for (int n = 2; n <= 10000 && nombreOcupado (f); ++n)
        f = carpeta.getChildFile (prefijo + "(" + juce::String (n) + ")" + extension);
    return f;
}
