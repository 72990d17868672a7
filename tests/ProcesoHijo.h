#pragma once

#include <string>

// Entry points a test runs in a second process of this test program (`velora_tests --hijo NOMBRE`), kept out of
// the test list: they are not tests themselves, and the test that starts one checks what it did. Each
// returns the process's exit code; it runs with JUCE's message manager, as the tests do.
using EntradaHijo = int (*)();

struct ProcesoHijo
{
    ProcesoHijo (const char* nombre, EntradaHijo entrada);   // registers it, at static initialisation
};

// The entry named `nombre`, run now; -1 when there is none by that name.
int ejecutarProcesoHijo (const std::string& nombre);

// The option before the entry's name on the test program's command line.
inline const char* argumentoHijo() { return "--hijo"; }
