#include "tests/Entorno.h"
#include "tests/ReferenciaMotor.h"

#include <gtest/gtest.h>

namespace
{
    // A user with the reference engine laid out by its installer, and a noisy clip in a project folder.
    struct UsuarioConMotor
    {
        UsuarioConMotor()
        {
            const auto instalar = carpetaPaqueteReferencia().getChildFile ("instalar").getFullPathName();
            instalado = e.ejecutar (instalar, { e.datos().getChildFile ("Estudio").getFullPathName() }, 30000).codigo == 0;
            clip = e.carpeta ("proyecto").getChildFile ("entrevista 1.wav");
            escribirClipRuidoso (clip, 4.0);
            antes = leerInfoAudio (clip);
        }

        Entorno e;
        bool instalado = false;
        juce::File clip;
        InfoAudio antes;
    };
}

// Served the way DaVinci Resolve serves a clip: the app replaces that very file with the enhanced version,
// keeping its length and format, and quits by itself — on a display, and also without any X server.
TEST (ExtremoResolve, ElClipSeReemplazaPorLaVersionMejorada)
{
    for (const bool conPantalla : { true, false })
    {
        SCOPED_TRACE (conPantalla ? "con pantalla" : "sin pantalla");
        UsuarioConMotor u;
        ASSERT_TRUE (u.instalado);
        u.e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
        if (! conPantalla)
            u.e.variables.erase ("DISPLAY");

        const auto r = u.e.ejecutarApp ({ u.clip.getFullPathName() }, 90000);
        ASSERT_FALSE (r.agotado) << r.salida << u.e.textoRegistro();
        EXPECT_EQ (r.codigo, 0);

        const auto despues = leerInfoAudio (u.clip);
        ASSERT_TRUE (despues.legible);
        EXPECT_EQ (despues.frames, u.antes.frames);
        EXPECT_EQ (despues.frecuencia, u.antes.frecuencia);
        EXPECT_EQ (despues.canales, u.antes.canales);
        EXPECT_EQ (despues.bits, 24);
        EXPECT_LT (despues.rmsPrimerSegundo, u.antes.rmsPrimerSegundo * 0.5) << u.e.textoRegistro();
        EXPECT_EQ (u.clip.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1)
            << "nothing is left beside the clip";
    }
}

// With adjusting on, the engine's stems load on the adjust screen and applying a blend writes the clip.
TEST (ExtremoResolve, AjustarCargaLasPistasYAplicaLaMezcla)
{
    UsuarioConMotor u;
    ASSERT_TRUE (u.instalado);
    const auto png = u.e.carpeta ("capturas").getChildFile ("real.png");
    u.e.variables["VELORA_ESTUDIO_CAPTURA"] = png.getFullPathName().toStdString();
    u.e.variables["VELORA_ESTUDIO_ESTADO"] = "real";
    u.e.variables["VELORA_ESTUDIO_AJUSTAR"] = "1";
    u.e.variables["VELORA_ESTUDIO_INTENSIDAD"] = "60";
    u.e.variables["VELORA_ESTUDIO_FONDO"] = "20";

    const auto r = u.e.ejecutarApp ({ u.clip.getFullPathName() }, 90000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0);
    EXPECT_TRUE (r.salida.contains ("PRUEBA ajustar terminado=0 exito=0 cancelado=0")) << r.salida;
    EXPECT_TRUE (r.salida.contains ("PRUEBA fin terminado=1 exito=1 cancelado=0")) << r.salida;
    EXPECT_TRUE (png.existsAsFile());
    EXPECT_TRUE (png.getSiblingFile ("real.png.ajustar.png").existsAsFile());

    const auto despues = leerInfoAudio (u.clip);
    ASSERT_TRUE (despues.legible);
    EXPECT_EQ (despues.frames, u.antes.frames);
    // A fifth of the removed background is put back: quieter than the clip, louder than a full clean.
    EXPECT_LT (despues.rmsPrimerSegundo, u.antes.rmsPrimerSegundo);
    EXPECT_GT (despues.rmsPrimerSegundo, u.antes.rmsPrimerSegundo * 0.1);
    EXPECT_FALSE (u.e.trabajo().exists() && u.e.trabajo().findChildFiles (juce::File::findDirectories, false, "ajuste-*").size() > 0)
        << "the adjust folder is removed once the result is in place";
}

// A FLAC clip served for the editor without adjusting stays the FLAC it was (its container and depth), as
// when the reference engine replaced it itself; the engine now writes beside it and the app renames.
TEST (ExtremoResolve, UnFlacSigueSiendoElFlacQueEra)
{
    UsuarioConMotor u;
    ASSERT_TRUE (u.instalado);
    u.e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
    const auto flac = u.clip.getSiblingFile ("entrevista 2.flac");
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> lector (m.createReaderFor (u.clip));
        ASSERT_NE (lector, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> w (juce::FlacAudioFormat().createWriterFor (new juce::FileOutputStream (flac),
                                                                                              lector->sampleRate, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioReader (*lector, 0, lector->lengthInSamples);
    }
    u.clip.deleteFile();

    const auto r = u.e.ejecutarApp ({ flac.getFullPathName() }, 90000);
    ASSERT_FALSE (r.agotado) << r.salida << u.e.textoRegistro();
    EXPECT_EQ (r.codigo, 0);
    const auto despues = leerInfoAudio (flac);
    ASSERT_TRUE (despues.legible);
    std::unique_ptr<juce::AudioFormatReader> comoFlac (juce::FlacAudioFormat().createReaderFor (new juce::FileInputStream (flac), true));
    EXPECT_NE (comoFlac, nullptr) << "still FLAC data";
    EXPECT_EQ (despues.frames, u.antes.frames);
    EXPECT_EQ (despues.bits, 16);
    EXPECT_LT (despues.rmsPrimerSegundo, u.antes.rmsPrimerSegundo * 0.5) << u.e.textoRegistro();
    EXPECT_EQ (flac.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1)
        << "nothing is left beside the clip";
}
