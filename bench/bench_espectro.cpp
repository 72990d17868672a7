// The clip picture's cost on a 15-minute 48 kHz stereo clip (186 columns: 3348 transforms of 4096 points),
// and on a 24-bit one, beside what the same run costs in its parts and elsewhere:
//   - the file reads alone (3348 windows of two channels through the audio format reader),
//   - the 3348 transforms alone on FFTW (the analysis should stay within 2x of them),
//   - the same transforms through juce::dsp::FFT (FFTW when JUCE finds it, its slow fallback otherwise),
//   - a textbook radix-2 transform, what the work costs with no library,
//   - the same analysis in numpy, run beside it (the native one should be at least 3x faster).
#include "espectro/AnalisisEspectro.h"
#include "espectro/LecturaEspectro.h"
#include "pistas/LectorSeguro.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <numeric>

namespace
{
    constexpr int transformadas = 3348;

    // 15 minutes of two 16-bit (173 MB) or 24-bit (259 MB) channels with a wandering tone over quiet noise,
    // written to the temporary folder on the first run and reused by later ones.
    juce::File escribirClip (const char* nombre, int bits)
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (nombre);
        const int frecuencia = 48000, canales = 2;
        const juce::int64 total = 15LL * 60 * frecuencia;
        if (f.getSize() > total * canales * (bits / 8))
            return f;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> escritor (
            wav.createWriterFor (new juce::FileOutputStream (f), frecuencia, canales, bits, {}, 0));
        juce::AudioBuffer<float> bloque (canales, 48000);
        juce::Random azar (1);
        double fase = 0.0;
        for (juce::int64 hecho = 0; hecho < total; hecho += bloque.getNumSamples())
        {
            for (int i = 0; i < bloque.getNumSamples(); ++i)
            {
                const double hz = 300.0 + 200.0 * std::sin ((double) (hecho + i) / 480000.0);
                fase += juce::MathConstants<double>::twoPi * hz / frecuencia;
                const float v = (float) (0.3 * std::sin (fase)) + 0.01f * (azar.nextFloat() - 0.5f);
                bloque.setSample (0, i, v);
                bloque.setSample (1, i, v * 0.8f);
            }
            escritor->writeFromAudioSampleBuffer (bloque, 0, bloque.getNumSamples());
        }
        return f;
    }

    const juce::File& clipLargo()
    {
        static const juce::File archivo = escribirClip ("velora-bench-15min.wav", 16);
        return archivo;
    }

    const juce::File& clipLargo24()
    {
        static const juce::File archivo = escribirClip ("velora-bench-15min-24.wav", 24);
        return archivo;
    }

    // The panel's picture of `clip`, once per iteration; "suma" is the sum of its values.
    void medirEspectro (benchmark::State& state, const juce::File& clip, const char* etiqueta)
    {
        double suma = 0.0;
        for (auto _ : state)
        {
            auto v = calcularEspectro (clip, espectro::columnasPanel);
            benchmark::DoNotOptimize (v.data());
            suma = std::accumulate (v.begin(), v.end(), 0.0);
        }
        state.counters["suma"] = suma;
        state.SetLabel (etiqueta);
    }

    // "suma": compare with the numpy run's, the same picture.
    void BM_CalcularEspectro15min (benchmark::State& state)
    {
        medirEspectro (state, clipLargo(), "186 columnas, 1116 fotogramas");
    }

    // The same on 24-bit samples: the conversion has its own fast path; within 1.3x of the transforms alone.
    void BM_CalcularEspectro15min24 (benchmark::State& state)
    {
        medirEspectro (state, clipLargo24(), "24 bits, 186 columnas");
    }

    // The analysis' 3348 windows of two channels (three around each of its frames), read from `lector` once
    // per iteration.
    void leerVentanas (juce::AudioFormatReader& lector, benchmark::State& state)
    {
        const juce::int64 total = lector.lengthInSamples, fotogramas = 6 * espectro::columnasPanel;
        std::vector<float> izquierda ((size_t) espectro::puntos), derecha (izquierda.size());
        float* const destinos[] = { izquierda.data(), derecha.data() };
        for (auto _ : state)
        {
            for (juce::int64 f = 0; f < fotogramas; ++f)
            {
                const juce::int64 inicio = f * total / fotogramas, largo = (f + 1) * total / fotogramas - inicio;
                const juce::int64 salto = std::max<juce::int64> (largo / 3, 1024), centro = inicio + largo / 2;
                for (juce::int64 k = -1; k <= 1; ++k)
                    lector.read (destinos, 2, juce::jlimit<juce::int64> (0, total - 4096, centro - 2048 + k * salto), 4096);
            }
            benchmark::DoNotOptimize (izquierda.data());
        }
    }

    // The analysis' reads alone: the same 3348 windows of two channels, through the same kind of reader.
    void BM_SoloLecturaDeVentanas (benchmark::State& state)
    {
        const auto lector = abrirLectorAudio (clipLargo());
        leerVentanas (*lector, state);
    }

    // The same reads from a memory-mapped WAV, for comparison only: the analysis does not map the user's
    // clip, because a clip truncated by another process while mapped would crash the reader (SIGBUS).
    void BM_SoloLecturaMapeada (benchmark::State& state)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> lector (wav.createMemoryMappedReader (clipLargo()));
        if (lector == nullptr || ! lector->mapEntireFile())
        {
            state.SkipWithError ("no se pudo mapear");
            return;
        }
        leerVentanas (*lector, state);
    }

    void BM_SoloTransformadasFFTW (benchmark::State& state)
    {
        espectro::Transformada t;
        std::vector<double> potencia ((size_t) espectro::casillas);
        juce::Random azar (2);
        for (int i = 0; i < espectro::puntos; ++i)
            t.entrada()[i] = azar.nextFloat() - 0.5f;
        for (auto _ : state)
        {
            for (int n = 0; n < transformadas; ++n)
                t.calcular (potencia.data());
            benchmark::DoNotOptimize (potencia.data());
        }
    }

    void BM_TransformadasJuceFFT (benchmark::State& state)
    {
        juce::dsp::FFT fft (12);
        std::vector<float> entrada ((size_t) espectro::puntos), datos (2 * (size_t) espectro::puntos);
        juce::Random azar (3);
        for (auto& v : entrada)
            v = azar.nextFloat() - 0.5f;
        for (auto _ : state)
        {
            for (int n = 0; n < transformadas; ++n)
            {
                std::copy (entrada.begin(), entrada.end(), datos.begin());
                fft.performRealOnlyForwardTransform (datos.data(), true);
            }
            benchmark::DoNotOptimize (datos.data());
        }
    }

    // Radix 2, decimation in time after a bit-reversal permutation, twiddles advanced by multiplication.
    void fftRadix2 (std::vector<std::complex<float>>& x)
    {
        const size_t n = x.size();
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (x[i], x[j]);
        }
        for (size_t tam = 2; tam <= n; tam <<= 1)
        {
            const double angulo = -juce::MathConstants<double>::twoPi / (double) tam;
            const std::complex<float> paso ((float) std::cos (angulo), (float) std::sin (angulo));
            for (size_t i = 0; i < n; i += tam)
            {
                std::complex<float> w (1.0f, 0.0f);
                for (size_t k = 0; k < tam / 2; ++k)
                {
                    const auto u = x[i + k], v = x[i + k + tam / 2] * w;
                    x[i + k] = u + v;
                    x[i + k + tam / 2] = u - v;
                    w *= paso;
                }
            }
        }
    }

    void BM_TransformadasRadix2Sencilla (benchmark::State& state)
    {
        std::vector<std::complex<float>> entrada ((size_t) espectro::puntos), x (entrada.size());
        juce::Random azar (4);
        for (auto& v : entrada)
            v = { azar.nextFloat() - 0.5f, 0.0f };
        for (auto _ : state)
        {
            for (int n = 0; n < transformadas; ++n)
            {
                x = entrada;
                fftRadix2 (x);
            }
            benchmark::DoNotOptimize (x.data());
        }
    }

    // The numpy version reports its own time (file read included, interpreter start excluded).
    void BM_EspectroNumpy (benchmark::State& state)
    {
        const auto script = juce::File (VELORA_CARPETA_BANCOS).getChildFile ("espectro_numpy.py");
        const auto& f = clipLargo();
        for (auto _ : state)
        {
            juce::ChildProcess proceso;
            const juce::StringArray orden { "/usr/bin/python3", script.getFullPathName(), f.getFullPathName(),
                                            juce::String (espectro::columnasPanel) };
            if (! proceso.start (orden))
            {
                state.SkipWithError ("python3 no arranca");
                return;
            }
            const auto salida = proceso.readAllProcessOutput();
            proceso.waitForProcessToFinish (120000);
            const double segundos = salida.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
            if (proceso.getExitCode() != 0 || ! (segundos > 0.0))
            {
                state.SkipWithError (("numpy: " + salida.trim()).toRawUTF8());
                return;
            }
            state.SetIterationTime (segundos);
            state.counters["suma"] = salida.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        }
    }
}

BENCHMARK (BM_CalcularEspectro15min)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_CalcularEspectro15min24)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_SoloLecturaDeVentanas)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SoloLecturaMapeada)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SoloTransformadasFFTW)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TransformadasJuceFFT)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TransformadasRadix2Sencilla)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EspectroNumpy)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (2);
