#include "ajustes/Idioma.h"
#include "ajustes/Preferencias.h"
#include "aspecto/Aspecto.h"
#include "motor/Trabajo.h"
#include "panel_principal/PanelPrincipal.h"
#include "tests/Pintura.h"
#include "tests/ReferenciaMotor.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

// The standalone job from end to end with the reference engine installed as a user would install it: a
// dropped clip is enhanced and the result lands beside it; the clip itself is left as it was.
TEST (ExtremoPrincipal, ClipSoltadoConElMotorDeReferencia)
{
    Usuario u;
    ASSERT_TRUE (instalarPaqueteReferencia (u.archivo (".local/share/Velora Voz/Estudio")));
    guardarPreferencia ("ajustar", false);

    for (const auto* modo : { "natural", "estudio" })
    {
        SCOPED_TRACE (modo);
        guardarPreferencia ("modo", modo);
        const auto clip = u.archivo (juce::String ("clips/") + modo + " toma.wav");
        clip.getParentDirectory().createDirectory();
        escribirClipRuidoso (clip);
        juce::MemoryBlock antes;
        clip.loadFileAsData (antes);

        Aspecto aspecto;
        AspectoPorDefecto porDefecto { aspecto };
        PanelPrincipal panel;
        juce::File revelado;
        panel.revelar = [&revelado] (const juce::File& f) { revelado = f; };

        panel.filesDropped ({ clip.getFullPathName() }, 10, 10);
        ASSERT_NE (panel.trabajo, nullptr);
        ASSERT_TRUE (esperarHasta ([&] { return panel.trabajo == nullptr; }, 120000));

        const auto resultado = clip.getSiblingFile (clip.getFileNameWithoutExtension() + " (Velora Voice).wav");
        EXPECT_EQ (revelado, resultado) << panel.lineaEstado.getText();
        // The first line names the result (the engine's report follows on the next).
        EXPECT_EQ (panel.lineaEstado.getText().upToFirstOccurrenceOf ("\n", false, false),
                   texto ("Listo: ", "Done: ") + resultado.getFileName());

        const auto entrada = leerInfoAudio (clip);
        const auto salida = leerInfoAudio (resultado);
        ASSERT_TRUE (salida.legible);
        EXPECT_EQ (salida.frames, entrada.frames);
        EXPECT_EQ (salida.frecuencia, entrada.frecuencia);
        EXPECT_EQ (salida.canales, entrada.canales);
        EXPECT_LT (salida.rmsPrimerSegundo, entrada.rmsPrimerSegundo * 0.5) << "the noise-only lead-in is quieter";
        juce::MemoryBlock despues;
        clip.loadFileAsData (despues);
        EXPECT_TRUE (despues == antes) << "the clip is never touched";
        EXPECT_FALSE (resultado.getSiblingFile (resultado.getFileName() + ".velora-tmp").exists());
    }
}
