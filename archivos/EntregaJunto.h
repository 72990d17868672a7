#pragma once

#include "motor/FormatoResultado.h"

#include <juce_core/juce_core.h>

#include <functional>

// Putting in place a result the engine wrote into its folder beside the result's final name
// (archivos/CarpetaMotor.h). The engine's file is checked first (comprobarResultado: the clip's layout and
// length, every sample finite; and a plain file of its own, not a link into anything else), then moved
// within the same file system by one rename: no second copy on the disk, and a reader of the final name
// sees nothing, or the whole result. When its data is not in the format the final name promises, it is
// converted into a temporary beside the final name instead (archivos/Temporal.h). On any failure nothing
// is published and the destination is as it was. Stateless, blocking file I/O: a background thread.

// A new result of `clip` (the main window's): given the app's mark and moved to the name `nombre` gives,
// by a rename that never replaces anything (renameat2 RENAME_NOREPLACE, or link); a name taken meanwhile,
// by anything, is followed by the next one `nombre` gives (up to 1000 tries). `seguir` is asked while the
// file is read; a no is a cancel.
struct Publicado
{
    bool ok = false;
    juce::File archivo;             // where the result is now
    FalloResultado fallo;           // why not, when not
};
Publicado publicarResultadoNuevo (const juce::File& resultado, const juce::File& clip,
                                  const std::function<juce::File()>& nombre,
                                  const std::function<bool()>& seguir = {});

// The result replaces `destino` in one step (POSIX rename over it: the editor's clip, or a destination
// named for the clip). The editor's clip (`destino` is `clip`) keeps its own container: the engine's file
// goes as it is when it holds the clip's container, unmarked, as the editor gave it; a separate destination
// gets the format its name promises and the app's mark.
bool reemplazarDesdeJunto (const juce::File& resultado, const juce::File& destino, const juce::File& clip,
                           const std::function<bool()>& seguir = {}, FalloResultado* fallo = nullptr);

// Whether `archivo` is a plain file with no other name (an engine's result must not be a link to the clip,
// nor a second name of it, or the mark and the rename would reach the clip).
bool archivoSoloSuyo (const juce::File& archivo);
