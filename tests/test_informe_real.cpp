#include "motor/Informe.h"
#include "tests/Entorno.h"
#include "tests/ReferenciaMotor.h"

#include <gtest/gtest.h>

// The report of the reference engine as the batch shows it, each figure against an outside measurement of the
// same files: ffmpeg's ebur128 filter for integrated loudness and true peak (4x oversampled), and numpy for the
// levels: the noise floor as the RMS of everything outside the clip's known speech segments, the speech level
// as the RMS over them (the clips are tone bursts in noise, ReferenciaMotor.h, so the segments are known); the
// pause measured is the noise-only lead-in, away from the decay after each burst.
// Tolerances: loudness and true peak 0.5 dB (ffmpeg prints one decimal); noise floor 3 dB and speech level
// 2 dB, since the engine finds pauses and speech by itself (its speech level follows ITU-T P.56).
namespace
{
    struct Medida
    {
        double lufs = 0.0, picoTp = 0.0, ruido = 0.0, habla = 0.0;
        int bits = 0;
    };

    Medida medir (const Entorno& e, const juce::File& f)
    {
        Medida m;
        const auto r = e.ejecutar ("/usr/bin/ffmpeg", { "-nostats", "-hide_banner", "-i", f.getFullPathName(),
                                                        "-filter_complex", "ebur128=peak=true", "-f", "null", "-" }, 60000);
        const auto resumen = r.salida.fromLastOccurrenceOf ("Summary:", false, false);
        m.lufs = resumen.fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue();
        m.picoTp = resumen.fromFirstOccurrenceOf ("Peak:", false, false).trim().getDoubleValue();

        const auto guion = juce::String (
            "import sys, json, numpy as np, soundfile as sf\n"
            "x, fr = sf.read(sys.argv[1], always_2d=True)\n"
            "x = x.mean(axis=1)\n"
            "t = np.arange(len(x)) / fr\n"
            "f = np.fmod(t, 0.5)\n"
            "habla = (t > 0.82) & (f > 0.02) & (f < 0.28)\n"
            "pausa = (t > 0.05) & (t < 0.7)\n"
            "db = lambda v: 20 * np.log10(np.sqrt(np.mean(v * v)) + 1e-12)\n"
            "print(json.dumps({'ruido': db(x[pausa]), 'habla': db(x[habla]), 'bits': sf.info(sys.argv[1]).subtype}))\n");
        const auto n = e.ejecutar ("/usr/bin/python3", { "-c", guion, f.getFullPathName() }, 60000);
        const auto v = juce::JSON::parse (n.salida.trim());
        m.ruido = static_cast<double> (v["ruido"]);
        m.habla = static_cast<double> (v["habla"]);
        const auto subtipo = v["bits"].toString();
        m.bits = subtipo == "PCM_16" ? 16 : subtipo == "PCM_24" ? 24 : subtipo == "FLOAT" ? 32 : 0;
        return m;
    }
}

TEST (InformeReal, CadaCifraContraUnaMedidaDeFuera)
{
    Entorno e;
    const auto paquete = e.datos().getChildFile ("Estudio");
    ASSERT_TRUE (instalarPaqueteReferencia (paquete));
    e.variables.erase ("DISPLAY");
    const auto proyecto = e.carpeta ("proyecto");
    const auto clip = proyecto.getChildFile ("voz.wav");
    escribirClipRuidoso (clip, 4.0);
    const auto antes = medir (e, clip);

    struct Caso { const char* nombre; juce::StringArray opciones; const char* idioma; const char* resultado; int bits; double objetivo; };
    const Caso casos[] = {
        { "estudio a -16", { "--loudness", "-16" }, "en", "voz (Velora Voice).wav", 24, -16.0 },
        { "natural a -23", { "--mode", "natural", "--sonoridad", "-23" }, "es", "voz (Velora Voice)(2).wav", 24, -23.0 },
        { "natural sin cambio", { "--mode", "natural", "--loudness", "keep" }, "en", "voz (Velora Voice)(3).wav", 24, 0.0 },
        { "estudio a -14 en FLAC", { "--loudness", "-14", "--format", "flac" }, "en", "voz (Velora Voice).flac", 24, -14.0 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        e.variables["VELORA_VOZ_IDIOMA"] = c.idioma;
        const auto informe = e.carpeta ("informes").getChildFile (juce::String (c.nombre).replaceCharacter (' ', '_') + ".json");
        juce::StringArray args { "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", proyecto.getFullPathName(),
                                 aplicacion().getFullPathName(), "enhance", "--report", informe.getFullPathName() };
        args.addArray (c.opciones);
        args.add ("voz.wav");
        const auto r = e.ejecutar ("/bin/sh", args, 120000);
        ASSERT_FALSE (r.agotado) << r.salida;
        ASSERT_EQ (r.codigo, 0) << r.salida;

        const auto resultado = proyecto.getChildFile (c.resultado);
        ASSERT_TRUE (resultado.existsAsFile()) << r.salida;
        const auto v = juce::JSON::parse (informe)["clips"][0]["informe"];
        const auto leido = leerInforme (juce::JSON::toString (v, true).toStdString());
        ASSERT_TRUE (leido) << informe.loadFileAsString();

        // The line after "listo" is the report's, in the interface language.
        EXPECT_TRUE (r.salida.contains (resultado.getFullPathName() + "\t" + textoInforme (*leido, juce::String (c.idioma) == "es")))
            << r.salida;

        const auto despues = medir (e, resultado);
        EXPECT_NEAR (leido->sonoridad.value_or (99), despues.lufs, 0.5);
        EXPECT_NEAR (leido->pico.value_or (99), despues.picoTp, 0.5);
        EXPECT_LE (despues.picoTp, -1.0 + 0.05) << "the ceiling, by ffmpeg's measurement";
        EXPECT_NEAR (leido->ruidoAntes.value_or (99), antes.ruido, 3.0);
        EXPECT_NEAR (leido->ruidoDespues.value_or (99), despues.ruido, 3.0);
        EXPECT_NEAR (leido->hablaAntes.value_or (99), antes.habla, 2.0);
        EXPECT_NEAR (leido->hablaDespues.value_or (99), despues.habla, 2.0);
        EXPECT_EQ (despues.bits, c.bits) << "an integer clip keeps its depth";
        // In the format its name promises, on the same disk, the engine's file itself became the result: one
        // rename, no second copy on the disk.
        EXPECT_EQ (e.textoRegistro().contains ("lote: listo " + resultado.getFullPathName() + " (movido sin copiar)"),
                   resultado.hasFileExtension ("wav")) << e.textoRegistro().getLastCharacters (2000);
        if (c.objetivo != 0.0)
        {
            EXPECT_EQ (leido->objetivo.value_or (0), c.objetivo);
            EXPECT_NEAR (leido->sonoridadHabla.value_or (99), c.objetivo, 0.5);
        }
        else
        {
            EXPECT_FALSE (leido->objetivo.has_value());
            EXPECT_NEAR (despues.habla, antes.habla, 1.0) << "keep changes no level";
        }
    }
}
