#include "estudio_mac/Ventanas.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Revealing a result opens its folder through the opener with the path as one argument: a folder name
// with shell syntax in it stays a name.
TEST (Revelar, LaCarpetaVaComoUnSoloArgumentoSinShell)
{
    Usuario u;
    const auto anotado = u.archivo ("argumentos.txt");
    // Writes one argument per line to a .tmp file and then renames it, so the wait below can't see
    // a half-written list.
    const auto abridor = u.crear ("bin/xdg-open",
                                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + anotado.getFullPathName() + ".tmp\"\n"
                                  "mv \"" + anotado.getFullPathName() + ".tmp\" \"" + anotado.getFullPathName() + "\"\n");
    ::chmod (abridor.getFullPathName().toRawUTF8(), 0755);
    const char* camino = std::getenv ("PATH");
    // The old PATH stays behind the new folder because the script itself needs mv.
    u.variables.poner ("PATH", abridor.getParentDirectory().getFullPathName().toStdString() + ":" + (camino != nullptr ? camino : "/usr/bin:/bin"));

    const auto carpeta = u.archivo ("clips/a$(touch PWNED)b \"c\" `touch PWNED2`");
    carpeta.createDirectory();
    const auto resultado = carpeta.getChildFile ("voz (Velora Voice).wav");
    resultado.replaceWithText ("x");

    estudio_mac::mostrarEnCarpeta (resultado);
    ASSERT_TRUE (esperarHasta ([&] { return anotado.existsAsFile(); }, 5000));

    EXPECT_EQ (anotado.loadFileAsString(), carpeta.getFullPathName() + "\n");
    EXPECT_FALSE (u.archivo ("clips/PWNED").exists());
    // A touch run by a shell would leave its file in the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED2").exists());
}
