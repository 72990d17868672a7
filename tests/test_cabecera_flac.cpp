#include "espectro/AnalisisEspectro.h"
#include "espectro/LecturaEspectro.h"
#include "pistas/CabeceraFlac.h"
#include "pistas/DuracionAudio.h"
#include "pistas/LectorFlac.h"
#include "pistas/LectorSeguro.h"
#include "tests/Entorno.h"
#include "tests/Memoria.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <functional>

// A FLAC file's declared length against its size, before JUCE's FLAC reader (which trusts it) sees the file.
namespace
{
    // A real FLAC file: `segundos` of a quiet tone, mono 16-bit at 48 kHz, written by JUCE's own writer.
    juce::MemoryBlock flacReal (double segundos, int canales = 1, int bits = 16)
    {
        // The writer owns the stream and completes STREAMINFO when it is destroyed; the block outlives both.
        juce::MemoryBlock resultado;
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> w (flac.createWriterFor (new juce::MemoryOutputStream (resultado, false),
                                                                          48000.0, (unsigned int) canales, bits, {}, 0));
        if (w == nullptr)
            return {};
        juce::AudioBuffer<float> b (canales, (int) (segundos * 48000.0));
        juce::Random azar (3);
        for (int c = 0; c < canales; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 0.2f * std::sin (0.05f * (float) (i + 7 * c)) + 0.05f * (azar.nextFloat() - 0.5f));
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

    // `m` with one more metadata block right after its STREAMINFO: `tipo`, then `cuerpo` (its declared
    // length `largo`, the body's own size unless given). The new block takes over STREAMINFO's "last" flag.
    juce::MemoryBlock conBloqueTrasInfo (const juce::MemoryBlock& m, int tipo, const juce::MemoryBlock& cuerpo,
                                         int largo = -1)
    {
        const auto* b = static_cast<const juce::uint8*> (m.getData());
        juce::MemoryBlock r (b, 42);
        static_cast<juce::uint8*> (r.getData())[4] = (juce::uint8) (b[4] & 0x7f);
        const auto n = largo >= 0 ? largo : (int) cuerpo.getSize();
        const juce::uint8 cabecera[4] = { (juce::uint8) ((b[4] & 0x80) | tipo), (juce::uint8) (n >> 16),
                                          (juce::uint8) (n >> 8), (juce::uint8) n };
        r.append (cabecera, 4);
        r.append (cuerpo.getData(), cuerpo.getSize());
        r.append (b + 42, m.getSize() - 42);
        return r;
    }

    juce::MemoryBlock streaminfoDe (const juce::MemoryBlock& m)
    {
        return { static_cast<const char*> (m.getData()) + 8, 34 };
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
        { "2 bits por muestra", [&] { auto m = real; auto* b = static_cast<juce::uint8*> (m.getData()) + 20; b[0] = (juce::uint8) ((b[0] & 0xfe) | 0); b[1] = (juce::uint8) ((b[1] & 0x0f) | 0x10); return m; }, false },
        { "un bloque de relleno tras STREAMINFO", [&] { return conBloqueTrasInfo (real, 1, juce::MemoryBlock (16, true)); }, true },
        { "un segundo STREAMINFO", [&] { return conBloqueTrasInfo (real, 0, streaminfoDe (real)); }, false },
        { "un bloque del tipo 127", [&] { return conBloqueTrasInfo (real, 127, juce::MemoryBlock (8, true)); }, false },
        { "un bloque que sale del archivo", [&] { return conBloqueTrasInfo (real, 1, {}, 0xffffff); }, false },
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

TEST (CabeceraFlac, LecturaHaciaDelanteIgualQueLaDeJuce)
{
    // The forward-only decoder against JUCE's reader of the same file, sample for sample: from the start,
    // a little behind (served from memory), far ahead, back to the start (decoding again), and past the end.
    Usuario u;
    const auto bytes = flacReal (12.0, 2, 24);
    const auto archivo = u.archivo ("estereo24.flac");
    ASSERT_TRUE (archivo.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto nuestro = abrirLectorAudio (archivo);
    ASSERT_NE (nuestro, nullptr);
    std::unique_ptr<juce::AudioFormatReader> juce (juce::FlacAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (juce, nullptr);
    ASSERT_EQ (nuestro->lengthInSamples, juce->lengthInSamples);
    EXPECT_EQ (nuestro->numChannels, 2u);
    EXPECT_EQ (nuestro->bitsPerSample, 24u);
    EXPECT_EQ (nuestro->sampleRate, 48000.0);

    const juce::int64 largo = nuestro->lengthInSamples;
    for (const juce::int64 inicio : { juce::int64 { 0 }, juce::int64 { 30000 }, juce::int64 { 25000 }, juce::int64 { 400000 },
                                      juce::int64 { 100 }, largo - 1000, largo + 5000 })
    {
        SCOPED_TRACE (inicio);
        juce::AudioBuffer<float> a (2, 4096), b (2, 4096);
        a.clear();
        b.clear();
        ASSERT_TRUE (nuestro->read (&a, 0, 4096, inicio, true, true));
        ASSERT_TRUE (juce->read (&b, 0, 4096, inicio, true, true));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
    }
}

TEST (CabeceraFlac, ArchivosQueHacianBuscarSinFinTerminan)
{
    // Damaged streams on which a single seek of JUCE's reader never returned: the picture's reads and
    // the clip's length end at once, whatever they give.
    int abiertos = 0;
    for (const auto& f : carpetaDePruebas().getChildFile ("hostiles/espectro-flac-bucle").findChildFiles (juce::File::findFiles, false, "*.flac"))
    {
        SCOPED_TRACE (f.getFileName());
        const auto inicio = juce::Time::getMillisecondCounterHiRes();
        if (const auto lector = abrirLectorAudio (f))
        {
            ++abiertos;
            juce::AudioBuffer<float> b (2, 4096);
            for (const juce::int64 p : { juce::int64 { 0 }, lector->lengthInSamples / 2, juce::int64 { 0 }, lector->lengthInSamples })
                lector->read (&b, 0, 4096, p, true, true);
        }
        const auto v = calcularEspectro (f, 20);
        EXPECT_TRUE (std::all_of (v.begin(), v.end(), [] (float x) { return x >= 0.0f && x <= 1.0f; }));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - inicio, 20000.0);
    }
    // Their metadata is damaged too, so they are refused whole; a real file damaged in its frames opens,
    // and every read ends, the frames before the damage as they were.
    EXPECT_EQ (abiertos, 0);
    Usuario u;
    auto bytes = flacReal (12.0, 2, 24);
    juce::Random azar (11);
    auto* datos = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = bytes.getSize() / 2; i < bytes.getSize() / 2 + 3000; ++i)
        datos[i] = (juce::uint8) azar.nextInt (256);
    const auto danado = u.archivo ("danado.flac");
    ASSERT_TRUE (danado.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto lector = abrirLectorAudio (danado);
    ASSERT_NE (lector, nullptr);
    juce::AudioBuffer<float> b (2, 4096);
    const auto inicio = juce::Time::getMillisecondCounterHiRes();
    for (const juce::int64 p : { lector->lengthInSamples / 2, lector->lengthInSamples - 4096, juce::int64 { 0 } })
        ASSERT_TRUE (lector->read (&b, 0, 4096, p, true, true));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - inicio, 20000.0);
    EXPECT_GT (b.getMagnitude (0, 4096), 0.1f);
}

TEST (CabeceraFlac, UnSegundoStreaminfoNoSeAbre)
{
    // The first STREAMINFO harmless (1 or 2 bits per sample), the second declaring 2^36 - 1 frames or 9.4e9
    // at 656,147 Hz: the file used to open as that second one, 16.6 days long.
    for (const char* ruta : { "flac-segundo-streaminfo/segundo-streaminfo.flac", "flac-segundo-streaminfo/fuzz-artifact.flac" })
    {
        SCOPED_TRACE (ruta);
        const auto f = hostil (ruta);
        ASSERT_TRUE (f.existsAsFile());
        juce::FileInputStream entrada (f);
        EXPECT_FALSE (flacVerosimil (entrada));
        EXPECT_EQ (abrirLectorAudio (f), nullptr);
    }

    // A real file given a second STREAMINFO that claims hours: the gate refuses it, and so does the reader
    // itself when handed the stream without the gate.
    auto real = flacReal (1.0);
    auto otra = streaminfoDe (real);
    auto* b = static_cast<juce::uint8*> (otra.getData());   // the total: the low 4 bits of byte 13, then 14..17
    b[13] |= 0x0f;
    for (int i = 14; i < 18; ++i)
        b[i] = 0xff;
    const auto doble = conBloqueTrasInfo (real, 0, otra);
    EXPECT_FALSE (verosimil (doble));
    EXPECT_EQ (abrirLectorFlac (std::make_unique<juce::MemoryInputStream> (doble, true)), nullptr);
    EXPECT_NE (abrirLectorFlac (std::make_unique<juce::MemoryInputStream> (real, true)), nullptr);
}

TEST (CabeceraFlac, LongitudDesconocidaSeCuentaSinGuardarLasMuestras)
{
    // 23 KB holding 10 min of 8-channel silence with total 0 ("unknown", as streaming encoders write it):
    // the reader used to decode the whole stream into memory to learn its length, 1.16 GB for this file.
    const auto f = hostil ("flac-longitud-desconocida/silencio-10min-8ch-sin-total.flac");
    ASSERT_TRUE (f.existsAsFile());
    const auto antes = bytesReservadosAhora();
    size_t mayor = 0;
    {
        const auto lector = abrirLectorAudio (f);
        ASSERT_NE (lector, nullptr);
        mayor = std::max (mayor, bytesReservadosAhora());
        EXPECT_EQ (lector->lengthInSamples, 10 * 60 * 48000);
        EXPECT_EQ (lector->numChannels, 8u);

        // Read to the end in steps of a second, as a result's conversion reads: the memory stays put.
        juce::AudioBuffer<float> b (8, 48000);
        for (juce::int64 p = 0; p < lector->lengthInSamples; p += 48000 * 37)
        {
            ASSERT_TRUE (lector->read (&b, 0, 48000, p, true, true));
            mayor = std::max (mayor, bytesReservadosAhora());
            EXPECT_EQ (b.getMagnitude (0, 48000), 0.0f);
        }
    }
    EXPECT_LT (mayor - std::min (mayor, antes), size_t { 32 } << 20);

    // A real stream with its total cleared reads as the same samples with the same length.
    const auto real = flacReal (5.0, 2, 24);
    auto sinTotal = real;
    ponerMuestras (sinTotal, 0);
    const auto nuestro = abrirLectorFlac (std::make_unique<juce::MemoryInputStream> (sinTotal, true));
    std::unique_ptr<juce::AudioFormatReader> juce (juce::FlacAudioFormat().createReaderFor (new juce::MemoryInputStream (real, false), true));
    ASSERT_NE (nuestro, nullptr);
    ASSERT_NE (juce, nullptr);
    ASSERT_EQ (nuestro->lengthInSamples, juce->lengthInSamples);
    juce::AudioBuffer<float> a (2, 4096), c (2, 4096);
    for (const juce::int64 inicio : { juce::int64 { 0 }, juce::int64 { 100000 }, nuestro->lengthInSamples - 4096 })
    {
        ASSERT_TRUE (nuestro->read (&a, 0, 4096, inicio, true, true));
        ASSERT_TRUE (juce->read (&c, 0, 4096, inicio, true, true));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (a.getSample (ch, i), c.getSample (ch, i)) << inicio << " " << ch << " " << i;
    }
}

TEST (CabeceraFlac, MasAllaDeLaLongitudDeclaradaHaySilencio)
{
    // Declared 100 frames, 160 in the stream: reads past the 100th gave the decoded samples (the WAV and
    // AIFF readers give silence there).
    struct Caso { const char* nombre; std::function<juce::MemoryBlock()> bytes; juce::int64 declarado; };
    const auto real = flacReal (1.0);
    const Caso casos[] = {
        { "crash-c356d8f5.flac", [] { juce::MemoryBlock m; hostil ("flac-tail-past-length/crash-c356d8f5.flac").loadFileAsData (m); return m; }, 100 },
        { "un segundo que declara 30000", [&] { auto m = real; ponerMuestras (m, 30000); return m; }, 30000 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto bytes = c.bytes();
        ASSERT_TRUE (verosimil (bytes));
        const auto lector = abrirLectorFlac (std::make_unique<juce::MemoryInputStream> (bytes, true));
        ASSERT_NE (lector, nullptr);
        ASSERT_EQ (lector->lengthInSamples, c.declarado);

        const int n = (int) c.declarado + 2000;
        juce::AudioBuffer<float> b (1, n);
        b.clear();
        ASSERT_TRUE (lector->read (&b, 0, n, 0, true, true));
        EXPECT_GT (b.getMagnitude (0, 0, (int) c.declarado), 0.01f);
        EXPECT_EQ (b.getMagnitude (0, (int) c.declarado, 2000), 0.0f);
        // And from past the end directly.
        ASSERT_TRUE (lector->read (&b, 0, 1000, c.declarado + 10, true, true));
        EXPECT_EQ (b.getMagnitude (0, 0, 1000), 0.0f);
    }
}

TEST (CabeceraFlac, ImagenDeUnFlacLargoDeLongitudDesconocida)
{
    // The clip-picture harness's reproducer (its first byte names the file .flac): 29 s and 1.75 GB, then
    // stopped. Now the picture and the length come out of a stream decoded forward, counted once.
    juce::MemoryBlock m;
    ASSERT_TRUE (hostil ("flac-longitud-desconocida/fuzz_espectro-timeout.bin").loadFileAsData (m));
    Usuario u;
    const auto f = u.archivo ("clip.flac");
    ASSERT_TRUE (f.replaceWithData (static_cast<const char*> (m.getData()) + 1, m.getSize() - 1));
    const auto lector = abrirLectorAudio (f);
    ASSERT_NE (lector, nullptr);
    const auto imagen = calcularEspectro (f, 3);
    EXPECT_EQ (imagen.size(), (size_t) (6 * 3 * espectro::bandas));
    EXPECT_DOUBLE_EQ (duracionArchivo (f), (double) lector->lengthInSamples / lector->sampleRate);
}
