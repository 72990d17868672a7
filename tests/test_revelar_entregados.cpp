#include "app/EstudioApp.h"
#include "app/VentanaFlotante.h"
#include "tests/PanelPrueba.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Clips handed over from the main window each finish in their own floating panel; the file manager (a
// stand-in opener on PATH) is asked to show the results once, when the last of them is done.
TEST (RevelarEntregados, UnaVezCuandoTerminaElUltimo)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    PanelPrueba p ("lento");
    p.usuario.variables.poner ("VELORA_ESTUDIO_AJUSTAR", "0");
    const auto llamadas = p.usuario.archivo ("revelados.txt");
    const auto abridor = p.usuario.crear ("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + llamadas.getFullPathName() + "\"\n");
    ::chmod (abridor.getFullPathName().toRawUTF8(), 0755);
    const char* camino = std::getenv ("PATH");
    p.usuario.variables.poner ("PATH", abridor.getParentDirectory().getFullPathName().toStdString() + ":"
                                           + (camino != nullptr ? camino : "/usr/bin:/bin"));
    const auto lineas = [&]
    {
        juce::StringArray l;
        l.addLines (llamadas.loadFileAsString());
        l.removeEmptyStrings();
        return l;
    };

    const auto otro = p.usuario.archivo ("clips/otra toma.wav");
    escribirWav (otro, 24000, 48000.0);
    const auto destinoA = p.clip.getSiblingFile ("toma (Velora Voice).wav");
    const auto destinoB = otro.getSiblingFile ("otra toma (Velora Voice).wav");

    EstudioApp app;
    app.abrirParaResolve (p.clip, destinoA);
    app.abrirParaResolve (otro, destinoB);

    ASSERT_TRUE (p.esperar ([&] { return destinoA.existsAsFile() && destinoB.existsAsFile(); }, 30000));
    ASSERT_TRUE (p.esperar ([&] { return lineas().size() > 0; }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);   // a second call would have come by now
    EXPECT_EQ (lineas(), juce::StringArray ({ otro.getParentDirectory().getFullPathName() }))
        << "one reveal, after the last handed-over clip";
    app.shutdown();
}
