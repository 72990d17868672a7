/*
 * Builds WAV and AIFF files byte by byte and checks that reading their samples directly gives the
 * same numbers as going through JUCE's format readers. A Caso feeds muestras, archivoWav or
 * archivoAiff wraps its bytes in chunks, and the result goes to disk, where pcm::disposicionPcm
 * must recognise the layout before pcm::LectorPcm can read it. The later tests cover formats
 * without a direct layout, clips cut short, bytes that follow the samples, and the 24-bit
 * conversion over its whole range. The two paths are compared exactly, so both must round in the
 * same way.
 */
#include "espectro/AnalisisEspectro.h"
#include "espectro/LecturaEspectro.h"
#include "pistas/LecturaPcm.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{
    using juce::int64;

    // A plain PCM file written byte by byte, so that every layout the direct reader accepts can be made
    // (the format writers make only some of them).
    struct Caso
    {
        // In the parameterised test this names both the file and the generated test, so it must be
        // unique in the table and made of letters and digits.
        const char* nombre;
        bool aiff;              // AIFF/AIFC instead of WAV
        int canales;
        // A multiple of 8 up to 32: muestras turns it into whole bytes and carries a sample in a
        // 32-bit integer.
        int bits;
        // Needs bits to be 32, because the four bytes of a float are written as they are.
        bool flotante;
        // WAV cases ignore it. A float AIFC case needs true: 'fl32' means big-endian samples,
        // while muestras follows this flag.
        bool granFinal;         // AIFF only: false is AIFC 'sowt'
        bool extensible;        // WAV only: WAVE_FORMAT_EXTENSIBLE
        bool trozoExtra;        // an odd-sized chunk before the samples
        int frames;
    };

    void PrintTo (const Caso& c, std::ostream* salida)    { *salida << c.nombre; }

    // Writes the low bytes of v. For 0x123456 and 3 bytes, big-endian shifts by 16, 8, 0 and gives
    // 12 34 56; little-endian gives 56 34 12. Higher bits are dropped, which is how a negative
    // sample shrinks to 16 or 24 bits. bytes must not exceed 4, since a shift of 32 is undefined.
    void anadirEntero (juce::MemoryOutputStream& s, juce::uint32 v, int bytes, bool granFinal)
    {
        for (int j = 0; j < bytes; ++j)
            s.writeByte ((char) (v >> (granFinal ? 8 * (bytes - 1 - j) : 8 * j)));
    }

    // Samples: a tone on channel 0, noise on the others, reaching near full scale and the extremes.
    juce::MemoryBlock muestras (const Caso& c)
    {
        juce::MemoryOutputStream s;
        juce::Random azar (7);
        const int bytes = c.bits / 8;
        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < c.canales; ++ch)
            {
                // The tone depends on i alone, so the tests on cut files can work out what a given
                // frame must hold.
                const double x = ch == 0 ? 0.9 * std::sin (0.05 * i) : 2.0 * azar.nextDouble() - 1.0;
                juce::uint32 u;
                if (c.flotante)
                {
                    const float f = (float) x;
                    std::memcpy (&u, &f, 4);
                }
                else
                {
                    // Full scale for the sample size: 2^15 = 32768 for 16 bits, so x = 0.5 becomes
                    // 16384 and x = -1 becomes -32768. The upper limit is one less, as two's
                    // complement has no +32768.
                    const double tope = std::ldexp (1.0, c.bits - 1);
                    const auto v = (juce::int64) juce::jlimit (-tope, tope - 1.0, std::floor (x * tope));
                    // The step through int64 matters: a negative double converted straight to an
                    // unsigned type is undefined, while -1 as int64 wraps to 0xffffffff.
                    u = (juce::uint32) v;
                }
                anadirEntero (s, u, bytes, c.aiff && c.granFinal);
            }
        return s.getMemoryBlock();
    }

    // Writes one RIFF or IFF chunk. granFinal affects the size field alone; the data must already
    // be in its own byte order.
    void trozo (juce::MemoryOutputStream& s, const char* tipo, const juce::MemoryBlock& datos, bool granFinal)
    {
        s.write (tipo, 4);
        anadirEntero (s, (juce::uint32) datos.getSize(), 4, granFinal);
        s.write (datos.getData(), datos.getSize());
        // The pad byte is not counted in the size: seven bytes of data give a size of 7 but take
        // up 8.
        if (datos.getSize() % 2 != 0)
            s.writeByte (0);
    }

    // Lets chunks be built from the inside out: trozo needs the finished block, because the size
    // goes in front of the data.
    juce::MemoryBlock bytesDe (const std::function<void (juce::MemoryOutputStream&)>& escribir)
    {
        juce::MemoryOutputStream s;
        escribir (s);
        return s.getMemoryBlock();
    }

    juce::MemoryBlock archivoWav (const Caso& c)
    {
        const auto fmt = bytesDe ([&] (juce::MemoryOutputStream& s)
        {
            // WAV format codes: 1 is integer PCM, 3 is IEEE float, and 0xfffe sends the reader to
            // the code in the extension below.
            anadirEntero (s, c.extensible ? 0xfffeu : (c.flotante ? 3u : 1u), 2, false);
            anadirEntero (s, (juce::uint32) c.canales, 2, false);
            anadirEntero (s, 48000, 4, false);
            // Bytes per second, then bytes per frame: 16-bit stereo gives 192000 and 4, three
            // channels of 24 bits give 432000 and 9.
            anadirEntero (s, (juce::uint32) (48000 * c.canales * c.bits / 8), 4, false);
            anadirEntero (s, (juce::uint32) (c.canales * c.bits / 8), 2, false);
            anadirEntero (s, (juce::uint32) c.bits, 2, false);
            if (c.extensible)
            {
                // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of GUID
                // make 22.
                anadirEntero (s, 22, 2, false);
                anadirEntero (s, (juce::uint32) c.bits, 2, false);
                anadirEntero (s, 0, 4, false);
                // The first byte carries the code that a plain header puts in its tag, so integer
                // and float samples can still be told apart.
                const juce::uint8 guid[16] = { (juce::uint8) (c.flotante ? 3 : 1), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
                s.write (guid, 16);
            }
        });
        const auto cuerpo = bytesDe ([&] (juce::MemoryOutputStream& s)
        {
            s.write ("WAVE", 4);
            trozo (s, "fmt ", fmt, false);
            // Seven bytes of content, so a reader finds the samples only if it skips the pad byte
            // as well.
            if (c.trozoExtra)
                trozo (s, "LIST", juce::MemoryBlock ("INFOabc", 7), false);
            trozo (s, "data", muestras (c), false);
        });
        return bytesDe ([&] (juce::MemoryOutputStream& s) { trozo (s, "RIFF", cuerpo, false); });
    }

    juce::MemoryBlock archivoAiff (const Caso& c)
    {
        // Plain AIFF holds big-endian integers, so little-endian or float samples need AIFC and
        // its compression type.
        const bool aifc = ! c.granFinal || c.flotante;
        const auto comm = bytesDe ([&] (juce::MemoryOutputStream& s)
        {
            anadirEntero (s, (juce::uint32) c.canales, 2, true);
            anadirEntero (s, (juce::uint32) c.frames, 4, true);
            anadirEntero (s, (juce::uint32) c.bits, 2, true);
            // AIFF keeps the rate as an 80-bit extended float, hence ten ready bytes and not a
            // call to anadirEntero.
            const juce::uint8 frecuencia[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };    // 48000
            s.write (frecuencia, 10);
            if (aifc)
            {
                s.write (c.flotante ? "fl32" : "sowt", 4);
                s.writeByte (0);    // empty name, padded to an even length
                s.writeByte (0);
            }
        });
        const auto ssnd = bytesDe ([&] (juce::MemoryOutputStream& s)
        {
            // An offset and a block size, both zero: the samples follow these 8 bytes directly,
            // and the chunk's size includes them.
            anadirEntero (s, 0, 4, true);
            anadirEntero (s, 0, 4, true);
            const auto m = muestras (c);
            s.write (m.getData(), m.getSize());
        });
        const auto cuerpo = bytesDe ([&] (juce::MemoryOutputStream& s)
        {
            s.write (aifc ? "AIFC" : "AIFF", 4);
            if (aifc)
                trozo (s, "FVER", bytesDe ([] (juce::MemoryOutputStream& v) { anadirEntero (v, 0xa2805140u, 4, true); }), true);
            trozo (s, "COMM", comm, true);
            if (c.trozoExtra)
                trozo (s, "ANNO", juce::MemoryBlock ("odd", 3), true);
            trozo (s, "SSND", ssnd, true);
        });
        return bytesDe ([&] (juce::MemoryOutputStream& s) { trozo (s, "FORM", cuerpo, true); });
    }

    // The frame counts are odd, so no case leans on an even length. aiff24mono has 22223 * 3 =
    // 66669 sample bytes, which makes its chunk end in a pad byte.
    const Caso casos[] = {
        //  nombre          aiff   ch bits  float  BE     ext    extra  frames
        { "wav16",          false, 2, 16, false, false, false, false, 40001 },
        { "wav16mono",      false, 1, 16, false, false, false, true,  12345 },
        { "wav24",          false, 2, 24, false, false, false, true,  30007 },
        { "wav32",          false, 2, 32, false, false, true,  false, 20011 },
        { "wavfloat",       false, 2, 32, true,  false, false, true,  25003 },
        { "wavext24x3",     false, 3, 24, false, false, true,  true,  18001 },
        { "wavfloat4",      false, 4, 32, true,  false, true,  false, 9999 },
        { "wavcorto",       false, 2, 16, false, false, false, true,  3001 },
        { "aiff16",         true,  2, 16, false, true,  false, false, 40001 },
        { "aiff24mono",     true,  1, 24, false, true,  false, true,  22223 },
        { "aiff32",         true,  2, 32, false, true,  false, true,  15001 },
        { "aifcsowt16",     true,  2, 16, false, false, false, true,  17777 },
        { "aifcfloat",      true,  2, 32, true,  true,  false, false, 19991 },
    };
}

class LecturaPcm : public ::testing::TestWithParam<Caso> {};

TEST_P (LecturaPcm, LecturaDirectaDaLaMismaImagenQueElLector)
{
    const auto& c = GetParam();
    Usuario usuario;
    const auto f = usuario.archivo (juce::String (c.nombre) + (c.aiff ? ".aiff" : ".wav"));
    const auto bytes = c.aiff ? archivoAiff (c) : archivoWav (c);
    ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));

    // The header reads as written, so the analysis takes the direct path for this file.
    juce::FileInputStream entrada (f);
    // Without a layout the comparison below would prove little, as both pictures could come from
    // the format reader.
    const auto d = pcm::disposicionPcm (entrada);
    ASSERT_TRUE (d.has_value());
    EXPECT_EQ (d->canales, c.canales);
    EXPECT_EQ (d->bytesMuestra * 8, c.bits);
    EXPECT_EQ (d->flotante, c.flotante);
    EXPECT_EQ (d->fotogramas, (int64) c.frames);

    // The same file divided coarsely and finely. The picture holds 6 * columnas * bandas values,
    // so 18 * bandas for 3 columns.
    for (const int columnas : { 3, 40 })
    {
        const auto directa = calcularEspectro (f, columnas, true);
        const auto lector = calcularEspectro (f, columnas, false);
        ASSERT_EQ (directa.size(), (size_t) (6 * columnas * espectro::bandas));
        ASSERT_EQ (lector.size(), directa.size());
        // Guards against an empty agreement: two silent pictures would be equal too.
        EXPECT_TRUE (std::any_of (lector.begin(), lector.end(), [] (float v) { return v > 0.5f; }));
        // The same samples through the same arithmetic: equal, not merely close.
        for (size_t i = 0; i < directa.size(); ++i)
            ASSERT_EQ (directa[i], lector[i]) << "columnas " << columnas << ", valor " << i;
    }
}

namespace
{
    // Gives the generated tests readable names, so a failure says wav24 and not an index.
    std::string nombreCaso (const ::testing::TestParamInfo<Caso>& caso)    { return caso.param.nombre; }
}

INSTANTIATE_TEST_SUITE_P (Disposiciones, LecturaPcm, ::testing::ValuesIn (casos), nombreCaso);

TEST (LecturaPcmOtros, SinDisposicionDirectaParaOtrosFormatos)
{
    Usuario usuario;
    juce::AudioBuffer<float> buffer (2, 5000);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5f * std::sin (0.03f * (float) i));

    // 8-bit WAV and FLAC go through the reader; the analysis still gives their picture.
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const std::pair<juce::AudioFormat*, int> formatos[] = { { &wav, 8 }, { &flac, 16 } };
    for (const auto& [formato, bits] : formatos)
    {
        SCOPED_TRACE (formato->getFormatName());
        const auto f = usuario.archivo ("otro" + juce::String (bits) + formato->getFileExtensions()[0]);
        {
            // The inner block destroys the writer before the file is read: its destructor
            // completes the file and closes the stream it took over.
            std::unique_ptr<juce::AudioFormatWriter> w (formato->createWriterFor (new juce::FileOutputStream (f), 48000.0, 2, bits, {}, 0));
            ASSERT_NE (w, nullptr);
            ASSERT_TRUE (w->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
        }
        juce::FileInputStream entrada (f);
        // No layout is a normal answer and not an error: with its default argument
        // calcularEspectro must give what it gives with the direct path switched off.
        EXPECT_FALSE (pcm::disposicionPcm (entrada).has_value());
        const auto v = calcularEspectro (f, 4);
        EXPECT_EQ (v.size(), (size_t) (24 * espectro::bandas));
        EXPECT_EQ (v, calcularEspectro (f, 4, false));
    }
}

TEST (LecturaPcmOtros, ArchivoCortadoSeLeeComoSilencio)
{
    // Another process cuts the clip short after it was opened: what is gone reads as zeros, no fault.
    Usuario usuario;
    const Caso c { "cortado", false, 2, 16, false, false, false, false, 48000 };
    const auto f = usuario.archivo ("cortado.wav");
    const auto bytes = archivoWav (c);
    ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::FileInputStream entrada (f);
    const auto d = pcm::disposicionPcm (entrada);
    ASSERT_TRUE (d.has_value());
    // Opened once and kept through both cuts below, so its layout describes more frames than the
    // file still has.
    pcm::LectorPcm lector (f, *d);
    ASSERT_TRUE (lector.abierto());

    // 9 lies outside the sample range, so an element that leer left alone would stand out.
    std::vector<float> izquierda (4096, 9.0f), derecha (4096, 9.0f);
    lector.leer (100, 4096, izquierda.data(), derecha.data());
    // Index 1 of a window starting at frame 100 is frame 101. The tolerance covers the 16-bit step
    // of 1/32768, about 3e-5.
    EXPECT_NEAR (izquierda[1], 0.9f * std::sin (0.05f * 101.0f), 1e-4f);

    // Cut in the middle of a window: frames up to the cut keep their values, the rest is zero.
    std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) (d->inicioDatos + 4 * 1000));
    // A 16-bit stereo frame takes 4 bytes, so the cut leaves frames 0 to 999. A window from 900
    // has 100 real frames: index 50 is frame 950, and index 100 is the first one gone.
    lector.leer (900, 4096, izquierda.data(), derecha.data());
    EXPECT_NEAR (izquierda[50], 0.9f * std::sin (0.05f * 950.0f), 1e-4f);
    EXPECT_TRUE (std::all_of (izquierda.begin() + 100, izquierda.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (std::all_of (derecha.begin() + 100, derecha.end(), [] (float v) { return v == 0.0f; }));

    // Cut to nothing: a window entirely past the end is silence.
    std::filesystem::resize_file (f.getFullPathName().toStdString(), 0);
    // izquierda still holds real samples in its first 100 places, so zeros there mean that leer
    // wrote them.
    lector.leer (20000, 4096, izquierda.data(), derecha.data());
    EXPECT_TRUE (std::all_of (izquierda.begin(), izquierda.end(), [] (float v) { return v == 0.0f; }));
}

TEST (LecturaPcmOtros, LoQueSigueALosDatosNoSonMuestras)
{
    // A window running past the last frame, with loud bytes after the samples (a chunk after the data
    // one, or bytes past the end of the form): those frames are silence, as the audio format reader gives.
    Usuario usuario;
    for (const bool aiff : { false, true })
    {
        SCOPED_TRACE (aiff ? "aiff" : "wav");
        // 300 mono frames of 3 bytes make 900, an even size, so no pad byte gets between the last
        // frame and what is added.
        const Caso c { "cola", aiff, 1, 24, false, true, false, false, 300 };
        auto bytes = aiff ? archivoAiff (c) : archivoWav (c);
        // Added outside the form, whose size stays as it was. Read as samples, they would be two
        // frames near full scale.
        if (aiff)
            bytes.append ("\x7f\x7f\x7f\x7f\x7f\x7f", 6);
        else
        {
            // The form's size is mended to hold the chunk after the data.
            juce::MemoryOutputStream s (bytes, true);
            trozo (s, "LIST", juce::MemoryBlock ("\x7f\x7f\x7f\x7f\x7f\x7f", 6), false);
            // Trims the block to what was written; before this, getSize could count spare
            // capacity.
            s.flush();
            // The RIFF size leaves out the 8 bytes of its own type and size fields.
            const auto forma = (juce::uint32) (bytes.getSize() - 8);
            std::memcpy (static_cast<char*> (bytes.getData()) + 4, &forma, 4);
        }
        const auto f = usuario.archivo (aiff ? "cola.aiff" : "cola.wav");
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::FileInputStream entrada (f);
        const auto d = pcm::disposicionPcm (entrada);
        ASSERT_TRUE (d.has_value());
        ASSERT_EQ (d->fotogramas, 300);
        pcm::LectorPcm directo (f, *d);
        std::vector<float> izquierda (64, 9.0f), derecha (64, 9.0f);
        // Frames 280 to 343 are asked for and 300 exist: indexes 0 to 19 are samples, 20 to 63 lie
        // past the end.
        directo.leer (280, 64, izquierda.data(), derecha.data());

        juce::AudioFormatManager formatos;
        formatos.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> lector (formatos.createReaderFor (f));
        ASSERT_NE (lector, nullptr);
        juce::AudioBuffer<float> esperado (1, 64);
        lector->read (&esperado, 0, 64, 280, true, false);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (izquierda[(size_t) i], esperado.getSample (0, i)) << i;
        // Frame 299, the last real one, is not zero in the test tone, so the edge is fixed from
        // both sides.
        EXPECT_NE (izquierda[19], 0.0f);
        EXPECT_EQ (izquierda[20], 0.0f);
    }
}

TEST (LecturaPcmOtros, ClipCortadoDuranteElAnalisis)
{
    // The whole analysis while another thread truncates the clip, at several moments: it ends with a
    // picture of the asked size (or none, when cut before the header was read), values within 0..1.
    Usuario usuario;
    const Caso c { "largo", false, 2, 16, false, false, false, false, 48000 * 30 };
    const auto bytes = archivoWav (c);
    for (int espera = 0; espera < 6; ++espera)
    {
        SCOPED_TRACE (espera);
        const auto f = usuario.archivo ("largo" + juce::String (espera) + ".wav");
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        // Holds the thread back until the analysis is about to begin, so that the delay counts
        // from there and not from the thread's creation.
        std::atomic<bool> empezado { false };
        std::thread cortador ([&]
        {
            while (! empezado.load())
                std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::microseconds (500 * espera));
            std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) (bytes.getSize() / 3));
        });
        empezado = true;
        const auto v = calcularEspectro (f, espectro::columnasPanel);
        // No ASSERT may stand between the thread's start and this join: leaving the test early
        // would destroy a joinable thread, which ends the program.
        cortador.join();
        EXPECT_TRUE (v.empty() || v.size() == (size_t) (6 * espectro::columnasPanel * espectro::bandas));
        EXPECT_TRUE (std::all_of (v.begin(), v.end(), [] (float x) { return x >= 0.0f && x <= 1.0f; }));
    }
}

TEST (LecturaPcmOtros, VeinticuatroBitsIgualQueElLectorBitABit)
{
    // Every 24-bit code once, little-endian stereo and mono (frame i holds codes 2i and 2i + 1, or code
    // i): the direct conversion, alone and mixed with the window, against the reader's conversion and
    // the analysis' own mix of what the reader gives.
    Usuario usuario;
    for (const int canales : { 2, 1 })
    {
        SCOPED_TRACE (canales);
        const int frames = (1 << 24) / canales;
        const auto fmt = bytesDe ([&] (juce::MemoryOutputStream& s)
        {
            anadirEntero (s, 1, 2, false);
            anadirEntero (s, (juce::uint32) canales, 2, false);
            anadirEntero (s, 48000, 4, false);
            anadirEntero (s, (juce::uint32) (48000 * 3 * canales), 4, false);
            anadirEntero (s, (juce::uint32) (3 * canales), 2, false);
            anadirEntero (s, 24, 2, false);
        });
        juce::MemoryBlock datos ((size_t) (1 << 24) * 3);
        auto* d = static_cast<juce::uint8*> (datos.getData());
        // The multiplier is odd, so multiplying modulo 2^24 maps the codes one to one and none is
        // lost or repeated.
        for (juce::uint32 codigo = 0; codigo < (1u << 24); ++codigo)
        {
            // A scrambled order, so that neighbouring samples differ in every byte.
            const juce::uint32 v = (codigo * 2654435761u) & 0xffffffu;
            d[3 * codigo] = (juce::uint8) v;
            d[3 * codigo + 1] = (juce::uint8) (v >> 8);
            d[3 * codigo + 2] = (juce::uint8) (v >> 16);
        }
        const auto cuerpo = bytesDe ([&] (juce::MemoryOutputStream& s)
        {
            s.write ("WAVE", 4);
            trozo (s, "fmt ", fmt, false);
            trozo (s, "data", datos, false);
        });
        const auto f = usuario.archivo ("todos" + juce::String (canales) + ".wav");
        const auto archivo = bytesDe ([&] (juce::MemoryOutputStream& s) { trozo (s, "RIFF", cuerpo, false); });
        ASSERT_TRUE (f.replaceWithData (archivo.getData(), archivo.getSize()));

        juce::FileInputStream entrada (f);
        const auto disposicion = pcm::disposicionPcm (entrada);
        ASSERT_TRUE (disposicion.has_value());
        pcm::LectorPcm directo (f, *disposicion);
        ASSERT_TRUE (directo.abierto());
        juce::AudioFormatManager formatos;
        formatos.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> lector (formatos.createReaderFor (f));
        ASSERT_NE (lector, nullptr);
        ASSERT_EQ (lector->lengthInSamples, frames);

        const auto& ventana = espectro::ventanaHann();
        const int n = espectro::puntos;
        std::vector<float> l ((size_t) n), r ((size_t) n), dl ((size_t) n), dr ((size_t) n), mezcla ((size_t) n);
        int distintos = 0;
        // Windows at every offset modulo 4, the last one cut by the end of the file.
        for (juce::int64 inicio = 0; inicio < frames; inicio += n - 1)
        {
            // Windows step by n - 1 and share one frame, so none is skipped. The last may be
            // shorter; beyond cuantas the buffers hold old values and are not compared.
            const int cuantas = (int) std::min<juce::int64> (n, frames - inicio);
            float* const destinos[] = { l.data(), r.data() };
            ASSERT_TRUE (lector->read (destinos, canales, inicio, cuantas));
            directo.leer (inicio, cuantas, dl.data(), dr.data());
            directo.leerMezcla (inicio, cuantas, ventana.data(), mezcla.data());
            for (size_t i = 0; i < (size_t) cuantas; ++i)
            {
                // The order of operations counts when floats are compared bit by bit: sum, halve,
                // then window. For l = 0.5 and r = 0.25 that is 0.375 * ventana[i].
                const float esperada = canales == 2 ? (l[i] + r[i]) / 2.0f * ventana[i] : l[i] * ventana[i];
                // memcmp tells 0.0 from -0.0, which == does not. Differences are counted and
                // checked once, because an expectation per sample would run millions of times.
                distintos += std::memcmp (&dl[i], &l[i], 4) != 0 ? 1 : 0;
                distintos += canales == 2 && std::memcmp (&dr[i], &r[i], 4) != 0 ? 1 : 0;
                distintos += std::memcmp (&mezcla[i], &esperada, 4) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ (distintos, 0);
        // Each file holds about 50 MB of samples, so it goes before the next round writes its own.
        f.deleteFile();
    }
}
