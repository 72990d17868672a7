#include "archivos/TareasFondo.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>

// The application waits for these before it tears JUCE down, so the count must follow every task to its end.
TEST (TareasFondo, EsperarSigueATodasLasTareasHastaElFinal)
{
    std::atomic<int> terminadas { 0 };
    juce::WaitableEvent soltar;

    ASSERT_TRUE (lanzarTarea ([&] { soltar.wait (5000); ++terminadas; }));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (lanzarTarea ([&] { juce::Thread::sleep (20); ++terminadas; }));

    EXPECT_FALSE (esperarTareas (200)) << "one task is still held";
    EXPECT_EQ (terminadas.load(), 4);

    soltar.signal();
    EXPECT_TRUE (esperarTareas (5000));
    EXPECT_EQ (terminadas.load(), 5);
    EXPECT_TRUE (esperarTareas (0)) << "nothing left";
}
