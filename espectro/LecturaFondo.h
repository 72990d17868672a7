#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Reads `archivo` on a short-lived background task (archivos/TareasFondo.h): its picture with `columnas`
// columns (espectro/LecturaEspectro.h) and its length (pistas/DuracionAudio.h). Hands both to `alLlegar`
// on the message thread, only if `vivo` still reads true by then. Any thread may call it.
void leerEnSegundoPlano (const juce::File& archivo, int columnas, std::shared_ptr<std::atomic<bool>> vivo,
                         std::function<void (std::vector<float> espectro, double duracion)> alLlegar);
