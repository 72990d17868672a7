#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <dlfcn.h>

// ThreadSanitizer brings its own allocator and mutex interceptors; there these counting tests do not run.
#if ! defined(__SANITIZE_THREAD__)

// Counts, per thread, the memory allocations and mutex acquisitions made while counting is switched on.
// The allocator and the mutex functions of the C library are interposed for the whole test binary; counting
// is off unless a test switches it on for its own thread.
namespace
{
    thread_local bool contando = false;
    thread_local long reservas = 0;
    thread_local long bloqueos = 0;
    std::atomic<long> reservasAudio { 0 };
    thread_local bool esHiloDeAudio = false;

    void anotarReserva() noexcept
    {
        if (contando)
            ++reservas;
        if (esHiloDeAudio)
            ++reservasAudio;
    }

    struct Contador
    {
        Contador()  { reservas = 0; bloqueos = 0; contando = true; }
        ~Contador() { contando = false; }
    };

    using FuncionBloqueo = int (*) (pthread_mutex_t*);
    FuncionBloqueo siguienteBloqueo()
    {
        static const auto f = reinterpret_cast<FuncionBloqueo> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return f;
    }
    FuncionBloqueo siguienteIntento()
    {
        static const auto f = reinterpret_cast<FuncionBloqueo> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        return f;
    }
    [[maybe_unused]] const bool resueltos = siguienteBloqueo() != nullptr && siguienteIntento() != nullptr;
}

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define VELORA_ASAN 1
#  endif
#endif

#if defined(VELORA_ASAN)
// AddressSanitizer owns the allocator: replacing malloc would hand glibc's blocks to its free. Its
// allocation hook sees every allocation (malloc, new and the rest) instead.
#include <sanitizer/allocator_interface.h>
namespace
{
    void alReservar (const volatile void*, size_t) { anotarReserva(); }
    void alLiberar (const volatile void*) {}
    [[maybe_unused]] const int ganchos = __sanitizer_install_malloc_and_free_hooks (alReservar, alLiberar);
}
#endif

extern "C"
{
#if ! defined(VELORA_ASAN)
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t n)                  { anotarReserva(); return __libc_malloc (n); }
    void* calloc (size_t n, size_t t)        { anotarReserva(); return __libc_calloc (n, t); }
    void* realloc (void* p, size_t n)        { anotarReserva(); return __libc_realloc (p, n); }
    void* aligned_alloc (size_t a, size_t n) { anotarReserva(); return __libc_memalign (a, n); }
    int posix_memalign (void** p, size_t a, size_t n)
    {
        anotarReserva();
        *p = __libc_memalign (a, n);
        return *p != nullptr ? 0 : 12;
    }
#endif

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        if (contando)
            ++bloqueos;
        return siguienteBloqueo() (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        if (contando)
            ++bloqueos;
        return siguienteIntento() (m);
    }
}

TEST (TiempoReal, ElContadorVeReservasYBloqueos)
{
    long r = 0, b = 0;
    {
        Contador c;
        auto* v = new std::vector<int> (100);
        std::mutex m;
        m.lock();
        m.unlock();
        juce::CriticalSection s;
        s.enter();
        s.exit();
        delete v;
        r = reservas;
        b = bloqueos;
    }
    EXPECT_GE (r, 1);
    EXPECT_EQ (b, 2);
}

TEST (TiempoReal, RenderizarNoReservaMemoriaNiTomaBloqueos)
{
    Usuario u;
    Previa estereo, mono;
    ASSERT_TRUE (estereo.cargar (fixturas::crearCarpeta (u.archivo ("estereo"), 60000)));
    ASSERT_TRUE (mono.cargar (fixturas::crearCarpeta (u.archivo ("mono"), 60000, true, 1)));

    juce::AudioBuffer<float> b (4, 20000);
    long r = 0, k = 0;
    {
        Contador c;
        for (auto* previa : { &estereo, &mono })
        {
            auto& m = *previa->mezclador;
            m.sonando = true;
            for (int vuelta = 0; vuelta < 12; ++vuelta)
            {
                // Every block sees new controls, so every stem ramps; some calls span several blocks.
                m.intensidad = static_cast<float> (vuelta % 5) / 4.0f;
                m.fondo = static_cast<float> (vuelta % 3) / 3.0f;
                m.soloOriginal = vuelta == 7;
                m.volumen = vuelta % 2 == 0 ? 1.0f : 0.5f;
                m.renderizar (b.getArrayOfWritePointers(), 1 + vuelta % 4, vuelta % 2 == 0 ? 20000 : 333);
            }
            m.sonando = false;
            m.renderizar (b.getArrayOfWritePointers(), 2, 512);   // paused
            m.sonando = true;
            m.posicion = 59990;
            m.renderizar (b.getArrayOfWritePointers(), 2, 512);   // runs past the end
        }
        r = reservas;
        k = bloqueos;
    }
    EXPECT_EQ (r, 0);
    EXPECT_EQ (k, 0);
    EXPECT_FALSE (mono.mezclador->sonando.load());
}

// The audio thread of a real output, from the device's callback down through the rate conversion into the
// mixer: once running, it allocates nothing. (The device classes take their own locks around the callback,
// so only allocations are counted here.) Needs a running output: the test run starts a JACK server.
TEST (TiempoReal, ElHiloDeAudioNoReservaMemoria)
{
    Usuario u;
    auto propia = std::make_unique<Previa>();
    auto& previa = *propia;
    struct AlSalir { std::unique_ptr<Previa>& p; ~AlSalir() { soltarYEsperar (p); } } alSalir { propia };
    ASSERT_TRUE (previa.cargar (fixturas::crearCarpeta (u.archivo ("pistas"), 44100 * 4, true, 2, 44100.0)));
    auto& m = *previa.mezclador;
    m.volumen = 0.0f;
    m.intensidad = 0.5f;

    // Shared with the render function, which may still run for a moment after the test lets go.
    struct Cuentas { std::atomic<int> llamadas { 0 }; std::atomic<bool> reservarUnaVez { false }; };
    auto cuentas = std::make_shared<Cuentas>();
    auto& llamadas = cuentas->llamadas;
    previa.salidaAudio = estudio_mac::abrirSalida (m.frecuencia, [mezcla = previa.mezclador, cuentas] (float* const* c, int n, int f)
    {
        if (cuentas->reservarUnaVez.exchange (false))
        {
            // Shows that this thread's count works: exactly one allocation, which no compiler may drop.
            void* volatile bloque = std::malloc (16);
            std::free (bloque);
        }

        // From the third callback on (the first ones may size the device's own buffers), count this thread.
        if (cuentas->llamadas.fetch_add (1) == 2)
        {
            reservasAudio = 0;
            esHiloDeAudio = true;
        }
        mezcla->renderizar (c, n, f);
    });
    m.sonando = true;

    ASSERT_TRUE (esperarEstado (*previa.salidaAudio, 1, 15000));
    const auto inicio = juce::Time::getMillisecondCounter();
    while (llamadas.load() < 40 && juce::Time::getMillisecondCounter() - inicio < 5000)
    {
        m.intensidad = m.intensidad.load() > 0.5f ? 0.2f : 0.9f;
        juce::Thread::sleep (20);
    }
    EXPECT_GE (llamadas.load(), 40);
    EXPECT_EQ (reservasAudio.load(), 0);

    cuentas->reservarUnaVez = true;
    juce::Thread::sleep (200);
    EXPECT_EQ (reservasAudio.load(), 1);
}

#endif
