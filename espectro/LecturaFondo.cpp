/*
 * Computes a clip's picture and length on a background task, then posts both to the message thread
 * for the callback.
 */
#include "espectro/LecturaFondo.h"
#include "espectro/LecturaEspectro.h"
#include "archivos/TareasFondo.h"
#include "pistas/DuracionAudio.h"

#include <juce_events/juce_events.h>

void leerEnSegundoPlano (const juce::File& archivo, int columnas, std::shared_ptr<std::atomic<bool>> vivo,
                         std::function<void (std::vector<float>, double)> alLlegar)
{
    const bool lanzado = lanzarTarea ([archivo, columnas, vivo, alLlegar]
    {
        // An unreadable file yields an empty vector, which is still delivered.
        auto valores = calcularEspectro (archivo, columnas);
        const double duracion = duracionArchivo (archivo);
        juce::MessageManager::callAsync ([vivo, alLlegar, duracion, datos = std::move (valores)]() mutable
        {
            // A null `vivo` counts as cancelled.
            if (vivo != nullptr && vivo->load() && alLlegar)
                alLlegar (std::move (datos), duracion);
        });
    });
    // This branch only logs; it does not call `alLlegar`.
    if (! lanzado)
        juce::Logger::writeToLog ("espectro: no se pudo leer en segundo plano: " + archivo.getFullPathName());
}
