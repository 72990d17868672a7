#include "pistas/LectorSeguro.h"
#include "pistas/MuestrasMapeadas.h"
#include "tests/fuzz/Comun.h"

#include <cmath>
#include <vector>

// The stems' direct samples. The chunk walk on any image must keep its data inside the image; a stem the
// load would accept (mapped whole, float samples) must give through the map the reader's frames, bit for bit.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    if (const auto d = leerDisposicionWav (datos, n))
    {
        fuzz::exigir (d->canales >= 1 && d->frames >= 0 && d->inicioDatos >= 0, "disposición con valores negativos");
        fuzz::exigir (d->inicioDatos + d->frames * d->canales * 4 <= static_cast<juce::int64> (n),
                      "los datos salen de la imagen");
    }

    const auto archivo = fuzz::carpeta().getChildFile ("pista.wav");
    fuzz::escribir (archivo, datos, n);

    // As the stem load opens it: only through the header walker, never JUCE's own header parsing.
    const auto lector = abrirLectorMapeado (archivo);
    if (lector == nullptr || ! lector->mapEntireFile() || ! lector->usesFloatingPointData)
        return 0;

    const auto directas = MuestrasMapeadas::abrir (*lector);
    if (directas == nullptr)
        return 0;

    constexpr int ventana = 512;
    std::vector<float> izquierda (ventana), derecha (ventana);
    juce::AudioBuffer<float> esperado (2, ventana);
    const auto frames = lector->lengthInSamples;
    for (const auto inicio : { juce::int64 { -7 }, juce::int64 { 0 }, frames - ventana / 2 })
    {
        directas->leer (izquierda.data(), derecha.data(), inicio, ventana);
        esperado.clear();
        lector->read (&esperado, 0, ventana, inicio, true, true);
        for (int i = 0; i < ventana; ++i)
            for (int c = 0; c < 2; ++c)
                fuzz::exigir (fuzz::mismaMuestra ((c == 0 ? izquierda : derecha)[static_cast<size_t> (i)],
                                                  esperado.getSample (c, i)),
                              "muestra distinta del lector");
    }

    // The mixer's path over the same frames: sums with a constant gain of 1 add the samples once, a
    // non-finite one as silence.
    const auto cuantas = static_cast<int> (std::min<juce::int64> (std::max<juce::int64> (frames, 0), ventana));
    if (directas->contiene (0, cuantas))
    {
        std::vector<float> suma (static_cast<size_t> (cuantas), 0.0f);
        directas->sumar (suma.data(), 0, 0, cuantas, 1.0f, 1.0f);
        directas->leer (izquierda.data(), derecha.data(), 0, cuantas);
        for (size_t i = 0; i < static_cast<size_t> (cuantas); ++i)
            fuzz::exigir (fuzz::mismaMuestra (suma[i], std::isfinite (izquierda[i]) ? 0.0f + izquierda[i] : 0.0f),
                          "sumar distinto de leer");
    }
    return 0;
}
