#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// A low-level audio output: a stereo stream of 32-bit float samples to the system's default output device at
// a chosen rate, pulling its audio from a render function on the audio thread. Opening and closing never
// block the caller: both run, in order, on a serial worker that belongs to the stream, and the caller polls
// the state.
//
// Threads: the message thread calls abrirSalida, estadoSalida and cerrarSalida. The audio thread calls only
// `render`. The worker opens and closes the device; `unidad` is touched only by it.
namespace estudio_mac
{
    using FuncionRender = std::function<void (float* const* canales, int numCanales, int frames)>;

    struct Salida final
    {
        struct Unidad;   // the open device (platform-specific)
        struct Cola;     // the serial worker

        Salida (double frecuenciaStream, FuncionRender funcion);
        ~Salida();       // releases the worker; every stream is closed with cerrarSalida first

        double frecuencia;
        FuncionRender render;                   // emptied by the close, after the device stopped calling it
        mutable std::atomic<int> estado { 0 };  // 0 opening, 1 ready, -1 failed
        std::unique_ptr<Unidad> unidad;         // set only while the device runs
        std::unique_ptr<Cola> cola;
        juce::uint32 inicioMs;                  // when the open was asked for (an open that never ends fails)

        JUCE_DECLARE_NON_COPYABLE (Salida)
    };

    // Returns at once with state 0; the device opens later on the stream's worker. `render` is then called
    // with 2 non-interleaved float channels at `frecuencia` and must fill every frame of each.
    std::shared_ptr<Salida> abrirSalida (double frecuencia, FuncionRender render);

    // 0 opening, 1 ready, -1 failed (also when the open has not ended within a few seconds).
    int estadoSalida (const Salida&);

    // Returns at once; stops the device and releases the render function later on the stream's worker.
    // An empty pointer is ignored.
    void cerrarSalida (std::shared_ptr<Salida>);
}
