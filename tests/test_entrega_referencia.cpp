#include "tests/Entorno.h"
#include "tests/ReferenciaMotor.h"

#include <gtest/gtest.h>

#include <regex>

// The batch with the reference engine, as an editor checks a delivery: the result at the loudness asked for
// and under -1 dBTP by ffmpeg's own meter, at the clip's depth, and a report whose figures agree with ffmpeg's.
namespace
{
    struct Medida
    {
        double integrada = 0.0, pico = 0.0;
    };

    // ffmpeg's ebur128: integrated loudness (LUFS) and true peak (dBTP), its summary's last figures.
    Medida ebur128 (const Entorno& e, const juce::File& archivo)
    {
        const auto r = e.ejecutar ("/usr/bin/ffmpeg", { "-nostdin", "-hide_banner", "-i", archivo.getFullPathName(), "-af",
                                                        "ebur128=peak=true", "-f", "null", "-" }, 60000);
        const auto texto = r.salida.toStdString();
        Medida m;
        std::smatch s;
        for (auto i = texto.cbegin(); std::regex_search (i, texto.cend(), s, std::regex (R"(I:\s+(-?[0-9.]+) LUFS)")); i = s.suffix().first)
            m.integrada = std::stod (s[1]);
        for (auto i = texto.cbegin(); std::regex_search (i, texto.cend(), s, std::regex (R"(Peak:\s+(-?[0-9.]+) dBFS)")); i = s.suffix().first)
            m.pico = std::stod (s[1]);
        return m;
    }
}

TEST (EntregaReferencia, CadaObjetivoBajoElTechoConSuInforme)
{
    if (! juce::File ("/usr/bin/ffmpeg").existsAsFile())
        GTEST_SKIP() << "ffmpeg is needed";
    Entorno e;
    e.variables["VELORA_VOZ_IDIOMA"] = "en";
    e.variables.erase ("DISPLAY");
    ASSERT_TRUE (instalarPaqueteReferencia (e.datos().getChildFile ("Estudio")));
    const auto proyecto = e.carpeta ("proyecto");

    struct Caso { const char* modo; const char* objetivo; double lufs; };
    const Caso casos[] = { { "studio", "-14", -14.0 }, { "studio", "-23", -23.0 }, { "natural", "-16", -16.0 } };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.modo) + " " + c.objetivo);
        const auto clip = proyecto.getChildFile (juce::String ("toma ") + c.modo + c.objetivo + ".wav");
        escribirClipRuidoso (clip, 4.0);
        const auto informe = proyecto.getChildFile ("medidas.json");
        informe.deleteFile();
        juce::StringArray a { "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", proyecto.getFullPathName(),
                              aplicacion().getFullPathName(), "enhance", "--mode", c.modo, "--loudness", c.objetivo,
                              "--report", informe.getFullPathName(), "--output", proyecto.getFullPathName(),
                              clip.getFileName() };
        const auto r = e.ejecutar ("/bin/sh", a, 120000);
        ASSERT_FALSE (r.agotado) << r.salida;
        ASSERT_EQ (r.codigo, 0) << r.salida;

        const auto resultado = proyecto.getChildFile (clip.getFileNameWithoutExtension() + " (Velora Voice).wav");
        const auto info = leerInfoAudio (resultado);
        ASSERT_TRUE (info.legible) << r.salida;
        EXPECT_EQ (info.frames, leerInfoAudio (clip).frames);
        // No float for headroom: the ceiling keeps an integer clip's depth.
        EXPECT_FALSE (info.flotante);
        EXPECT_EQ (info.bits, 24);

        const auto medida = ebur128 (e, resultado);
        EXPECT_LE (medida.pico, -1.0);
        EXPECT_NEAR (medida.integrada, c.lufs, 0.55);

        const auto leido = juce::JSON::parse (informe);
        const auto* clips = leido["clips"].getArray();
        ASSERT_TRUE (clips != nullptr && clips->size() == 1) << informe.loadFileAsString();
        const auto& datos = (*clips)[0]["informe"];
        ASSERT_TRUE (datos.isObject()) << informe.loadFileAsString();
        EXPECT_NEAR (static_cast<double> (datos["pico_dbtp"]), medida.pico, 0.25);
        EXPECT_NEAR (static_cast<double> (datos["sonoridad_lufs"]), medida.integrada, 0.25);
        EXPECT_NEAR (static_cast<double> (datos["objetivo_lufs"]), c.lufs, 1e-9);
        EXPECT_TRUE (static_cast<bool> (datos["objetivo_alcanzado"]));
        // The batch's own line carries the same figures, after the result's name.
        EXPECT_TRUE (r.salida.contains ("LUFS") && r.salida.contains ("dBTP")) << r.salida;
    }
}
