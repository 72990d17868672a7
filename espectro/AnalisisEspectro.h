#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The analysis behind the clip picture: 160 log-spaced frequency bands over time, from the windows of one
// clip however they are read (espectro/LecturaEspectro.h reads them from a file). Touches no component.
//
// Picture data is frame-major: value (frame f, band b) at f * 160 + b, band 0 the lowest, each in 0..1.
// A picture asked for with n columns has 6 * n frames; an empty vector means "no picture".

namespace espectro
{
    constexpr int bandas = 160;
    constexpr int puntos = 4096;                // samples per analysis window
    constexpr int casillas = puntos / 2 + 1;    // non-negative frequency bins of one window
    constexpr int columnasPanel = 186;          // what the panel asks for: 1116 frames

    // The 4096-point Hann window 0.5 - 0.5 cos (2 pi i / 4095).
    const std::vector<float>& ventanaHann();

    // Band edges in bin units for a sample rate: 161 values, edge[160] at min (0.95 * sr / 2, 11000) Hz.
    std::vector<double> bordesBandas (double frecuencia);

    // One 4096-point transform on FFTW: power |X[k]|^2 of the unnormalised DFT for k = 0..2048.
    // Each analysis owns one; the plan behind it is made once per process. Any thread, one at a time per object.
    class Transformada final
    {
    public:
        Transformada();
        ~Transformada();

        float* entrada() noexcept  { return muestras; }    // 4096 real samples to fill
        // Adds nothing: overwrites the first `cuantas` (at most 2049) values, the bins k = 0..cuantas-1.
        void calcular (double* potencia, int cuantas = casillas);

    private:
        float* muestras = nullptr;
        void* espectroComplejo = nullptr;
        void* plan = nullptr;               // the shared FFTW plan (fftwf_plan)

        JUCE_DECLARE_NON_COPYABLE (Transformada)
    };

    // Where the analysis gets the windows of one clip. One object per thread.
    class FuenteVentanas
    {
    public:
        virtual ~FuenteVentanas() = default;

        // Frames [inicio, inicio + cuantas) (cuantas in 1..4096) mixed to mono and multiplied by the Hann
        // window into destino[0 .. cuantas), zeros in destino[cuantas .. 4096). False when they could not be
        // read: that window then adds nothing to its frame.
        virtual bool leer (juce::int64 inicio, int cuantas, float* destino) = 0;
    };

    // Whether a clip of `total` frames at `frecuencia` Hz, pictured with `columnas` columns, is analysed in
    // two halves on two threads (clips of a minute or more).
    bool conDosMitades (juce::int64 total, double frecuencia, int columnas);

    // The picture with `columnas` columns (1..100000) of a clip of `total` frames (> 0) at `frecuencia` Hz.
    // With `segunda`, the second half is read through it on a thread of its own at the same time (the same
    // picture: every frame is computed as in one pass). The calling thread; blocks until done.
    std::vector<float> analizar (FuenteVentanas& primera, FuenteVentanas* segunda, juce::int64 total,
                                 double frecuencia, int columnas);
}
