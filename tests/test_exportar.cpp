/*
 * Tests the export of a mix to a WAV file. Each test builds a folder of tracks, loads it into a
 * Previa and calls exportar; the first then reads the file back and compares it sample by sample
 * with a mix computed by the fixtures. The others cover destinations that cannot be written and an
 * export asked for while an audio output is open, where the result must be false and the disk left
 * as it was.
 */
#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

namespace
{
    // The reader takes ownership of the stream, and the true argument has it deleted also when the
    // file cannot be opened as WAV, in which case the result is null.
    std::unique_ptr<juce::AudioFormatReader> leer (const juce::File& f)
    {
        return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (f), true));
    }
}

TEST (Exportar, MonoYEstereoConExactamenteLasMuestrasEnFloatDe32Bits)
{
    struct Caso { int canales; bool estudio; double frecuencia; int frames; int muestras; };
    // In the first case the tracks hold 10000 frames but the manifest declares 9000, and the
    // export must follow the manifest. The last case is the shortest mix, one sample.
    const Caso casos[] = { { 1, true, 48000.0, 10000, 9000 }, { 2, true, 44100.0, 5000, 5000 },
                           { 2, false, 22050.0, 4096, 4096 }, { 1, false, 48000.0, 1, 1 } };

    for (const auto& caso : casos)
    {
        SCOPED_TRACE (juce::String (caso.canales) + " canales, " + juce::String (caso.muestras) + " muestras");
        Usuario u;
        const auto carpeta = fixturas::crearCarpeta (u.archivo ("pistas"), caso.frames, caso.estudio, caso.canales, caso.frecuencia);
        const char* lista = caso.estudio ? "[\"original\", \"natural\", \"estudio\", \"estudio_fase\"]" : "[\"original\", \"natural\"]";
        fixturas::escribirManifiesto (carpeta, "{\"sr\": " + juce::String (caso.frecuencia) + ", \"muestras\": "
                                                   + juce::String (caso.muestras) + ", \"pistas\": " + lista + "}");
        Previa previa;
        ASSERT_TRUE (previa.cargar (carpeta));
        auto& m = *previa.mezclador;
        m.intensidad = 0.6f;
        m.fondo = 0.3f;

        const auto destino = u.archivo ("mezcla.wav");
        // An older file already stands at the destination, so a successful export must also
        // replace it.
        destino.replaceWithText ("un archivo anterior");
        ASSERT_TRUE (previa.exportar (destino));

        auto r = leer (destino);
        ASSERT_NE (r, nullptr);
        EXPECT_TRUE (r->usesFloatingPointData);
        EXPECT_EQ (r->bitsPerSample, 32u);
        EXPECT_EQ (r->numChannels, static_cast<unsigned int> (caso.canales));
        EXPECT_DOUBLE_EQ (r->sampleRate, caso.frecuencia);
        EXPECT_EQ (r->lengthInSamples, caso.muestras);

        // The export starts at the target gains (no fade-in) and its samples are the mix.
        juce::AudioBuffer<float> b (caso.canales, caso.muestras);
        r->read (&b, 0, caso.muestras, 0, true, true);
        // Computed from the same 0.6 and 0.3 set on the mixer, and passed below as both start and
        // end gains, so the expected mix has no ramp from its first sample on.
        const auto g = calcularGanancias (0.6f, 0.3f, false, caso.estudio);
        const std::array<bool, 4> presentes { true, true, caso.estudio, caso.estudio };
        for (int c = 0; c < caso.canales; ++c)
        {
            juce::String primera;
            EXPECT_EQ (fixturas::diferencias (b.getReadPointer (c), fixturas::referencia (presentes, c, 0, caso.muestras, g, g, 1.0f, caso.canales),
                                              caso.muestras, &primera), 0) << primera;
        }

        EXPECT_FALSE (m.sonando.load());
        EXPECT_EQ (m.posicion.load(), caso.muestras);
        // The track folder must hold just what it had before: four tracks and the manifest, or two
        // and the manifest. Subfolders are not counted, so the root below shows mezcla.wav alone.
        EXPECT_EQ (u.raiz.getChildFile ("pistas").getNumberOfChildFiles (juce::File::findFiles, "*"), caso.estudio ? 5 : 3);
        EXPECT_EQ (u.raiz.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left behind";
    }
}

TEST (Exportar, UnDestinoQueNoSePuedeAbrirDevuelveFalso)
{
    Usuario u;
    Previa previa;
    ASSERT_TRUE (previa.cargar (fixturas::crearCarpeta (u.archivo ("pistas"), 100)));
    EXPECT_FALSE (previa.exportar (u.archivo ("no/existe/mezcla.wav")));

    // A path under a plain file (root may write anywhere, so permissions make no fixture here).
    const auto archivo = u.crear ("notas.txt", "hola");
    EXPECT_FALSE (previa.exportar (archivo.getChildFile ("mezcla.wav")));
    EXPECT_EQ (archivo.loadFileAsString(), "hola");

    // A folder in the way is not replaced.
    const auto carpeta = u.archivo ("mezcla.wav");
    u.crear ("mezcla.wav/dentro.txt");
    EXPECT_FALSE (previa.exportar (carpeta));
    EXPECT_TRUE (carpeta.getChildFile ("dentro.txt").existsAsFile());
    // The one file counted is notas.txt, since mezcla.wav is a folder here.
    EXPECT_EQ (u.raiz.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left behind";
}

TEST (Exportar, NoMientrasHayUnaSalidaAbierta)
{
    Usuario u;
    auto previa = std::make_unique<Previa>();
    ASSERT_TRUE (previa->cargar (fixturas::crearCarpeta (u.archivo ("pistas"), 100)));
    // Volume 0 keeps the test silent while playback opens a real output.
    previa->mezclador->volumen = 0.0f;
    previa->reproducir (true);
    ASSERT_NE (previa->salidaAudio, nullptr);
    EXPECT_FALSE (previa->exportar (u.archivo ("mezcla.wav")));
    EXPECT_FALSE (u.archivo ("mezcla.wav").exists());
    soltarYEsperar (previa);
}
