// Stems an engine could leave: samples that are not numbers, reads that fail, layouts the two readers
// would see differently. The mix stays finite, counts such samples as silence, never replays what an earlier
// read left behind, and a set the loader cannot vouch for is refused.
#include "pistas/MuestrasMapeadas.h"
#include "tests/Entorno.h"
#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Overwrites the sample at frame `k`, channel `c` of a float stem.
    void ponerMuestra (const juce::File& pista, juce::int64 k, int c, float valor)
    {
        juce::MemoryBlock m;
        ASSERT_TRUE (pista.loadFileAsData (m));
        const auto d = leerDisposicionWav (m.getData(), m.getSize());
        ASSERT_TRUE (d.has_value());
        const auto pos = static_cast<size_t> (d->inicioDatos + (k * d->canales + c) * 4);
        std::memcpy (static_cast<char*> (m.getData()) + pos, &valor, 4);
        ASSERT_TRUE (pista.replaceWithData (m.getData(), m.getSize()));
    }

    // Exports the set in `carpeta` (through the direct samples or through the readers) into a buffer.
    juce::AudioBuffer<float> exportar (const juce::File& carpeta, const juce::File& destino, bool directas, float i, float f)
    {
        Previa previa;
        EXPECT_TRUE (previa.cargar (carpeta));
        auto& m = *previa.mezclador;
        if (! directas)
            for (auto& d : m.directas)
                d.reset();
        m.intensidad = i;
        m.fondo = f;
        EXPECT_TRUE (previa.exportar (destino));

        std::unique_ptr<juce::AudioFormatReader> r (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (destino), true));
        juce::AudioBuffer<float> b (2, 1);
        if (r == nullptr)
            return b;
        b.setSize (static_cast<int> (r->numChannels), static_cast<int> (r->lengthInSamples));
        r->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    bool todoFinito (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int k = 0; k < b.getNumSamples(); ++k)
                if (! std::isfinite (b.getSample (c, k)))
                    return false;
        return true;
    }
}

TEST (MezclaHostil, MuestrasNoFinitasCuentanComoSilencio)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Muestra { const char* pista; juce::int64 k; int c; float valor; };
    struct Caso { const char* nombre; int canales; float i, f; std::vector<Muestra> malas; };
    const Caso casos[] = {
        { "nan en natural", 2, 0.7f, 0.2f, { { "natural", 10, 0, nan }, { "natural", 5000, 1, nan } } },
        { "infinitos en la fase", 2, 0.5f, 0.5f, { { "estudio_fase", 0, 0, inf }, { "estudio_fase", 4095, 1, -inf } } },
        { "nan en el original con fondo", 1, 0.9f, 1.0f, { { "original", 4096, 0, nan }, { "original", 6999, 0, -nan } } },
        { "nan en estudio a intensidad completa", 2, 1.0f, 0.0f, { { "estudio", 1, 1, nan } } },
        { "nan con senal", 2, 0.3f, 0.1f, { { "natural", 77, 0, std::bit_cast<float> (0x7fc00001u) }, { "natural", 78, 0, std::bit_cast<float> (0xff800001u) } } },
    };

    for (const auto& caso : casos)
    {
        SCOPED_TRACE (caso.nombre);
        Usuario u;
        const auto mala = fixturas::crearCarpeta (u.archivo ("mala"), 7000, true, caso.canales);
        const auto sana = fixturas::crearCarpeta (u.archivo ("sana"), 7000, true, caso.canales);
        for (const auto& m : caso.malas)
        {
            ponerMuestra (mala.getChildFile (juce::String (m.pista) + ".wav"), m.k, m.c, m.valor);
            ponerMuestra (sana.getChildFile (juce::String (m.pista) + ".wav"), m.k, m.c, 0.0f);
        }

        for (const bool directas : { true, false })
        {
            SCOPED_TRACE (directas ? "muestras directas" : "lectores");
            const auto conMalas = exportar (mala, u.archivo ("mala.wav"), directas, caso.i, caso.f);
            const auto conCeros = exportar (sana, u.archivo ("sana.wav"), directas, caso.i, caso.f);
            EXPECT_EQ (conMalas.getNumSamples(), 7000);
            EXPECT_TRUE (todoFinito (conMalas));
            EXPECT_TRUE (fixturas::mismosBits (conMalas, conCeros));
            EXPECT_GT (conMalas.getMagnitude (0, conMalas.getNumSamples()), 0.01f);
        }
    }
}

// A reader that cannot serve a block leaves the scratch buffer as the previous stem left it; that stem's
// samples must not be played again under another stem's gain.
TEST (MezclaHostil, UnaLecturaFallidaEsSilencioNoLoDeAntes)
{
    Usuario u;
    const auto carpeta = fixturas::crearCarpeta (u.archivo ("pistas"), 6000, false);
    fixturas::escribirManifiesto (carpeta, R"({"sr": 48000, "muestras": 6000, "pistas": ["original", "natural"]})");

    Previa previa;
    ASSERT_TRUE (previa.cargar (carpeta));
    auto& m = *previa.mezclador;
    for (auto& d : m.directas)
        d.reset();
    // The natural stem's map now covers only its first 1000 frames: its reads past them fail.
    ASSERT_TRUE (m.lectores[Mezclador::pistaNatural]->mapSectionOfFile ({ 0, 1000 }));
    m.fondo = 0.5f;   // original 0.5, natural 0.5
    m.sonando = true;
    m.saltarAGananciasObjetivo();
    m.posicion = 2000;
    const auto b = fixturas::renderizar (m, 3000);

    // Only the original's half remains: the natural stem is silent where it could not be read.
    const auto g = calcularGanancias (0.0f, 0.5f, false, false);
    const std::array<float, 4> soloOriginal { g[0], 0.0f, 0.0f, 0.0f };
    for (int c = 0; c < 2; ++c)
    {
        juce::String primera;
        EXPECT_EQ (fixturas::diferencias (b.getReadPointer (c), fixturas::referencia ({ true, false, false, false }, c, 2000, 3000, soloOriginal, soloOriginal),
                                          3000, &primera), 0) << primera;
    }
}

// Sets from the fuzzing campaign: stems whose header the WAV reader takes differently from the samples'
// real layout (0 bits per sample, a broken RF64 size table) and stems full of NaN. None is mixed.
TEST (MezclaHostil, CarpetasDeLaCampanaDeFuzzing)
{
    struct Caso { const char* nombre; const char* carpeta; };
    const Caso casos[] = {
        { "pistas con NaN", "previa-nan/carpeta" },
        { "lectores que no coinciden", "previa-directa-distinta/carpeta" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Previa previa;
        EXPECT_FALSE (previa.cargar (hostil (c.carpeta)));
    }
}

// The fuzzer's own inputs (a manifest, a NUL, "VELORA", a NUL, one stem file used for every stem): the
// set is refused, or it mixes to finite samples that are the same through the direct samples and through
// the readers.
TEST (MezclaHostil, EntradasDelFuzzerDeLaPrevia)
{
    struct Caso { const char* entrada; bool aceptada; };
    const Caso casos[] = {
        { "previa-nan/entrada_fuzz_previa", false },                 // RF64 whose size table overruns its chunk
        { "previa-directa-distinta/entrada_fuzz_previa", true },     // four plain 3-channel float stems
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.entrada);
        juce::MemoryBlock m;
        ASSERT_TRUE (hostil (c.entrada).loadFileAsData (m));
        const std::string bytes (static_cast<const char*> (m.getData()), m.getSize());
        const auto donde = bytes.find (std::string ("\0VELORA\0", 8));
        ASSERT_NE (donde, std::string::npos);

        Usuario u;
        const auto carpeta = u.archivo ("pistas");
        fixturas::escribirManifiesto (carpeta, juce::String::fromUTF8 (bytes.data(), static_cast<int> (donde)));
        for (auto* nombre : { "original", "natural", "estudio", "estudio_fase" })
            carpeta.getChildFile (juce::String (nombre) + ".wav").replaceWithData (bytes.data() + donde + 8, bytes.size() - donde - 8);

        Previa previa;
        ASSERT_EQ (previa.cargar (carpeta), c.aceptada);
        if (! c.aceptada)
            continue;

        const auto directa = exportar (carpeta, u.archivo ("directa.wav"), true, 0.6f, 0.3f);
        const auto lectores = exportar (carpeta, u.archivo ("lectores.wav"), false, 0.6f, 0.3f);
        EXPECT_EQ (directa.getNumSamples(), 90);
        EXPECT_TRUE (todoFinito (directa));
        EXPECT_TRUE (fixturas::mismosBits (directa, lectores));
    }
}
