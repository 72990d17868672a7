#include "pistas/Previa.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

// The mixer on a 15-minute 48 kHz stereo studio set, with the comparisons that give its targets meaning:
// render against a plain memcpy of the same stem bytes (the memory-bandwidth limit) and a naive per-sample
// mix, export against a plain buffered write of the same bytes, and the load against the export.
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
    for (auto _ : state)
        if (! previa->exportar (destino))
            state.SkipWithError ("exportar falló");
    destino.deleteFile();
    state.SetBytesProcessed (static_cast<juce::int64> (state.iterations()) * static_cast<juce::int64> (bytesPorPista));
}
BENCHMARK (Exportar)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// Writing the same number of bytes through the same kind of buffered stream, with nothing to compute.
static void EscrituraPlanaDeLosMismosBytes (benchmark::State& state)
{
    const auto destino = conjunto().carpeta.getSiblingFile ("velora-banco-plano.raw");
    std::vector<float> bloque (4096 * 2, 0.125f);
    for (auto _ : state)
    {
        destino.deleteFile();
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
