#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Making a result file hold what its name promises. An engine may keep a clip's own format for a file it
// writes into a work folder (a FLAC clip gives a FLAC result there); the file the user gets is named for
// its format ("… (Velora Voice).wav" is a WAV), so what the engine wrote is converted when the two differ.
// Stateless free functions with blocking file I/O, safe on any thread.

enum class Contenedor
{
    ninguno,    // not an audio format this program writes
    wav,
    aiff,
    flac
};

// The format a file name promises, from its extension (wav, wave, aif, aiff, flac; case ignored).
Contenedor contenedorDeNombre (const juce::File& archivo);

// The format the file's bytes actually hold, whatever its name says; ninguno when it is not readable audio
// of one of the three.
Contenedor contenedorDeDatos (const juce::File& archivo);

// How a result is written: integer samples of `bits`, or 32-bit float, after a gain (1 when untouched).
struct FormatoEscrito
{
    Contenedor contenedor = Contenedor::wav;
    int bits = 24;
    bool flotante = false;
    double ganancia = 1.0;
};

// The sample format of a result. A clip with integer samples keeps its depth (8-bit becomes 16, 32-bit
// integer becomes 24, as the writers allow); a float clip, or one whose own depth is unknown (`bitsClip`
// 0, such as a decoded video), gets 24 bits. Peaks above full scale need headroom: a WAV then keeps them
// as float, while FLAC and AIFF, which hold integers only, are scaled down as a whole to fit, never clipped.
FormatoEscrito elegirFormato (Contenedor destino, int bitsClip, bool clipFlotante, float pico);

// The sample format of an audio file as JUCE reads it (bits 0 when it cannot be read).
struct MuestrasDeArchivo
{
    int bits = 0;
    bool flotante = false;
};
MuestrasDeArchivo muestrasDe (const juce::File& archivo);

// Writes the audio of `origen` into the new file `copia` as `contenedor`, in the format elegirFormato gives
// for the clip `referencia` (the user's clip: its sample format is what the result keeps). The data is
// flushed to disk before this returns true. `seguir` is asked between blocks; when it says no, or any step
// fails, `copia` is deleted and the result is false. `nota`, when given, receives a line for the user when
// the level had to be lowered to fit; `ganancia`, when given, the gain applied (1 when untouched).
bool escribirConvertido (const juce::File& origen, const juce::File& copia, Contenedor contenedor,
                         const juce::File& referencia, const std::function<bool()>& seguir = {},
                         juce::String* nota = nullptr, double* ganancia = nullptr);
