#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The app's mark in the results it writes, so that a result that comes back as an input (a whole folder
// chosen with Ctrl+A, a shell glob) is known even after it was renamed. The mark is metadata every player
// ignores: in a WAV a RIFF "LIST"/"INFO" chunk whose "ISFT" (software) reads "Velora Voice Studio <version>",
// appended after the audio; in an AIFF an "ANNO" chunk with that text, appended likewise; in a FLAC an
// APPLICATION metadata block with the id "VVST" and that text, after STREAMINFO. Files are read and written
// with the file system's calls only (never through JUCE's parsers), every size checked against the file's
// length. Stateless, blocking file I/O: any thread but the audio thread.

// "Velora Voice Studio <version>".
juce::String textoMarca();

enum class Marcado
{
    hecho,      // the file carries the mark now (it may have carried it before)
    noAplica,   // not a WAV, AIFF or FLAC whose layout this code can follow: left exactly as it was
    fallo       // reading or writing failed; the file is as it was, or (FLAC) its temporary was removed
};

// Adds the mark to `archivo`. WAV and AIFF get their chunk appended and their header's size updated (a
// reader sees the audio unchanged at every moment); a FLAC is rewritten through a temporary beside it and
// renamed over it. Flushed to disk.
Marcado marcarResultado (const juce::File& archivo);

// Whether `archivo` carries the mark. Reads only chunk and block headers (a bounded number) and the mark's
// few bytes.
bool tieneMarcaDeResultado (const juce::File& archivo);

// Whether the name is one the app gives its results: "<name> (Velora Voice).<ext>", or with "(2)", "(3)"…
// after it, for an audio extension the app writes (wav, wave, aif, aiff, flac; any case).
bool nombreDeResultado (const juce::File& archivo);

// An earlier result of this app: by its name or by its mark.
bool esResultadoAnterior (const juce::File& archivo);

// The files of one selection or command line without the earlier results among them, which are left out
// only when something else was given too (a selection of results alone is taken as asked).
struct SinResultados
{
    juce::StringArray quedan;       // in the order given
    int omitidos = 0;
};
SinResultados quitarResultadosAnteriores (const juce::StringArray& rutas, const std::function<juce::File (const juce::String&)>& archivoDe);

// The line that says how many were left out ("Se omitieron 2 resultados anteriores de Velora Voice Studio.");
// `opcion`, when not empty, names the command-line option that includes them.
juce::String textoOmitidos (int omitidos, const juce::String& opcion = {});
