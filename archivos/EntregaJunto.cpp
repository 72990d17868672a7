/*
 * Publishes a result that already lies beside its final name, so that a rename is enough in the
 * usual case. Both public functions go through prepararListo, which picks the file to move: the
 * engine's own after a check, or a converted temporary when the container differs. The mark and
 * the sync follow while the file still has its working name, and the move comes last, so a failure
 * or a cancel before it publishes nothing. publicarResultadoNuevo looks for a free name;
 * reemplazarDesdeJunto takes over an existing one.
 */
#include "archivos/EntregaJunto.h"

#include "archivos/MarcaResultado.h"
#include "archivos/Sincronizar.h"
#include "archivos/Temporal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Tipo = FalloResultado::Tipo;

    bool fallar (FalloResultado* fallo, Tipo tipo, int numero, const juce::String& motivo)
    {
        if (fallo != nullptr)
            *fallo = { tipo, numero, motivo };
        return false;
    }

    // The engine's file, checked as the result of `clip`; nothing when usable.
    std::optional<juce::String> motivoDelArchivo (const juce::File& resultado, const juce::File& clip,
                                                  const std::function<bool()>& seguir)
    {
        // Ownership comes first because what follows may write to this file: the mark added to a
        // hard link of the clip would change the clip.
        if (! archivoSoloSuyo (resultado))
            return juce::String ("no es un archivo normal con un solo nombre");
        return comprobarResultado (resultado, clip, seguir);
    }

    // The file that will take a name promising `prometido`: the engine's own when it holds that container
    // (checked as the result of `clip`), else its conversion into a temporary in `carpeta`, which `temporal`
    // then owns. Nothing when it is ready in `listo`; else why not.
    std::optional<FalloResultado> prepararListo (const juce::File& resultado, const juce::File& clip, Contenedor prometido,
                                                 const juce::File& carpeta, const std::function<bool()>& seguir,
                                                 std::unique_ptr<Temporal>& temporal, juce::File& listo)
    {
        // The engine's own file is the default; `listo` is pointed at the temporary only once a
        // conversion has succeeded.
        listo = resultado;
        if (prometido != Contenedor::ninguno && contenedorDeDatos (resultado) != prometido)
        {
            // Asked here too, since this branch does not pass through motivoDelArchivo.
            if (! archivoSoloSuyo (resultado))
                return FalloResultado { Tipo::inservible, 0, "no es un archivo normal con un solo nombre" };
            int error = 0;
            // Held by the caller's pointer, because the file must outlive this function until it
            // is moved into place.
            temporal = Temporal::crear (carpeta, error);
            if (temporal == nullptr)
                return FalloResultado { Tipo::escritura, error, "temporal" };
            FalloResultado f;
            if (! escribirConvertido (resultado, *temporal, prometido, clip, seguir, nullptr, nullptr, &f))
                return f;
            listo = temporal->archivo();
        }
        else if (const auto motivo = motivoDelArchivo (resultado, clip, seguir))
        {
            // comprobarResultado reports a cancel as the text "cancelado", and this comparison is
            // what separates it from an unusable result. Changing that word on one side only would
            // show a cancel as a bad file.
            return FalloResultado { *motivo == "cancelado" ? Tipo::cancelado : Tipo::inservible, 0, *motivo };
        }
        return std::nullopt;
    }

    // renameat2 with RENAME_NOREPLACE, or link() where the file system lacks it; errno on failure.
    int moverSinReemplazar (const juce::File& origen, const juce::File& destino)
    {
        // Kept in local strings, so that both pointers stay valid across the three system calls.
        const auto a = origen.getFullPathName().toStdString();
        const auto b = destino.getFullPathName().toStdString();
        if (::renameat2 (AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        // Saved at once, as later calls may change errno. A taken name comes back as EEXIST from
        // either route, which is what the caller's retry depends on.
        const int error = errno;
        if (error != EINVAL && error != ENOSYS)
            return error;
        if (::link (a.c_str(), b.c_str()) != 0)
            return errno;
        ::unlink (a.c_str());
        return 0;
    }
}

bool archivoSoloSuyo (const juce::File& archivo)
{
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link fails the regular-file test. A link count
    // of 1 rules out a second hard link, and the owner must be the user running this process.
    return ::lstat (archivo.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode) && st.st_nlink == 1
        && st.st_uid == ::getuid();
}

Publicado publicarResultadoNuevo (const juce::File& resultado, const juce::File& clip,
                                  const std::function<juce::File()>& nombre, const std::function<bool()>& seguir)
{
    Publicado p;
    auto fallo = [&p] (Tipo tipo, int numero, const juce::String& motivo)
    {
        p.fallo = { tipo, numero, motivo };
        return p;
    };

    auto primero = nombre();
    const auto carpeta = primero.getParentDirectory();
    // Container and folder are settled from the first name alone. Later names from `nombre` must
    // keep the same extension and folder, since neither is looked at again.
    const auto prometido = contenedorDeNombre (primero);

    // The file that will take the name, beside it.
    std::unique_ptr<Temporal> temporal;
    juce::File listo;
    if (const auto f = prepararListo (resultado, clip, prometido, carpeta, seguir, temporal, listo))
    {
        p.fallo = *f;
        return p;
    }

    // An empty `seguir` means go on. This is the last time it is asked; from here the result is
    // marked and moved without a stop.
    if (seguir && ! seguir())
        return fallo (Tipo::cancelado, 0, "cancelado");

    // The app's mark, forced to disk with the data before the name appears.
    if (marcarResultado (listo) == Marcado::fallo)
        return fallo (Tipo::escritura, errno, "marca");
    // Runs on the path after marking, because marking a FLAC puts a new file under that name.
    sincronizarArchivo (listo);

    auto destino = primero;
    // Each name found taken leads to a request for the next: if the first two exist, the third try
    // moves the file. Errors other than EEXIST would be no different under another name, so they
    // end the loop.
    for (int intento = 0; intento < 1000; ++intento)
    {
        int error = 0;
        // A converted file is moved through its Temporal, the object that owns it; the engine's
        // own file has no such owner and is moved by path.
        if (temporal != nullptr)
            temporal->colocarSinReemplazar (destino, error);
        else
            error = moverSinReemplazar (listo, destino);
        if (error == 0)
        {
            sincronizarCarpeta (carpeta);
            p.ok = true;
            p.archivo = destino;
            return p;
        }
        if (error != EEXIST)
            return fallo (Tipo::escritura, error, "renombrar");
        destino = nombre();
    }
    return fallo (Tipo::escritura, EEXIST, "nombres ocupados");
}

bool reemplazarDesdeJunto (const juce::File& resultado, const juce::File& destino, const juce::File& clip,
                           const std::function<bool()>& seguir, FalloResultado* fallo)
{
    const bool delEditor = destino == clip;
    // For the editor's clip the container is read from its data, not its name, so a clip whose
    // extension does not match keeps what it really holds.
    const auto prometido = delEditor ? contenedorDeDatos (clip) : contenedorDeNombre (destino);

    std::unique_ptr<Temporal> temporal;
    juce::File listo;
    if (const auto f = prepararListo (resultado, clip, prometido, destino.getParentDirectory(), seguir, temporal, listo))
        return fallar (fallo, f->tipo, f->numeroError, f->motivo);

    // Marcado::noAplica passes: a container that cannot carry the mark is still delivered.
    if (! delEditor && marcarResultado (listo) == Marcado::fallo)
        return fallar (fallo, Tipo::escritura, errno, "marca");
    sincronizarArchivo (listo);
    // The last chance to cancel. After the rename the old file is gone from that name and there is
    // nothing to return to.
    if (seguir && ! seguir())
        return fallar (fallo, Tipo::cancelado, 0, "cancelado");

    int error = 0;
    // Both routes report through `error`, and 0 means the destination now holds the result.
    if (temporal != nullptr)
        temporal->reemplazar (destino, error);
    else if (std::rename (listo.getFullPathName().toRawUTF8(), destino.getFullPathName().toRawUTF8()) != 0)
        error = errno;
    if (error != 0)
        return fallar (fallo, Tipo::escritura, error, "renombrar");
    sincronizarCarpeta (destino.getParentDirectory());
    return true;
}
