#include "pistas/ArchivoWav.h"
#include "pistas/Previa.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The mixer on a 15-minute 48 kHz stereo studio set, with the comparisons that give its targets meaning:
// render against a plain memcpy of the same stem bytes (the memory-bandwidth limit) and a naive per-sample
// mix, export against a C program that maps, sums and writes the same WAV, against `cp` of one stem and a
// plain buffered write of the same bytes, and the load against the export.
namespace
{
    constexpr double frecuencia = 48000.0;
    constexpr juce::int64 muestras = static_cast<juce::int64> (15 * 60 * frecuencia);
    constexpr int bloqueAudio = 512;                      // a typical device callback
    constexpr int pistasActivas = 3;                      // original, natural, estudio_fase at partial intensity
    constexpr double bytesPorPista = static_cast<double> (muestras) * 2.0 * 4.0;

    // The set is written once per run into a temporary folder and removed at exit.
    struct Conjunto
    {
        Conjunto()
        {
            carpeta.createDirectory();
            const char* nombres[] = { "original", "natural", "estudio", "estudio_fase" };
            juce::AudioBuffer<float> bloque (2, 65536);
            for (int p = 0; p < 4; ++p)
            {
                juce::Random azar (p + 1);
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < bloque.getNumSamples(); ++k)
                        bloque.setSample (c, k, azar.nextFloat() * 0.5f - 0.25f);

                const auto f = carpeta.getChildFile (juce::String (nombres[p]) + ".wav");
                std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (
                    new juce::FileOutputStream (f, 1 << 20), frecuencia, 2, 32, {}, 0));
                for (juce::int64 hecho = 0; hecho < muestras; hecho += bloque.getNumSamples())
                    w->writeFromAudioSampleBuffer (bloque, 0, static_cast<int> (juce::jmin<juce::int64> (bloque.getNumSamples(), muestras - hecho)));
            }
            carpeta.getChildFile ("pistas.json").replaceWithText ("{\"sr\": 48000, \"muestras\": " + juce::String (muestras)
                                                                  + ", \"pistas\": [\"original\", \"natural\", \"estudio\", \"estudio_fase\"]}");
        }

        ~Conjunto() { carpeta.deleteRecursively(); }

        juce::File carpeta { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velora-banco", "") };
    };

    Conjunto& conjunto()
    {
        static Conjunto c;
        return c;
    }

    std::unique_ptr<Previa> cargada()
    {
        auto previa = std::make_unique<Previa>();
        if (! previa->cargar (conjunto().carpeta))
            return nullptr;
        previa->mezclador->intensidad = 0.7f;
        previa->mezclador->fondo = 0.2f;
        return previa;
    }

    double residenteMB()
    {
        std::ifstream statm ("/proc/self/statm");
        long total = 0, residente = 0;
        statm >> total >> residente;
        return static_cast<double> (residente) * static_cast<double> (::sysconf (_SC_PAGESIZE)) / 1048576.0;
    }

    // Outside the timing: removes the previous iteration's result and writes the dirty pages out, so that
    // each write-heavy iteration starts from the same clean page cache and writes a new file. (Renaming
    // over an existing file makes ext4 allocate the new file's blocks at once, 230 ms here for 345 MB:
    // a cost of the file system, the same for every writer, that would hide the differences measured.)
    void vaciarEscrituras (benchmark::State& state, const juce::File& destino)
    {
        state.PauseTiming();
        destino.deleteFile();
        ::sync();
        state.ResumeTiming();
    }

    // CPU time of the whole process (every thread, user and system), in milliseconds.
    double cpuProcesoMs()
    {
        rusage uso {};
        ::getrusage (RUSAGE_SELF, &uso);
        const auto ms = [] (const timeval& t) { return static_cast<double> (t.tv_sec) * 1000.0 + static_cast<double> (t.tv_usec) / 1000.0; };
        return ms (uso.ru_utime) + ms (uso.ru_stime);
    }

    void renderizarTodo (Mezclador& m, juce::AudioBuffer<float>& b)
    {
        m.posicion = 0;
        m.sonando = true;
        while (m.sonando.load())
            m.renderizar (b.getArrayOfWritePointers(), 2, bloqueAudio);
    }
}

static void Renderizar (benchmark::State& state)
{
    auto previa = cargada();
    auto& m = *previa->mezclador;
    juce::AudioBuffer<float> b (2, bloqueAudio);
    renderizarTodo (m, b);   // first touch of every mapped page, outside the timing

    for (auto _ : state)
    {
        renderizarTodo (m, b);
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista * pistasActivas));
    state.counters["veces_tiempo_real"] = benchmark::Counter (static_cast<double> (muestras) / frecuencia * static_cast<double> (state.iterations()),
                                                              benchmark::Counter::kIsRate);
}
BENCHMARK (Renderizar)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same stem bytes copied by memcpy out of the same memory maps: what reading three stems costs at best.
static void MemcpyDeLasPistas (benchmark::State& state)
{
    std::vector<std::unique_ptr<juce::MemoryMappedFile>> mapas;
    for (const char* nombre : { "original", "natural", "estudio_fase" })
        mapas.push_back (std::make_unique<juce::MemoryMappedFile> (conjunto().carpeta.getChildFile (juce::String (nombre) + ".wav"),
                                                                   juce::MemoryMappedFile::readOnly));
    std::vector<char> destino (bloqueAudio * 2 * 4);
    const auto copiar = [&]
    {
        for (auto& mapa : mapas)
        {
            const auto* datos = static_cast<const char*> (mapa->getData());
            const auto tamano = static_cast<size_t> (bytesPorPista);
            for (size_t desde = 0; desde + destino.size() <= tamano; desde += destino.size())
            {
                std::memcpy (destino.data(), datos + desde, destino.size());
                benchmark::DoNotOptimize (destino.data());
            }
        }
    };
    copiar();
    for (auto _ : state)
        copiar();
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista * pistasActivas));
}
BENCHMARK (MemcpyDeLasPistas)->Unit (benchmark::kMillisecond)->UseRealTime();

// The stem reads through the readers (their copy out of the map into the scratch buffer, converting sample
// by sample): the path the render falls back to when a stem's layout is not the plain one.
static void SoloLecturaDeLasPistas (benchmark::State& state)
{
    auto previa = cargada();
    auto& m = *previa->mezclador;
    juce::AudioBuffer<float> b (2, bloqueAudio);
    for (auto _ : state)
    {
        for (juce::int64 p = 0; p < muestras; p += bloqueAudio)
            for (size_t s : { 0u, 1u, 3u })
                m.lectores[s]->read (&b, 0, bloqueAudio, p, true, true);
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista * pistasActivas));
}
BENCHMARK (SoloLecturaDeLasPistas)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same reads straight from the stems' own maps into the scratch channels (the render itself adds the
// mapped samples into its output without this copy, except for a block that runs outside the data).
static void SoloLecturaDirectaDeLasPistas (benchmark::State& state)
{
    auto previa = cargada();
    auto& m = *previa->mezclador;
    juce::AudioBuffer<float> b (2, bloqueAudio);
    for (size_t s : { 0u, 1u, 3u })
        if (m.directas[s] == nullptr)
            state.SkipWithError ("sin lectura directa");
    for (auto _ : state)
    {
        for (juce::int64 p = 0; p < muestras; p += bloqueAudio)
            for (size_t s : { 0u, 1u, 3u })
                m.directas[s]->leer (b.getWritePointer (0), b.getWritePointer (1), p, bloqueAudio);
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista * pistasActivas));
}
BENCHMARK (SoloLecturaDirectaDeLasPistas)->Unit (benchmark::kMillisecond)->UseRealTime();

// A naive mix for comparison: one getSample per stem per frame, the gains applied sample by sample.
static void MezclaIngenuaPorMuestra (benchmark::State& state)
{
    auto previa = cargada();
    auto& m = *previa->mezclador;
    const auto g = m.gananciasObjetivo();
    std::vector<float> salida (bloqueAudio * 2);
    for (auto _ : state)
    {
        float muestra[2];
        for (juce::int64 k = 0; k < muestras; ++k)
        {
            float l = 0.0f, r = 0.0f;
            for (size_t p = 0; p < 4; ++p)
            {
                if (std::equal_to<float>() (g[p], 0.0f))
                    continue;
                m.lectores[p]->getSample (k, muestra);
                l += g[p] * muestra[0];
                r += g[p] * muestra[1];
            }
            const auto i = static_cast<size_t> (k % bloqueAudio) * 2;
            salida[i] = juce::jlimit (-1.0f, 1.0f, l);
            salida[i + 1] = juce::jlimit (-1.0f, 1.0f, r);
        }
        benchmark::DoNotOptimize (salida.data());
    }
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista * pistasActivas));
}
BENCHMARK (MezclaIngenuaPorMuestra)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

static void Exportar (benchmark::State& state)
{
    auto previa = cargada();
    const auto destino = conjunto().carpeta.getSiblingFile ("velora-banco-mezcla.wav");
    double cpu = 0.0;
    for (auto _ : state)
    {
        vaciarEscrituras (state, destino);
        const auto antes = cpuProcesoMs();
        if (! previa->exportar (destino))
            state.SkipWithError ("exportar falló");
        cpu += cpuProcesoMs() - antes;
    }
    // The export writes on a second thread: its CPU time counts here too.
    state.counters["cpu_proceso_ms"] = cpu / static_cast<double> (state.iterations());
    destino.deleteFile();
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista));
}
BENCHMARK (Exportar)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);

// What the export is measured against: a plain C program that maps the three stems the mix uses, sums
// them with the same gains (fused multiply-adds in the same order, so the same samples), clips, and writes
// the same WAV file in 1 MiB writes, then renames it into place.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
static void sumarReferencia (float* __restrict salida, const float* __restrict a, const float* __restrict b,
                             const float* __restrict c, size_t n, float ga, float gb, float gc)
{
    for (size_t k = 0; k < n; ++k)
    {
        float x = std::fma (a[k], ga, 0.0f);
        x = std::fma (b[k], gb, x);
        x = std::fma (c[k], gc, x);
        salida[k] = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
    }
}

static bool exportarEnC (const juce::File& destino)
{
    const char* nombres[] = { "original", "natural", "estudio_fase" };
    const float* datos[3] = {};
    void* mapas[3] = {};
    size_t tamanos[3] = {};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
    {
        const auto ruta = conjunto().carpeta.getChildFile (juce::String (nombres[i]) + ".wav").getFullPathName();
        const int fd = ::open (ruta.toRawUTF8(), O_RDONLY);
        struct stat st {};
        ok = fd >= 0 && ::fstat (fd, &st) == 0;
        if (ok)
        {
            tamanos[i] = static_cast<size_t> (st.st_size);
            mapas[i] = ::mmap (nullptr, tamanos[i], PROT_READ, MAP_PRIVATE, fd, 0);
            ok = mapas[i] != MAP_FAILED;
            const auto d = ok ? leerDisposicionWav (mapas[i], tamanos[i]) : std::nullopt;
            ok = ok && d.has_value() && d->frames >= muestras;
            if (ok)
                datos[i] = reinterpret_cast<const float*> (static_cast<const char*> (mapas[i]) + d->inicioDatos);
        }
        if (fd >= 0)
            ::close (fd);
    }

    const auto g = calcularGanancias (0.7f, 0.2f, false, true);
    const auto temporal = destino.getFullPathName() + ".c-tmp";
    const int fd = ok ? ::open (temporal.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    ok = fd >= 0;
    const auto cabecera = ArchivoWav::cabecera (frecuencia, 2, muestras);
    ok = ok && ::write (fd, cabecera.data(), cabecera.size()) == static_cast<ssize_t> (cabecera.size());

    constexpr size_t porEscritura = 1 << 18;   // floats: 1 MiB
    std::vector<float> salida (porEscritura);
    const auto total = static_cast<size_t> (muestras) * 2;
    for (size_t desde = 0; desde < total && ok; desde += porEscritura)
    {
        const auto n = std::min (porEscritura, total - desde);
        sumarReferencia (salida.data(), datos[0] + desde, datos[1] + desde, datos[2] + desde, n, g[0], g[1], g[3]);
        ok = ::write (fd, salida.data(), n * 4) == static_cast<ssize_t> (n * 4);
    }
    if (fd >= 0)
        ok = ::close (fd) == 0 && ok;
    for (int i = 0; i < 3; ++i)
        if (mapas[i] != nullptr && mapas[i] != MAP_FAILED)
            ::munmap (mapas[i], tamanos[i]);
    return ok && std::rename (temporal.toRawUTF8(), destino.getFullPathName().toRawUTF8()) == 0;
}

static void ExportarReferenciaC (benchmark::State& state)
{
    const auto destino = conjunto().carpeta.getSiblingFile ("velora-banco-mezcla-c.wav");
    double cpu = 0.0;
    for (auto _ : state)
    {
        vaciarEscrituras (state, destino);
        const auto antes = cpuProcesoMs();
        if (! exportarEnC (destino))
            state.SkipWithError ("la referencia en C falló");
        cpu += cpuProcesoMs() - antes;
    }
    state.counters["cpu_proceso_ms"] = cpu / static_cast<double> (state.iterations());

    // The same file as the export's, byte for byte: the comparison is of equal work.
    auto previa = cargada();
    const auto nuestro = conjunto().carpeta.getSiblingFile ("velora-banco-mezcla-nuestra.wav");
    if (previa == nullptr || ! previa->exportar (nuestro) || ! nuestro.hasIdenticalContentTo (destino))
        state.SkipWithError ("la referencia no escribe el mismo archivo que la exportación");
    nuestro.deleteFile();
    destino.deleteFile();
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista));
}
BENCHMARK (ExportarReferenciaC)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);

// `cp` of one stem: copying a file of the export's size with nothing to compute.
static void CpDeUnaPista (benchmark::State& state)
{
    const auto fuente = conjunto().carpeta.getChildFile ("natural.wav").getFullPathName().toStdString();
    const auto destino = conjunto().carpeta.getSiblingFile ("velora-banco-copia.wav").getFullPathName().toStdString();
    for (auto _ : state)
    {
        vaciarEscrituras (state, juce::File (destino));
        std::string programa = "/bin/cp";
        std::vector<char*> argumentos { programa.data(), const_cast<char*> (fuente.c_str()), const_cast<char*> (destino.c_str()), nullptr };
        pid_t pid = 0;
        int estado = 0;
        if (posix_spawn (&pid, programa.c_str(), nullptr, nullptr, argumentos.data(), environ) != 0
            || ::waitpid (pid, &estado, 0) != pid || ! WIFEXITED (estado) || WEXITSTATUS (estado) != 0)
            state.SkipWithError ("cp falló");
    }
    ::unlink (destino.c_str());
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista));
}
BENCHMARK (CpDeUnaPista)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);

// Writing the same number of bytes through the same kind of buffered stream, with nothing to compute.
static void EscrituraPlanaDeLosMismosBytes (benchmark::State& state)
{
    const auto destino = conjunto().carpeta.getSiblingFile ("velora-banco-plano.raw");
    std::vector<float> bloque (4096 * 2, 0.125f);
    for (auto _ : state)
    {
        vaciarEscrituras (state, destino);
        juce::FileOutputStream flujo (destino, 16384);
        for (juce::int64 hecho = 0; hecho < muestras; hecho += 4096)
        {
            const auto cuenta = static_cast<size_t> (juce::jmin<juce::int64> (4096, muestras - hecho));
            flujo.write (bloque.data(), cuenta * 2 * sizeof (float));
        }
        flujo.flush();
    }
    destino.deleteFile();
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista));
}
BENCHMARK (EscrituraPlanaDeLosMismosBytes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// Mapping the four stems; and the resident memory after loading and after 60 s of preview, beside the
// mapped size: only the pages the preview touched become resident.
static void CargarYMemoriaResidente (benchmark::State& state)
{
    double mapeadoMB = 0, trasCargaMB = 0, tras60sMB = 0, antesMB = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        antesMB = residenteMB();
        state.ResumeTiming();

        auto previa = cargada();

        state.PauseTiming();
        trasCargaMB = residenteMB() - antesMB;
        mapeadoMB = 0;
        for (const auto& l : previa->mezclador->lectores)
            mapeadoMB += static_cast<double> (l->getNumBytesUsed()) / 1048576.0;

        auto& m = *previa->mezclador;
        juce::AudioBuffer<float> b (2, bloqueAudio);
        m.sonando = true;
        for (juce::int64 hecho = 0; hecho < static_cast<juce::int64> (60 * frecuencia); hecho += bloqueAudio)
            m.renderizar (b.getArrayOfWritePointers(), 2, bloqueAudio);
        tras60sMB = residenteMB() - antesMB;
        previa.reset();
        state.ResumeTiming();
    }
    state.counters["mapeado_MB"] = mapeadoMB;
    state.counters["residente_tras_carga_MB"] = trasCargaMB;
    state.counters["residente_tras_60s_MB"] = tras60sMB;
    state.counters["tocado_en_60s_MB"] = 60.0 * frecuencia * 2 * 4 * pistasActivas / 1048576.0;
}
BENCHMARK (CargarYMemoriaResidente)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
