/*
 * Runs tasks on their own threads and counts them in `enMarcha`, which esperarTareas polls until
 * it reaches zero or the limit passes.
 */
#include "archivos/TareasFondo.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace
{
    std::atomic<int> enMarcha { 0 };
}

bool lanzarTarea (std::function<void()> tarea)
{
    // Counted before the launch, so a waiter can't see zero while the thread is starting.
    ++enMarcha;
    const bool lanzada = juce::Thread::launch ([t = std::move (tarea)]
    {
        t();
        --enMarcha;
    });
    if (! lanzada)
        --enMarcha;
    return lanzada;
}

bool esperarTareas (int limiteMs)
{
    const auto inicio = juce::Time::getMillisecondCounter();
    while (enMarcha.load() > 0)
    {
        // Unsigned subtraction stays right when the counter wraps.
        if (juce::Time::getMillisecondCounter() - inicio > static_cast<juce::uint32> (limiteMs))
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}
