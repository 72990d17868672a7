/*
 * Makes a folder under a fresh temporary name and deletes it with its contents, on request or from
 * the destructor.
 */
#include "archivos/CarpetaMotor.h"

#include "archivos/Temporal.h"

#include <cerrno>
#include <sys/stat.h>

std::shared_ptr<CarpetaMotor> CarpetaMotor::crear (const juce::File& carpeta, int& error)
{
    error = 0;
    for (int intento = 0; intento < 100; ++intento)
    {
        const auto nueva = carpeta.getChildFile (nombreTemporalNuevo());
        if (::mkdir (nueva.getFullPathName().toRawUTF8(), 0700) == 0)
            return std::shared_ptr<CarpetaMotor> (new CarpetaMotor (nueva));
        error = errno;
        // Only a name already taken is worth another try, up to 100 in all; a missing parent
        // folder, say, ends the loop at once.
        if (error != EEXIST)
            break;
    }
    return {};
}

CarpetaMotor::~CarpetaMotor()
{
    quitar();
}

void CarpetaMotor::quitar()
{
    // Links the engine may have left are removed as links, never followed.
    if (ruta.exists() || ruta.isSymbolicLink())
        ruta.deleteRecursively (false);
}
