/*
 * Checks that marcarResultado marks WAV, AIFF, FLAC and RF64 files without altering their audio,
 * and that earlier results are recognised by that mark or by their name. Helpers write short sine
 * files or build an RF64 image in memory; the tests then keep the bytes or samples, mark the file
 * and compare. That snapshot has to come first, because marking changes the file under its own
 * path. Marcado::hecho stands for a marked file and Marcado::noAplica for one left as it was,
 * while the tests with damaged input reject Marcado::fallo.
 */
#include "archivos/MarcaResultado.h"
#include "ajustes/Idioma.h"
#include "pistas/LectorSeguro.h"
#include "tests/Entorno.h"
#include "tests/Marca.h"
#include "tests/Usuario.h"
#include "tests/Bytes.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <random>

// The mark the app writes into its results, and how earlier results are told apart from clips.
namespace
{
    // Writes a test tone at 48 kHz. The ASSERT inside leaves just this helper, not the calling
    // test, so callers go on after a failed write.
    void escribir (const juce::File& f, juce::AudioFormat& formato, int bits, int frames, int canales = 1)
    {
        // FileOutputStream continues at the end of an existing file, so an old file of the same
        // name has to go first; the scrambling test reuses one path for three formats.
        f.deleteFile();
        juce::AudioBuffer<float> b (canales, frames);
        // Each channel starts 7 samples further along the sine, so swapped or duplicated channels
        // would give different samples.
        for (int c = 0; c < canales; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, 0.4f * std::sin (0.05f * static_cast<float> (i + 7 * c)));
        // The writer owns the stream and completes the file when w is destroyed, so the file is
        // ready to read once this helper returns.
        std::unique_ptr<juce::AudioFormatWriter> w (formato.createWriterFor (new juce::FileOutputStream (f), 48000.0,
                                                                             static_cast<unsigned int> (canales), bits, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, frames);
    }

    // What the app's own reader gets out of a file: every sample, or nothing.
    std::vector<float> muestras (const juce::File& f)
    {
        // An unreadable file gives an empty vector, and two of those compare equal. A caller has
        // to check for emptiness before it trusts an equality.
        const auto r = abrirLectorAudio (f);
        if (r == nullptr)
            return {};
        const auto n = static_cast<int> (r->lengthInSamples);
        juce::AudioBuffer<float> b (static_cast<int> (r->numChannels), n);
        r->read (&b, 0, n, 0, true, true);
        std::vector<float> v;
        // Channels are laid end to end, not interleaved: for two channels, the n samples of the
        // first and then the n of the second.
        for (int c = 0; c < b.getNumChannels(); ++c)
            v.insert (v.end(), b.getReadPointer (c), b.getReadPointer (c) + n);
        return v;
    }

    // Equal contents; JUCE's own comparison passes a null pointer to memcmp for empty blocks.
    bool iguales (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
    }

    void anadir (juce::MemoryBlock& m, const void* datos, size_t n) { m.append (datos, n); }
    // Shifts fix the byte order whatever the host uses: 0x12345678 is stored as 78 56 34 12.
    void le32 (juce::MemoryBlock& m, uint32_t v)
    {
        const uint8_t b[4] = { uint8_t (v), uint8_t (v >> 8), uint8_t (v >> 16), uint8_t (v >> 24) };
        m.append (b, 4);
    }

    // A small RF64 file by hand, as a writer makes one past 4 GiB: "ds64" first, the 32-bit sizes at ~0.
    juce::MemoryBlock rf64 (int frames)
    {
        juce::MemoryBlock m;
        // Mono 16-bit audio takes two bytes a frame, so 999 frames make 1998 bytes, an even size
        // that needs no pad byte.
        const uint32_t datos = static_cast<uint32_t> (frames * 2);
        anadir (m, "RF64", 4); le32 (m, 0xffffffffu); anadir (m, "WAVE", 4);
        // The 28 bytes are three 64-bit values (RIFF size, data size, frame count) and a 32-bit
        // table length, written below in that order.
        anadir (m, "ds64", 4); le32 (m, 28);
        // Adds up what follows the first 8 bytes of the file: "WAVE", then the ds64, fmt and data
        // chunks with their 8-byte headers. For 999 frames that is 4 + 36 + 24 + 2006 = 2070, in a
        // file of 2078 bytes. A chunk added above must be added here too.
        const uint64_t riff = 4 + (8 + 28) + (8 + 16) + (8 + datos);
        le32 (m, uint32_t (riff)); le32 (m, uint32_t (riff >> 32));
        // The upper halves of the data size and frame count are written as zero, since these small
        // values fit in 32 bits.
        le32 (m, datos); le32 (m, 0);
        le32 (m, uint32_t (frames)); le32 (m, 0);
        le32 (m, 0);
        anadir (m, "fmt ", 4); le32 (m, 16);
        const uint8_t fmt[16] = { 1, 0, 1, 0, 0x80, 0xbb, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0 };
        m.append (fmt, 16);
        anadir (m, "data", 4); le32 (m, 0xffffffffu);
        for (int i = 0; i < frames; ++i)
        {
            const auto s = static_cast<int16_t> (8000.0 * std::sin (0.05 * i));
            m.append (&s, 2);
        }
        return m;
    }
}

TEST (MarcaResultado, CadaFormatoQuedaMarcadoConElMismoAudio)
{
    Usuario u;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    struct Caso { const char* nombre; juce::AudioFormat* formato; int bits; int frames; int canales; };
    const Caso casos[] = {
        { "a.wav", &wav, 16, 4800, 1 },
        { "float.wav", &wav, 32, 4801, 2 },
        { "odd.wav", &wav, 8, 4801, 1 },          // an odd data chunk: its pad byte
        { "a.aiff", &aiff, 24, 4800, 2 },
        { "odd.aiff", &aiff, 8, 4801, 1 },
        { "a.flac", &flac, 16, 4800, 1 },
        { "b.flac", &flac, 24, 9000, 2 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto f = u.archivo (c.nombre);
        escribir (f, *c.formato, c.bits, c.frames, c.canales);
        const auto antes = muestras (f);
        // Needed before the later comparison, which would also hold if the file were unreadable
        // both before and after marking.
        ASSERT_FALSE (antes.empty());
        // The unmarked copy is the reference for the size and content checks after marking.
        const auto copia = u.archivo (juce::String ("copia-") + c.nombre);
        ASSERT_TRUE (f.copyFileTo (copia));
        EXPECT_FALSE (tieneMarcaDeResultado (f));

        ASSERT_EQ (marcarResultado (f), Marcado::hecho);
        EXPECT_TRUE (tieneMarcaDeResultado (f));
        EXPECT_EQ (muestras (f), antes) << "the audio is untouched";
        // FLAC is checked for growth, next to the sample comparison above; WAV and AIFF must also
        // match the unmarked copy apart from the mark.
        if (juce::String (c.nombre).endsWith (".flac"))
        {
            EXPECT_GT (f.getSize(), copia.getSize());
        }
        else
        {
            EXPECT_TRUE (igualSalvoMarca (f, copia));
        }

        // A second time changes nothing.
        const auto marcado = bytes (f);
        // An already marked file also answers hecho, so this value does not tell a caller that
        // bytes were written just now.
        EXPECT_EQ (marcarResultado (f), Marcado::hecho);
        EXPECT_TRUE (iguales (bytes (f), marcado));
        // No neighbour with this suffix may remain beside the result once marking is done.
        EXPECT_FALSE (juce::File (f.getFullPathName() + ".velora-marca").exists());
    }

    // RF64: the size in "ds64" follows.
    const auto grande = u.archivo ("rf64.wav");
    // The two calls build separate but identical blocks, so pointer and size agree; both
    // temporaries live until the statement ends.
    grande.replaceWithData (rf64 (999).getData(), rf64 (999).getSize());
    ASSERT_EQ (marcarResultado (grande), Marcado::hecho);
    EXPECT_TRUE (tieneMarcaDeResultado (grande));
    const auto m = bytes (grande);
    const auto* b = static_cast<const uint8_t*> (m.getData());
    uint64_t riff = 0;
    // The 64-bit RIFF size starts at byte 20, after the 12-byte file header and the 8-byte ds64
    // chunk header. It is little-endian, so the loop goes from byte 27 down to 20.
    for (int i = 7; i >= 0; --i)
        riff = (riff << 8) | b[20 + i];
    // The stored size leaves out the first 8 bytes of the file. Had it stayed at 2070 while the
    // file grew, this sum would fall short.
    EXPECT_EQ (riff + 8, m.getSize());
}

// Other tools read a marked result as before: sox sees the same samples.
TEST (MarcaResultado, SoxLeeElResultadoMarcado)
{
    Usuario u;
    Entorno e;
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    for (auto [nombre, formato] : { std::pair<const char*, juce::AudioFormat*> { "s.wav", &wav }, { "s.flac", &flac } })
    {
        SCOPED_TRACE (nombre);
        const auto f = u.archivo (nombre);
        escribir (f, *formato, 16, 4800, 2);
        const auto crudoAntes = u.archivo (juce::String (nombre) + ".antes.raw");
        const auto crudoDespues = u.archivo (juce::String (nombre) + ".despues.raw");
        // Raw output carries no header, so comparing the two dumps compares samples alone.
        ASSERT_EQ (e.ejecutar ("/usr/bin/sox", { f.getFullPathName(), "-t", "raw", crudoAntes.getFullPathName() }, 20000).codigo, 0);
        ASSERT_EQ (marcarResultado (f), Marcado::hecho);
        const auto r = e.ejecutar ("/usr/bin/sox", { f.getFullPathName(), "-t", "raw", crudoDespues.getFullPathName() }, 20000);
        ASSERT_EQ (r.codigo, 0) << r.salida;
        // A zero exit code is not enough: sox can complain about a header and still convert the
        // file.
        EXPECT_FALSE (r.salida.containsIgnoreCase ("warn")) << r.salida;
        EXPECT_TRUE (iguales (bytes (crudoAntes), bytes (crudoDespues)));
    }
}

// Files whose layout the mark cannot follow are left exactly as they were.
TEST (MarcaResultado, LoQueNoSeEntiendeQuedaComoEstaba)
{
    Usuario u;
    juce::WavAudioFormat wav;
    const auto bueno = u.archivo ("bueno.wav");
    escribir (bueno, wav, 16, 100);
    const auto base = bytes (bueno);

    struct Caso { const char* nombre; std::function<juce::MemoryBlock()> hacer; };
    // The lambdas build their blocks when called; those that capture base need it to outlive the
    // table. setSize with true fills the added bytes with zeros, so contents are the same on each
    // run. In the AIFF row the literal is split after \x20 because the A that follows is a hex
    // digit and would be read as part of the escape.
    const Caso casos[] = {
        { "text", [] { return juce::MemoryBlock ("hola, no soy audio", 18); } },
        { "empty", [] { return juce::MemoryBlock(); } },
        { "cut short", [&] { return juce::MemoryBlock (base.getData(), base.getSize() - 40); } },
        { "trailing bytes", [&] { auto m = base; m.append ("xyz", 3); return m; } },
        { "a chunk past the end", [&] { auto m = base; m.append ("LIST\xff\xff\xff\x7f", 8); return m; } },
        { "flac without streaminfo", [] { juce::MemoryBlock m ("fLaC\x84\x00\x00\x22", 8); m.setSize (60, true); return m; } },
        { "flac cut in its blocks", [] { juce::MemoryBlock m ("fLaC\x00\x00\x00\x22", 8); m.setSize (30, true); return m; } },
        { "aiff with a huge chunk", [] { juce::MemoryBlock m ("FORM\x00\x00\x00\x20" "AIFFCOMM\x7f\xff\xff\xff", 20); m.setSize (40, true); return m; } },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto f = u.archivo (juce::String ("raro-") + c.nombre);
        const auto contenido = c.hacer();
        // replaceWithData deletes the file when given zero bytes, so the empty case goes through
        // replaceWithText; otherwise it would test a missing file instead of an empty one.
        if (contenido.getSize() == 0)
            f.replaceWithText ({});
        else
            f.replaceWithData (contenido.getData(), contenido.getSize());
        EXPECT_EQ (marcarResultado (f), Marcado::noAplica);
        EXPECT_TRUE (iguales (bytes (f), contenido));
        EXPECT_FALSE (tieneMarcaDeResultado (f));
    }
    // A missing path is answered like an unknown layout, with noAplica and not fallo.
    EXPECT_EQ (marcarResultado (u.archivo ("no existe.wav")), Marcado::noAplica);
    EXPECT_FALSE (tieneMarcaDeResultado (u.archivo ("no existe.wav")));
}

// Headers from outside, scrambled: the walk stays inside the file and ends, whatever the sizes claim.
TEST (MarcaResultado, CabecerasRevueltasNoRompenLaLectura)
{
    Usuario u;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    // The name has no extension, yet marking must succeed in all three formats, so the format has
    // to be found from the content.
    const auto f = u.archivo ("revuelto");
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 azar (22);
    for (auto* formato : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff),
                           static_cast<juce::AudioFormat*> (&flac) })
    {
        escribir (f, *formato, 16, 300);
        ASSERT_EQ (marcarResultado (f), Marcado::hecho);
        // The rounds start from an already marked file, and each one damages a new copy of it, so
        // changes do not pile up.
        const auto base = bytes (f);
        for (int i = 0; i < 400; ++i)
        {
            auto m = base;
            auto* b = static_cast<uint8_t*> (m.getData());
            // One to six writes; two may hit the same byte or put back its old value, so a round
            // can leave the file intact.
            const int cambios = 1 + static_cast<int> (azar() % 6);
            // Keeps the damage within the first 96 bytes, where the opening headers lie, or within
            // the whole file if it is shorter.
            for (int k = 0; k < cambios; ++k)
                b[azar() % std::min<size_t> (m.getSize(), 96)] = static_cast<uint8_t> (azar());
            // About one round in three also cuts the file, to a length from 0 to one byte less
            // than before.
            if (azar() % 3 == 0)
                m.setSize (azar() % m.getSize());
            f.replaceWithData (m.getData(), m.getSize());
            // Either answer is acceptable for damaged input, so the result is dropped; the call
            // just has to return.
            tieneMarcaDeResultado (f);
            const auto r = marcarResultado (f);
            EXPECT_NE (r, Marcado::fallo);
        }
    }
}

TEST (MarcaResultado, NombresDeResultados)
{
    struct Caso { const char* nombre; bool resultado; };
    // Something must stand before the space and the tag, and only a number in brackets may follow
    // it: (2) counts, while (x), () and " final" do not. Upper-case extensions count, but .mp4
    // does not.
    const Caso casos[] = {
        { "toma (Velora Voice).wav", true },
        { "toma (Velora Voice)(2).wav", true },
        { "toma_01 (Velora Voice) (Velora Voice).WAV", true },
        { "voz (Velora Voice).flac", true },
        { "voz (Velora Voice).AIFF", true },
        { " (Velora Voice).wav", false },
        { "toma.wav", false },
        { "toma (Velora Voice).mp4", false },
        { "toma (Velora Voice)(x).wav", false },
        { "toma (Velora Voice)().wav", false },
        { "toma(Velora Voice).wav", false },
        { "toma (Velora Voice) final.wav", false },
    };
    for (const auto& c : casos)
        EXPECT_EQ (nombreDeResultado (juce::File ("/clips").getChildFile (c.nombre)), c.resultado) << c.nombre;
}

TEST (MarcaResultado, SoloSeOmitenJuntoAOtrosArchivos)
{
    Usuario u;
    juce::WavAudioFormat wav;
    const auto clip = u.archivo ("toma.wav");
    const auto porNombre = u.archivo ("toma (Velora Voice).wav");
    const auto renombrado = u.archivo ("final mezcla.wav");
    for (const auto& f : { clip, porNombre, renombrado })
        escribir (f, wav, 16, 100);
    // Only the renamed file gets the mark, so it can be recognised by its mark alone and porNombre
    // by its name alone.
    ASSERT_EQ (marcarResultado (renombrado), Marcado::hecho);
    const auto archivoDe = [] (const juce::String& r) { return juce::File (r); };

    // The ordinary clip sits between two results, so the expected list shows that both neighbours
    // go and the clip stays.
    auto r = quitarResultadosAnteriores ({ porNombre.getFullPathName(), clip.getFullPathName(), renombrado.getFullPathName() }, archivoDe);
    EXPECT_EQ (r.quedan.joinIntoString ("|"), clip.getFullPathName());
    EXPECT_EQ (r.omitidos, 2);

    r = quitarResultadosAnteriores ({ renombrado.getFullPathName(), porNombre.getFullPathName() }, archivoDe);
    EXPECT_EQ (r.quedan.size(), 2) << "results alone are taken as asked";
    EXPECT_EQ (r.omitidos, 0);

    // A path that does not exist is not a result: it stays, and is refused later with its reason.
    r = quitarResultadosAnteriores ({ u.archivo ("falta (Velora Voice).wav").getFullPathName(), porNombre.getFullPathName() }, archivoDe);
    // The missing path has the name of a result but counts as an ordinary entry. Its presence
    // means the list is not made of results alone, so the existing porNombre is the one left out.
    EXPECT_EQ (r.omitidos, 1);
    EXPECT_EQ (r.quedan.size(), 1);

    EXPECT_EQ (textoOmitidos (2, "--include-results"),
               texto ("Se omitieron 2 resultados anteriores de Velora Voice Studio (con --include-results también se mejoran).",
                      "Skipped 2 earlier results of Velora Voice Studio (--include-results enhances them too)."));
}

// Every hostile file the project keeps (and the shared campaign's, when present): looking for the mark and
// marking a copy end, and a copy the mark cannot follow is left byte for byte.
TEST (MarcaResultado, ArchivosHostiles)
{
    Usuario u;
    juce::Array<juce::File> archivos = carpetaDePruebas().getChildFile ("hostiles").findChildFiles (juce::File::findFiles, true);
    // Where this folder does not exist the search finds nothing, and the test runs on the
    // project's own files.
    archivos.addArray (juce::File ("/work/shared/entradas-hostiles").findChildFiles (juce::File::findFiles, true));
    // Guards against a wrong path: with an empty list the loop would check nothing and the test
    // would pass.
    ASSERT_GT (archivos.size(), 10);
    for (const auto& f : archivos)
    {
        // 64 << 20 is 64 MiB; larger files are skipped, as each copy is read whole into memory,
        // and one of exactly that size still runs.
        if (f.getSize() > (64 << 20))
            continue;
        SCOPED_TRACE (f.getFullPathName());
        tieneMarcaDeResultado (f);
        // Marking is done on a copy to keep the stored file intact. The copy drops the original
        // extension, so the name gives no hint of the format.
        const auto copia = u.archivo ("copia");
        ASSERT_TRUE (f.copyFileTo (copia));
        const auto antes = bytes (copia);
        const auto r = marcarResultado (copia);
        EXPECT_NE (r, Marcado::fallo);
        // Hostile files may still have a layout that can be marked, so both outcomes are allowed,
        // each with its own check: unchanged bytes, or a mark that is found again.
        if (r == Marcado::noAplica)
        {
            EXPECT_TRUE (iguales (bytes (copia), antes));
        }
        else
        {
            EXPECT_TRUE (tieneMarcaDeResultado (copia));
        }
        copia.deleteFile();
    }
}
