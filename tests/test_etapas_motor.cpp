#include "motor/Protocolo.h"
#include "tests/Entorno.h"
#include "tests/ReferenciaMotor.h"

#include <gtest/gtest.h>

#include <regex>

// Every stage text the reference engine prints must reach an English interface in English.

namespace
{
    // Translated for an English interface: a different text, and none of the engine's Spanish verbs left.
    void comprobarTraducida (const juce::String& etapa)
    {
        SCOPED_TRACE (etapa.toStdString());
        const auto ingles = traducirEtapa (etapa, false);
        EXPECT_NE (ingles, etapa) << "no English form";
        EXPECT_TRUE (ingles.isNotEmpty());
        for (auto* palabra : { "Leyendo", "Limpiando", "Cargando", "Regenerando", "Uniendo", "canales", "guardi" })
            EXPECT_FALSE (ingles.contains (palabra)) << ingles;
        EXPECT_EQ (traducirEtapa (etapa, true), etapa) << "Spanish shows it as it came";
    }

    juce::StringArray etapasDe (const juce::String& salida)
    {
        juce::StringArray etapas;
        for (const auto& linea : juce::StringArray::fromLines (salida))
        {
            const auto l = interpretarLinea (linea);
            if (l.tipo == TipoLinea::etapa)
                etapas.add (l.texto);
        }
        return etapas;
    }

    // A stereo clip whose right channel is a quiet copy of the left: a second, distant microphone.
    void escribirEstereoDistinto (const juce::File& destino)
    {
        const auto mono = destino.getSiblingFile ("mono-tmp.wav");
        escribirClipRuidoso (mono, 3.0);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (mono), true));
        ASSERT_NE (r, nullptr);
        const auto n = static_cast<int> (r->lengthInSamples);
        juce::AudioBuffer<float> b (2, n);
        r->read (&b, 0, n, 0, true, false);
        b.copyFrom (1, 0, b, 0, 0, n);
        b.applyGain (1, 0, n, 0.05f);
        r.reset();
        mono.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (destino),
                                                                         48000.0, 2, 24, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, n);
    }
}

// The engine's stages as it prints them, on every path a short clip can take: both modes, stems, a
// container decoded through ffmpeg, two different channels, and a remix of the stems.
TEST (EtapasMotor, CadaEtapaImpresaTieneSuFormaInglesa)
{
    Entorno e;
    const auto script = carpetaPaqueteReferencia().getChildFile ("velora_estudio.py").getFullPathName();
    const auto clips = e.carpeta ("clips");
    const auto mono = clips.getChildFile ("toma.wav");
    escribirClipRuidoso (mono, 3.0);
    const auto estereo = clips.getChildFile ("dos microfonos.wav");
    escribirEstereoDistinto (estereo);
    const auto mp3 = clips.getChildFile ("toma.mp3");
    const auto codificar = e.ejecutar ("/usr/bin/ffmpeg", { "-nostdin", "-loglevel", "error", "-i", mono.getFullPathName(),
                                                            mp3.getFullPathName() }, 60000);
    ASSERT_EQ (codificar.codigo, 0) << codificar.salida;
    const auto pistas = e.carpeta ("pistas");

    struct Corrida { const char* nombre; juce::StringArray argumentos; };
    const Corrida corridas[] = {
        { "estudio", { mono.getFullPathName(), "--modo", "estudio", "--salida", clips.getChildFile ("r1.wav").getFullPathName() } },
        { "natural, limpiador rapido", { mono.getFullPathName(), "--modo", "natural", "--limpiador", "rapido",
                                  "--salida", clips.getChildFile ("r2.wav").getFullPathName() } },
        { "estudio con pistas, dos canales distintos", { estereo.getFullPathName(), "--modo", "estudio",
                                                         "--salida", clips.getChildFile ("r3.wav").getFullPathName(),
                                                         "--pistas", pistas.getFullPathName() } },
        { "contenedor", { mp3.getFullPathName(), "--modo", "natural", "--salida", clips.getChildFile ("r4.wav").getFullPathName() } },
        { "mezcla", { clips.getChildFile ("r5.wav").getFullPathName(), "--mezclar", pistas.getFullPathName(),
                      "--intensidad", "60.0", "--fondo", "20.0" } },
    };

    juce::StringArray vistas;
    for (const auto& c : corridas)
    {
        SCOPED_TRACE (c.nombre);
        auto argumentos = juce::StringArray { "-I", script };
        argumentos.addArray (c.argumentos);
        const auto r = e.ejecutar ("/usr/bin/python3", argumentos, 120000);
        ASSERT_TRUE (r.salida.contains ("LISTO")) << r.salida;
        const auto etapas = etapasDe (r.salida);
        for (const auto& etapa : etapas)
            comprobarTraducida (etapa);
        vistas.addArray (etapas);
    }

    // The paths above reach these stages; an engine change that drops one would leave it untested here.
    for (auto* inicio : { "Leyendo toma.wav (1 canal)", "Leyendo dos microfonos.wav (2 canales)", "Leyendo toma.mp3",
                          "Los canales son distintos", "Limpiando el ruido", "Cargando el modelo", "Regenerando la voz",
                          "Uniendo con los agudos" })
    {
        bool vista = false;
        for (const auto& etapa : vistas)
            vista = vista || etapa.startsWith (juce::String::fromUTF8 (inicio));
        EXPECT_TRUE (vista) << inicio << "\n" << vistas.joinIntoString ("\n");
    }
}

// Every stage literal in the engine's sources, with sample values for its placeholders, also those no
// short clip reaches (the safeguard's note). A stage built from anything but a literal fails here.
TEST (EtapasMotor, CadaEtapaDeLasFuentesTieneSuFormaInglesa)
{
    const std::regex llamada (R"(\.etapa\s*\()");
    const std::regex conLiteral (R"re(\.etapa\s*\(\s*(?:'([^'\\]*)'|"([^"\\]*)"))re");
    int llamadas = 0, literales = 0;

    for (const auto& fuente : carpetaPaqueteReferencia().findChildFiles (juce::File::findFiles, false, "*.py"))
    {
        const auto texto = fuente.loadFileAsString().toStdString();
        llamadas += static_cast<int> (std::distance (std::sregex_iterator (texto.begin(), texto.end(), llamada), {}));

        for (auto i = std::sregex_iterator (texto.begin(), texto.end(), conLiteral); i != std::sregex_iterator(); ++i)
        {
            ++literales;
            auto etapa = juce::String::fromUTF8 ((*i)[(*i)[1].matched ? 1 : 2].str().c_str());
            SCOPED_TRACE ((fuente.getFileName() + ": " + etapa).toStdString());
            etapa = etapa.replace ("%d", "12").replace ("%.2f", "0.35").replace ("%%", "%");
            // The first %s is a file name, the second the channel count.
            etapa = etapa.replaceFirstOccurrenceOf ("%s", "toma.wav").replaceFirstOccurrenceOf ("%s", "(2 canales)");
            EXPECT_FALSE (std::regex_search (etapa.toStdString(), std::regex ("%[-+#0-9.]*[a-zA-Z]")))
                << "a placeholder this test does not fill";
            comprobarTraducida (etapa);
        }
    }
    EXPECT_GE (literales, 7) << "the engine's stage calls were not found";
    EXPECT_EQ (llamadas, literales) << "a stage text not written as one literal cannot be checked";
}
