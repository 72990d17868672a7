/*
 * Writes each input as the preferences file, reads it back through the program's own readers, then
 * saves one setting and compares the file's contents before and after. The environment is prepared
 * once, before the first input, and the file is replaced on every run, so no input sees what an
 * earlier one saved.
 */
#include "ajustes/Instalacion.h"
#include "ajustes/Preferencias.h"
#include "tests/NumerosJson.h"
#include "tests/fuzz/Comun.h"

#include <cmath>
#include <cstdlib>

// The preferences file. Any content: every reader gives one of its allowed values, and one saved change
// keeps every key the file had (a key this program does not know included) with the value it had.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A private data folder, and no environment override hiding the file.
    const auto datos = fuzz::carpeta().getChildFile ("datos");
    datos.createDirectory();
    setenv ("XDG_DATA_HOME", datos.getFullPathName().toRawUTF8(), 1);
    for (const char* v : { "VELORA_ESTUDIO_MODO", "VELORA_ESTUDIO_LIMPIADOR", "VELORA_ESTUDIO_AJUSTAR",
                           "VELORA_ESTUDIO_INTENSIDAD", "VELORA_ESTUDIO_FONDO", "VELORA_ESTUDIO_PYTHON",
                           "VELORA_ESTUDIO_SCRIPT" })
        unsetenv (v);
    return 0;
}

namespace
{
    // Sorted, case-sensitive key names, so that two sets compare equal whatever order their
    // properties are in. The argument must hold an object.
    juce::StringArray claves (const juce::var& preferencias)
    {
        juce::StringArray nombres;
        for (const auto& p : preferencias.getDynamicObject()->getProperties())
            nombres.add (p.name.toString());
        nombres.sort (false);
        return nombres;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* datos, size_t n)
{
    const auto archivo = archivoPreferencias();
    archivo.getParentDirectory().createDirectory();
    fuzz::escribir (archivo, datos, n);

    const auto antes = leerPreferencias();
    fuzz::exigir (antes.getDynamicObject() != nullptr, "las preferencias no son un objeto");

    const auto modo = modoGuardado();
    fuzz::exigir (modo == "estudio" || modo == "natural", "modo fuera de los permitidos");
    const auto limpiador = limpiadorElegido();
    fuzz::exigir (limpiador == "rapido" || limpiador == "v1" || limpiador == "v2", "limpiador fuera de los permitidos");
    (void) ajustarAlTerminar();
    for (const char* clave : { "intensidad", "fondo" })
    {
        // The key's first letter picks its override variable; 50 is the fallback and is itself in
        // range.
        const auto v = valorAjuste (clave, clave[0] == 'i' ? "VELORA_ESTUDIO_INTENSIDAD" : "VELORA_ESTUDIO_FONDO", 50.0);
        fuzz::exigir (std::isfinite (v) && v >= 0.0 && v <= 100.0, "valor de ajuste fuera de 0..100");
    }

    guardarPreferencia ("intensidad", 37.0);
    const auto despues = leerPreferencias();
    auto esperadas = claves (antes);
    // The save adds this key when the file lacked it. It is appended last, hence the second sort:
    // fondo, modo becomes fondo, intensidad, modo.
    esperadas.addIfNotAlreadyThere ("intensidad");
    esperadas.sort (false);
    fuzz::exigir (claves (despues) == esperadas, "guardar una preferencia pierde o cambia otras claves");
    for (const auto& p : antes.getDynamicObject()->getProperties())
        if (p.name.toString() != "intensidad")
            fuzz::exigir (numeros_json::mismoValor (p.value, despues[p.name]), "guardar una preferencia cambia el valor de otra");
    // 37 differs from the fallback of 50, so a read that missed the saved value would fail here.
    fuzz::exigir (valorAjuste ("intensidad", "VELORA_ESTUDIO_INTENSIDAD", 50.0) == 37.0, "el valor guardado no se lee");
    return 0;
}
