#include "pistas/ArchivoWav.h"
#include "pistas/EscrituraAlterna.h"
#include "pistas/Previa.h"
#include "pistas/ValoresManifiesto.h"

#include <cstdio>
#include <vector>

bool Previa::exportar (const juce::File& destino)
{
    // The export renders on this thread; an open output renders the same mixer on the audio thread.
    if (salidaAudio != nullptr)
        return false;

    auto& m = *mezclador;
    const auto* natural = m.lectores[Mezclador::pistaNatural].get();
    if (natural == nullptr || m.muestras < 1 || m.muestras > ValoresManifiesto::muestrasMaximas
        || ! (m.frecuencia >= ValoresManifiesto::frecuenciaMinima && m.frecuencia <= ValoresManifiesto::frecuenciaMaxima))
        return false;
    const int canales = juce::jmin (static_cast<int> (natural->numChannels), 2);
    if (canales < 1)
        return false;

    // The mix is written beside the destination and renamed over it only when complete, so a failed
    // export never leaves a truncated file where a good one was (the temporary goes with `temporal`).
    juce::TemporaryFile temporal (destino, juce::TemporaryFile::useHiddenFile);
    ArchivoWav archivo;
    if (! archivo.abrir (temporal.getFile(), m.frecuencia, canales, m.muestras))
        return false;

    // Stereo stems read straight from their maps are summed, clipped and interleaved in one pass into a
    // large buffer; any other set is summed block by block in two planar channels (in cache), then clipped
    // and interleaved. While one buffer is filled the other goes into the file on a thread of its own.
    constexpr int bloque = Mezclador::capacidadBloque;
    constexpr int bloquesPorEscritura = 16;
    juce::AudioBuffer<float> planos (2, bloque);
    const auto capacidad = static_cast<size_t> (bloque * bloquesPorEscritura * canales);

    m.posicion.store (0);
    m.sonando.store (true);
    m.saltarAGananciasObjetivo();
    const float volumen = m.volumen.load();

    bool ok = true;
    {
        EscrituraAlterna escritura (archivo, capacidad);
        float* intercaladas = escritura.siguiente();
        size_t llenas = 0;

        for (juce::int64 desde = 0; desde < m.muestras; desde += bloque)
        {
            const auto cuenta = static_cast<int> (juce::jmin<juce::int64> (m.muestras - desde, bloque));
            auto* aqui = intercaladas + llenas;
            if (! m.mezclarIntercaladoDirecto (aqui, canales, cuenta))
            {
                m.renderizarSinLimitar (planos.getArrayOfWritePointers(), 2, cuenta);
                intercalarLimitando (planos.getReadPointer (0), planos.getReadPointer (1), canales, cuenta, volumen, aqui);
            }
            llenas += static_cast<size_t> (cuenta * canales);

            if (llenas == capacidad || desde + cuenta >= m.muestras)
            {
                escritura.entregar (llenas);
                llenas = 0;
                if (! escritura.bien())
                    break;   // the file is no result: no use computing the rest
                if (desde + cuenta < m.muestras)
                    intercaladas = escritura.siguiente();
            }
        }
        ok = escritura.terminar();
    }

    m.sonando.store (false);
    ok = archivo.cerrar() && ok;

    // POSIX rename replaces the destination in one step (JUCE's move deletes it first).
    return ok && std::rename (temporal.getFile().getFullPathName().toRawUTF8(), destino.getFullPathName().toRawUTF8()) == 0;
}
