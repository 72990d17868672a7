/*
 * Exercises playback through Previa and the Mezclador it shares with the audio output: starting
 * near the end, pausing, seeking, pace and destruction. Reproductor loads generated tracks and
 * opens the output; the tests then read and write the mixer's atomics while the output's callback
 * advances the position, which counts track frames. Because that callback runs at its own pace,
 * most checks use ranges or wait with a time limit. The last test opens no output and renders from
 * a thread of its own. Lifetimes are observed through weak pointers.
 */
#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <thread>

// The player over a real output. The test run starts a JACK server with its dummy driver, a paced output
// that needs no sound card; these tests need it.
namespace
{
    struct Reproductor
    {
        // A constructor cannot use ASSERT_TRUE, which returns a value-less result, so the outcome
        // of loading is kept in cargado for the test to assert before going on.
        explicit Reproductor (int frames, double frecuencia = 48000.0)
        {
            previa = std::make_unique<Previa>();
            cargado = previa->cargar (fixturas::crearCarpeta (u.archivo ("pistas"), frames, true, 2, frecuencia));
            m().volumen = 0.0f;
        }

        // This body runs before the members are destroyed, so u still exists while the player is
        // being released.
        ~Reproductor() { soltarYEsperar (previa); }

        // The reference comes through previa, so this must not be called once a test has reset it.
        Mezclador& m() { return *previa->mezclador; }

        // On success playback is already running, so the position may have moved by the time this
        // returns.
        bool abrir()
        {
            previa->reproducir (true);
            return previa->salidaAudio != nullptr && esperarEstado (*previa->salidaAudio, 1, 15000);
        }

        bool esperar (const std::function<bool()>& condicion, int limiteMs)
        {
            return esperarSinBucle (condicion, limiteMs);
        }

        Usuario u;
        std::unique_ptr<Previa> previa;
        bool cargado = false;
    };
}

TEST (Previa, EmpezarEnOCercaDelFinalVuelveAlPrincipio)
{
    Reproductor r (48000);
    ASSERT_TRUE (r.cargado);
    auto& m = r.m();
    ASSERT_TRUE (r.abrir()) << "no audio output: run the tests with scripts/test (it starts a JACK server)";
    r.previa->reproducir (false);

    struct Caso { juce::int64 posicion; bool alPrincipio; };
    // The limit is 2400 frames, 50 ms at 48000 Hz: from 45600 onwards, or past the end, playback
    // restarts, while 45599 carries on. The 2880 row must stay last, because the wait after the
    // loop relies on it.
    const Caso casos[] = { { 48000, true }, { 48000 + 500, true }, { 48000 - 480, true }, { 48000 - 2400, true },
                           { 48000 - 2401, false }, { 48000 - 2880, false } };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.posicion);
        r.previa->reproducir (false);
        juce::Thread::sleep (30);   // let a callback see the pause
        m.posicion = c.posicion;
        r.previa->reproducir (true);
        // A callback may already have advanced the position, hence half a track of margin instead
        // of equality with 0.
        const auto p = m.posicion.load();
        if (c.alPrincipio)
            EXPECT_LT (p, 24000);
        else
            EXPECT_GE (p, c.posicion);
    }

    // 60 ms before the end: the last 60 ms play and playback stops by itself at the end.
    EXPECT_TRUE (r.esperar ([&m] { return ! m.sonando.load(); }, 2000));
    // The position must stop exactly at the length, even if the last block asks for more frames
    // than remain.
    EXPECT_EQ (m.posicion.load(), 48000);
}

TEST (Previa, PausarYSeguirRetomaDondeQuedoYUnaSalidaPorReproductor)
{
    Reproductor r (48000 * 10);
    ASSERT_TRUE (r.cargado);
    auto& m = r.m();
    ASSERT_TRUE (r.abrir());
    // Holding this copy keeps the first output alive, so a new one could not reuse its address and
    // pass the comparison below.
    const auto salida = r.previa->salidaAudio;

    ASSERT_TRUE (r.esperar ([&m] { return m.posicion.load() > 4800; }, 3000));
    r.previa->reproducir (false);
    // Lets a block already being rendered finish before the paused position is sampled.
    juce::Thread::sleep (50);
    const auto pausada = m.posicion.load();
    juce::Thread::sleep (150);
    EXPECT_EQ (m.posicion.load(), pausada);
    EXPECT_TRUE (m.sonando.load() == false);

    r.previa->reproducir (true);
    EXPECT_EQ (r.previa->salidaAudio, salida);   // the same output, not a second one
    EXPECT_GE (m.posicion.load(), pausada);
    ASSERT_TRUE (r.esperar ([&m, pausada] { return m.posicion.load() > pausada + 4800; }, 3000));
    EXPECT_LT (m.posicion.load(), pausada + 48000);

    // A seek while playing is followed by the next block.
    m.posicion = 300000;
    // About 4800 frames should play in this time; the upper bound below allows a full second for
    // slow runs.
    juce::Thread::sleep (100);
    const auto tras = m.posicion.load();
    EXPECT_GT (tras, 300000);
    EXPECT_LT (tras, 300000 + 48000);
}

TEST (Previa, DestruirMientrasSuenaCallaYLiberaElMezcladorDespues)
{
    Reproductor r (48000 * 10);
    ASSERT_TRUE (r.cargado);
    ASSERT_TRUE (r.abrir());
    ASSERT_TRUE (r.esperar ([&r] { return r.m().posicion.load() > 2000; }, 3000));

    // Weak pointers let the test watch both objects without prolonging their lives.
    std::weak_ptr<Mezclador> mezclador = r.previa->mezclador;
    std::weak_ptr<estudio_mac::Salida> salida = r.previa->salidaAudio;
    r.previa.reset();

    {
        // The inner scope drops this temporary ownership; kept any longer, it would stop the mixer
        // from expiring in the wait below.
        auto m = mezclador.lock();
        ASSERT_NE (m, nullptr);   // the output's render function still holds it
        EXPECT_FALSE (m->sonando.load());
    }
    EXPECT_TRUE (r.esperar ([&] { return mezclador.expired() && salida.expired(); }, 5000));
}

TEST (Previa, LaSalidaVaAlRitmoDeLasPistasConOSinConversion)
{
    for (const double frecuencia : { 48000.0, 44100.0, 32000.0 })
    {
        SCOPED_TRACE (frecuencia);
        Reproductor r (static_cast<int> (frecuencia * 5), frecuencia);
        ASSERT_TRUE (r.cargado);
        ASSERT_TRUE (r.abrir());
        // Waiting for the first movement keeps the output's startup time out of the measurement.
        ASSERT_TRUE (r.esperar ([&r] { return r.m().posicion.load() > 0; }, 3000));

        const auto p0 = r.m().posicion.load();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        juce::Thread::sleep (1500);
        const auto frames = static_cast<double> (r.m().posicion.load() - p0);
        const auto segundos = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
        // Elapsed time is measured because the sleep can overrun. At 32000 Hz, 1.5 s should
        // advance 48000 track frames, give or take 3%; playing those tracks unconverted at 48000
        // Hz would give a ratio of 1.5.
        EXPECT_NEAR (frames / segundos / frecuencia, 1.0, 0.03);
    }
}

TEST (Previa, HilosQueSaltanPausanYDestruyenMientrasOtroRenderiza)
{
    Usuario u;
    for (int vuelta = 0; vuelta < 20; ++vuelta)
    {
        auto previa = std::make_unique<Previa>();
        ASSERT_TRUE (previa->cargar (fixturas::crearCarpeta (u.archivo ("pistas"), 20000)));

        std::atomic<bool> seguir { true };
        // The thread captures its own shared pointer, so the mixer outlives previa; seguir is
        // captured by reference and must outlast the thread.
        std::thread audio ([m = previa->mezclador, &seguir]
        {
            juce::AudioBuffer<float> b (2, 512);
            while (seguir.load())
                m->renderizar (b.getArrayOfWritePointers(), 2, 512);
        });

        auto& m = *previa->mezclador;
        m.sonando = true;
        for (int i = 0; i < 200; ++i)
        {
            // The large step scatters the seeks over the 20000 frames, forwards and backwards: i =
            // 2 gives 15838 and i = 3 gives 3757.
            m.posicion = (i * 7919) % 20000;
            m.intensidad = static_cast<float> (i % 10) / 9.0f;
            if (i % 17 == 0)
                m.sonando = ! m.sonando.load();
        }
        std::weak_ptr<Mezclador> vivo = previa->mezclador;
        previa.reset();
        // A fatal assertion here would return with the thread still joinable, and its destructor
        // would end the program.
        EXPECT_FALSE (vivo.expired());   // the rendering thread still holds it
        juce::Thread::sleep (1);
        seguir = false;
        // Only after the join is the thread's copy of the pointer gone, which the next check
        // depends on.
        audio.join();
        EXPECT_TRUE (vivo.expired());
    }
}
