/*
 * Builds the sentences a user reads when a result can't be delivered, in Spanish or English. Each
 * message has two overloads: the one without `espanol` asks velora::enEspanol() on every call and
 * passes the answer on, so the wording lives in one place. Messages that take an errno get the
 * reason from causa(), and the advice, where there is any, depends on where the message is shown.
 * The error number is passed in and errno itself is not read here, so the caller must keep its
 * value before another call overwrites it.
 */
#include "archivos/MotivoGuardado.h"

#include "ajustes/Idioma.h"

#include <cerrno>
#include <cstring>

namespace
{
    // Accented letters need this: juce::String's plain const char* constructor expects ASCII, not
    // UTF-8.
    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }

    // The fixed texts carry no capital or full stop, because callers place them after a colon or
    // inside brackets and add their own punctuation.
    juce::String causa (int numeroError, bool espanol)
    {
        switch (numeroError)
        {
            case ENOSPC:
            case EDQUOT:
                return espanol ? u8 ("no queda espacio en el disco") : u8 ("the disk is full");
            case EROFS:
                return espanol ? u8 ("el disco es de solo lectura") : u8 ("the disk is read-only");
            case ENAMETOOLONG:
                return espanol ? u8 ("el nombre es demasiado largo para ese disco") : u8 ("the name is too long for that disk");
            case EACCES:
            case EPERM:
                return espanol ? u8 ("no hay permiso para escribir ahí") : u8 ("there is no permission to write there");
            default:
                break;
        }
        // The system's text follows the process locale, not `espanol`.
        return juce::String (std::strerror (numeroError));
    }
}

juce::String mensajeAlGuardar (int numeroError)
{
    return mensajeAlGuardar (numeroError, velora::enEspanol());
}

juce::String mensajeAlGuardar (int numeroError, bool espanol)
{
    // Zero has to leave before causa(), whose default case would present strerror's text for "no
    // error" as the reason.
    if (numeroError == 0)
        return espanol ? u8 ("No se pudo guardar el resultado. El clip quedó como estaba.")
                       : u8 ("Couldn't save the result. The clip was left as it was.");
    // Stays empty for codes without specific advice. Each advice begins with its own space, so the
    // join below needs no separator and leaves no double space.
    juce::String consejo;
    switch (numeroError)
    {
        case ENOSPC:
        case EDQUOT:
            consejo = espanol ? u8 (" Libera espacio o usa --salida con otro disco.") : u8 (" Free up space, or use --salida with another disk.");
            break;
        case EROFS:
        case EACCES:
        case EPERM:
            consejo = espanol ? u8 (" Usa --salida con otra carpeta.") : u8 (" Use --salida with another folder.");
            break;
        case ENAMETOOLONG:
            consejo = espanol ? u8 (" Acorta el nombre del clip.") : u8 (" Shorten the clip's name.");
            break;
        default:
            break;
    }
    // ENOSPC in English gives "Couldn't save the result: the disk is full. Free up space, or use
    // --salida with another disk. The clip was left as it was." With EIO the middle sentence drops
    // out.
    return (espanol ? u8 ("No se pudo guardar el resultado: ") : u8 ("Couldn't save the result: ")) + causa (numeroError, espanol)
         + "." + consejo + (espanol ? u8 (" El clip quedó como estaba.") : u8 (" The clip was left as it was."));
}

juce::String mensajeCarpetaTrabajo (const juce::File& carpeta, int numeroError)
{
    return mensajeCarpetaTrabajo (carpeta, numeroError, velora::enEspanol());
}

juce::String mensajeCarpetaTrabajo (const juce::File& carpeta, int numeroError, bool espanol)
{
    // Starts in lower case because it continues a line. For /c and EROFS: "can't create the work
    // folder in /c (the disk is read-only); the clip was left as it was. Check that folder or
    // XDG_CACHE_HOME."
    return (espanol ? u8 ("no se puede crear la carpeta de trabajo en ") : u8 ("can't create the work folder in "))
         + carpeta.getFullPathName() + " (" + causa (numeroError, espanol)
         + (espanol ? u8 ("); el clip quedó como estaba. Revisa esa carpeta o XDG_CACHE_HOME.")
                    : u8 ("); the clip was left as it was. Check that folder or XDG_CACHE_HOME."));
}

juce::String mensajeCopiaDeTrabajo (const juce::File& carpeta, int numeroError)
{
    return mensajeCopiaDeTrabajo (carpeta, numeroError, velora::enEspanol());
}

juce::String mensajeCopiaDeTrabajo (const juce::File& carpeta, int numeroError, bool espanol)
{
    return (espanol ? u8 ("no se pudo copiar el clip para el motor en la carpeta de trabajo ") : u8 ("couldn't copy the clip for the engine into the work folder "))
         + carpeta.getFullPathName() + " (" + causa (numeroError, espanol)
         + (espanol ? u8 ("); el clip quedó como estaba.") : u8 ("); the clip was left as it was."));
}

juce::String mensajeResultadoInservible()
{
    return mensajeResultadoInservible (velora::enEspanol());
}

juce::String mensajeResultadoInservible (bool espanol)
{
    return espanol ? u8 ("El resultado del motor no se puede usar; el clip quedó como estaba.")
                   : u8 ("The engine's result was not usable; the clip was left as it was.");
}

juce::String mensajeAlGuardarEn (const juce::File& carpeta, int numeroError)
{
    return mensajeAlGuardarEn (carpeta, numeroError, velora::enEspanol());
}

juce::String mensajeAlGuardarEn (const juce::File& carpeta, int numeroError, bool espanol)
{
    // Has no closing punctuation: a full stop follows when no cause is known, a colon when one is.
    const auto inicio = (espanol ? u8 ("No se pudo guardar el resultado en ") : u8 ("Couldn't save the result in "))
                      + carpeta.getFullPathName();
    const auto fin = espanol ? u8 (" El clip quedó como estaba.") : u8 (" The clip was left as it was.");
    if (numeroError == 0)
        return inicio + "." + fin;
    juce::String consejo;
    switch (numeroError)
    {
        case ENOSPC:
        case EDQUOT:
            consejo = espanol ? u8 (" Libera espacio en ese disco.") : u8 (" Free up space on that disk.");
            break;
        case EROFS:
        case EACCES:
        case EPERM:
            // Doesn't mention --salida, unlike mensajeAlGuardar, since a window's user has no
            // command line.
            consejo = espanol ? u8 (" Copia el clip a una carpeta donde se pueda escribir.")
                              : u8 (" Copy the clip to a folder that can be written to.");
            break;
        case ENAMETOOLONG:
            consejo = espanol ? u8 (" Acorta el nombre del clip.") : u8 (" Shorten the clip's name.");
            break;
        default:
            break;
    }
    return inicio + ": " + causa (numeroError, espanol) + "." + consejo + fin;
}

juce::String mensajeClipCambiado()
{
    return mensajeClipCambiado (velora::enEspanol());
}

juce::String mensajeClipCambiado (bool espanol)
{
    return espanol ? u8 ("El clip cambió mientras se mejoraba; no se guardó el resultado.")
                   : u8 ("The clip changed while it was being enhanced; no result was saved.");
}
