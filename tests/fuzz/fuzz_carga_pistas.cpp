#include "pistas/Previa.h"
#include "tests/fuzz/Comun.h"

#include <cmath>
#include <cstring>

// The stem set loader and the mixer behind it. The input is a folder packed as records: one byte naming
// the file (0 "pistas.json", 1 to 4 the stems), its length as 4 bytes little-endian, its bytes (a short last
// record takes what is left; tests/fuzz/semillas.py --empaquetar packs a folder so).
namespace
{
    const char* const nombres[] = { "pistas.json", "original.wav", "natural.wav", "estudio.wav", "estudio_fase.wav" };

    void desempaquetar (const uint8_t* datos, size_t n, const juce::File& destino)
    {
        destino.deleteRecursively();
        destino.createDirectory();
        size_t i = 0;
        while (i + 5 <= n)
        {
            const auto cual = datos[i] % 5;
            const size_t largo = static_cast<size_t> (datos[i + 1]) | static_cast<size_t> (datos[i + 2]) << 8
                               | static_cast<size_t> (datos[i + 3]) << 16 | static_cast<size_t> (datos[i + 4]) << 24;
            i += 5;
            const auto cuantos = std::min (largo, n - i);
            fuzz::escribir (destino.getChildFile (nombres[cual]), datos + i, cuantos);
            i += cuantos;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    const auto carpeta = fuzz::carpeta().getChildFile ("pistas");
    desempaquetar (datos, n, carpeta);

    Previa previa;
    if (! previa.cargar (carpeta))
        return 0;

    auto& m = *previa.mezclador;
    fuzz::exigir (m.muestras >= 1, "conjunto aceptado sin muestras");
    fuzz::exigir (m.frecuencia >= 8000.0 && m.frecuencia <= 384000.0, "conjunto aceptado con una frecuencia que un WAV no lleva");
    for (const auto& l : m.lectores)
        fuzz::exigir (l == nullptr || l->sampleRate == m.frecuencia, "una pista a otra frecuencia que la del manifiesto");

    // One block from `desde` at the controls' gains, without a ramp.
    constexpr int bloque = 2048;
    const auto mezclaEn = [&m] (juce::int64 desde)
    {
        juce::AudioBuffer<float> salida (2, bloque);
        salida.clear();
        m.posicion = std::max<juce::int64> (0, desde);
        m.sonando = true;
        m.saltarAGananciasObjetivo();
        m.renderizar (salida.getArrayOfWritePointers(), 2, bloque);
        return salida;
    };
    const auto iguales = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * bloque) != 0)
                return false;
        return true;
    };

    // Each stem heard: the clip keeps the mix finite and in -1..1, and a block depends on the files alone,
    // not on what was mixed before it nor on which way the stems are read.
    m.intensidad = 0.5f;
    m.fondo = 0.7f;
    const auto inicio = mezclaEn (0);
    const auto fin = mezclaEn (m.muestras - bloque / 2);
    for (const auto* b : { &inicio, &fin })
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < bloque; ++i)
            {
                const auto v = b->getSample (c, i);
                fuzz::exigir (std::isfinite (v) && std::abs (v) <= 1.0f, "mezcla no finita o fuera de -1..1");
            }
    fuzz::exigir (iguales (mezclaEn (0), inicio), "el mismo bloque da otra mezcla después de otro");

    for (auto& d : m.directas)
        d.reset();
    fuzz::exigir (iguales (mezclaEn (0), inicio) && iguales (mezclaEn (m.muestras - bloque / 2), fin),
                  "la mezcla por los lectores difiere de la directa");
    return 0;
}
