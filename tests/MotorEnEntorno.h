#pragma once

#include "tests/Entorno.h"

// Makes the stand-in engine tests/motores_prueba/<nombre> the one `e`'s runs use: copied as the entry point
// (velora_estudio.py) into the user's "motor" folder, under the system interpreter. Returns the copy (a test
// may add to it); it does not exist when the copy failed.
inline juce::File instalarMotorDePrueba (Entorno& e, const juce::String& nombre)
{
    const auto script = e.carpeta ("motor").getChildFile ("velora_estudio.py");
    carpetaDePruebas().getChildFile ("motores_prueba").getChildFile (nombre).copyFileTo (script);
    e.variables["VELORA_ESTUDIO_PYTHON"] = "/usr/bin/python3";
    e.variables["VELORA_ESTUDIO_SCRIPT"] = script.getFullPathName().toStdString();
    return script;
}
