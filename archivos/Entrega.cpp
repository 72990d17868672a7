#include "archivos/Entrega.h"

#include "archivos/MarcaResultado.h"
#include "motor/FormatoResultado.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Writes `origen` into a new file `copia` and flushes it to disk, so that the rename below can never
    // expose a file whose data is still only in the page cache.
    bool copiarAlDisco (const juce::File& origen, const juce::File& copia)
    {
        juce::FileInputStream entrada (origen);
        if (! entrada.openedOk())
            return false;

        const auto total = entrada.getTotalLength();
        {
            juce::FileOutputStream salida (copia, 1 << 16);
            if (! salida.openedOk())
                return false;
            if (salida.writeFromInputStream (entrada, -1) != total)
                return false;
            salida.flush();   // on POSIX this also calls fsync
            if (salida.getStatus().failed())
                return false;
        }
        return copia.getSize() == total;
    }

    // Makes the rename itself durable: the directory entry is on disk once its folder has been synced.
    void sincronizarCarpeta (const juce::File& carpeta)
    {
        const int fd = ::open (carpeta.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

juce::File archivoTemporalDe (const juce::File& destino)
{
    return juce::File (destino.getFullPathName() + ".velora-tmp");
}

namespace
{
    // The temporary beside `destino`, without what an earlier run that was killed left there.
    juce::File temporalLimpio (const juce::File& destino)
    {
        const auto temporal = archivoTemporalDe (destino);
        if (temporal.exists())
            temporal.deleteFile();
        return temporal;
    }

    // The complete temporary over `destino` in one step. Not File::moveFileTo: it deletes the destination
    // before renaming, leaving a moment without a clip.
    bool renombrarEncima (const juce::File& temporal, const juce::File& destino)
    {
        if (std::rename (temporal.getFullPathName().toRawUTF8(), destino.getFullPathName().toRawUTF8()) != 0)
        {
            temporal.deleteFile();
            return false;
        }
        sincronizarCarpeta (destino.getParentDirectory());
        return true;
    }
}

bool reemplazarConCopia (const juce::File& resultado, const juce::File& destino)
{
    const auto temporal = temporalLimpio (destino);
    if (! resultado.existsAsFile() || ! copiarAlDisco (resultado, temporal))
    {
        temporal.deleteFile();
        return false;
    }
    return renombrarEncima (temporal, destino);
}

bool reemplazarConResultado (const juce::File& resultado, const juce::File& destino, const juce::File& clip)
{
    const auto prometido = contenedorDeNombre (destino);
    const auto temporal = temporalLimpio (destino);
    const bool escrito = prometido == Contenedor::ninguno || contenedorDeDatos (resultado) == prometido
                           ? resultado.existsAsFile() && copiarAlDisco (resultado, temporal)
                           : escribirConvertido (resultado, temporal, prometido, clip);
    // A result carries the app's mark, so that it is known if it comes back as an input.
    if (! escrito || marcarResultado (temporal) == Marcado::fallo)
    {
        temporal.deleteFile();
        return false;
    }
    return renombrarEncima (temporal, destino);
}

bool colocarSinReemplazar (const juce::File& temporal, const juce::File& destino)
{
    const auto origen = temporal.getFullPathName().toRawUTF8();
    const auto final = destino.getFullPathName().toRawUTF8();

    if (::renameat2 (AT_FDCWD, origen, AT_FDCWD, final, RENAME_NOREPLACE) == 0)
    {
        sincronizarCarpeta (destino.getParentDirectory());
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // Without RENAME_NOREPLACE: link() never replaces an existing name either.
    if (::link (origen, final) != 0)
        return false;
    ::unlink (origen);
    sincronizarCarpeta (destino.getParentDirectory());
    return true;
}
