/*
 * Builds folders of stems with a pistas.json manifest, breaks or alters them, and checks what
 * Previa::cargar makes of each. Every test starts from a folder that fixturas::crearCarpeta writes
 * inside a Usuario, and any change to it has to be made before cargar runs. The outcome is then
 * read from three places: the returned bool, the text of motivo(), and the readers, rate and
 * length held by previa.mezclador.
 */
#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String cuatro = "[\"original\", \"natural\", \"estudio\", \"estudio_fase\"]";

    // The arguments are pasted in as raw JSON, so a caller can pass a number, a list or malformed
    // text; a JSON string value would need its own quotes.
    juce::String manifiesto (const juce::String& sr, const juce::String& muestras, const juce::String& pistas)
    {
        return "{\"sr\": " + sr + ", \"muestras\": " + muestras + ", \"pistas\": " + pistas + "}";
    }

    struct Caso
    {
        const char* nombre;
        std::function<void (const juce::File&)> preparar;   // changes a valid four-stem folder of 100 frames
        bool aceptada;
        int lectoresAbiertos;   // slots filled after the load (-1: not checked)
    };
}

TEST (CargaPistas, TablaDeCasos)
{
    // The returned function keeps only the pointer, which stays valid because each case passes a
    // string literal.
    const auto escribir = [] (const char* json) { return [json] (const juce::File& c) { fixturas::escribirManifiesto (c, json); }; };
    const auto pista = [] (const char* nombre, int indice, int frames, int canales, int bits)
    {
        // Captured by value because this runs later, from the loop, when the arguments of the
        // outer call are gone. It replaces one stem of the valid folder and leaves the manifest
        // alone.
        return [=] (const juce::File& c) { fixturas::escribirPista (c.getChildFile (juce::String (nombre) + ".wav"), indice, frames, canales, bits); };
    };

    // The expected counts follow the stem order original, natural, estudio, estudio_fase. A stem
    // that opens but has the wrong format, rate or length still fills its slot: a 16-bit estudio
    // (index 2) gives 3. One that cannot be opened leaves its slot empty: a missing natural (index
    // 1) gives 1. An incomplete set such as estudio without its phase stem is refused with its 3
    // readers open, while a bad rate or length in the manifest gives 0.
    const Caso casos[] = {
        { "valida", [] (const juce::File&) {}, true, 4 },
        { "sr cero", escribir ("{\"sr\": 0, \"muestras\": 100, \"pistas\": [\"original\", \"natural\"]}"), false, 0 },
        { "sr negativa", escribir ("{\"sr\": -48000, \"muestras\": 100, \"pistas\": [\"original\", \"natural\"]}"), false, 0 },
        { "sr no numerica", escribir ("{\"sr\": \"nada\", \"muestras\": 100, \"pistas\": [\"original\", \"natural\"]}"), false, 0 },
        { "sr infinita", escribir ("{\"sr\": 1e400, \"muestras\": 100, \"pistas\": [\"original\", \"natural\"]}"), false, 0 },
        { "sin sr", escribir ("{\"muestras\": 100, \"pistas\": [\"original\", \"natural\"]}"), false, 0 },
        { "muestras cero", escribir ("{\"sr\": 48000, \"muestras\": 0, \"pistas\": [\"original\", \"natural\"]}"), false, 0 },
        { "sin pistas", escribir ("{\"sr\": 48000, \"muestras\": 100}"), false, 0 },
        { "pistas no es lista", escribir ("{\"sr\": 48000, \"muestras\": 100, \"pistas\": \"original\"}"), false, 0 },
        { "manifiesto ilegible", escribir ("esto no es json"), false, 0 },
        { "sin manifiesto", [] (const juce::File& c) { c.getChildFile ("pistas.json").deleteFile(); }, false, 0 },
        { "solo natural y original", escribir ("{\"sr\": 48000, \"muestras\": 100, \"pistas\": [\"natural\", \"original\"]}"), true, 2 },
        { "estudio sin fase", escribir ("{\"sr\": 48000, \"muestras\": 100, \"pistas\": [\"original\", \"natural\", \"estudio\"]}"), false, 3 },
        { "fase sin estudio", escribir ("{\"sr\": 48000, \"muestras\": 100, \"pistas\": [\"original\", \"natural\", \"estudio_fase\"]}"), false, 3 },
        { "sin original", escribir ("{\"sr\": 48000, \"muestras\": 100, \"pistas\": [\"natural\", \"estudio\", \"estudio_fase\"]}"), false, 3 },
        { "pista de 16 bits", pista ("estudio", 2, 100, 2, 16), false, 3 },
        { "pista de 24 bits", pista ("original", 0, 100, 2, 24), false, 1 },
        { "pista un frame corta", pista ("natural", 1, 99, 2, 32), false, 2 },
        { "pista mas larga", pista ("estudio_fase", 3, 500, 2, 32), true, 4 },
        { "pista mono", pista ("natural", 1, 100, 1, 32), true, 4 },
        // "sr": 48000 and a stem at 16 kHz: accepted once, and played at three times its speed.
        { "pista a otra frecuencia", [] (const juce::File& c) { fixturas::escribirPista (c.getChildFile ("natural.wav"), 1, 100, 2, 32, 16000.0); }, false, 2 },
        { "pista a 48001 Hz", [] (const juce::File& c) { fixturas::escribirPista (c.getChildFile ("estudio_fase.wav"), 3, 100, 2, 32, 48001.0); }, false, 4 },
        // The header still promises 100 frames, the file holds 60: the rest is not there to be played.
        { "pista truncada", [] (const juce::File& c)
          {
              const auto f = c.getChildFile ("natural.wav");
              juce::MemoryBlock datos;
              f.loadFileAsData (datos);
              // Cuts 40 frames of 2 float channels, 320 bytes, off the end and leaves the header
              // untouched.
              f.replaceWithData (datos.getData(), datos.getSize() - 40 * 2 * sizeof (float));
          }, false, 1 },   // samples the header promises but the file lacks: no reader is made for it
        { "archivo que falta", [] (const juce::File& c) { c.getChildFile ("natural.wav").deleteFile(); }, false, 1 },
        { "archivo vacio", [] (const juce::File& c) { c.getChildFile ("estudio.wav").replaceWithText (""); }, false, 2 },
        { "nombres y miembros de mas", escribir ("{\"sr\": 48000, \"muestras\": 100, \"version\": 3, "
                                                 "\"pistas\": [\"ruido\", \"original\", 7, \"natural\", \"estudio\", \"estudio_fase\"]}"), true, 4 },
        { "muestras como texto", escribir ("{\"sr\": \"48000\", \"muestras\": \"100\", \"pistas\": [\"original\", \"natural\"]}"), true, 2 },
    };

    for (const auto& caso : casos)
    {
        SCOPED_TRACE (caso.nombre);
        Usuario u;
        // A new folder for each case, so one case's damage cannot reach the next.
        const auto carpeta = fixturas::crearCarpeta (u.archivo ("pistas"), 100);
        caso.preparar (carpeta);

        Previa previa;
        // EXPECT rather than ASSERT, so the slots are counted after a refusal too.
        EXPECT_EQ (previa.cargar (carpeta), caso.aceptada);

        int abiertos = 0;
        for (const auto& l : previa.mezclador->lectores)
            abiertos += l != nullptr ? 1 : 0;
        EXPECT_EQ (abiertos, caso.lectoresAbiertos);
    }
}

TEST (CargaPistas, PistasAOtraFrecuenciaLoDicen)
{
    Usuario u;
    const auto carpeta = fixturas::crearCarpeta (u.archivo ("pistas"), 100);
    fixturas::escribirPista (carpeta.getChildFile ("natural.wav"), 1, 100, 2, 32, 16000.0);
    Previa previa;
    EXPECT_FALSE (previa.cargar (carpeta));
    // The message has to name both rates, the stem's and the manifest's.
    EXPECT_TRUE (previa.motivo().contains ("16000")) << previa.motivo();
    EXPECT_TRUE (previa.motivo().contains ("48000")) << previa.motivo();

    // A set refused for another reason says nothing of rates; a good one clears what was said.
    Previa otra;
    // The 16 kHz stem is still in the folder, but an unreadable manifest ends the load before any
    // stem is opened.
    fixturas::escribirManifiesto (carpeta, "esto no es json");
    EXPECT_FALSE (otra.cargar (carpeta));
    EXPECT_TRUE (otra.motivo().isEmpty());
    const auto buena = fixturas::crearCarpeta (u.archivo ("buenas"), 100);
    // The folder now holds the broken manifest, so this refusal is not about rates. The same
    // Previa is reused on purpose: it carried a message from its first load, and that must be gone
    // after the good one.
    EXPECT_FALSE (previa.cargar (carpeta));
    EXPECT_TRUE (previa.cargar (buena));
    EXPECT_TRUE (previa.motivo().isEmpty());
}

TEST (CargaPistas, LlenaFrecuenciaMuestrasYMapeaCadaArchivoEntero)
{
    Usuario u;
    const auto carpeta = fixturas::crearCarpeta (u.archivo ("pistas"), 300, true, 1, 44100.0);
    // Declares 250 frames over files of 300, so the two lengths can be told apart below.
    fixturas::escribirManifiesto (carpeta, manifiesto ("44100", "250", cuatro));

    Previa previa;
    ASSERT_TRUE (previa.cargar (carpeta));
    const auto& m = *previa.mezclador;
    EXPECT_DOUBLE_EQ (m.frecuencia, 44100.0);
    EXPECT_EQ (m.muestras, 250);
    for (const auto& l : m.lectores)
    {
        ASSERT_NE (l, nullptr);
        // The mapping covers the file's 300 frames, not the 250 declared; the range's end is
        // exclusive.
        EXPECT_EQ (l->getMappedSection(), juce::Range<juce::int64> (0, 300));
    }
}
