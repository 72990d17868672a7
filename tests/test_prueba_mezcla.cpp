/*
 * Runs the application as a separate process and judges it from outside: exit code, printed lines,
 * exported WAV and log. Each test prepares an Entorno, fills its folders and its variables, and
 * only then calls ejecutarApp, since the process gets its settings through that environment. Two
 * tests cover the export, with good and bad input; the other two cover listening, with a working
 * output and with none.
 */
#include "tests/Entorno.h"
#include "tests/Pistas.h"

#include <gtest/gtest.h>

// The mix check as a user (or a script) runs it: the built application with the environment variables.
namespace
{
    // Routes ALSA's default device of the isolated user to the JACK server that the test run starts.
    void alsaHaciaJack (Entorno& e)
    {
        // The test run names its own server, so that runs side by side do not share one.
        if (const char* servidor = std::getenv ("JACK_DEFAULT_SERVER"))
            e.variables["JACK_DEFAULT_SERVER"] = servidor;
        // The "!" replaces ALSA's existing default instead of merging with it, and the plug type
        // converts rate and format where the two sides differ.
        e.home().getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n  type plug\n  slave.pcm \"jack\"\n}\n");
    }

    // Returns the first match, or an empty string when there is none, which the callers' checks
    // then report along with the full output.
    juce::String lineaQueEmpieza (const juce::String& salida, const juce::String& inicio)
    {
        for (const auto& l : juce::StringArray::fromLines (salida))
            if (l.startsWith (inicio))
                return l;
        return {};
    }

    int contarLineas (const juce::String& salida, const juce::String& inicio)
    {
        int n = 0;
        for (const auto& l : juce::StringArray::fromLines (salida))
            n += l.startsWith (inicio) ? 1 : 0;
        return n;
    }

    // The space before the name keeps a field from matching the tail of a longer name. From
    // "ESCUCHA salida=lista abrio_ms=120 posicion_1s=0.25", abrio_ms gives "120"; the last field
    // runs to the end of the line, and an absent one gives an empty string.
    juce::String campo (const juce::String& linea, const juce::String& nombre)
    {
        return linea.fromFirstOccurrenceOf (" " + nombre + "=", false, false).upToFirstOccurrenceOf (" ", false, false);
    }
}

TEST (PruebaMezcla, ExportaLaMezclaDeLaTabla)
{
    struct Caso { const char* intensidad; const char* fondo; const char* original; float i, f; bool solo; };
    // A nullptr leaves the variable unset, to check the defaults of 100 and 0. 99.94 lies just
    // under the 0.9995 switch to another track, and 250 with -5 lies outside the range on both
    // sides.
    const Caso casos[] = { { nullptr, nullptr, nullptr, 1.0f, 0.0f, false },
                           { "60", "30", nullptr, 0.6f, 0.3f, false },
                           { "99.94", "0", "0", 0.9994f, 0.0f, false },
                           { "40", "20", "1", 0.4f, 0.2f, true },
                           { "250", "-5", nullptr, 2.5f, -0.05f, false } };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.intensidad != nullptr ? c.intensidad : "-") + " " + (c.fondo != nullptr ? c.fondo : "-"));
        Entorno e;
        const auto pistas = fixturas::crearCarpeta (e.carpeta ("pistas"), 6000);
        const auto destino = e.carpeta ("salida").getChildFile ("mezcla.wav");
        e.variables["VELORA_ESTUDIO_PRUEBA_MEZCLA"] = pistas.getFullPathName().toStdString();
        e.variables["VELORA_ESTUDIO_PRUEBA_SALIDA"] = destino.getFullPathName().toStdString();
        if (c.intensidad != nullptr) e.variables["VELORA_ESTUDIO_INTENSIDAD"] = c.intensidad;
        if (c.fondo != nullptr)      e.variables["VELORA_ESTUDIO_FONDO"] = c.fondo;
        if (c.original != nullptr)   e.variables["VELORA_ESTUDIO_ORIGINAL"] = c.original;

        const auto r = e.ejecutarApp ({}, 20000);
        // ASSERT, since a run that was cut off has no result worth comparing.
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 0) << r.salida;
        // The prefix matches the ok and the error line alike, so this demands a single verdict,
        // and the next check says which.
        EXPECT_EQ (contarLineas (r.salida, "PRUEBA_MEZCLA "), 1) << r.salida;
        EXPECT_TRUE (r.salida.contains ("PRUEBA_MEZCLA ok\n")) << r.salida;

        // The reader takes over the stream, and the true flag has JUCE delete the stream if no
        // reader can be made.
        std::unique_ptr<juce::AudioFormatReader> lector (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (destino), true));
        ASSERT_NE (lector, nullptr);
        EXPECT_TRUE (lector->usesFloatingPointData);
        EXPECT_EQ (lector->bitsPerSample, 32u);
        EXPECT_EQ (lector->lengthInSamples, 6000);
        juce::AudioBuffer<float> b (2, 6000);
        lector->read (&b, 0, 6000, 0, true, true);

        // The variables are read as numbers / 100 in single precision, as the check stores them.
        const float i = c.intensidad != nullptr ? juce::String (c.intensidad).getFloatValue() / 100.0f : 1.0f;
        const float f = c.fondo != nullptr ? juce::String (c.fondo).getFloatValue() / 100.0f : 0.0f;
        // The values go in as read, 2.5 and -0.05 included, so limiting them is left to
        // calcularGanancias, as is choosing between the tracks.
        const auto g = calcularGanancias (i, f, c.solo, true);
        for (int canal = 0; canal < 2; ++canal)
        {
            juce::String primera;
            EXPECT_EQ (fixturas::diferencias (b.getReadPointer (canal), fixturas::referencia ({ true, true, true, true }, canal, 0, 6000, g, g),
                                              6000, &primera), 0) << primera;
            // The comparison above relies on the program's own gains and would share a mistake in
            // them; this one works the mix out independently. A step of 101 checks 60 samples per
            // channel.
            for (int k = 0; k < 6000; k += 101)   // and the plain formula, to within rounding
            {
                const auto v = [&] (int p) { return fixturas::valor (p, canal, k); };
                const float ic = juce::jlimit (0.0f, 1.0f, c.i), fc = juce::jlimit (0.0f, 1.0f, c.f);
                // Original only is track 0 alone. At full intensity track 2 is used as it is;
                // below that, track 1 moves towards track 3. The background adds a share of track
                // 0 minus track 1. For 60 and 30: v1 + 0.6 * (v3 - v1) + 0.3 * (v0 - v1).
                const float esperado = c.solo ? v (0)
                                     : ic >= 0.9995f ? v (2) + fc * (v (0) - v (1))
                                                     : v (1) + ic * (v (3) - v (1)) + fc * (v (0) - v (1));
                EXPECT_NEAR (b.getSample (canal, k), juce::jlimit (-1.0f, 1.0f, esperado), 2.0e-6f);
            }
        }
    }
}

TEST (PruebaMezcla, UnaCarpetaMalaOUnDestinoImposibleDanError)
{
    Entorno e;
    const auto buena = fixturas::crearCarpeta (e.carpeta ("buena"), 500);
    const auto mala = e.carpeta ("mala");
    // The manifest names a single track and no audio is written beside it.
    fixturas::escribirManifiesto (mala, "{\"sr\": 48000, \"muestras\": 500, \"pistas\": [\"original\"]}");

    struct Caso { juce::File carpeta; juce::File destino; };
    // A poor manifest, a folder with nothing put in it, and a good set whose destination lies in
    // folders that were not created.
    const Caso casos[] = { { mala, e.carpeta ("salida").getChildFile ("m.wav") },
                           { e.carpeta ("vacia"), e.carpeta ("salida").getChildFile ("m.wav") },
                           { buena, e.carpeta ("salida").getChildFile ("no/existe/m.wav") } };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.carpeta.getFullPathName() + " -> " + c.destino.getFullPathName());
        e.variables["VELORA_ESTUDIO_PRUEBA_MEZCLA"] = c.carpeta.getFullPathName().toStdString();
        e.variables["VELORA_ESTUDIO_PRUEBA_SALIDA"] = c.destino.getFullPathName().toStdString();
        const auto r = e.ejecutarApp ({}, 20000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 1) << r.salida;
        EXPECT_TRUE (r.salida.contains ("PRUEBA_MEZCLA error\n")) << r.salida;
        EXPECT_FALSE (r.salida.contains ("PRUEBA_MEZCLA ok"));
        // A failed run must leave no file behind. The first two cases share a destination, so a
        // leftover of the first would also show in the second.
        EXPECT_FALSE (c.destino.exists());
    }
}

// Needs the paced JACK output that the test run starts (scripts/test).
TEST (PruebaMezcla, EscuchaHastaElFinal)
{
    // Sets at two sample rates, each four seconds long (192000 and 176400 frames), so a position
    // worked out with the wrong rate would stand out.
    for (const double frecuencia : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (frecuencia);
        Entorno e;
        alsaHaciaJack (e);
        const auto pistas = fixturas::crearCarpeta (e.carpeta ("pistas"), static_cast<int> (frecuencia * 4), true, 2, frecuencia);
        e.variables["VELORA_ESTUDIO_PRUEBA_MEZCLA"] = pistas.getFullPathName().toStdString();
        e.variables["VELORA_ESTUDIO_ESCUCHA"] = "1";
        e.variables["VELORA_ESTUDIO_INTENSIDAD"] = "70";
        e.variables["VELORA_ESTUDIO_FONDO"] = "20";

        const auto inicio = juce::Time::getMillisecondCounter();
        const auto r = e.ejecutarApp ({}, 40000);
        ASSERT_FALSE (r.agotado) << r.salida;

        const auto linea = lineaQueEmpieza (r.salida, "ESCUCHA salida=");
        ASSERT_TRUE (linea.isNotEmpty()) << r.salida;
        EXPECT_TRUE (linea.startsWith ("ESCUCHA salida=lista abrio_ms=")) << linea << "\n(no audio output: run the tests with scripts/test)\n" << e.textoRegistro();
        // Zero means that playback had stopped by itself at the end of the set.
        EXPECT_TRUE (linea.endsWith (" sonando_al_final=0")) << linea;

        // About one second of a four-second set had played when the position was taken.
        const auto posicion = campo (linea, "posicion_1s").getDoubleValue();
        // The position is a fraction of the whole: 1 s of 4 is 0.25. The limits allow from 0.8 to
        // 1.4 s, to absorb the delay of the output.
        EXPECT_GT (posicion, 0.2) << linea;
        EXPECT_LT (posicion, 0.35) << linea;
        // Digits and a point only: no exponent, sign or decimal comma, whatever the locale.
        EXPECT_TRUE (campo (linea, "posicion_1s").containsOnly ("0123456789.")) << linea;
        // At most six significant digits: "0.254321" loses its point and its leading zero and
        // leaves "254321", six long.
        EXPECT_LE (campo (linea, "posicion_1s").retainCharacters ("0123456789").trimCharactersAtStart ("0").length(), 6) << linea;
        EXPECT_LT (campo (linea, "abrio_ms").getIntValue(), 5000) << linea;

        EXPECT_TRUE (r.salida.contains ("PRUEBA_MEZCLA ok\n")) << r.salida;
        EXPECT_EQ (r.codigo, 0) << r.salida;
        // Four seconds of sound plus the opening must fit in ten. The subtraction is unsigned, so
        // it holds even if the counter wraps during the run.
        EXPECT_LT (juce::Time::getMillisecondCounter() - inicio, 10000u);
        EXPECT_TRUE (e.textoRegistro().contains ("salida: ")) << e.textoRegistro();
    }
}

TEST (PruebaMezcla, SinSalidaDeAudioFallaSinColgarse)
{
    Entorno e;
    const auto pistas = fixturas::crearCarpeta (e.carpeta ("pistas"), 48000 * 4);
    // No JACK server by that name, and an ALSA default device on a card that does not exist.
    e.variables["JACK_DEFAULT_SERVER"] = "velora-ninguno";
    e.home().getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n  type hw\n  card 29\n}\n");
    e.variables["VELORA_ESTUDIO_PRUEBA_MEZCLA"] = pistas.getFullPathName().toStdString();
    e.variables["VELORA_ESTUDIO_ESCUCHA"] = "1";

    const auto r = e.ejecutarApp ({}, 40000);
    // Ending within the 40 s limit is the point of this test; the checks below look at how it
    // ended.
    ASSERT_FALSE (r.agotado) << r.salida;
    const auto linea = lineaQueEmpieza (r.salida, "ESCUCHA salida=");
    EXPECT_TRUE (linea.startsWith ("ESCUCHA salida=fallo abrio_ms=")) << r.salida;
    // The line keeps its fields when the output fails, so a script can read it the same way in
    // both cases.
    EXPECT_TRUE (linea.endsWith (" posicion_1s=0 sonando_al_final=1")) << linea;
    EXPECT_TRUE (r.salida.contains ("PRUEBA_MEZCLA error\n")) << r.salida;
    EXPECT_EQ (r.codigo, 1);
    EXPECT_TRUE (e.textoRegistro().contains ("salida: ninguna disponible")) << e.textoRegistro();
}
