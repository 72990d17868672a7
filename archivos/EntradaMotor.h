#pragma once

#include <juce_core/juce_core.h>

// The clip as the engine gets it. The engine is a program from outside: it is never handed a path
// through which it could write the user's clip. It reads a copy in the work folder, made read-only; where
// the file system can share the clip's blocks (a reflink), the copy costs no space or time. Stateless,
// blocking file I/O, any thread.

// What a clip's path names, by stat(2), before anything opens it: opening a FIFO waits for a writer for
// ever, and opening a device can have effects of its own.
enum class TipoClip
{
    regular,
    noExiste,
    carpeta,
    especial,   // a FIFO, a device or a socket
    ilegible    // stat itself failed (no permission on a folder on the way)
};
TipoClip tipoDeClip (const juce::File& clip);

// Copies the regular file `clip` into the new file `copia` (a reflink when the file system allows, else
// the bytes), then makes the copy read-only. Refuses anything but a regular file, checked on the open
// descriptor too. False with the errno in `error`; nothing is left at `copia` then.
bool copiarParaElMotor (const juce::File& clip, const juce::File& copia, int& error);

// The same, only where the file system shares the clip's blocks with the copy (FICLONE): instant and free of
// disk. False otherwise (EOPNOTSUPP, EXDEV, EINVAL… in `error`), with nothing left at `copia`.
bool clonarParaElMotor (const juce::File& clip, const juce::File& copia, int& error);

// What tells, without reading it, that a file was not touched: its inode, size, and modification and change
// times. Any write, truncation or replacement through any path moves the change time (which no program can
// set back), so the same fingerprint after an engine's run means the engine left the file alone.
struct HuellaArchivo
{
    bool valida = false;            // stat succeeded
    unsigned long long dispositivo = 0, nodo = 0;
    long long bytes = 0;
    long long modificado = 0, cambiado = 0;     // ns
};
HuellaArchivo huellaDe (const juce::File& archivo);
// Both valid and equal.
bool operator== (const HuellaArchivo& a, const HuellaArchivo& b);

// How the engine of one run reads the clip.
struct LecturaDelMotor
{
    enum class Como
    {
        compartida,     // a read-only reflink at `ruta`, made already
        porCopiar,      // a read-only full copy is to be made at `ruta` (copiarParaElMotor), off the message thread
        enSitio,        // `ruta` is the clip itself: its fingerprint is checked once the engine is done
        noNormal        // the clip is not a regular file (a FIFO, a device, a socket, or gone): nothing is opened
    };
    Como como = Como::noNormal;
    juce::File ruta;
    HuellaArchivo huella;           // the clip's, as it was before the engine started
};

// Chooses by what costs least: a reflink at `copia` when the file system shares blocks (tried now; instant);
// else a full copy there when the clip takes at most `maximoCopia` bytes (what the run's disk budget leaves
// for it) and the copy's volume has twice that room; else the clip's own path, checked after by its
// fingerprint. Any thread.
LecturaDelMotor elegirLectura (const juce::File& clip, const juce::File& copia, juce::int64 maximoCopia);

// The most a full copy may take beside a result of `frames` frames of `canales` channels so that the run's
// peak extra disk (copy, result, the engine's own work) stays within twice a float result: the size of the
// same audio in 24-bit samples (a 16- or 24-bit clip's copy fits; a float clip's does not).
juce::int64 copiaAsumible (juce::int64 frames, int canales);

// Whether what the engine read is as it was: always for a copy; for the clip itself, its fingerprint.
bool clipIntacto (const LecturaDelMotor& lectura, const juce::File& clip);
