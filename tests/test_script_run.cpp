#include "motor/FormatoResultado.h"
#include "tests/Entorno.h"
#include "tests/MotorEnEntorno.h"

#include <gtest/gtest.h>

// scripts/run with a clip, as the README's quick start tells a new user to try it, on a machine without a
// display: the clip is enhanced into a new file beside it, never replaced, and the script ends by itself.
TEST (ScriptRun, ConUnClipYSinPantalla)
{
    Entorno e;
    e.variables.erase ("DISPLAY");
    instalarMotorDePrueba (e, "motor_ajuste.py");
    e.variables["VELORA_ESTUDIO_AJUSTAR"] = "1";   // "adjust when done" on: still nothing waits for a screen

    const auto clip = e.carpeta ("proyecto").getChildFile ("mi toma.wav");
    escribirWav (clip, 4800);
    juce::MemoryBlock antes;
    clip.loadFileAsData (antes);

    const auto run = carpetaDePruebas().getParentDirectory().getChildFile ("scripts/run");
    const auto r = e.ejecutar (run.getFullPathName(), { clip.getFullPathName() }, 100000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0) << r.salida;

    juce::MemoryBlock despues;
    clip.loadFileAsData (despues);
    EXPECT_TRUE (despues == antes) << "the clip is never replaced";
    const auto resultado = clip.getSiblingFile ("mi toma (Velora Voice).wav");
    EXPECT_EQ (contenedorDeDatos (resultado), Contenedor::wav);
    EXPECT_TRUE (r.salida.contains ("listo 1/1 " + resultado.getFullPathName())) << r.salida;
    EXPECT_EQ (clip.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_EQ (e.trabajo().getNumberOfChildFiles (juce::File::findDirectories, "ajuste-*"), 0);
}

// An engine folder left incomplete (its script gone, its interpreter a dangling link, as an uninstall could
// leave it) is laid out again, and the clip is enhanced with it.
TEST (ScriptRun, UnaCarpetaDelMotorIncompletaSeVuelveAInstalar)
{
    Entorno e;
    e.variables.erase ("DISPLAY");
    e.variables["VELORA_ESTUDIO_AJUSTAR"] = "0";
    const auto roto = e.datos().getChildFile ("Estudio");
    roto.getChildFile ("python/bin").createDirectory();
    ASSERT_TRUE (juce::File ("/no/existe/python3").createSymbolicLink (roto.getChildFile ("python/bin/python3"), true));

    const auto clip = e.carpeta ("proyecto").getChildFile ("toma.wav");
    escribirWav (clip, 48000);
    const auto run = carpetaDePruebas().getParentDirectory().getChildFile ("scripts/run");
    const auto r = e.ejecutar (run.getFullPathName(), { clip.getFullPathName() }, 100000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_TRUE (roto.getChildFile ("velora_estudio.py").existsAsFile());
    EXPECT_EQ (roto.getChildFile ("python/bin/python3").getLinkedTarget(), juce::File ("/usr/bin/python3"));
    EXPECT_TRUE (clip.getSiblingFile ("toma (Velora Voice).wav").existsAsFile()) << r.salida;
}

// With the app already built, scripts/run says nothing of the build: `--help` prints exactly the app's help.
TEST (ScriptRun, SinNadaQueConstruirNoDiceNadaDeLaConstruccion)
{
    Entorno e;
    e.variables.erase ("DISPLAY");
    e.variables["VELORA_ESTUDIO_PYTHON"] = "/usr/bin/python3";
    e.variables["VELORA_ESTUDIO_SCRIPT"] = carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").getFullPathName().toStdString();
    const auto run = carpetaDePruebas().getParentDirectory().getChildFile ("scripts/run");
    const auto directa = e.ejecutarApp ({ "--help" }, 10000);
    ASSERT_EQ (directa.codigo, 0);

    const auto r = e.ejecutar (run.getFullPathName(), { "--help" }, 100000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_EQ (r.salida, directa.salida) << "nothing about the build";
}
