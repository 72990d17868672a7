/*
 * Checks how an audio result is vetted, converted and put in place, working on real files inside
 * the temporary home that each Usuario provides. Two helpers write test tones and one reads a peak
 * back, so the tests can compare what landed on disk with what went in. The path under test starts
 * by telling a container from the name or from the data. It goes on to choose depth, float and
 * gain from the clip and the peak, to write the converted copy, and to place it or replace an
 * earlier file. The clip is the yardstick throughout: its depth, rate, channels and length decide
 * what is accepted and how it is stored.
 */
#include "motor/FormatoResultado.h"
#include "archivos/Entrega.h"
#include "tests/Marca.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"
#include "tests/Temporales.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
    // A short tone of the given peak written as `contenedor` with `bits` (32 in a WAV: float).
    void escribirTono (const juce::File& f, Contenedor contenedor, int bits, float pico, int canales = 1)
    {
        // At 48 kHz this is a tenth of a second. The sine repeats about every 126 frames, so it
        // passes very close to the requested peak many times, and the peak checks can use narrow
        // margins.
        const int frames = 4800;
        juce::AudioBuffer<float> b (canales, frames);
        for (int c = 0; c < canales; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, pico * std::sin (0.05f * static_cast<float> (i + c)));
        // Callers pass wav, aiff or flac; Contenedor::ninguno has no format here.
        std::unique_ptr<juce::AudioFormat> formato;
        if (contenedor == Contenedor::wav)  formato = std::make_unique<juce::WavAudioFormat>();
        if (contenedor == Contenedor::aiff) formato = std::make_unique<juce::AiffAudioFormat>();
        if (contenedor == Contenedor::flac) formato = std::make_unique<juce::FlacAudioFormat>();
        // A FileOutputStream opened on an existing file appends to it, so an old file has to go
        // first.
        f.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (formato->createWriterFor (new juce::FileOutputStream (f), 48000.0,
                                                                              static_cast<unsigned int> (canales), bits, {}, 0));
        // In a helper, a fatal assertion leaves only the helper: the calling test is marked as
        // failed but goes on running.
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, frames);
    }

    // Returns the largest absolute sample over all channels, or -1 when nothing can read the file,
    // which is below any real peak and so fails a lower bound.
    float picoDe (const juce::File& f)
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        // Opening from a stream makes JUCE try each format on the data. Opening by file would go
        // by the extension, and the copies measured here end in .velora-tmp.
        std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f.createInputStream()));
        if (r == nullptr)
            return -1.0f;
        juce::AudioBuffer<float> b (static_cast<int> (r->numChannels), static_cast<int> (r->lengthInSamples));
        r->read (&b, 0, b.getNumSamples(), 0, true, true);
        float p = 0.0f;
        for (int c = 0; c < b.getNumChannels(); ++c)
            p = juce::jmax (p, b.getMagnitude (c, 0, b.getNumSamples()));
        return p;
    }
}

// Name and data are asked separately and may disagree: the name tells what was promised, the data
// what is really there.
TEST (FormatoResultado, ContenedorPorNombreYPorDatos)
{
    Usuario u;
    const auto flacConNombreWav = u.archivo ("falso.wav");
    escribirTono (flacConNombreWav, Contenedor::flac, 24, 0.5f);
    EXPECT_EQ (contenedorDeNombre (flacConNombreWav), Contenedor::wav);
    EXPECT_EQ (contenedorDeDatos (flacConNombreWav), Contenedor::flac);

    const auto aiffConOtroNombre = u.archivo ("toma.velora-tmp");
    escribirTono (aiffConOtroNombre, Contenedor::aiff, 16, 0.5f);
    EXPECT_EQ (contenedorDeNombre (aiffConOtroNombre), Contenedor::ninguno);
    EXPECT_EQ (contenedorDeDatos (aiffConOtroNombre), Contenedor::aiff);

    // The extension is matched whatever its case, and on paths that this test never creates.
    EXPECT_EQ (contenedorDeNombre (juce::File ("/x/a.WAVE")), Contenedor::wav);
    EXPECT_EQ (contenedorDeNombre (juce::File ("/x/a.Aif")), Contenedor::aiff);
    EXPECT_EQ (contenedorDeDatos (u.crear ("texto.wav", "no es audio")), Contenedor::ninguno);
}

TEST (FormatoResultado, FormatoDeMuestras)
{
    struct Caso
    {
        const char* nombre;
        Contenedor destino;
        int bitsClip;
        bool clipFlotante;
        float pico;
        int bits;
        bool flotante;
        // True when the gain has to bring the peak down to 0.999; otherwise the gain must leave
        // the peak as it was.
        bool bajado;
    };
    const Caso casos[] = {
        { "24 bits siguen en 24", Contenedor::wav, 24, false, 0.9f, 24, false, false },
        { "16 bits siguen en 16", Contenedor::wav, 16, false, 1.0f, 16, false, false },
        { "8 bits pasan a 16", Contenedor::flac, 8, false, 0.5f, 16, false, false },
        { "32 bits enteros pasan a 24", Contenedor::aiff, 32, false, 0.5f, 24, false, false },
        { "un clip flotante sigue flotante", Contenedor::wav, 32, true, 0.5f, 32, true, false },
        { "flotante a FLAC: 24 bits", Contenedor::flac, 32, true, 0.5f, 24, false, false },
        { "profundidad desconocida: 24", Contenedor::wav, 0, false, 0.5f, 24, false, false },
        { "WAV que pasa del máximo: flotante", Contenedor::wav, 24, false, 1.6f, 32, true, false },
        { "FLAC que pasa del máximo: se baja", Contenedor::flac, 24, false, 2.0f, 24, false, true },
        { "AIFF que pasa del máximo: se baja", Contenedor::aiff, 16, false, 1.2f, 16, false, true },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto f = elegirFormato (c.destino, c.bitsClip, c.clipFlotante, c.pico);
        EXPECT_EQ (f.contenedor, c.destino);
        EXPECT_EQ (f.bits, c.bits);
        EXPECT_EQ (f.flotante, c.flotante);
        // For the FLAC case with peak 2.0 the gain must be about 0.4995, and for the AIFF case
        // with 1.2 about 0.8325, both giving 0.999.
        EXPECT_NEAR (f.ganancia * c.pico, c.bajado ? 0.999 : c.pico, 1e-6);
    }
}

// The depth comes from the clip, not from the engine's file: the 24-bit FLAC result becomes a
// 16-bit WAV for the 16-bit clip. All tones share rate, length and channels, so no case is turned
// down for not matching its clip.
TEST (FormatoResultado, ConversionConLaProfundidadDelClip)
{
    Usuario u;
    // Stereo clips: an engine's result keeps the clip's layout (a result of another one is not delivered).
    const auto clip24 = u.archivo ("clip24.flac");
    escribirTono (clip24, Contenedor::flac, 24, 0.5f, 2);
    const auto clip16 = u.archivo ("clip16.aiff");
    escribirTono (clip16, Contenedor::aiff, 16, 0.5f, 2);

    // What an engine leaves in its work folder: a float WAV, and the clip's own format.
    const auto flotanteSuave = u.archivo ("suave.wav");
    escribirTono (flotanteSuave, Contenedor::wav, 32, 0.7f, 2);
    const auto flotanteFuerte = u.archivo ("fuerte.wav");
    // Peak 1.8 is over full scale, which only a float file can hold without lowering or clipping
    // it.
    escribirTono (flotanteFuerte, Contenedor::wav, 32, 1.8f, 2);
    const auto flacDelMotor = u.archivo ("resultado.flac");
    escribirTono (flacDelMotor, Contenedor::flac, 24, 0.6f, 2);

    struct Caso
    {
        const char* nombre;
        juce::File origen;
        Contenedor destino;
        juce::File clip;
        int bits;
        bool flotante;
        // A note is expected only when the level was lowered; switching to a float WAV keeps the
        // level and gives none.
        bool nota;
        float picoMaximo;
    };
    const Caso casos[] = {
        { "flotante suave a WAV de 24", flotanteSuave, Contenedor::wav, clip24, 24, false, false, 0.71f },
        { "flotante fuerte a WAV flotante", flotanteFuerte, Contenedor::wav, clip24, 32, true, false, 1.81f },
        { "flotante fuerte a FLAC bajado", flotanteFuerte, Contenedor::flac, clip24, 24, false, true, 1.0f },
        { "FLAC a WAV de 16", flacDelMotor, Contenedor::wav, clip16, 16, false, false, 0.61f },
        { "flotante a AIFF de 16", flotanteSuave, Contenedor::aiff, clip16, 16, false, false, 0.71f },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // The temporary name says nothing about the container, so the format has to follow the
        // destino argument.
        const auto copia = u.archivo ("copia.velora-tmp");
        juce::String nota;
        ASSERT_TRUE (escribirConvertido (c.origen, copia, c.destino, c.clip, {}, &nota));
        EXPECT_EQ (contenedorDeDatos (copia), c.destino);
        const auto m = muestrasDe (copia);
        EXPECT_EQ (m.bits, c.bits);
        EXPECT_EQ (m.flotante, c.flotante);
        EXPECT_EQ (nota.isNotEmpty(), c.nota) << nota;
        const auto p = picoDe (copia);
        EXPECT_LE (p, c.picoMaximo);
        // With a limit of 0.71, the 0.7 tone must measure over 0.66, which catches an unwanted
        // drop in level. The lowered case must lie above 0.99 and no higher than 1.0, around the
        // 0.999 target.
        EXPECT_GT (p, c.nota ? 0.99f : c.picoMaximo - 0.05f) << "the level is kept (or only lowered to fit)";
        copia.deleteFile();
    }
}

// Three ways to fail: a source that cannot be read, a callback that says stop, and a target folder
// that does not exist.
TEST (FormatoResultado, UnaConversionQueNoTerminaNoDejaNada)
{
    Usuario u;
    const auto clip = u.archivo ("clip.wav");
    escribirTono (clip, Contenedor::wav, 24, 0.5f);
    const auto copia = u.archivo ("copia.velora-tmp");

    // The text starts with the RIFF tag but no audio follows, so a matching first word must not be
    // enough.
    EXPECT_FALSE (escribirConvertido (u.crear ("roto.wav", "RIFF y nada más"), copia, Contenedor::wav, clip));
    EXPECT_FALSE (copia.exists());

    // The callback is asked whether to go on; here it refuses from its first call.
    EXPECT_FALSE (escribirConvertido (clip, copia, Contenedor::wav, clip, [] { return false; }));
    EXPECT_FALSE (copia.exists()) << "a cancelled conversion leaves no partial file";

    EXPECT_FALSE (escribirConvertido (clip, u.archivo ("no/existe/copia.velora-tmp"), Contenedor::wav, clip));
}

// The refusal must leave both files whole, because the same temporary is then offered a second,
// free name.
TEST (FormatoResultado, ColocarNuncaReemplaza)
{
    Usuario u;
    const auto temporal = u.crear ("r.wav.velora-tmp", "nuevo");
    const auto ocupado = u.crear ("r.wav", "de la usuaria");

    EXPECT_FALSE (colocarSinReemplazar (temporal, ocupado));
    EXPECT_EQ (ocupado.loadFileAsString(), "de la usuaria");
    EXPECT_TRUE (temporal.existsAsFile());

    const auto libre = u.archivo ("r (2).wav");
    EXPECT_TRUE (colocarSinReemplazar (temporal, libre));
    EXPECT_EQ (libre.loadFileAsString(), "nuevo");
    // The temporary is gone after success: it was moved, not copied.
    EXPECT_FALSE (temporal.exists());
}

// The main window's adjust hand-over: the engine's file in the work folder may keep the clip's own format.
TEST (FormatoResultado, EntregaConElFormatoQueDiceElNombre)
{
    Usuario u;
    const auto clip = u.archivo ("toma.flac");
    escribirTono (clip, Contenedor::flac, 24, 0.5f);
    const auto resultadoFlac = u.archivo ("trabajo/resultado.flac");
    // The output stream does not create missing folders, so the work folder must exist before the
    // tone is written.
    resultadoFlac.getParentDirectory().createDirectory();
    escribirTono (resultadoFlac, Contenedor::flac, 24, 0.6f);
    // The destination already exists: unlike colocarSinReemplazar, this delivery is meant to take
    // the place of an earlier result.
    const auto destino = u.crear ("toma (Velora Voice).wav", "anterior");

    ASSERT_TRUE (reemplazarConResultado (resultadoFlac, destino, clip));
    EXPECT_EQ (contenedorDeDatos (destino), Contenedor::wav);
    EXPECT_EQ (muestrasDe (destino).bits, 24);
    EXPECT_EQ (temporalesEn (destino.getParentDirectory()), 0);

    EXPECT_TRUE (tieneMarcaDeResultado (destino)) << "a result carries the app's mark";

    // Already in the promised format: copied byte for byte, then the app's mark added.
    const auto resultadoWav = u.archivo ("trabajo/resultado.wav");
    // A 32-bit float file for a 24-bit clip, at a level that would fit in 24 bits: a conversion
    // would have changed it, so the comparison below shows that it was copied.
    escribirTono (resultadoWav, Contenedor::wav, 32, 0.6f);
    ASSERT_TRUE (reemplazarConResultado (resultadoWav, destino, clip));
    EXPECT_TRUE (igualSalvoMarca (destino, resultadoWav));
    EXPECT_FALSE (tieneMarcaDeResultado (resultadoWav)) << "the engine's own file is left alone";
}

TEST (FormatoResultado, ArchivosHostilesNoLleganAlLectorDeJuce)
{
    // The clip whose depth a result keeps, and the engine's result, are outside bytes: a WAV whose metadata
    // made JUCE's reader allocate 17.6 GB or 4 GiB, and a FLAC file on which its seek never returned, read
    // as nothing, at once.
    for (const char* ruta : { "juce-wav-metadatos-lentos/cue_115bytes.wav", "juce-calloc-4gb/bext_4GiB.wav",
                              "espectro-flac-bucle/busqueda_sin_fin_15.flac" })
    {
        SCOPED_TRACE (ruta);
        const auto f = carpetaDePruebas().getChildFile ("hostiles").getChildFile (ruta);
        // Makes a wrong fixture path fail here instead of passing for a file that was refused.
        ASSERT_TRUE (f.existsAsFile());
        // Zero bits is the unknown depth, which elegirFormato answers with 24.
        EXPECT_EQ (muestrasDe (f).bits, 0);
        EXPECT_EQ (contenedorDeDatos (f), Contenedor::ninguno);
    }
}

namespace
{
    // A float WAV of `frames` frames at `frecuencia`, each sample from `muestra`.
    void escribirWavFlotante (const juce::File& f, double frecuencia, int canales, int frames,
                              const std::function<float (int, int)>& muestra)
    {
        // Room for one frame even when none is asked for; the loops and the write are then
        // skipped, which leaves a WAV with a header and no samples.
        juce::AudioBuffer<float> b (canales, std::max (frames, 1));
        for (int c = 0; c < canales; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, muestra (c, i));
        f.deleteFile();
        // At 32 bits the samples are stored as floats, so NaN and infinities reach the file
        // unchanged.
        std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (f), frecuencia,
                                                                                          static_cast<unsigned int> (canales), 32, {}, 0));
        ASSERT_NE (w, nullptr);
        if (frames > 0)
            w->writeFromAudioSampleBuffer (b, 0, frames);
    }
}

TEST (FormatoResultado, UnResultadoInservibleNoSeEscribe)
{
    // What engines left after "LISTO" and the batch delivered as done: 0 frames, 1 frame at 8 kHz, NaN and
    // infinities, 64 channels, another rate, another length. None is written; a usable one is.
    Usuario u;
    const auto clip = u.archivo ("clip.wav");
    // Two seconds of stereo at 48 kHz: the rate, channels and 96000 frames that each case is
    // measured against.
    escribirWavFlotante (clip, 48000.0, 2, 96000, [] (int c, int i) { return 0.3f * std::sin (0.01f * (float) (i + c)); });
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto tono = [] (int c, int i) { return 0.2f * std::sin (0.02f * (float) (i + 3 * c)); };

    struct Caso { const char* nombre; double frecuencia; int canales; int frames; std::function<float (int, int)> muestra; bool usable; };
    // The allowance for 96000 frames is 480, so 40 missing frames pass and 6000 do not. The 44.1
    // kHz case lasts the same two seconds and is still refused. The bad samples sit in the first
    // frame, the last one and the middle of the second channel, so a check of only part of the
    // file would miss one.
    const Caso casos[] = {
        { "bueno", 48000.0, 2, 96000, tono, true },
        { "un poco mas corto (relleno de un decodificador)", 48000.0, 2, 96000 - 40, tono, true },
        { "0 fotogramas", 48000.0, 2, 0, tono, false },
        { "1 fotograma a 8 kHz", 8000.0, 2, 1, tono, false },
        { "otra frecuencia, la misma duracion", 44100.0, 2, 88200, tono, false },
        { "otra longitud", 48000.0, 2, 90000, tono, false },
        { "un canal", 48000.0, 1, 96000, tono, false },
        { "64 canales", 48000.0, 64, 96000, tono, false },
        { "un NaN", 48000.0, 2, 96000, [&] (int c, int i) { return c == 1 && i == 50000 ? nan : tono (c, i); }, false },
        { "NaN en todo", 48000.0, 2, 96000, [&] (int, int) { return nan; }, false },
        { "mas infinito", 48000.0, 2, 96000, [&] (int c, int i) { return i == 95999 && c == 0 ? inf : tono (c, i); }, false },
        { "menos infinito", 48000.0, 2, 96000, [&] (int c, int i) { return i == 0 && c == 0 ? -inf : tono (c, i); }, false },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto resultado = u.archivo ("resultado.wav");
        escribirWavFlotante (resultado, c.frecuencia, c.canales, c.frames, c.muestra);
        const auto copia = u.archivo ("copia.wav");
        FalloResultado fallo;
        EXPECT_EQ (escribirConvertido (resultado, copia, Contenedor::wav, clip, {}, nullptr, nullptr, &fallo), c.usable) << fallo.motivo;
        // The check on its own must agree with the conversion: it returns a value when something
        // is wrong and nothing when the result is usable.
        EXPECT_EQ (comprobarResultado (resultado, clip).has_value(), ! c.usable);
        if (c.usable)
        {
            EXPECT_TRUE (copia.existsAsFile());
        }
        else
        {
            // The failure must be put down to the result itself, not merely reported as a failed
            // write.
            EXPECT_EQ (fallo.tipo, FalloResultado::Tipo::inservible) << fallo.motivo;
            EXPECT_FALSE (copia.exists());
        }
        // Without this, the copy of a usable case would still be there when the next case checks
        // that none was written.
        copia.deleteFile();
    }

    // A FLAC result that declares 2^36 - 1 frames in a second STREAMINFO (it was written until the disk was
    // full) is not even read.
    const auto doble = u.archivo ("segundo.flac");
    ASSERT_TRUE (carpetaDePruebas().getChildFile ("hostiles/flac-segundo-streaminfo/segundo-streaminfo.flac").copyFileTo (doble));
    FalloResultado fallo;
    EXPECT_FALSE (escribirConvertido (doble, u.archivo ("copia.wav"), Contenedor::wav, clip, {}, nullptr, nullptr, &fallo));
    EXPECT_EQ (fallo.tipo, FalloResultado::Tipo::inservible);
    EXPECT_FALSE (u.archivo ("copia.wav").exists());

    // A clip the app cannot read itself (a video): only what any result must be is checked.
    const auto video = u.crear ("clip.mp4", "no es audio");
    const auto bueno = u.archivo ("bueno.wav");
    // Six channels and 1000 frames match nothing in particular; with no readable clip there is
    // nothing to compare them with.
    escribirWavFlotante (bueno, 44100.0, 6, 1000, tono);
    EXPECT_FALSE (comprobarResultado (bueno, video).has_value());
    // A single bad frame among silence is still refused, since finite samples are required
    // whatever the clip is.
    escribirWavFlotante (bueno, 44100.0, 6, 1000, [&] (int, int i) { return i == 7 ? nan : 0.0f; });
    EXPECT_TRUE (comprobarResultado (bueno, video).has_value());
    // A clip at a rate no recording has (a 1 kHz test clip) gives a result at that rate, and nothing else.
    const auto lento = u.archivo ("lento.wav");
    escribirWavFlotante (lento, 1000.0, 1, 3000, tono);
    escribirWavFlotante (bueno, 1000.0, 1, 3000, tono);
    EXPECT_FALSE (comprobarResultado (bueno, lento).has_value());
    // The same three seconds at twice the rate: equal duration does not make up for another rate.
    escribirWavFlotante (bueno, 2000.0, 1, 6000, tono);
    EXPECT_TRUE (comprobarResultado (bueno, lento).has_value());
    // 480 is one two-hundredth of 96000. That share of 100 frames would be less than one frame, so
    // short clips get a minimum of 64.
    EXPECT_EQ (toleranciaFotogramas (96000), 480);
    EXPECT_EQ (toleranciaFotogramas (100), 64);
}
