/*
 * Passes sample buffers from one producer to a writer thread through two slots. Under `candado`,
 * `ocupado` says who owns a slot: the producer while false, the writer while true. Both indices
 * start at 0 and flip after each buffer, which keeps the order.
 */
#include "pistas/EscrituraAlterna.h"

EscrituraAlterna::EscrituraAlterna (ArchivoWav& a, size_t muestrasPorBuffer)
    : archivo (a)
{
    buffers[0].resize (muestrasPorBuffer);
    buffers[1].resize (muestrasPorBuffer);
    // Started last, once the buffers have the size the thread will read.
    hilo = std::thread ([this] { escribir(); });
}

EscrituraAlterna::~EscrituraAlterna()
{
    terminar();
}

float* EscrituraAlterna::siguiente()
{
    std::unique_lock<std::mutex> l (candado);
    cambio.wait (l, [this] { return ! ocupado[aLlenar]; });
    return buffers[aLlenar].data();
}

void EscrituraAlterna::entregar (size_t muestras)
{
    {
        const std::lock_guard<std::mutex> l (candado);
        llenas[aLlenar] = muestras;
        ocupado[aLlenar] = true;
        aLlenar ^= 1;
    }
    cambio.notify_all();
}

bool EscrituraAlterna::bien()
{
    const std::lock_guard<std::mutex> l (candado);
    return ! fallo;
}

bool EscrituraAlterna::terminar()
{
    {
        const std::lock_guard<std::mutex> l (candado);
        acabar = true;
    }
    cambio.notify_all();
    // The destructor calls this again after an explicit terminar(), when there is no thread left
    // to join.
    if (hilo.joinable())
        hilo.join();
    return ! fallo;
}

void EscrituraAlterna::escribir()
{
    for (;;)
    {
        size_t n = 0;
        const float* datos = nullptr;
        {
            std::unique_lock<std::mutex> l (candado);
            // `acabar` alone does not stop the thread: a slot still occupied is written first.
            cambio.wait (l, [this] { return ocupado[aEscribir] || acabar; });
            if (! ocupado[aEscribir])
                return;   // asked to end with nothing left to write
            n = llenas[aEscribir];
            // Used without the lock below, since the producer stays off an occupied slot.
            datos = buffers[aEscribir].data();
        }

        // After a failure the rest is not written (the file is no result), but buffers are still freed so
        // that the producer never waits for ever.
        const bool escrito = ! fallo && archivo.escribir (datos, n);

        {
            const std::lock_guard<std::mutex> l (candado);
            if (! escrito)
                fallo = true;
            ocupado[aEscribir] = false;
            aEscribir ^= 1;
        }
        cambio.notify_all();
    }
}
