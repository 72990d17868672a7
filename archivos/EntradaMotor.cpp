/*
 * Decides how an outside engine reads a clip, and makes the copy when there is to be one.
 * elegirLectura sorts the path with stat, takes the clip's fingerprint and tries a reflink at
 * once; failing that it proposes a full copy, which the caller makes later, or the clip in place.
 * clipIntacto then compares fingerprints for that last choice. Clone and full copy share copiar,
 * which leaves either a finished read-only file or nothing of its own. No state is kept between
 * calls.
 */
#include "archivos/EntradaMotor.h"

#include "archivos/EspacioLibre.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

TipoClip tipoDeClip (const juce::File& clip)
{
    // stat follows symbolic links, so a link to a regular file counts as regular. ENOTDIR means
    // that a part of the path is itself a file, so the clip cannot exist either.
    struct stat st {};
    if (::stat (clip.getFullPathName().toRawUTF8(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TipoClip::noExiste : TipoClip::ilegible;
    if (S_ISDIR (st.st_mode))
        return TipoClip::carpeta;
    return S_ISREG (st.st_mode) ? TipoClip::regular : TipoClip::especial;
}

namespace
{
bool copiar (const juce::File& clip, const juce::File& copia, int& error, bool soloCompartida)
{
    error = 0;
    if (tipoDeClip (clip) != TipoClip::regular)
    {
        error = EINVAL;
        return false;
    }

    // Non-blocking and no controlling terminal: should the path have become something else since the
    // check, opening it does not wait; the descriptor is checked again below.
    const int origen = ::open (clip.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (origen < 0)
    {
        error = errno;
        return false;
    }
    // From here on the type and the size come from the open descriptor, which a rename of the path
    // cannot change.
    struct stat st {};
    if (::fstat (origen, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        error = errno != 0 ? errno : EINVAL;
        ::close (origen);
        return false;
    }

    const auto rutaCopia = copia.getFullPathName().toStdString();
    // O_EXCL turns an existing `copia` into an error, and that exit comes before the unlink at the
    // end, so a file this call did not create is not removed.
    const int destino = ::open (rutaCopia.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (destino < 0)
    {
        error = errno;
        ::close (origen);
        return false;
    }

    // A clone shares the blocks of the whole file in one call. With soloCompartida its failure
    // ends the attempt; otherwise the bytes are copied.
    bool ok = ::ioctl (destino, FICLONE, origen) == 0;
    if (! ok && soloCompartida)
        error = errno != 0 ? errno : EOPNOTSUPP;
    else if (! ok)
    {
        // The bytes, in the kernel where it can (copy_file_range), else through a buffer.
        ok = true;
        off_t hecho = 0;
        // With null offsets copy_file_range advances both descriptors' own positions. One call may
        // copy less than asked, hence the loop over what is left.
        while (ok && hecho < st.st_size)
        {
            const auto n = ::copy_file_range (origen, nullptr, destino, nullptr, static_cast<size_t> (st.st_size - hecho), 0);
            if (n > 0)
            {
                hecho += n;
                continue;
            }
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            // These errors mean the kernel cannot copy between these two files, which plain reads
            // and writes still can. Others, such as ENOSPC, would stop those as well.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            {
                error = errno;
                ok = false;
                break;
            }
            // Not here: plain reads and writes from where it stopped.
            char bloque[1 << 16];
            // pread takes its place from `hecho`, while write follows the position copy_file_range
            // left in `destino`, so both go on at the same byte. For 200000 bytes with 131072
            // already copied, the reads give 65536, then 3392, then 0, which ends the loop.
            while (ok)
            {
                const auto leidos = ::pread (origen, bloque, sizeof (bloque), hecho);
                if (leidos < 0 && errno == EINTR)
                    continue;
                if (leidos <= 0)
                {
                    if (leidos < 0)
                    {
                        error = errno;
                        ok = false;
                    }
                    break;
                }
                for (ssize_t escritos = 0; ok && escritos < leidos;)
                {
                    const auto w = ::write (destino, bloque + escritos, static_cast<size_t> (leidos - escritos));
                    if (w < 0 && errno == EINTR)
                        continue;
                    // A write of 0 bytes sets no errno; EIO stands in for it so that the failure
                    // still carries a number.
                    if (w <= 0)
                    {
                        error = w < 0 ? errno : EIO;
                        ok = false;
                        break;
                    }
                    escritos += w;
                }
                hecho += leidos;
            }
            break;
        }
    }

    // Only now does the copy lose its write permission: the data is complete, and an open
    // descriptor can still change the mode.
    if (ok && ::fchmod (destino, 0400) != 0)
    {
        error = errno;
        ok = false;
    }
    // close can report a write error that was held back until then, so it counts as a failed copy.
    // An earlier error is kept, being the first cause.
    if (::close (destino) != 0 && ok)
    {
        error = errno;
        ok = false;
    }
    ::close (origen);
    if (! ok)
        ::unlink (rutaCopia.c_str());
    return ok;
}
}

bool copiarParaElMotor (const juce::File& clip, const juce::File& copia, int& error)
{
    return copiar (clip, copia, error, false);
}

bool clonarParaElMotor (const juce::File& clip, const juce::File& copia, int& error)
{
    return copiar (clip, copia, error, true);
}

HuellaArchivo huellaDe (const juce::File& archivo)
{
    struct stat st {};
    HuellaArchivo h;
    if (::stat (archivo.getFullPathName().toRawUTF8(), &st) != 0)
        return h;
    // Set only after stat succeeded; a failed one returns the default fingerprint, which equals
    // nothing, not even itself.
    h.valida = true;
    h.dispositivo = static_cast<unsigned long long> (st.st_dev);
    h.nodo = static_cast<unsigned long long> (st.st_ino);
    h.bytes = static_cast<long long> (st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    h.modificado = static_cast<long long> (st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    h.cambiado = static_cast<long long> (st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return h;
}

bool operator== (const HuellaArchivo& a, const HuellaArchivo& b)
{
    return a.valida && b.valida && a.dispositivo == b.dispositivo && a.nodo == b.nodo && a.bytes == b.bytes
        && a.modificado == b.modificado && a.cambiado == b.cambiado;
}

juce::int64 copiaAsumible (juce::int64 frames, int canales)
{
    if (frames <= 0 || canales <= 0)
        return 0;
    // Three bytes a sample plus a fixed 64 KiB: 48000 stereo frames give 288000 + 65536 = 353536.
    // The 0 returned above, used as the maximum, turns down a full copy of any clip that has bytes
    // in it.
    return frames * canales * 3 + 65536;
}

LecturaDelMotor elegirLectura (const juce::File& clip, const juce::File& copia, juce::int64 maximoCopia)
{
    LecturaDelMotor l;
    if (tipoDeClip (clip) != TipoClip::regular)
        return l;
    // Taken before anything else touches the clip, so that it describes the state the engine
    // should find.
    l.huella = huellaDe (clip);
    int error = 0;
    if (clonarParaElMotor (clip, copia, error))
    {
        l.como = LecturaDelMotor::Como::compartida;
        l.ruta = copia;
        return l;
    }
    // Room for the copy and a margin, so that the copy never takes the last bytes the result needs.
    const auto libres = bytesLibres (copia.getParentDirectory());
    // Half the free space must hold the clip and 1 MiB more: a clip of 100000000 bytes needs
    // 202097152 free. An unknown free space (-1) or a failed fingerprint falls through to reading
    // in place.
    if (l.huella.valida && l.huella.bytes <= maximoCopia && libres >= 0 && libres / 2 >= l.huella.bytes + (1 << 20))
    {
        // Nothing exists at `ruta` yet; the caller has to run copiarParaElMotor before the engine
        // starts.
        l.como = LecturaDelMotor::Como::porCopiar;
        l.ruta = copia;
        return l;
    }
    l.como = LecturaDelMotor::Como::enSitio;
    l.ruta = clip;
    return l;
}

bool clipIntacto (const LecturaDelMotor& lectura, const juce::File& clip)
{
    // Only a clip read in place is compared. The other choices, noNormal included, answer true
    // without looking at the disk.
    if (lectura.como != LecturaDelMotor::Como::enSitio)
        return true;
    return huellaDe (clip) == lectura.huella;
}
