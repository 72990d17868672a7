#include "espectro/AnalisisEspectro.h"
#include "espectro/LecturaEspectro.h"
#include "pistas/DuracionAudio.h"
#include "tests/fuzz/Comun.h"

#include <cmath>

// The clip picture from any file: it is empty or has 6 frames of 160 bands per column, every value in 0..1,
// the same picture whichever way the samples are read, and the clip's length is a finite, non-negative time.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    if (n < 1)
        return 0;

    // The first byte picks the name the file is given (the extension picks the reader first tried).
    static const char* const nombres[] = { "clip.wav", "clip.aiff", "clip.flac", "clip.aif", "clip.ogg" };
    const auto archivo = fuzz::carpeta().getChildFile (nombres[datos[0] % 5]);
    fuzz::escribir (archivo, datos + 1, n - 1);

    constexpr int columnas = 3;
    const auto directa = calcularEspectro (archivo, columnas, true, false);
    fuzz::exigir (directa.empty() || directa.size() == static_cast<size_t> (6 * columnas * espectro::bandas),
                  "tamaño de la imagen");
    for (const auto v : directa)
        fuzz::exigir (v >= 0.0f && v <= 1.0f, "valor de la imagen fuera de 0..1");

    const auto porLector = calcularEspectro (archivo, columnas, false, false);
    fuzz::exigir (porLector.size() == directa.size(), "la lectura directa y el lector dan imágenes distintas");
    for (size_t i = 0; i < directa.size(); ++i)
        fuzz::exigir (std::abs (directa[i] - porLector[i]) <= 1e-3f, "la lectura directa y el lector dan imágenes distintas");

    const auto segundos = duracionArchivo (archivo);
    fuzz::exigir (std::isfinite (segundos) && segundos >= 0.0, "duración no finita o negativa");
    return 0;
}
