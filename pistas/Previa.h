#pragma once

#include "estudio_mac/Salida.h"
#include "pistas/Mezclador.h"

// The preview player: joins one Mezclador to one audio output. It loads the stem folder, starts and pauses
// by flipping the mixer's playing flag, and exports the mix offline. The output is opened on the first start
// and kept (never reopened) until the player is destroyed.
//
// Threads: construction, cargar, reproducir, exportar and destruction run on the message thread. The
// output's render function owns its own reference to the mixer, so a callback running while the player is
// destroyed still finds a live mixer, with sonando cleared.
class Previa final
{
public:
    Previa();
    ~Previa();

    // Reads "pistas.json" in `carpeta` and maps the stems it lists. False: the set must not be mixed (some
    // stems may have been opened; discard the player). Every stem must be at the manifest's rate.
    bool cargar (const juce::File& carpeta);

    // After cargar() refused a set for a reason the user can be told (stems at another rate than their
    // manifest's), that reason in the interface language; empty otherwise.
    const juce::String& motivo() const noexcept   { return motivoRechazo; }

    // true starts (from frame 0 when at or within 50 ms of the end) and opens the output the first time;
    // false pauses.
    void reproducir (bool empezar);

    // Renders the whole mix into a 32-bit float WAV file. Not while an output is open (then false). The
    // destination is replaced only by a complete file.
    bool exportar (const juce::File& destino);

    std::shared_ptr<Mezclador> mezclador;             // never replaced
    std::shared_ptr<estudio_mac::Salida> salidaAudio; // empty until the first start; message thread only

private:
    juce::String motivoRechazo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Previa)
};
