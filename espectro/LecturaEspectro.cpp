#include "espectro/LecturaEspectro.h"
#include "espectro/AnalisisEspectro.h"
#include "pistas/LecturaPcm.h"
#include "pistas/LectorFlac.h"
#include "pistas/LectorSeguro.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace
{
    using juce::int64;

    // A direct reader for a plain WAV or AIFF file whose header reads the same here as in the audio format
    // reader (format, channels, sample size, length); null for anything else, which the reader reads.
    std::unique_ptr<pcm::LectorPcm> lectorDirecto (const juce::File& archivo, const juce::AudioFormatReader& lector)
    {
        const auto formato = lector.getFormatName();
        if (formato != "WAV file" && formato != "AIFF file")
            return {};
        juce::FileInputStream cabecera (archivo);
        if (! cabecera.openedOk())
            return {};
        const auto d = pcm::disposicionPcm (cabecera);
        if (! d || d->canales != (int) lector.numChannels || d->bytesMuestra * 8 != (int) lector.bitsPerSample
            || d->flotante != lector.usesFloatingPointData || d->fotogramas != lector.lengthInSamples)
            return {};
        auto directo = std::make_unique<pcm::LectorPcm> (archivo, *d);
        if (! directo->abierto())
            return {};
        return directo;
    }

    // The windows of one file through one reader: straight from the file when a direct reader could be
    // made (same values, far fewer steps), else through the audio format reader.
    class FuenteArchivo final : public espectro::FuenteVentanas
    {
    public:
        FuenteArchivo (const juce::File& archivo, juce::AudioFormatReader& lectorIn, bool lecturaDirecta)
            : lector (lectorIn),
              directo (lecturaDirecta ? lectorDirecto (archivo, lectorIn) : nullptr),
              canales ((int) std::min (lectorIn.numChannels, 2u)),
              izquierda ((size_t) espectro::puntos),
              derecha ((size_t) espectro::puntos)
        {
        }

        bool leer (int64 p, int cuantas, float* x) override
        {
            const float* w = espectro::ventanaHann().data();
            if (directo != nullptr)
            {
                // Read, mixed and windowed in one pass; past the end of a short clip the window is silent.
                directo->leerMezcla (p, cuantas, w, x);
                std::fill (x + cuantas, x + espectro::puntos, 0.0f);
                return true;
            }

            // The reader fills what it reads; only the tail of a short window needs clearing.
            std::fill (izquierda.begin() + cuantas, izquierda.end(), 0.0f);
            std::fill (derecha.begin() + cuantas, derecha.end(), 0.0f);
            float* const destinos[] = { izquierda.data(), derecha.data() };
            if (! lector.read (destinos, canales, p, cuantas))
                return false;

            const float* l = izquierda.data();
            const float* r = derecha.data();
            if (canales >= 2)
                for (size_t i = 0; i < (size_t) espectro::puntos; ++i)
                    x[i] = (l[i] + r[i]) / 2.0f * w[i];
            else
                for (size_t i = 0; i < (size_t) espectro::puntos; ++i)
                    x[i] = l[i] * w[i];
            return true;
        }

    private:
        juce::AudioFormatReader& lector;
        const std::unique_ptr<pcm::LectorPcm> directo;
        const int canales;
        std::vector<float> izquierda, derecha;
    };
}

std::vector<float> calcularEspectro (const juce::File& archivo, int columnas)
{
    return calcularEspectro (archivo, columnas, true);
}

std::vector<float> calcularEspectro (const juce::File& archivo, int columnas, bool lecturaDirecta, bool enDosMitades)
{
    // Far beyond anything the panel asks for; keeps 6 * n * 160 well inside memory and int range.
    if (columnas < 1 || columnas > 100000)
        return {};

    // Opened only through the header walker: a WAV or AIFF file it refuses gets no picture.
    auto lector = abrirLectorAudio (archivo);
    if (lector == nullptr || lector->lengthInSamples <= 0 || lector->numChannels == 0)
        return {};

    const int64 total = lector->lengthInSamples;
    const double frecuencia = lector->sampleRate > 0.0 ? lector->sampleRate : 48000.0;
    FuenteArchivo primera (archivo, *lector, lecturaDirecta);

    // Long clips are analysed in two halves at once, each through a reader of its own.
    std::unique_ptr<juce::AudioFormatReader> segundoLector;
    std::unique_ptr<FuenteArchivo> segunda;
    // Not for FLAC: its reader decodes forward only, so a second one would decode the first half for nothing.
    if (enDosMitades && espectro::conDosMitades (total, frecuencia, columnas) && ! leeSoloHaciaDelante (*lector))
        segundoLector = abrirLectorAudio (archivo);
    if (segundoLector != nullptr && segundoLector->lengthInSamples == total)
        segunda = std::make_unique<FuenteArchivo> (archivo, *segundoLector, lecturaDirecta);

    return espectro::analizar (primera, segunda.get(), total, frecuencia, columnas);
}
