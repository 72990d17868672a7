/*
 * Gives a result a file of its own until it is complete: crear opens a new name, a writer fills it
 * through the stream, and one of the two placing methods syncs, closes and renames it. The stream
 * keeps its first errno, and that kept error makes cerrar() fail, so a half-written file is not
 * put in place. The second half cleans up after processes that are gone. It parses the pid, start
 * time and host back out of the names, so the functions that build names and those that parse them
 * must change together.
 */
#include "archivos/Temporal.h"

#include "archivos/Sincronizar.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Written by nombreTemporalNuevo and matched by partesDe; after a change, leftovers with the
    // old ending are no longer recognised and stay on disk.
    constexpr const char* sufijo = ".velora-tmp";

    // This machine's name as it goes into a file name: letters, digits, '.', '-', '_' (others become '_'),
    // at most 64 bytes.
    const std::string& maquina()
    {
        // Worked out once, so the names made and the names compared in one run agree even if the
        // host name changes meanwhile. Leftovers made under another host name do not match and are
        // kept.
        static const std::string nombre = []
        {
            char b[256] = {};
            // The fallback must not be empty, because marcaDe rejects a name without a host.
            if (::gethostname (b, sizeof (b) - 1) != 0 || b[0] == '\0')
                return std::string ("localhost");
            std::string s;
            for (const char* p = b; *p != '\0' && s.size() < 64; ++p)
            {
                const char c = *p;
                const bool bien = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                               || c == '.' || c == '-' || c == '_';
                s.push_back (bien ? c : '_');
            }
            return s;
        }();
        return nombre;
    }

    // Field 22 of /proc/<pid>/stat, the process's start time; 0 when it cannot be read (no such process).
    unsigned long long inicioDe (const std::string& ruta)
    {
        // The "e" closes the descriptor on exec, so a child process does not inherit it.
        std::FILE* f = std::fopen (ruta.c_str(), "re");
        if (f == nullptr)
            return 0;
        char b[1024] = {};
        const auto n = std::fread (b, 1, sizeof (b) - 1, f);
        std::fclose (f);
        // The command name in parentheses may hold spaces and parentheses: count fields after the last ')'.
        std::string_view t (b, n);
        const auto cierre = t.rfind (')');
        if (cierre == std::string_view::npos)
            return 0;
        t.remove_prefix (cierre + 1);
        // The ')' ends field 2, so the first word after it counts as 3: in "7 (a b) S 1", S is
        // field 3 and 1 is field 4.
        int campo = 2;
        size_t i = 0;
        while (i < t.size())
        {
            while (i < t.size() && t[i] == ' ')
                ++i;
            const size_t desde = i;
            while (i < t.size() && t[i] != ' ')
                ++i;
            if (i > desde && ++campo == 22)
            {
                unsigned long long v = 0;
                // On a word that is not a number, v keeps its 0, which callers read as "no such
                // process".
                std::from_chars (t.data() + desde, t.data() + i, v);
                return v;
            }
        }
        return 0;
    }

    struct Partes
    {
        long pid = 0;
        unsigned long long inicio = 0;
        std::string maquina;
    };

    // "<pid>-<start>-<n>-<host>" (cuantos = 3) or "<pid>-<start>-<host>" (cuantos = 2), or nothing.
    std::optional<Partes> marcaDe (std::string_view resto, int cuantos)
    {
        // Reads the numbers from the left and takes the rest as the host, which may therefore hold
        // hyphens: "812-5501-3-pc-a" with cuantos = 3 gives pid 812, start 5501 and host "pc-a".
        // Each number must fill the whole space up to its hyphen, so an empty one or "12x" rejects
        // the name.
        unsigned long long numeros[3] = {};
        for (int i = 0; i < cuantos; ++i)
        {
            auto& v = numeros[i];
            const auto guion = resto.find ('-');
            if (guion == 0 || guion == std::string_view::npos)
                return std::nullopt;
            const auto r = std::from_chars (resto.data(), resto.data() + guion, v);
            if (r.ec != std::errc() || r.ptr != resto.data() + guion)
                return std::nullopt;
            resto.remove_prefix (guion + 1);
        }
        if (resto.empty() || numeros[0] == 0 || numeros[0] > 0x7fffffffull)
            return std::nullopt;
        // The call count is checked for its form but not kept, since it says nothing about the
        // owner.
        return Partes { static_cast<long> (numeros[0]), numeros[1], std::string (resto) };
    }

    // ".<pid>-<start>-<n>-<host>.velora-tmp", or nothing.
    std::optional<Partes> partesDe (const std::string& nombre)
    {
        const std::string_view s (nombre);
        const std::string_view fin (sufijo);
        // The length test comes first: it keeps front() off an empty string and the subtraction
        // from wrapping below zero.
        if (s.size() < 2 + fin.size() || s.front() != '.' || s.substr (s.size() - fin.size()) != fin)
            return std::nullopt;
        // Drops the leading dot and the ending: ".812-5501-3-pc.velora-tmp" has 25 characters, and
        // 25 - 1 - 11 leaves the 13 of "812-5501-3-pc".
        return marcaDe (s.substr (1, s.size() - 1 - fin.size()), 3);
    }

    // "ajuste-<32 hex>-<pid>-<start>-<host>", or nothing.
    std::optional<Partes> partesDeCarpeta (const std::string& nombre)
    {
        std::string_view s (nombre);
        const std::string_view prefijo ("ajuste-");
        if (s.substr (0, prefijo.size()) != prefijo)
            return std::nullopt;
        s.remove_prefix (prefijo.size());
        // 34 is the 32 digits, their hyphen and at least one character more; it also makes the
        // indexing below stay in range.
        if (s.size() < 34 || s[32] != '-')
            return std::nullopt;
        for (size_t i = 0; i < 32; ++i)
            if (! ((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f')))
                return std::nullopt;
        return marcaDe (s.substr (33), 2);
    }

    // What abandonado accepts. Even cualquiera means a regular file or a folder, so links, sockets
    // and devices are left alone.
    enum class Tipo { archivo, carpeta, cualquiera };

    // What the next run may remove: made on this machine by a process gone, owned by this user, of the type
    // (a temporary's name may be a file, or the engine's folder beside a result, CarpetaMotor).
    bool abandonado (int fdCarpeta, const char* nombre, const std::optional<Partes>& partes, Tipo tipo, bool* esCarpeta = nullptr)
    {
        // The host is compared before the process is looked up, because a pid means something only
        // on the machine that gave it.
        if (! partes || partes->maquina != maquina() || procesoVivo (partes->pid, partes->inicio))
            return false;
        struct stat st {};
        // A link is judged as itself, not by its target, and so matches none of the types below.
        if (::fstatat (fdCarpeta, nombre, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::getuid())
            return false;
        if (esCarpeta != nullptr)
            *esCarpeta = S_ISDIR (st.st_mode);
        switch (tipo)
        {
            case Tipo::archivo:     return S_ISREG (st.st_mode);
            case Tipo::carpeta:     return S_ISDIR (st.st_mode);
            case Tipo::cualquiera:  return S_ISREG (st.st_mode) || S_ISDIR (st.st_mode);
        }
        return false;
    }
}

// A stream over the temporary's descriptor, which the writers may seek back in to finish their headers.
class Temporal::Flujo final : public juce::OutputStream
{
public:
    explicit Flujo (int fdIn) : fd (fdIn) {}

    // Nothing is buffered in this class, so flushing is just the fsync; a writer that flushes
    // often pays for a disk sync each time.
    void flush() override
    {
        if (::fsync (fd) != 0 && error == 0)
            error = errno;
    }

    bool setPosition (juce::int64 nueva) override
    {
        if (::lseek (fd, static_cast<off_t> (nueva), SEEK_SET) < 0)
        {
            if (error == 0)
                error = errno;
            return false;
        }
        posicion = nueva;
        return true;
    }

    juce::int64 getPosition() override    { return posicion; }

    bool write (const void* datos, size_t n) override
    {
        // The system may take fewer bytes than asked: of 10 it may write 6, and the loop goes on
        // with the other 4. A call interrupted by a signal is repeated and is not an error.
        const auto* p = static_cast<const char*> (datos);
        while (n > 0)
        {
            const auto hecho = ::write (fd, p, n);
            if (hecho < 0)
            {
                if (errno == EINTR)
                    continue;
                if (error == 0)
                    error = errno;
                return false;
            }
            p += hecho;
            n -= static_cast<size_t> (hecho);
            posicion += hecho;
        }
        return true;
    }

    // Not owned: Temporal closes it. The number stays here after cerrar(), when it may already
    // belong to another file, so all writing must be over by then.
    const int fd;
    // The first failure stays; later successful writes do not clear it.
    int error = 0;
    juce::int64 posicion = 0;
};

Temporal::Temporal (juce::File archivoIn, int descriptorIn)
    : ruta (std::move (archivoIn)), descriptor (descriptorIn), salida (std::make_unique<Flujo> (descriptorIn))
{
}

juce::String nombreTemporalNuevo()
{
    // Atomic, so threads asking at once get different numbers; the first name carries 1.
    static std::atomic<unsigned int> cuenta { 0 };
    static const auto inicio = inicioDeEsteProceso();
    return juce::String ("." + std::to_string (::getpid()) + "-" + std::to_string (inicio) + "-"
                         + std::to_string (++cuenta) + "-" + maquina() + sufijo);
}

std::unique_ptr<Temporal> Temporal::crear (const juce::File& carpeta, int& error)
{
    error = 0;
    // Only a taken name is worth another try; a missing folder or a refused permission would fail
    // the same way again. Success is told by the pointer, since `error` may still hold EEXIST from
    // an earlier round.
    for (int intento = 0; intento < 100; ++intento)
    {
        const auto archivo = carpeta.getChildFile (nombreTemporalNuevo());
        const int fd = ::open (archivo.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0)
            return std::unique_ptr<Temporal> (new Temporal (archivo, fd));
        error = errno;
        if (error != EEXIST)
            break;
    }
    return {};
}

Temporal::~Temporal()
{
    // Still open when the object is dropped before cerrar(), for example after a failed write.
    if (descriptor >= 0)
        ::close (descriptor);
    if (! colocado)
        ::unlink (ruta.getFullPathName().toRawUTF8());
}

juce::OutputStream& Temporal::flujo()    { return *salida; }
int Temporal::error() const noexcept     { return salida->error; }

bool Temporal::cerrar()
{
    // A repeated call touches no descriptor and gives the recorded outcome, so the placing methods
    // can call this after the owner already did.
    if (descriptor < 0)
        return salida->error == 0;
    salida->flush();
    if (::close (descriptor) != 0 && salida->error == 0)
        salida->error = errno;
    // Forgotten even if close failed: closing again could hit a file that another thread has just
    // opened under the same number.
    descriptor = -1;
    return salida->error == 0;
}

bool Temporal::colocarSinReemplazar (const juce::File& destino, int& error)
{
    error = 0;
    // The data must be on disk before the final name appears, or a power cut could leave that name
    // on an incomplete file.
    if (! cerrar())
    {
        error = salida->error;
        return false;
    }
    const auto origen = ruta.getFullPathName().toStdString();
    const auto final = destino.getFullPathName().toStdString();
    if (::renameat2 (AT_FDCWD, origen.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0)
    {
        colocado = true;
        sincronizarCarpeta (destino.getParentDirectory());
        return true;
    }
    error = errno;
    // These two mean that the file system or the kernel does not know the flag. Anything else,
    // EEXIST included, is the final answer.
    if (error != EINVAL && error != ENOSYS)
        return false;

    // Without RENAME_NOREPLACE: link() never replaces an existing name either (a dangling link included).
    if (::link (origen.c_str(), final.c_str()) != 0)
    {
        error = errno;
        return false;
    }
    ::unlink (origen.c_str());
    // Set even if the unlink failed: the result is complete under its final name, and the old name
    // is only a second link to it.
    colocado = true;
    sincronizarCarpeta (destino.getParentDirectory());
    // Clears the EINVAL or ENOSYS left by the first attempt.
    error = 0;
    return true;
}

bool Temporal::reemplazar (const juce::File& destino, int& error)
{
    error = 0;
    if (! cerrar())
    {
        error = salida->error;
        return false;
    }
    if (std::rename (ruta.getFullPathName().toRawUTF8(), destino.getFullPathName().toRawUTF8()) != 0)
    {
        error = errno;
        return false;
    }
    colocado = true;
    sincronizarCarpeta (destino.getParentDirectory());
    return true;
}

// Looks at the form alone; the owner may be running, or on another machine.
bool Temporal::esNombreTemporal (const juce::String& nombre)
{
    return partesDe (nombre.toStdString()).has_value();
}

unsigned long long inicioDeEsteProceso()
{
    return inicioDe ("/proc/self/stat");
}

bool procesoVivo (long pid, unsigned long long inicio)
{
    if (pid <= 0)
        return false;
    // The start time exposes a reused pid: if a name says 812 and 5501 but process 812 now shows
    // 9020, the owner is gone.
    const auto visto = inicioDe ("/proc/" + std::to_string (pid) + "/stat");
    return visto != 0 && visto == inicio;
}

int limpiarTemporalesViejos (const juce::File& carpeta)
{
    const auto ruta = carpeta.getFullPathName().toStdString();
    DIR* d = ::opendir (ruta.c_str());
    if (d == nullptr)
        return 0;
    int quitados = 0;
    // Folders wait until the listing is closed, so that no tree is deleted while its parent is
    // being read.
    juce::Array<juce::File> carpetas;
    // Belongs to `d`: valid until closedir, and not to be closed separately.
    const int fdCarpeta = ::dirfd (d);
    while (const auto* e = ::readdir (d))
    {
        bool esCarpeta = false;
        // This run's own temporaries are kept too, since their process is alive.
        if (! abandonado (fdCarpeta, e->d_name, partesDe (e->d_name), Tipo::cualquiera, &esCarpeta))
            continue;
        if (esCarpeta)
            carpetas.add (carpeta.getChildFile (juce::String::fromUTF8 (e->d_name)));
        else if (::unlinkat (fdCarpeta, e->d_name, 0) == 0)
            ++quitados;
    }
    ::closedir (d);
    // A folder goes with what is in it, links removed as links (never followed).
    for (const auto& c : carpetas)
        if (c.deleteRecursively (false))
            ++quitados;
    return quitados;
}

juce::String nombreCarpetaDeTrabajo()
{
    static const auto inicio = inicioDeEsteProceso();
    // The uuid's 32 lower-case hex digits are what partesDeCarpeta checks for; they make the name
    // unique without a call count.
    return "ajuste-" + juce::Uuid().toString() + "-" + juce::String (static_cast<int> (::getpid())) + "-"
         + juce::String (static_cast<juce::int64> (inicio)) + "-" + juce::String (maquina());
}

int limpiarCarpetasDeTrabajoViejas (const juce::File& carpeta)
{
    const auto ruta = carpeta.getFullPathName().toStdString();
    DIR* d = ::opendir (ruta.c_str());
    if (d == nullptr)
        return 0;
    juce::Array<juce::File> viejas;
    const int fdCarpeta = ::dirfd (d);
    // Only folders qualify; a regular file with a matching name stays.
    while (const auto* e = ::readdir (d))
        if (abandonado (fdCarpeta, e->d_name, partesDeCarpeta (e->d_name), Tipo::carpeta))
            viejas.add (carpeta.getChildFile (juce::String::fromUTF8 (e->d_name)));
    ::closedir (d);
    for (const auto& v : viejas)
        v.deleteRecursively (false);
    return viejas.size();
}
