#include "pistas/Previa.h"
#include "tests/fuzz/Comun.h"

#include <cmath>

// The stem set loader and the mixer behind it. The input is a folder packed as records: one byte naming
// the file (0 "pistas.json", 1 to 4 the stems), its length as 4 bytes little-endian, its bytes (a short last
// record takes what is left). A set the load accepts must mix to finite samples within the clip's range.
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
    fuzz::exigir (m.muestras >= 1 && std::isfinite (m.frecuencia) && m.frecuencia > 0.0, "conjunto aceptado sin longitud o frecuencia");

    // The start, a control change, and the end: each stem at full gain, the clip keeps the mix in -1..1.
    constexpr int bloque = 2048;
    juce::AudioBuffer<float> salida (2, bloque);
    m.intensidad = 0.5f;
    m.fondo = 1.0f;
    for (const auto desde : { juce::int64 { 0 }, m.muestras - bloque / 2 })
    {
        m.posicion = std::max<juce::int64> (0, desde);
        m.sonando = true;
        for (int vez = 0; vez < 2; ++vez)
        {
            salida.clear();
            m.renderizar (salida.getArrayOfWritePointers(), 2, bloque);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < bloque; ++i)
                {
                    const auto v = salida.getSample (c, i);
                    fuzz::exigir (std::isfinite (v) && std::abs (v) <= 1.0f, "mezcla no finita o fuera de -1..1");
                }
            m.intensidad = 1.0f;
        }
    }
    return 0;
}
