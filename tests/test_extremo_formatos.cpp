#include "ajustes/Preferencias.h"
#include "aspecto/Aspecto.h"
#include "motor/FormatoResultado.h"
#include "panel_principal/PanelPrincipal.h"
#include "panel_resolve/PanelResolve.h"
#include "tests/Pintura.h"
#include "tests/ReferenciaMotor.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

// A clip dropped on the main window, from WAV, FLAC and AIFF, with the reference engine: the result named
// "<clip> (Velora Voice).wav" holds WAV data whether it is written directly or through the adjust flow (the
// copy of the unadjusted result, or a remix), and keeps the clip's depth where it is not float.
TEST (ExtremoFormatos, ElResultadoEsElWavQueDiceSuNombre)
{
    Usuario u;
    ASSERT_TRUE (instalarPaqueteReferencia (u.archivo (".local/share/Velora Voz/Estudio")));
    guardarPreferencia ("modo", "natural");

    const auto wav = u.archivo ("clips/voz.wav");
    wav.getParentDirectory().createDirectory();
    escribirClipRuidoso (wav, 2.0);
    const auto flac = u.archivo ("clips/voz.flac");
    const auto aiff = u.archivo ("clips/voz.aiff");
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> lector (m.createReaderFor (wav));
        ASSERT_NE (lector, nullptr);
        juce::FlacAudioFormat f;
        juce::AiffAudioFormat a;
        for (auto [archivo, formato, bits] : { std::tuple { flac, (juce::AudioFormat*) &f, 24 },
                                               std::tuple { aiff, (juce::AudioFormat*) &a, 16 } })
        {
            std::unique_ptr<juce::AudioFormatWriter> w (formato->createWriterFor (new juce::FileOutputStream (archivo),
                                                                                   lector->sampleRate, 1, bits, {}, 0));
            ASSERT_NE (w, nullptr);
            w->writeFromAudioReader (*lector, 0, lector->lengthInSamples);
        }
    }

    struct Caso { const char* nombre; double intensidad, fondo; };
    const Caso caminos[] = { { "directo", -1, -1 }, { "ajuste copiado", 100, 0 }, { "ajuste remezclado", 100, 25 } };

    for (const auto& clip : { wav, flac, aiff })
        for (const auto& camino : caminos)
        {
            SCOPED_TRACE (clip.getFileName() + " " + camino.nombre);
            const auto destino = archivoResultado (clip);
            juce::MemoryBlock antes;
            clip.loadFileAsData (antes);

            if (camino.intensidad < 0)
            {
                guardarPreferencia ("ajustar", false);
                Aspecto aspecto;
                AspectoPorDefecto porDefecto { aspecto };
                PanelPrincipal panel;
                panel.revelar = [] (const juce::File&) {};
                panel.filesDropped ({ clip.getFullPathName() }, 10, 10);
                ASSERT_NE (panel.trabajo, nullptr);
                ASSERT_TRUE (esperarHasta ([&] { return panel.trabajo == nullptr; }, 60000));
            }
            else
            {
                // What the main window's hand-over opens: a Resolve panel writing beside the clip.
                guardarPreferencia ("ajustar", true);
                PanelResolve panel (clip, true, destino);
                panel.ponerRevelar ([] (const juce::File&) {});
                ASSERT_TRUE (esperarHasta ([&] { return panel.estado().ajustando || panel.estado().terminado; }, 60000));
                ASSERT_TRUE (panel.estado().ajustando) << panel.estado().resumen;
                panel.aplicar (camino.intensidad, camino.fondo);
                ASSERT_TRUE (esperarHasta ([&] { return panel.estado().terminado; }, 60000));
                EXPECT_TRUE (panel.estado().exito) << panel.estado().resumen;
            }

            ASSERT_TRUE (destino.existsAsFile());
            EXPECT_EQ (contenedorDeDatos (destino), Contenedor::wav);
            const auto info = leerInfoAudio (destino);
            EXPECT_EQ (info.frames, leerInfoAudio (clip).frames);
            // A FLAC or AIFF clip's result is converted and keeps the clip's depth; a WAV clip's is the engine's
            // own WAV, copied as it is (its remix is a float file).
            if (camino.intensidad >= 0 && contenedorDeNombre (clip) != Contenedor::wav)
            {
                EXPECT_EQ (info.bits, muestrasDe (clip).bits) << "the adjust flow keeps the clip's depth";
                EXPECT_FALSE (info.flotante);
            }
            juce::MemoryBlock despues;
            clip.loadFileAsData (despues);
            EXPECT_TRUE (despues == antes);
            destino.deleteFile();
        }
}
