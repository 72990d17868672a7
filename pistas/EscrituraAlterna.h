#pragma once

#include "pistas/ArchivoWav.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Two buffers and a thread of its own that writes them to an ArchivoWav in turn, so that the export
// computes the next buffer while the previous one goes into the file. One producer thread fills with
// siguiente() / entregar(); the writes happen in the order the buffers were handed over.
class EscrituraAlterna final
{
public:
    EscrituraAlterna (ArchivoWav& archivo, size_t muestrasPorBuffer);
    ~EscrituraAlterna();   // waits for what was handed over to be written

    // A free buffer of muestrasPorBuffer floats to fill (waits while both are being written).
    float* siguiente();

    // Hands the buffer from siguiente() over with its first `muestras` floats to be written.
    void entregar (size_t muestras);

    // Waits for every handed-over buffer to be written; true when each write succeeded.
    bool terminar();

    // False as soon as a write has failed: the producer may stop early.
    bool bien();

private:
    void escribir();

    ArchivoWav& archivo;
    std::vector<float> buffers[2];
    size_t llenas[2] = { 0, 0 };
    bool ocupado[2] = { false, false };   // handed over, not yet written
    int aLlenar = 0, aEscribir = 0;
    bool acabar = false, fallo = false;
    std::mutex candado;
    std::condition_variable cambio;
    std::thread hilo;

    JUCE_DECLARE_NON_COPYABLE (EscrituraAlterna)
};
