#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The temporary file a result is written into beside its final name, before one rename puts it in place.
//
// Its name is unique to the process and the call: ".<pid>-<start>-<n>-<host>.velora-tmp", where <start> is
// the process's start time (so a later process with the same pid is another owner), <n> counts the calls
// and <host> tells the machines of a shared folder apart. It is created with O_EXCL, so two runs (two
// batches on one clip, two nodes on one output folder) never write one file; and the name is short
// whatever the result's name, so a result whose name just fits still gets a temporary. It is removed on
// every way out but a kill; what a kill leaves, a later run's limpiarTemporalesViejos recognises by its
// name (this machine, this user, its process gone) and removes. No other file is ever removed by it.
// One thread uses an object at a time.
class Temporal final
{
public:
    // A new, empty temporary in `carpeta`, open for writing (mode 0644 less the umask). Null on failure, with
    // the errno in `error`.
    static std::unique_ptr<Temporal> crear (const juce::File& carpeta, int& error);

    // Closes it and removes it, unless it was put in place.
    ~Temporal();

    const juce::File& archivo() const noexcept    { return ruta; }

    // A stream over the file's descriptor, for a writer (which may seek back to finish its header). The
    // first failed write or seek is kept in error(); flush() forces the data to disk (fsync) and reports
    // its failure there too. The stream is owned by this object and valid while it lives.
    juce::OutputStream& flujo();
    int error() const noexcept;

    // Forces the data to disk and closes the descriptor; false (and error() set) when that fails.
    bool cerrar();

    // Moves the closed, complete file to `destino` only if no file of that name exists, a dangling link
    // included (renameat2 with RENAME_NOREPLACE, or link() where the file system lacks it). False with
    // EEXIST when the name is taken, or with the errno of the failure; the temporary then stays.
    bool colocarSinReemplazar (const juce::File& destino, int& error);

    // Renames the closed, complete file over `destino` in one step (POSIX rename). False with the errno.
    bool reemplazar (const juce::File& destino, int& error);

    // Whether `nombre` has the form of a temporary this program makes.
    static bool esNombreTemporal (const juce::String& nombre);

private:
    class Flujo;

    Temporal (juce::File archivoIn, int descriptorIn);

    const juce::File ruta;
    int descriptor = -1;
    bool colocado = false;
    std::unique_ptr<Flujo> salida;

    JUCE_DECLARE_NON_COPYABLE (Temporal)
};

// A new name of the temporaries' form, unique to this process and call (Temporal files and the engine's
// folders beside a result, archivos/CarpetaMotor.h, share one count).
juce::String nombreTemporalNuevo();

// Removes from `carpeta` the temporaries that a killed run of this program left: named as Temporal names
// them, made on this machine by a process that no longer runs, regular files (or the engine's folders,
// with what they hold) owned by this user. Returns how many it removed. Anything else in the folder is
// left alone.
int limpiarTemporalesViejos (const juce::File& carpeta);

// A work folder's name for this process: "ajuste-<uuid>-<pid>-<start>-<host>". Like a temporary, it tells a
// later run that its owner is gone (a killed batch leaves its folder in the cache).
juce::String nombreCarpetaDeTrabajo();

// Removes from `carpeta` the work folders named by nombreCarpetaDeTrabajo whose process is gone (this
// machine, owned by this user); returns how many. Folders named otherwise are left to their own clean-up.
int limpiarCarpetasDeTrabajoViejas (const juce::File& carpeta);

// Whether the process `pid` that started at `inicio` (clock ticks after boot, as /proc gives it) still
// runs. This process's own values come from inicioDeEsteProceso().
bool procesoVivo (long pid, unsigned long long inicio);
unsigned long long inicioDeEsteProceso();
