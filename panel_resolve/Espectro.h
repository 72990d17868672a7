#pragma once

#include "panel_resolve/Paleta.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The clip picture of the Resolve panel: 160 log-spaced frequency bands over time, computed from an audio
// file on a background thread, turned into three images on the message thread, and drawn as the strip
// with its playhead.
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
}

// The picture of an audio file with `columnas` columns (6 frames each). Empty when the file cannot be
// read, has no frames, or columnas < 1. Background threads; touches no component.
std::vector<float> calcularEspectro (const juce::File& archivo, int columnas);

// The same, choosing how samples are read: lecturaDirecta reads plain 16/24/32-bit WAV and AIFF files
// straight from the file (what the one above does), false always goes through the audio format reader.
// Both give the same picture; the choice exists so that they can be compared.
// `enDosMitades`: clips of a minute or more are analysed in two halves on two threads (the same picture).
std::vector<float> calcularEspectro (const juce::File& archivo, int columnas, bool lecturaDirecta,
                                     bool enDosMitades = true);

// Length of an audio file in seconds: frames / sample rate, 0 when unreadable or the rate is not positive.
double duracionArchivo (const juce::File& archivo);

// Reads `archivo` on a short-lived thread (picture with `columnas` columns and its length) and hands both
// to `alLlegar` on the message thread, only if `vivo` still reads true by then.
void leerEnSegundoPlano (const juce::File& archivo, int columnas, std::shared_ptr<std::atomic<bool>> vivo,
                         std::function<void (std::vector<float> espectro, double duracion)> alLlegar);

// The colour map of the picture: dark violet through the accent to near white, for x in 0..1.
juce::Colour colorMapa (float x);

// The three images drawn from the picture data and the keys of their last build. Message thread.
struct ImagenesEspectro
{
    juce::Image imagenTinte;     // the part not reached yet, in the palette's tint
    juce::Image imagenColor;     // the part reached, in the colour map
    juce::Image imagenBrillo;    // the glow around the playhead

    // Rebuilds the images for blend `mezcla` (0 = antes, 1 = despues) when the data, the tint or the blend
    // (by 0.004 or more) changed since the last build. Returns true when it rebuilt. The data are keyed by
    // buffer identity: give the vectors new contents by moving new vectors in, not by overwriting them.
    bool actualizar (const std::vector<float>& antes, const std::vector<float>& despues, double mezcla,
                     juce::Colour tinte, float opacidadColor);

    // Blended value of (frame, band), as the images show it.
    static float valorMezclado (const std::vector<float>& antes, const std::vector<float>& despues,
                                double mezcla, size_t indice);

    const float* claveAntes = nullptr;
    size_t cuentaAntes = 0;
    const float* claveDespues = nullptr;
    size_t cuentaDespues = 0;
    double claveMezcla = -1.0;
    juce::Colour claveTinte;

    float nivelBrillo = 0.0f;    // the playhead's glow level at the last paint

    // The same three pictures resampled to the device pixels of a picture area (ancho x alto), so that a
    // paint whose context only scales and translates blits them instead of resampling every frame. Made
    // on demand from the last build's values; dropped by every build.
    struct EnDispositivo
    {
        juce::Image tinte, color, brillo;
        int ancho = 0, alto = 0;
    };
    const EnDispositivo& enDispositivo (int ancho, int alto);

private:
    std::vector<float> valores;                          // the last build's blended values, frame-major
    std::vector<juce::PixelARGB> tablaTinte, tablaColor, tablaBrillo;
    EnDispositivo dispositivo;
};

// What the strip needs to know of the panel for one paint.
struct EstadoFranja
{
    bool ajustando = false;
    bool aplicando = false;
    bool exitoFinal = false;            // finished with success
    bool movimientoReducido = false;
    double cabezal = 0.0;               // playhead fraction 0..1
    double mezcla = 0.0;                // blend of the two pictures 0..1
    // The glow level decided by the caller (the panel steps it once per frame, so that the picture does
    // not depend on how often it is painted); negative: worked out and smoothed here, paint by paint.
    float nivelBrillo = -1.0f;
};

// The strip's box in panel coordinates: smaller on the adjust screen, where the play button sits beside it.
juce::Rectangle<float> cajaFranja (bool ajustando);

// The playhead's x in panel coordinates for a fraction 0..1, as the strip draws it.
float xCabezal (bool ajustando, double cabezal);

// The glow level the playhead at panel x `r` asks for: the mean blended value of the column under it,
// times 3.2, limited to 0..1; 0 without a picture.
float nivelBajoCabezal (const std::vector<float>& antes, const std::vector<float>& despues, double mezcla,
                        bool ajustando, float r);

// Draws the strip, the picture (building the images when needed), the glow and the playhead.
void dibujarFranja (juce::Graphics&, const Paleta&, ImagenesEspectro&, const std::vector<float>& antes,
                    const std::vector<float>& despues, const EstadoFranja&);
