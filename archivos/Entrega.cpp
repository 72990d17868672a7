/*
 * Puts a finished result under its final name by way of a temporary in the same folder. Both
 * replacing functions clear old leftovers, fill a new temporary by copying or converting, close
 * it, and only then rename it over the destination. Failures before that rename leave the
 * destination alone, and the temporary belongs to a unique_ptr, so each return lets go of it.
 * colocarSinReemplazar is the separate move for a name that must still be free.
 */
#include "archivos/Entrega.h"

#include "archivos/MarcaResultado.h"
#include "archivos/Sincronizar.h"
#include "archivos/Temporal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Returns false so that a caller can record the error and leave in one statement; a null
    // `destino` means nobody asked for the number.
    bool conError (int* destino, int valor)
    {
        if (destino != nullptr)
            *destino = valor;
        return false;
    }

    // A new temporary beside `destino`, after what a killed run left in that folder is cleared.
    std::unique_ptr<Temporal> temporalJunto (const juce::File& destino, int& error)
    {
        // The temporary has to share the destination's folder: rename works only within one file
        // system.
        limpiarTemporalesViejos (destino.getParentDirectory());
        return Temporal::crear (destino.getParentDirectory(), error);
    }
}

bool reemplazarConCopia (const juce::File& resultado, const juce::File& destino, int* error)
{
    if (! resultado.existsAsFile())
        return conError (error, ENOENT);
    juce::FileInputStream entrada (resultado);
    if (! entrada.openedOk())
        return conError (error, EACCES);

    int numero = 0;
    auto temporal = temporalJunto (destino, numero);
    if (temporal == nullptr)
        return conError (error, numero);

    // The data reaches the disk before the rename, so the rename can never expose a file whose data is
    // still only in the page cache.
    const auto total = entrada.getTotalLength();
    // -1 copies up to the end of the input. A count other than the total means a short read or a
    // failed write, and either one stops before the rename.
    if (temporal->flujo().writeFromInputStream (entrada, -1) != total || ! temporal->cerrar())
        return conError (error, temporal->error() != 0 ? temporal->error() : EIO);
    if (! temporal->reemplazar (destino, numero))
        return conError (error, numero);
    return true;
}

bool reemplazarConResultado (const juce::File& resultado, const juce::File& destino, const juce::File& clip,
                             FalloResultado* fallo)
{
    auto fallar = [fallo] (FalloResultado::Tipo tipo, int numero, const juce::String& motivo)
    {
        if (fallo != nullptr)
            *fallo = { tipo, numero, motivo };
        return false;
    };

    const auto prometido = contenedorDeNombre (destino);
    // A destination name that promises no known container takes the data as it is. Otherwise a
    // byte copy is right only when the data already has the promised container: WAV data for a
    // .flac name has to be converted.
    const bool copiar = prometido == Contenedor::ninguno || contenedorDeDatos (resultado) == prometido;
    // Checked before the temporary is made, so an unusable result costs no disk. The converting
    // branch hands `clip` and `fallo` to escribirConvertido instead.
    if (copiar)
        if (const auto motivo = comprobarResultado (resultado, clip))
            return fallar (FalloResultado::Tipo::inservible, 0, *motivo);

    int numero = 0;
    auto temporal = temporalJunto (destino, numero);
    if (temporal == nullptr)
        return fallar (FalloResultado::Tipo::escritura, numero, "temporal");
    if (copiar)
    {
        juce::FileInputStream entrada (resultado);
        if (! entrada.openedOk()
            || temporal->flujo().writeFromInputStream (entrada, -1) != entrada.getTotalLength() || ! temporal->cerrar())
            return fallar (FalloResultado::Tipo::escritura, temporal->error(), "copia");
    }
    else if (! escribirConvertido (resultado, *temporal, prometido, clip, {}, nullptr, nullptr, fallo))
    {
        // The reason is already in `fallo`, put there by escribirConvertido; calling fallar here
        // would overwrite it.
        return false;
    }
    // A result carries the app's mark, so that it is known if it comes back as an input.
    if (marcarResultado (temporal->archivo()) == Marcado::fallo)
        return fallar (FalloResultado::Tipo::escritura, 0, "marca");
    // The right side runs only when the rename failed, and by then `numero` holds its error.
    return temporal->reemplazar (destino, numero) || fallar (FalloResultado::Tipo::escritura, numero, "renombrar");
}

bool colocarSinReemplazar (const juce::File& temporal, const juce::File& destino)
{
    const auto origen = temporal.getFullPathName().toRawUTF8();
    const auto final = destino.getFullPathName().toRawUTF8();

    // The kernel checks the name and moves the file in one step. Testing for the file first would
    // leave a gap in which another program could take the name.
    if (::renameat2 (AT_FDCWD, origen, AT_FDCWD, final, RENAME_NOREPLACE) == 0)
    {
        // The rename lives in the folder's own data, so the folder is synced for the new name to
        // survive a power cut.
        sincronizarCarpeta (destino.getParentDirectory());
        return true;
    }
    // EINVAL and ENOSYS say that the flag is not supported here. Other errors, EEXIST among them,
    // are the real answer and get no second try.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // Without RENAME_NOREPLACE: link() never replaces an existing name either.
    if (::link (origen, final) != 0)
        return false;
    ::unlink (origen);
    // By now the link has given the file its new name and the unlink has taken the old one away,
    // so this sync covers both changes.
    sincronizarCarpeta (destino.getParentDirectory());
    return true;
}
