#include "pistas/LecturaPcm.h"
#include "pistas/LectorSeguro.h"
#include "tests/fuzz/Comun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// The clip picture's direct PCM reads. Any header: the layout must lie within the file; and for a file the
// direct reader accepts, its frames must be the audio format reader's frames, bit for bit. The reader is
// the one the app opens (the walker's layout under a rebuilt header): JUCE's own header parsing is not fed
// hostile bytes here any more than in the app.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    juce::MemoryInputStream memoria (datos, n, false);
    const auto disposicion = pcm::disposicionPcm (memoria);
    if (! disposicion)
        return 0;

    const auto& d = *disposicion;
    fuzz::exigir (d.canales >= 1 && d.fotogramas >= 0 && d.inicioDatos >= 0, "disposición con valores negativos");
    fuzz::exigir (d.bytesMuestra == 2 || d.bytesMuestra == 3 || d.bytesMuestra == 4, "bytes por muestra");

    // Named as a clip of its kind would be: the audio format reader goes by the extension.
    const bool esAiff = n >= 4 && std::memcmp (datos, "FORM", 4) == 0;
    const auto archivo = fuzz::carpeta().getChildFile (esAiff ? "clip.aiff" : "clip.wav");
    fuzz::escribir (archivo, datos, n);

    const auto lector = abrirLectorAudio (archivo);
    fuzz::exigir (lector != nullptr, "el lector directo acepta un archivo que el lector de audio rechaza");
    fuzz::exigir (static_cast<int> (lector->numChannels) == d.canales, "canales distintos");
    fuzz::exigir (lector->lengthInSamples == d.fotogramas, "longitud distinta");

    pcm::LectorPcm directo (archivo, d);
    fuzz::exigir (directo.abierto(), "no se abre un archivo aceptado");

    // The first frames, a window at the end and one running past it.
    constexpr int ventana = 1024;
    std::vector<float> izquierda (ventana), derecha (ventana);
    juce::AudioBuffer<float> esperado (2, ventana);
    for (const auto inicio : { juce::int64 { 0 }, d.fotogramas - ventana, d.fotogramas - ventana / 2 })
    {
        if (inicio < 0)
            continue;
        std::fill (izquierda.begin(), izquierda.end(), 0.0f);
        std::fill (derecha.begin(), derecha.end(), 0.0f);
        esperado.clear();
        directo.leer (inicio, ventana, izquierda.data(), derecha.data());
        lector->read (&esperado, 0, ventana, inicio, true, d.canales > 1);
        for (int i = 0; i < ventana; ++i)
        {
            fuzz::exigir (fuzz::mismaMuestra (izquierda[static_cast<size_t> (i)], esperado.getSample (0, i)),
                          "canal 0 distinto del lector de audio");
            if (d.canales > 1)
                fuzz::exigir (fuzz::mismaMuestra (derecha[static_cast<size_t> (i)], esperado.getSample (1, i)),
                              "canal 1 distinto del lector de audio");
        }
    }
    return 0;
}
