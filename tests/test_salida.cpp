#include "tests/Pistas.h"

#include <gtest/gtest.h>

// The audio output on its own. The test run starts a JACK server with its dummy driver (a paced output that
// needs no sound card); the tests that need an open output say so when they fail.
namespace
{
    struct Sonda
    {
        std::atomic<int> llamadas { 0 };
        std::atomic<int> canales { 0 };
        std::atomic<int> frames { 0 };
    };

    estudio_mac::FuncionRender funcionDePrueba (const std::shared_ptr<Sonda>& sonda)
    {
        return [sonda] (float* const* c, int n, int f)
        {
            sonda->llamadas.fetch_add (1);
            sonda->canales = n;
            sonda->frames.fetch_add (f);
            for (int i = 0; i < n; ++i)
                juce::FloatVectorOperations::clear (c[i], f);
        };
    }

    bool esperarCondicion (const std::function<bool()>& condicion, int limiteMs)
    {
        return esperarSinBucle (condicion, limiteMs);
    }
}

TEST (Salida, AbreEnSegundoPlanoYEntregaDosCanales)
{
    auto sonda = std::make_shared<Sonda>();
    auto salida = estudio_mac::abrirSalida (48000.0, funcionDePrueba (sonda));
    ASSERT_NE (salida, nullptr);
    EXPECT_EQ (estudio_mac::estadoSalida (*salida), 0);
    ASSERT_TRUE (esperarEstado (*salida, 1, 15000)) << "no audio output: run the tests with scripts/test (it starts a JACK server)";
    ASSERT_TRUE (esperarCondicion ([&] { return sonda->llamadas.load() > 3; }, 3000));
    EXPECT_EQ (sonda->canales.load(), 2);

    std::weak_ptr<Sonda> sigue = sonda;
    sonda.reset();
    std::weak_ptr<estudio_mac::Salida> referencia = salida;
    estudio_mac::cerrarSalida (std::move (salida));
    EXPECT_TRUE (esperarCondicion ([&] { return sigue.expired() && referencia.expired(); }, 5000));
}

TEST (Salida, CerrarNadaMasAbrirParaLaUnidadYSueltaLaFuncion)
{
    auto sonda = std::make_shared<Sonda>();
    auto salida = estudio_mac::abrirSalida (48000.0, funcionDePrueba (sonda));
    std::weak_ptr<estudio_mac::Salida> referencia = salida;
    estudio_mac::cerrarSalida (std::move (salida));

    // The render function's copy of the probe goes when the close has run.
    ASSERT_TRUE (esperarCondicion ([&] { return sonda.use_count() == 1; }, 15000));
    // Once the function is released the device has stopped: it is never called again.
    const auto llamadas = sonda->llamadas.load();
    juce::Thread::sleep (100);
    EXPECT_EQ (sonda->llamadas.load(), llamadas);
    EXPECT_TRUE (esperarCondicion ([&] { return referencia.expired(); }, 2000));
}

// Closing no stream touches none: one that is open goes on being rendered, and still closes as usual.
TEST (Salida, CerrarNadaDejaSonarLaQueEstaAbierta)
{
    auto sonda = std::make_shared<Sonda>();
    auto salida = estudio_mac::abrirSalida (48000.0, funcionDePrueba (sonda));
    ASSERT_TRUE (esperarEstado (*salida, 1, 15000)) << "no audio output: run the tests with scripts/test (it starts a JACK server)";

    estudio_mac::cerrarSalida (nullptr);
    estudio_mac::cerrarSalida ({});

    const auto llamadas = sonda->llamadas.load();
    EXPECT_TRUE (esperarCondicion ([&] { return sonda->llamadas.load() > llamadas + 3; }, 3000)) << "still rendered";
    EXPECT_EQ (estudio_mac::estadoSalida (*salida), 1);

    std::weak_ptr<estudio_mac::Salida> referencia = salida;
    estudio_mac::cerrarSalida (std::move (salida));
    EXPECT_TRUE (esperarCondicion ([&] { return referencia.expired(); }, 5000));
}

TEST (Salida, UnaFuncionVaciaNoFallaNiEscribe)
{
    auto salida = estudio_mac::abrirSalida (48000.0, {});
    ASSERT_TRUE (esperarEstado (*salida, 1, 15000));
    juce::Thread::sleep (100);
    EXPECT_EQ (estudio_mac::estadoSalida (*salida), 1);
    std::weak_ptr<estudio_mac::Salida> referencia = salida;
    estudio_mac::cerrarSalida (std::move (salida));
    EXPECT_TRUE (esperarCondicion ([&] { return referencia.expired(); }, 5000));
}

TEST (Salida, UnaFrecuenciaImposibleFalla)
{
    for (const double f : { 0.0, -48000.0 })
    {
        auto sonda = std::make_shared<Sonda>();
        auto salida = estudio_mac::abrirSalida (f, funcionDePrueba (sonda));
        EXPECT_TRUE (esperarEstado (*salida, -1, 5000));
        estudio_mac::cerrarSalida (std::move (salida));
        EXPECT_EQ (sonda->llamadas.load(), 0);
    }
}
