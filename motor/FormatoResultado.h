#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>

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

// Why a result was not written.
struct FalloResultado
{
    enum class Tipo
    {
        ninguno,
        inservible,   // what the engine left cannot be the clip's result (see motivoInservible)
        escritura,    // the copy could not be written: numeroError says why, when it is known
        cancelado     // `seguir` said no
    };
    Tipo tipo = Tipo::ninguno;
    int numeroError = 0;
    juce::String motivo;    // for the log
};

// What makes the engine's file `resultado` unusable as the result of `clip`, or nothing when it is usable as
// far as its header tells: it must have 1 to 8 channels and at least one frame (none only for a clip
// without frames); for a clip the app can read, the clip's rate and channel count and a length within
// toleranciaFotogramas of the clip's (the engine keeps the length); for any other, a rate of 8 to 384 kHz. Its samples are checked
// where they are read (escribirConvertido, comprobarResultado).
std::optional<juce::String> motivoInservible (const juce::AudioFormatReader& resultado, const juce::File& clip);

// How far a result's length may be from the clip's: 0.5 %, and at least 64 frames (a decoder's padding).
juce::int64 toleranciaFotogramas (juce::int64 fotogramasClip);

// The whole check of an engine's file against `clip`: its header (motivoInservible), then every sample
// finite. Reads the whole file; `seguir` is asked between blocks. Nothing when usable.
std::optional<juce::String> comprobarResultado (const juce::File& resultado, const juce::File& clip,
                                                const std::function<bool()>& seguir = {});

// Writes the audio of `origen` into the new file `copia` as `contenedor`, in the format elegirFormato gives
// for the clip `referencia` (the user's clip: its sample format is what the result keeps). An `origen`
// that is not usable for that clip (motivoInservible, or any sample that is not finite) is not written.
// The data is flushed to disk before this returns true. `seguir` is asked between blocks; when it says no,
// or any step fails, `copia` is deleted and the result is false, with the reason in `fallo` when given.
// `nota`, when given, receives a line for the user when the level had to be lowered to fit; `ganancia`,
// when given, the gain applied (1 when untouched).
bool escribirConvertido (const juce::File& origen, const juce::File& copia, Contenedor contenedor,
                         const juce::File& referencia, const std::function<bool()>& seguir = {},
                         juce::String* nota = nullptr, double* ganancia = nullptr, FalloResultado* fallo = nullptr);

// The same into a temporary made by Temporal (archivos/Temporal.h), which is left closed and complete on
// success, ready to be put in place; on failure it is left for its owner to drop.
class Temporal;
bool escribirConvertido (const juce::File& origen, Temporal& copia, Contenedor contenedor,
                         const juce::File& referencia, const std::function<bool()>& seguir = {},
                         juce::String* nota = nullptr, double* ganancia = nullptr, FalloResultado* fallo = nullptr);
