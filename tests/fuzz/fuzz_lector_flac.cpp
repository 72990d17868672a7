#include "pistas/CabeceraFlac.h"
#include "pistas/LectorFlac.h"
#include "pistas/LectorSeguro.h"
#include "tests/fuzz/Comun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sanitizer/allocator_interface.h>

#include <optional>
#include <vector>

// A FLAC file as the app opens it (the gate, then the forward-only decoder), and, when the gate refuses it,
// the decoder alone on the same bytes. Whatever the bytes: a stream declaring STREAMINFO more than once is never opened; an opened
// one has a usable layout; the memory the reader holds stays bounded whatever length the stream declares
// or decodes to; reads past the length are silence; and reading again from the start after a read near the
// end gives the same samples.
namespace
{
    // The metadata blocks' types as a plain walk of their headers sees them (after "fLaC" at byte 0 only:
    // the gate's ID3 case is left to the seeds), or nothing when the walk leaves the bytes.
    std::optional<int> streaminfos (const uint8_t* d, size_t n)
    {
        if (n < 4 || std::memcmp (d, "fLaC", 4) != 0)
            return std::nullopt;
        int cuantos = 0;
        for (size_t p = 4;;)
        {
            if (p + 4 > n)
                return std::nullopt;
            cuantos += (d[p] & 0x7f) == 0 ? 1 : 0;
            const bool ultimo = (d[p] & 0x80) != 0;
            p += 4 + (static_cast<size_t> (d[p + 1]) << 16 | static_cast<size_t> (d[p + 2]) << 8 | d[p + 3]);
            if (ultimo)
                return cuantos;
        }
    }

    // Far above what the reader may hold (under 12 MiB plus the reads below), far below a whole stream.
    constexpr size_t memoriaMaxima = size_t { 48 } << 20;

    void comprobar (juce::AudioFormatReader& lector, size_t base)
    {
        fuzz::exigir (lector.numChannels >= 1 && lector.numChannels <= 8, "canales fuera de 1..8");
        fuzz::exigir (lector.bitsPerSample >= 4 && lector.bitsPerSample <= 32, "bits fuera de 4..32");
        fuzz::exigir (lector.sampleRate > 0.0, "frecuencia 0");
        fuzz::exigir (lector.lengthInSamples >= 0, "longitud negativa");

        auto memoria = [base]
        {
            const auto ahora = __sanitizer_get_current_allocated_bytes();
            fuzz::exigir (ahora < base || ahora - base < memoriaMaxima, "el lector guarda memoria sin tope");
        };
        memoria();

        constexpr int ventana = 2048;
        const int canales = static_cast<int> (lector.numChannels);
        juce::AudioBuffer<float> primero (canales, ventana), otro (canales, ventana);
        const auto largo = lector.lengthInSamples;
        lector.read (&primero, 0, ventana, 0, true, true);
        memoria();
        for (int c = 0; c < canales && largo < ventana; ++c)
            fuzz::exigir (primero.getMagnitude (c, static_cast<int> (largo), ventana - static_cast<int> (largo)) == 0.0f,
                          "muestras tras la longitud");

        // Past the length: silence, whatever the stream holds beyond it (and nothing to decode for it).
        lector.read (&otro, 0, ventana, largo, true, true);
        for (int c = 0; c < canales; ++c)
            fuzz::exigir (otro.getMagnitude (c, 0, ventana) == 0.0f, "muestras tras la longitud declarada");

        // Forward a while (bounded, so a long stream costs one pass, not two), then back to the start: the
        // decoding starts again and gives the same samples.
        const auto lejos = std::min<juce::int64> (largo, 1 << 20) - ventana;
        if (lejos > 0)
        {
            lector.read (&otro, 0, ventana, lejos, true, true);
            memoria();
        }
        lector.read (&otro, 0, ventana, 0, true, true);
        memoria();
        for (int c = 0; c < canales; ++c)
            for (int i = 0; i < ventana; ++i)
                fuzz::exigir (fuzz::mismaMuestra (primero.getSample (c, i), otro.getSample (c, i)),
                              "leer de nuevo desde el principio da otras muestras");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    const auto bloques = streaminfos (datos, n);
    const auto base = __sanitizer_get_current_allocated_bytes();

    // As the app opens a file.
    const auto archivo = fuzz::carpeta().getChildFile ("clip.flac");
    fuzz::escribir (archivo, datos, n);
    auto lector = abrirLectorAudio (archivo);
    if (lector != nullptr && lector->getFormatName() == juce::FlacAudioFormat().getFormatName())
    {
        fuzz::exigir (! bloques || *bloques == 1, "la app abre un flujo con más de un STREAMINFO");
        juce::FileInputStream entrada (archivo);
        fuzz::exigir (flacVerosimil (entrada), "la app abre un FLAC que su comprobación rechaza");
        comprobar (*lector, base);
        return 0;
    }

    // What the gate refuses, the decoder by itself: it too never takes a second STREAMINFO's word.
    if (auto solo = abrirLectorFlac (std::make_unique<juce::MemoryInputStream> (datos, n, false)))
    {
        fuzz::exigir (! bloques || *bloques == 1, "se abre un flujo con más de un STREAMINFO");
        comprobar (*solo, base);
    }
    return 0;
}
