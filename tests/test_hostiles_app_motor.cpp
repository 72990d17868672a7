// The fatal reproducers of the fuzzing campaign against the built application, as a user meets them: each
// run ends by itself, soon, with its verdict, and none says "ok" for a bad stem set.
#include "tests/Entorno.h"
#include "tests/Pistas.h"
#include "tests/MotorEnEntorno.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <sys/stat.h>

namespace
{
    juce::StringArray lineasQueEmpiezan (const juce::String& salida, const juce::String& inicio)
    {
        juce::StringArray r;
        for (const auto& l : juce::StringArray::fromLines (salida))
            if (l.startsWith (inicio))
                r.add (l);
        return r;
    }

    // The app started on `clip` as the editor's launcher starts it, its real job captured (the "PRUEBA fin"
    // line says how the job ended).
    Entorno::Resultado ejecutarConCaptura (Entorno& e, const juce::File& clip)
    {
        e.variables["VELORA_ESTUDIO_CAPTURA"] = e.carpeta ("fotos").getChildFile ("panel.png").getFullPathName().toStdString();
        e.variables["VELORA_ESTUDIO_ESTADO"] = "real";
        return e.ejecutarApp ({ clip.getFullPathName() }, 30000);
    }
}

// An engine on a Latin-1 console writes its stage line with a byte that is not UTF-8, then hands over to
// the stand-in engine, which does the job.
TEST (HostilesApp, UnMotorQueEscribeLatin1TerminaSuTrabajo)
{
    Entorno e;
    const auto run = e.carpeta ("run");
    ::chmod (run.getFullPathName().toRawUTF8(), 0700);
    const auto motor = e.carpeta ("motor");
    const auto script = motor.getChildFile ("velora_estudio.py");
    ASSERT_TRUE (hostil ("protocolo-utf8/motor_latin1.py").copyFileTo (script));
    const auto referencia = motor.getChildFile ("referencia.py");
    ASSERT_TRUE (carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").copyFileTo (referencia));

    e.variables["XDG_RUNTIME_DIR"] = run.getFullPathName().toStdString();
    e.variables["VELORA_ESTUDIO_PYTHON"] = "/usr/bin/python3";
    e.variables["VELORA_ESTUDIO_SCRIPT"] = script.getFullPathName().toStdString();
    e.variables["VELORA_MOTOR_REFERENCIA"] = referencia.getFullPathName().toStdString();
    e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";

    const auto clip = e.carpeta ("clips").getChildFile ("toma.wav");
    escribirWav (clip, 24000, 48000.0);
    const auto destino = clip.getSiblingFile ("toma (Velora Voice).wav");
    e.variables["VELORA_ESTUDIO_DESTINO"] = destino.getFullPathName().toStdString();

    const auto r = ejecutarConCaptura (e, clip);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_FALSE (r.salida.contains ("free(): invalid")) << r.salida;
    const auto lineas = lineasQueEmpiezan (r.salida, "PRUEBA fin ");
    ASSERT_EQ (lineas.size(), 1) << r.salida;
    EXPECT_TRUE (lineas[0].startsWith ("PRUEBA fin terminado=1 exito=1 cancelado=0")) << lineas[0];
    EXPECT_TRUE (destino.existsAsFile());
}

TEST (HostilesApp, LaPruebaDeMezclaDaErrorConCadaCarpetaMala)
{
    struct Caso { const char* nombre; const char* carpeta; };
    const Caso casos[] = {
        { "sr 1e300", "previa-sr-enorme/carpeta" },
        { "pistas.json de 100000 niveles", "preferencias-anidado/carpeta" },
        { "pistas con NaN", "previa-nan/carpeta" },
        { "lectores que no coinciden", "previa-directa-distinta/carpeta" },
        { "pistas a 16 kHz con sr 48000", "pistas-otra-frecuencia/carpeta" },   // was: mixed at three times their speed, "ok"
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Entorno e;
        const auto destino = e.carpeta ("salida").getChildFile ("mezcla.wav");
        e.variables["VELORA_ESTUDIO_PRUEBA_MEZCLA"] = hostil (c.carpeta).getFullPathName().toStdString();
        e.variables["VELORA_ESTUDIO_PRUEBA_SALIDA"] = destino.getFullPathName().toStdString();

        const auto inicio = juce::Time::getMillisecondCounter();
        const auto r = e.ejecutarApp ({}, 20000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_LT (juce::Time::getMillisecondCounter() - inicio, 10000u);
        EXPECT_EQ (r.codigo, 1) << r.salida;
        EXPECT_EQ (lineasQueEmpiezan (r.salida, "PRUEBA_MEZCLA "), juce::StringArray ("PRUEBA_MEZCLA error")) << r.salida;
        EXPECT_FALSE (destino.exists());
    }
}

// Preferences the program cannot read: it starts anyway, with the defaults, and draws its main panel.
TEST (HostilesApp, ArrancaConPreferenciasQueNoSePuedenLeer)
{
    const char* archivos[] = { "preferencias-anidado/anidado_100000.json", "preferencias-anidado/anidado_10000.json",
                               "juce-ub-varios/preferencias_entero_largo.json", "preferencias-clave-perdida/estudio.json" };

    for (const auto* archivo : archivos)
    {
        SCOPED_TRACE (archivo);
        Entorno e;
        e.datos().createDirectory();
        ASSERT_TRUE (hostil (archivo).copyFileTo (e.datos().getChildFile ("estudio.json")));
        const auto png = e.carpeta ("fotos").getChildFile ("principal.png");
        e.variables["VELORA_ESTUDIO_CAPTURA"] = png.getFullPathName().toStdString();

        const auto r = e.ejecutarApp ({}, 20000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 0) << r.salida;
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (png).isValid());
        EXPECT_TRUE (e.textoRegistro().contains ("modo: estudio")) << e.textoRegistro();
    }
}

// The editor's hand-over with an engine that says "LISTO" over a result that is not usable (NaN samples, no
// frames, another rate, 64 channels, a link to its input), or that writes its input first: the clip the
// editor gave stays exactly as it was, and the panel fails. With adjusting on, the engine writes into the
// work folder; without (the direct hand-over), into its folder beside the clip, where the app checks the
// result before one rename replaces the clip. Either way the engine reads a copy of the clip, never the clip.
TEST (HostilesApp, UnResultadoInservibleNuncaReemplazaElClipDelEditor)
{
    const char* const modos[] = { "nan", "cero", "un-fotograma-8k", "inf", "canales-64", "enlace-entrada", "nodo-entrada",
                                  "escribe-entrada nan" };
    for (const bool ajustando : { true, false })
        for (const char* modo : modos)
        {
            SCOPED_TRACE (juce::String (ajustando ? "ajustando " : "directo ") + modo);
            Entorno e;
            const auto run = e.carpeta ("run");
            ::chmod (run.getFullPathName().toRawUTF8(), 0700);
            const auto script = instalarMotorDePrueba (e, "motor_hostil.py");
            ASSERT_TRUE (script.existsAsFile());
            // An engine that declares stems is run into the work folder (it delivers none: the full result is
            // used); one that does not is the direct hand-over.
            if (ajustando)
                script.appendText ("\n# accepts --pistas\n");
            e.variables["XDG_RUNTIME_DIR"] = run.getFullPathName().toStdString();
            e.variables["VELORA_ESTUDIO_AJUSTAR"] = ajustando ? "1" : "0";
            e.variables["VELORA_PRUEBA_HOSTIL"] = modo;

            const auto clips = e.carpeta ("clips");
            const auto clip = clips.getChildFile ("toma.wav");
            escribirWav (clip, 24000, 48000.0);
            juce::MemoryBlock antes;
            clip.loadFileAsData (antes);

            const auto r = ejecutarConCaptura (e, clip);
            ASSERT_FALSE (r.agotado) << r.salida;
            const auto lineas = lineasQueEmpiezan (r.salida, "PRUEBA fin ");
            ASSERT_EQ (lineas.size(), 1) << r.salida;
            EXPECT_TRUE (lineas[0].contains ("exito=0")) << lineas[0];
            juce::MemoryBlock despues;
            clip.loadFileAsData (despues);
            const auto registro = e.textoRegistro();
            EXPECT_TRUE (registro.contains (ajustando ? "ajuste: preguntar" : "ajuste: directo")) << registro;
            EXPECT_EQ (clips.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing is left beside the clip";
            // Adjusting, the engine always reads a copy. The direct hand-over reads the clip in place where a
            // copy would double the run's disk (no shared blocks): a clip the engine wrote is then refused,
            // never replaced by a result made from it.
            const bool enSitio = registro.contains ("-I " + script.getFullPathName() + " " + clip.getFullPathName() + " ");
            EXPECT_FALSE (ajustando && enSitio) << "never the clip's own path while adjusting";
            if (enSitio && juce::String (modo).startsWith ("escribe-entrada"))
            {
                EXPECT_TRUE (registro.contains ("el clip cambio mientras el motor lo leia")) << registro;
                EXPECT_FALSE (despues == antes) << "the stand-in did write it";
                continue;
            }
            EXPECT_TRUE (despues == antes) << "the clip is as it was";
            // A second name made of the clip read in place changes the clip's own record: that is seen first.
            EXPECT_TRUE (registro.contains (ajustando ? "resultado del motor inservible" : "resultado del motor no entregado")
                         || (enSitio && registro.contains ("el clip cambio mientras el motor lo leia"))) << registro;
        }
}

// Without adjusting, a usable result replaces the clip in one step (as the engine's file is, when it holds
// the clip's format); the engine was told where to write it, beside the clip, and nothing of it is left.
TEST (HostilesApp, SinAjustarElResultadoBuenoReemplazaElClip)
{
    Entorno e;
    const auto run = e.carpeta ("run");
    ::chmod (run.getFullPathName().toRawUTF8(), 0700);
    const auto script = instalarMotorDePrueba (e, "motor_hostil.py");
    ASSERT_TRUE (script.existsAsFile());
    e.variables["XDG_RUNTIME_DIR"] = run.getFullPathName().toStdString();
    e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
    e.variables["VELORA_PRUEBA_HOSTIL"] = "bueno";
    const auto clips = e.carpeta ("clips");
    const auto clip = clips.getChildFile ("toma.wav");
    escribirWav (clip, 24000, 48000.0, 2);

    const auto r = ejecutarConCaptura (e, clip);
    ASSERT_FALSE (r.agotado) << r.salida;
    const auto lineas = lineasQueEmpiezan (r.salida, "PRUEBA fin ");
    ASSERT_EQ (lineas.size(), 1) << r.salida;
    EXPECT_TRUE (lineas[0].contains ("exito=1")) << lineas[0] << e.textoRegistro();

    // The clip is now the engine's result: its layout, its float samples, the stand-in's tone.
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> lector (m.createReaderFor (clip));
    ASSERT_NE (lector, nullptr);
    EXPECT_EQ (lector->numChannels, 2u);
    EXPECT_EQ (lector->lengthInSamples, 24000);
    EXPECT_TRUE (lector->usesFloatingPointData);
    juce::AudioBuffer<float> b (2, 100);
    ASSERT_TRUE (lector->read (&b, 0, 100, 0, true, true));
    EXPECT_NEAR (b.getSample (0, 10), 0.2f * std::sin (0.03f * 10.0f), 1e-6f);
    EXPECT_EQ (clips.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing is left beside the clip";
    const auto registro = e.textoRegistro();
    EXPECT_TRUE (registro.contains ("--salida " + clips.getFullPathName() + "/.")) << registro;
}
