#include "motor/FormatoResultado.h"

#include "ajustes/Idioma.h"
#include "ajustes/Numeros.h"
#include "pistas/LectorSeguro.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    constexpr int bloque = 1 << 16;

    Contenedor contenedorDeLector (const juce::AudioFormatReader& lector)
    {
        const auto nombre = lector.getFormatName();
        if (nombre == juce::WavAudioFormat().getFormatName())   return Contenedor::wav;
        if (nombre == juce::AiffAudioFormat().getFormatName())  return Contenedor::aiff;
        if (nombre == juce::FlacAudioFormat().getFormatName())  return Contenedor::flac;
        return Contenedor::ninguno;
    }

    std::unique_ptr<juce::AudioFormat> formatoPara (Contenedor c)
    {
        switch (c)
        {
            case Contenedor::wav:   return std::make_unique<juce::WavAudioFormat>();
            case Contenedor::aiff:  return std::make_unique<juce::AiffAudioFormat>();
            case Contenedor::flac:  return std::make_unique<juce::FlacAudioFormat>();
            case Contenedor::ninguno: break;
        }
        return {};
    }

    // Lets a writer own a stream that outlives it: the writer deletes only this forwarder, so the file
    // can still be flushed to disk and checked once the writer has finished its header.
    class FlujoPrestado final : public juce::OutputStream
    {
    public:
        explicit FlujoPrestado (juce::FileOutputStream& f) : destino (f) {}
        void flush() override                               { destino.flush(); }
        bool setPosition (juce::int64 p) override           { return destino.setPosition (p); }
        juce::int64 getPosition() override                  { return destino.getPosition(); }
        bool write (const void* datos, size_t n) override   { return destino.write (datos, n); }

    private:
        juce::FileOutputStream& destino;
    };

    // The largest absolute sample value of the whole file; a negative value when it cannot be read.
    float picoDe (juce::AudioFormatReader& lector, const std::function<bool()>& seguir)
    {
        const int canales = static_cast<int> (lector.numChannels);
        juce::AudioBuffer<float> buffer (canales, bloque);
        float pico = 0.0f;
        for (juce::int64 desde = 0; desde < lector.lengthInSamples; desde += bloque)
        {
            if (seguir && ! seguir())
                return -1.0f;
            const auto n = static_cast<int> (juce::jmin<juce::int64> (bloque, lector.lengthInSamples - desde));
            if (! lector.read (&buffer, 0, n, desde, true, true))
                return -1.0f;
            for (int c = 0; c < canales; ++c)
                pico = juce::jmax (pico, buffer.getMagnitude (c, 0, n));
        }
        return pico;
    }
}

Contenedor contenedorDeNombre (const juce::File& archivo)
{
    if (archivo.hasFileExtension ("wav;wave"))  return Contenedor::wav;
    if (archivo.hasFileExtension ("aif;aiff"))  return Contenedor::aiff;
    if (archivo.hasFileExtension ("flac"))      return Contenedor::flac;
    return Contenedor::ninguno;
}

Contenedor contenedorDeDatos (const juce::File& archivo)
{
    const auto lector = abrirLectorAudio (archivo);
    return lector != nullptr ? contenedorDeLector (*lector) : Contenedor::ninguno;
}

FormatoEscrito elegirFormato (Contenedor destino, int bitsClip, bool clipFlotante, float pico)
{
    FormatoEscrito f;
    f.contenedor = destino;

    if (clipFlotante || bitsClip <= 0)
        f.bits = 24;
    else if (bitsClip <= 16)
        f.bits = 16;
    else
        f.bits = 24;

    const bool soloEnteros = destino != Contenedor::wav;
    if (clipFlotante && ! soloEnteros)
    {
        f.bits = 32;
        f.flotante = true;
    }

    if (pico > 1.0f)
    {
        if (soloEnteros)
        {
            f.ganancia = 0.999 / static_cast<double> (pico);
        }
        else
        {
            f.bits = 32;
            f.flotante = true;
        }
    }
    return f;
}

MuestrasDeArchivo muestrasDe (const juce::File& archivo)
{
    MuestrasDeArchivo m;
    if (const auto lector = abrirLectorAudio (archivo))
    {
        m.bits = static_cast<int> (lector->bitsPerSample);
        m.flotante = lector->usesFloatingPointData;
    }
    return m;
}

bool escribirConvertido (const juce::File& origen, const juce::File& copia, Contenedor contenedor,
                         const juce::File& referencia, const std::function<bool()>& seguir, juce::String* nota,
                         double* ganancia)
{
    auto fallar = [&copia] (const char* paso)
    {
        juce::Logger::writeToLog (juce::String ("resultado: no se pudo escribir ") + copia.getFullPathName() + " (" + paso + ")");
        copia.deleteFile();
        return false;
    };

    const auto lector = abrirLectorAudio (origen);
    auto formato = formatoPara (contenedor);
    if (lector == nullptr || formato == nullptr || lector->numChannels < 1)
        return fallar ("lectura");

    const float pico = picoDe (*lector, seguir);
    if (pico < 0.0f)
        return fallar ("pico");

    const auto clip = muestrasDe (referencia);
    const auto elegido = elegirFormato (contenedor, clip.bits, clip.flotante, pico);

    copia.deleteFile();
    juce::FileOutputStream flujo (copia, 1 << 16);
    if (! flujo.openedOk())
        return fallar ("abrir");

    std::unique_ptr<juce::AudioFormatWriter> escritor (
        formato->createWriterFor (new FlujoPrestado (flujo), lector->sampleRate, lector->numChannels,
                                  elegido.bits, {}, 0));
    if (escritor == nullptr)
        return fallar ("escritor");

    const int canales = static_cast<int> (lector->numChannels);
    juce::AudioBuffer<float> buffer (canales, bloque);
    bool ok = true;
    for (juce::int64 desde = 0; desde < lector->lengthInSamples && ok; desde += bloque)
    {
        if (seguir && ! seguir())
        {
            ok = false;
            break;
        }
        const auto n = static_cast<int> (juce::jmin<juce::int64> (bloque, lector->lengthInSamples - desde));
        ok = lector->read (&buffer, 0, n, desde, true, true);
        if (ok && elegido.ganancia != 1.0)
            buffer.applyGain (0, n, static_cast<float> (elegido.ganancia));
        ok = ok && escritor->writeFromAudioSampleBuffer (buffer, 0, n);
    }

    // The writer completes its header when it goes; then the data is forced to disk (FileOutputStream::flush
    // syncs on POSIX) and what landed is checked before anything is renamed into place.
    escritor.reset();
    flujo.flush();
    if (! ok || flujo.getStatus().failed())
        return fallar ("escritura");

    const auto escrito = abrirLectorAudio (copia);
    if (escrito == nullptr || escrito->lengthInSamples != lector->lengthInSamples
        || escrito->numChannels != lector->numChannels)
        return fallar ("comprobacion");

    if (ganancia != nullptr)
        *ganancia = elegido.ganancia;
    if (nota != nullptr && elegido.ganancia != 1.0)
        *nota = texto ("El resultado pasaba del nivel máximo: se bajó ", "The result went past full scale: it was lowered by ")
              + textoDecimal (-20.0 * std::log10 (elegido.ganancia), 1)
              + texto (" dB para que quepa en el archivo.", " dB to fit the file.");
    return true;
}
