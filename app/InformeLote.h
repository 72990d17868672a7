#pragma once

#include "motor/Informe.h"

#include <juce_core/juce_core.h>

#include <optional>

// The file `--informe` (`--report`) asks for: every clip of the batch with its outcome and the engine's
// report, as one JSON object for other programs:
//   {"version": 1, "clips": [{"numero": 1, "clip": "/abs/a.wav", "estado": "listo"|"error"|"cancelado",
//                             "resultado": "/abs/a (Velora Voice).wav"|null, "mensaje": "…"|null,
//                             "informe": {the engine's keys}|null}, …]}
// Rewritten whole after each clip, through a temporary file beside it and one rename, so a reader (or an
// interrupted batch) always finds a complete file. Main thread only.
class InformeLote final
{
public:
    // `archivo` empty: nothing is written.
    explicit InformeLote (juce::File archivo);

    // Whether the file can be written: its folder exists and takes a new file. Tried before any clip runs.
    bool escribible() const;

    void anotar (int numero, const juce::File& clip, const juce::String& estado, const juce::File& resultado,
                 const juce::String& mensaje, const std::optional<InformeClip>& informe);

    // False when the last write failed.
    bool escribir() const;

    const juce::File& archivo() const noexcept  { return destino; }

private:
    juce::File destino;
    juce::Array<juce::var> clips;
};
