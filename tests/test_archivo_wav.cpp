// The export's own WAV writer: its header as JUCE's reader and sox read it, its samples, and every way a
// write can fail.
#include "pistas/ArchivoWav.h"
#include "tests/Entorno.h"
#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace
{
    // Interleaved samples on a ramp from -1 to 1 in steps of 0.001: index 0 gives -1, 1000 gives
    // 0, 2000 gives 1, and 2001 starts again. The two channels of a stereo frame always differ, so
    // swapped channels would show.
    std::vector<float> senal (int canales, juce::int64 frames)
    {
        std::vector<float> v (static_cast<size_t> (frames * canales));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<float> (static_cast<int> (i % 2001) - 1000) / 1000.0f;
        return v;
    }

    // Reads a little-endian 32-bit value. Each byte is widened to unsigned before the shift, as a
    // plain byte would become a signed int and a shift by 24 could reach its sign bit. The caller
    // must leave four bytes from pos.
    juce::uint32 leer32 (const std::vector<std::uint8_t>& v, size_t pos)
    {
        return static_cast<juce::uint32> (v[pos]) | static_cast<juce::uint32> (v[pos + 1]) << 8
             | static_cast<juce::uint32> (v[pos + 2]) << 16 | static_cast<juce::uint32> (v[pos + 3]) << 24;
    }
}

TEST (ArchivoWav, LoLeenJuceYSox)
{
    struct Caso { double frecuencia; int canales; juce::int64 frames; };
    // The one-frame case makes the first of the two writes empty, which must still succeed.
    // 22050.4 Hz has to be stored as the whole number 22050.
    const Caso casos[] = { { 48000, 2, 10000 }, { 44100, 1, 1 }, { 8000, 1, 12345 }, { 384000, 2, 7 }, { 22050.4, 2, 100 } };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.frecuencia) + " Hz, " + juce::String (c.canales) + " canales, " + juce::String (c.frames));
        Usuario u;
        const auto f = u.archivo ("mezcla.wav");
        const auto datos = senal (c.canales, c.frames);
        ArchivoWav a;
        ASSERT_TRUE (a.abrir (f, c.frecuencia, c.canales, c.frames));
        // In two writes, as the export does.
        const auto mitad = static_cast<size_t> (c.frames / 2 * c.canales);
        // mitad divides the frames before multiplying by the channels, so the cut falls between
        // frames: 7 stereo frames give 3 * 2 = 6 samples here and 8 in the next write.
        ASSERT_TRUE (a.escribir (datos.data(), mitad));
        ASSERT_TRUE (a.escribir (datos.data() + mitad, datos.size() - mitad));
        ASSERT_TRUE (a.cerrar());
        // The header takes 68 bytes and each sample 4: 10000 stereo frames give 68 + 80000 =
        // 80068.
        EXPECT_EQ (f.getSize(), 68 + static_cast<juce::int64> (datos.size() * 4));

        // The reader owns the stream, and the true argument deletes it as well if no reader can be
        // made.
        std::unique_ptr<juce::AudioFormatReader> r (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (f), true));
        ASSERT_NE (r, nullptr);
        EXPECT_TRUE (r->usesFloatingPointData);
        EXPECT_EQ (r->bitsPerSample, 32u);
        EXPECT_EQ (r->numChannels, static_cast<unsigned int> (c.canales));
        EXPECT_EQ (r->sampleRate, std::round (c.frecuencia));
        EXPECT_EQ (r->lengthInSamples, c.frames);
        juce::AudioBuffer<float> b (c.canales, static_cast<int> (c.frames));
        ASSERT_TRUE (r->read (&b, 0, static_cast<int> (c.frames), 0, true, c.canales > 1));
        int distintas = 0;
        // Bytes are compared instead of float values, so each sample must come back bit for bit.
        for (int k = 0; k < c.frames; ++k)
            for (int ch = 0; ch < c.canales; ++ch)
                distintas += std::memcmp (b.getReadPointer (ch) + k, &datos[static_cast<size_t> (k * c.canales + ch)], 4) != 0;
        EXPECT_EQ (distintas, 0);

        // sox: its view of the header, then its reading of the samples as raw floats.
        Entorno e;
        const auto info = e.ejecutar ("/usr/bin/soxi", { f.getFullPathName() }, 10000);
        EXPECT_EQ (info.codigo, 0) << info.salida;
        EXPECT_TRUE (info.salida.contains ("Channels       : " + juce::String (c.canales))) << info.salida;
        EXPECT_TRUE (info.salida.contains ("Sample Rate    : " + juce::String (std::lround (c.frecuencia)))) << info.salida;
        EXPECT_TRUE (info.salida.contains (" = " + juce::String (c.frames) + " samples")) << info.salida;
        EXPECT_TRUE (info.salida.contains ("32-bit Floating Point PCM")) << info.salida;
        EXPECT_FALSE (info.salida.containsIgnoreCase ("warn")) << info.salida;

        const auto crudo = u.archivo ("crudo.f32");
        const auto conv = e.ejecutar ("/usr/bin/sox", { f.getFullPathName(), "-t", "f32", crudo.getFullPathName() }, 10000);
        EXPECT_EQ (conv.codigo, 0) << conv.salida;
        juce::MemoryBlock m;
        ASSERT_TRUE (crudo.loadFileAsData (m));
        // Raw f32 output has no header, so its size is exactly the samples.
        ASSERT_EQ (m.getSize(), datos.size() * 4);
        // sox carries samples as 32-bit integers inside: equal within one float step at full scale.
        const auto* leidas = static_cast<const float*> (m.getData());
        float mayor = 0.0f;
        for (size_t i = 0; i < datos.size(); ++i)
            mayor = std::max (mayor, std::abs (leidas[i] - datos[i]));
        // One float step at full scale is 2^-23, about 1.19e-7.
        EXPECT_LE (mayor, 1.2e-7f);
    }
}

// Only the header is built, in memory, so sizes beyond 4 GiB are checked without writing such a
// file.
TEST (ArchivoWav, CabeceraRf64PasadosLos4GiB)
{
    // 600 million stereo frames are 4.8 GB of samples: beyond a RIFF size field.
    const juce::int64 frames = 600000000;
    const auto c = ArchivoWav::cabecera (48000, 2, frames);
    // The ds64 chunk adds 36 bytes (8 of chunk header, 28 of content) to the 68 of the plain
    // header.
    ASSERT_EQ (c.size(), 104u);
    EXPECT_EQ (std::string (c.begin(), c.begin() + 4), "RF64");
    // All ones in a 32-bit size field tells the reader to take the real size from ds64; the data
    // chunk's field at 100 does the same.
    EXPECT_EQ (leer32 (c, 4), 0xffffffffu);
    EXPECT_EQ (std::string (c.begin() + 12, c.begin() + 16), "ds64");
    const auto datos = static_cast<juce::uint64> (frames) * 8;
    // The 64-bit sizes are stored low word first. For 4,800,000,096 the low word is 505,032,800
    // and the high word is 1.
    const auto riff = static_cast<juce::uint64> (leer32 (c, 20)) | static_cast<juce::uint64> (leer32 (c, 24)) << 32;
    const auto data = static_cast<juce::uint64> (leer32 (c, 28)) | static_cast<juce::uint64> (leer32 (c, 32)) << 32;
    EXPECT_EQ (riff, 96 + datos);   // the whole file less its first 8 bytes
    EXPECT_EQ (data, datos);
    EXPECT_EQ (std::string (c.begin() + 96, c.begin() + 100), "data");
    EXPECT_EQ (leer32 (c, 100), 0xffffffffu);

    // Just under the limit it is still a plain RIFF file.
    const auto riffGrande = ArchivoWav::cabecera (48000, 2, (0xffffffffLL - 60) / 8);
    EXPECT_EQ (std::string (riffGrande.begin(), riffGrande.begin() + 4), "RIFF");
    EXPECT_EQ (riffGrande.size(), 68u);
    // The RIFF size counts 60 header bytes plus the samples. 536,870,904 stereo frames give
    // 4,294,967,292, which still fits in 32 bits; one more frame adds 8 bytes and passes
    // 4,294,967,295.
    const auto unoMas = ArchivoWav::cabecera (48000, 2, (0xffffffffLL - 60) / 8 + 1);
    EXPECT_EQ (std::string (unoMas.begin(), unoMas.begin() + 4), "RF64");
}

TEST (ArchivoWav, CadaEscrituraSeComprueba)
{
    const auto datos = senal (2, 1000);

    struct Caso { const char* nombre; std::function<bool (ArchivoWav&)> hacer; };
    // The chains of && give false whichever step reports the failure: /dev/full opens normally and
    // refuses the data later, perhaps only when buffered bytes are flushed. 1998 samples are 999
    // of the 1000 promised frames. "sin abrir" uses || instead, so both calls must fail.
    const Caso casos[] = {
        { "disco lleno", [&] (ArchivoWav& a) { return a.abrir (juce::File ("/dev/full"), 48000, 2, 1000) && a.escribir (datos.data(), datos.size()) && a.cerrar(); } },
        { "carpeta que no existe", [&] (ArchivoWav& a) { return a.abrir (juce::File ("/no/existe/x.wav"), 48000, 2, 1000); } },
        { "menos frames de los prometidos", [&] (ArchivoWav& a) { return a.abrir (juce::File::createTempFile ("wav"), 48000, 2, 1000) && a.escribir (datos.data(), 1998) && a.cerrar(); } },
        { "mas frames de los prometidos", [&] (ArchivoWav& a) { return a.abrir (juce::File::createTempFile ("wav"), 48000, 2, 999) && a.escribir (datos.data(), datos.size()) && a.cerrar(); } },
        { "tres canales", [&] (ArchivoWav& a) { return a.abrir (juce::File::createTempFile ("wav"), 48000, 3, 10); } },
        { "sin abrir", [&] (ArchivoWav& a) { return a.escribir (datos.data(), 2) || a.cerrar(); } },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        ArchivoWav a;
        EXPECT_FALSE (c.hacer (a));
    }
}

// The file size limit makes the export's writes fail part-way: the export says so, and leaves nothing behind.
TEST (ArchivoWav, UnaExportacionQueNoPuedeEscribirNoEsOk)
{
    Usuario u;
    Previa previa;
    ASSERT_TRUE (previa.cargar (fixturas::crearCarpeta (u.archivo ("pistas"), 200000)));
    const auto destino = u.crear ("mezcla.wav", "la mezcla anterior");

    // Crossing the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write just returns an error.
    const auto anteriorSenal = std::signal (SIGXFSZ, SIG_IGN);
    rlimit anterior {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &anterior), 0);
    rlimit limite = anterior;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again. 256
    // KiB is 262,144 bytes, well below the 1,600,068 the export needs, so it fails after some data
    // is out.
    limite.rlim_cur = 256 * 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limite), 0);
    // The result is kept and checked after the limit is lifted, because the limit holds for the
    // whole process and not just for this export.
    const bool ok = previa.exportar (destino);
    ::setrlimit (RLIMIT_FSIZE, &anterior);
    std::signal (SIGXFSZ, anteriorSenal);

    EXPECT_FALSE (ok);
    EXPECT_EQ (destino.loadFileAsString(), "la mezcla anterior");
    // The search covers files at the top level only, so the "pistas" folder does not count and
    // mezcla.wav is the one expected.
    EXPECT_EQ (u.raiz.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left behind";

    // Without the limit the same export succeeds and replaces it.
    EXPECT_TRUE (previa.exportar (destino));
    EXPECT_EQ (destino.getSize(), 68 + 200000 * 8);
}
