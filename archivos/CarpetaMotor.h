#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The engine's own folder beside a result. The engine writes its result there, never at the final name:
// the app checks that file, then puts it in place with one rename within the same file system (no second
// copy on the disk), or drops it. The engine's read-only copy of the clip may lie there too.
//
// Its name has the temporaries' form (archivos/Temporal.h, ".<pid>-<start>-<n>-<host>.velora-tmp"), so a later
// run's limpiarTemporalesViejos removes what a killed run left. It is made with mkdir (mode 0700), which
// never takes an existing name, and removed with everything in it when the last owner lets go: the panel
// that runs the engine and the background task that hands the result over share it. Any thread; blocking
// file I/O in crear and the destructor.
class CarpetaMotor final
{
public:
    // A new folder in `carpeta`; null on failure, with the errno in `error`.
    static std::shared_ptr<CarpetaMotor> crear (const juce::File& carpeta, int& error);

    ~CarpetaMotor();

    // Removes the folder and what it holds now (on the thread that calls it) rather than with the last owner.
    void quitar();

    const juce::File& carpeta() const noexcept    { return ruta; }
    juce::File archivo (const juce::String& nombre) const    { return ruta.getChildFile (nombre); }

private:
    explicit CarpetaMotor (juce::File r) : ruta (std::move (r)) {}

    const juce::File ruta;

    JUCE_DECLARE_NON_COPYABLE (CarpetaMotor)
};
