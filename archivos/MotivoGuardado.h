#pragma once

#include <juce_core/juce_core.h>

// Why a result could not be saved, in words a user can act on, from the errno of the step that failed (the
// temporary's creation, a write, the flush to disk, the final rename). Each ends by saying the clip was
// left as it was. Stateless, any thread.

// A full disk (ENOSPC, EDQUOT), a read-only file system (EROFS), a name too long (ENAMETOOLONG), no
// permission (EACCES, EPERM), else the system's own words for the error (0: no cause known, the plain
// "couldn't save"); `espanol` chooses the language.
juce::String mensajeAlGuardar (int numeroError, bool espanol);
juce::String mensajeAlGuardar (int numeroError);

// The work folder (in the cache) where the engine's files go could not be made in `carpeta`: names the
// folder and the cause, so the advice is about that folder and not the clip's (a clause, as the batch
// writes it after the clip's name).
juce::String mensajeCarpetaTrabajo (const juce::File& carpeta, int numeroError, bool espanol);
juce::String mensajeCarpetaTrabajo (const juce::File& carpeta, int numeroError);

// The clip's copy for the engine could not be made in the work folder `carpeta` (a full cache disk).
juce::String mensajeCopiaDeTrabajo (const juce::File& carpeta, int numeroError, bool espanol);
juce::String mensajeCopiaDeTrabajo (const juce::File& carpeta, int numeroError);

// The engine said it was done, but what it left is not a usable result for the clip (another length, rate
// or channel count, no frames, samples that are not finite): nothing is delivered.
juce::String mensajeResultadoInservible (bool espanol);
juce::String mensajeResultadoInservible();

// The same cause for a result saved beside its clip from a window (no command line to point at): names the
// folder and what to do there. "Couldn't save the result in /clips: the disk is full. Free up space on that
// disk. The clip was left as it was."
juce::String mensajeAlGuardarEn (const juce::File& carpeta, int numeroError, bool espanol);
juce::String mensajeAlGuardarEn (const juce::File& carpeta, int numeroError);

// The engine read the clip itself (no copy could be afforded) and the clip was not the same file afterwards
// (written, truncated or replaced meanwhile, by the engine or by anything else): its result is not saved.
juce::String mensajeClipCambiado (bool espanol);
juce::String mensajeClipCambiado();
