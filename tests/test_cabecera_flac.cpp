#include "pistas/CabeceraFlac.h"
#include "pistas/LectorSeguro.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// A FLAC file's declared length against its size, before JUCE's FLAC reader (which trusts it) sees the file.
namespace
{
    // A real FLAC file: `segundos` of a quiet tone, mono 16-bit at 48 kHz, written by JUCE's own writer.
    juce::MemoryBlock flacReal (double segundos)
    {
        // The writer owns the stream and completes STREAMINFO when it is destroyed; the block outlives both.
        juce::MemoryBlock resultado;
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> w (flac.createWriterFor (new juce::MemoryOutputStream (resultado, false),
                                                                          48000.0, 1, 16, {}, 0));
        if (w == nullptr)
            return {};
        juce::AudioBuffer<float> b (1, (int) (segundos * 48000.0));
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.2f * std::sin (0.05f * (float) i));
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        w.reset();
        return resultado;
    }

    // Bytes 8.. of a FLAC file are its STREAMINFO; the 36-bit sample count ends at byte 26.
    void ponerMuestras (juce::MemoryBlock& m, juce::uint64 muestras)
    {
        auto* b = static_cast<juce::uint8*> (m.getData()) + 8;
        b[13] = (juce::uint8) ((b[13] & 0xf0) | ((muestras >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            b[14 + i] = (juce::uint8) (muestras >> (24 - 8 * i));
    }

    bool verosimil (const juce::MemoryBlock& m)
    {
        juce::MemoryInputStream entrada (m, false);
        return flacVerosimil (entrada);
    }
}

TEST (CabeceraFlac, LongitudDeclaradaFrenteAlTamano)
{
    const auto real = flacReal (3.0);
    ASSERT_GT (real.getSize(), 100u);
    ASSERT_EQ (std::memcmp (real.getData(), "fLaC", 4), 0);

    struct Caso { const char* nombre; std::function<juce::MemoryBlock()> bytes; bool aceptado; };
    const Caso casos[] = {
        { "real", [&] { return real; }, true },
        { "tras una etiqueta ID3", [&] { juce::MemoryBlock m ("ID3\x04\x00\x00\x00\x00\x00\x05xxxxx", 15); m.append (real.getData(), real.getSize()); return m; }, true },
        { "longitud desconocida", [&] { auto m = real; ponerMuestras (m, 0); return m; }, true },
        { "el doble de lo que tiene", [&] { auto m = real; ponerMuestras (m, 2 * 3 * 48000); return m; }, true },   // still fits 8 bytes a frame
        { "horas en unos pocos bytes", [&] { auto m = real; ponerMuestras (m, 48000ull * 3600 * 10); return m; }, false },
        { "cortado en STREAMINFO", [&] { return juce::MemoryBlock (real.getData(), 30); }, false },
        { "sin firma", [&] { auto m = real; static_cast<char*> (m.getData())[0] = 'x'; return m; }, false },
        { "primer bloque no es STREAMINFO", [&] { auto m = real; static_cast<juce::uint8*> (m.getData())[4] = 4; return m; }, false },
        { "frecuencia 0", [&] { auto m = real; auto* b = static_cast<juce::uint8*> (m.getData()) + 18; b[0] = 0; b[1] = 0; b[2] &= 0x0f; return m; }, false },
        { "bloques de menos de 16", [&] { auto m = real; auto* b = static_cast<juce::uint8*> (m.getData()) + 10; b[0] = 0; b[1] = 8; return m; }, false },
        { "etiqueta ID3 que sale del archivo", [&] { return juce::MemoryBlock ("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10); }, false },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        EXPECT_EQ (verosimil (c.bytes()), c.aceptado);
    }
}

TEST (CabeceraFlac, ElLectorDeLaAppSoloAbreLosVerosimiles)
{
    // The reproducer: 711 bytes that claim 181 s (the clip picture took minutes of a core seeking through
    // it); a real file opens; bytes that are neither FLAC nor Ogg under a .flac name reach no reader.
    Usuario u;
    const auto hostil = carpetaDePruebas().getChildFile ("hostiles/espectro-flac-largo-falso/flac_181s_en_711_bytes.flac");
    ASSERT_TRUE (hostil.existsAsFile());
    EXPECT_EQ (abrirLectorAudio (hostil), nullptr);

    const auto real = u.archivo ("real.flac");
    const auto bytes = flacReal (1.0);
    ASSERT_TRUE (real.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto lector = abrirLectorAudio (real);
    ASSERT_NE (lector, nullptr);
    EXPECT_EQ (lector->lengthInSamples, 48000);

    const auto basura = u.archivo ("basura.flac");
    juce::MemoryBlock ruido (4096);
    juce::Random azar (5);
    azar.fillBitsRandomly (ruido.getData(), ruido.getSize());
    static_cast<char*> (ruido.getData())[0] = 'x';
    ASSERT_TRUE (basura.replaceWithData (ruido.getData(), ruido.getSize()));
    EXPECT_EQ (abrirLectorAudio (basura), nullptr);
}
