/*
 * Renders fixture stems through Mezclador and compares the output with fixturas::referencia for
 * the same frames and gains. A Conjunto writes a stem folder and loads it into a Previa; a test
 * then sets the controls, renders, and passes the buffer to comprobar with the gains expected at
 * the start and end of the block. Rendering advances the position and leaves its gains as the
 * start of the next ramp, so the order of calls within a test matters. Tests that need steady
 * gains from the first frame call saltarAGananciasObjetivo before rendering.
 */
#include "tests/Pistas.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Ganancias = std::array<float, 4>;
    // Stem order in these arrays, in the gains and in the readers: 0 original, 1 natural, 2
    // studio, 3 studio phase.
    constexpr std::array<bool, 4> conEstudio { true, true, true, true };
    constexpr std::array<bool, 4> sinEstudio { true, true, false, false };

    // Exact comparison with no tolerance. -0.0f equals 0.0f, so the sign of a zero gain does not
    // matter, while NaN equals nothing and would fail.
    bool igual (float a, float b) { return std::equal_to<float>() (a, b); }

    // A loaded player over a fresh folder.
    struct Conjunto
    {
        explicit Conjunto (int frames, bool estudio = true, int canales = 2)
        {
            fixturas::crearCarpeta (u.archivo ("pistas"), frames, estudio, canales);
            cargado = previa.cargar (u.archivo ("pistas"));
        }

        // Needs a load that has left a mixer in previa; the constructor only records the result in
        // cargado.
        Mezclador& m() { return *previa.mezclador; }

        // Declared before previa so that it is destroyed after it: the stems being read live in
        // this user's folder.
        Usuario u;
        Previa previa;
        bool cargado = false;
    };

    // Checks channels 0..canales-1 of `b` against the reference for frames [p, p + n).
    void comprobar (const juce::AudioBuffer<float>& b, int desdeFrame, const std::array<bool, 4>& presentes,
                    juce::int64 p, int n, const Ganancias& desde, const Ganancias& hasta, float volumen = 1.0f,
                    int canalesPista = 2)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            juce::String primera;
            // The reference goes from `desde` to `hasta` over these n frames; passing the same
            // gains twice asks for a constant mix. `p` counts frames in the stems, whereas
            // `desdeFrame` counts frames in the buffer.
            const auto esperado = fixturas::referencia (presentes, c, p, n, desde, hasta, volumen, canalesPista);
            EXPECT_EQ (fixturas::diferencias (b.getReadPointer (c, desdeFrame), esperado, n, &primera), 0)
                << "canal " << c << ", " << primera;
        }
    }

    // A reader that serves the fixture values of one stem without a file and runs `alLeer` on each read:
    // it lets a test act in the middle of a block, or count reads.
    class LectorDePrueba final : public juce::MemoryMappedAudioFormatReader
    {
    public:
        // Takes the format details from the reader it stands in for, with no file and an empty
        // data section. The 8 is the bytes per frame: two channels of 32-bit float.
        LectorDePrueba (const juce::AudioFormatReader& detalles, int pistaFija, std::function<void()> accion)
            : MemoryMappedAudioFormatReader ({}, detalles, 0, 0, 8), pista (pistaFija), alLeer (std::move (accion)) {}

        bool readSamples (int* const* destino, int numDestino, int inicioDestino, juce::int64 inicio, int n) override
        {
            // The count and the action come before any sample is written, so `alLeer` runs while
            // the mixer is still waiting for this block.
            ++lecturas;
            if (alLeer)
                alLeer();
            for (int c = 0; c < numDestino; ++c)
                if (destino[c] != nullptr)
                    for (int k = 0; k < n; ++k)
                        reinterpret_cast<float*> (destino[c])[inicioDestino + k] = fixturas::valor (pista, c, inicio + k);
            return true;
        }

        void getSample (juce::int64, float* r) const noexcept override { r[0] = r[1] = 0.0f; }

        int lecturas = 0;

    private:
        int pista;
        std::function<void()> alLeer;
    };

    std::unique_ptr<LectorDePrueba> sustituir (Mezclador& m, int pista, std::function<void()> alLeer = {})
    {
        auto& lector = m.lectores[static_cast<size_t> (pista)];
        return std::make_unique<LectorDePrueba> (*lector, pista, std::move (alLeer));
    }
}

// In every row the four gains add up to 1. Below the threshold natural gets 1 - i - f and phase
// gets i: 0.8 and 0.5 give 0.5, -0.3, 0, 0.8. From 0.9995 up the studio stem gets 1 and natural
// -f. Without studio stems the intensity is ignored, so 0.4 and 0.25 give 0.25 and 0.75.
TEST (Mezclador, TablaDeGananciasObjetivo)
{
    // The largest float below the threshold: it still uses the phase stem, while 0.9995f itself
    // switches to the studio stem.
    const float bajoUmbral = std::nextafter (0.9995f, 0.0f);
    struct Caso { float i, f; bool solo, estudio; Ganancias esperado; };
    const Caso casos[] = {
        { 0.3f, 0.7f, true,  true,  { 1, 0, 0, 0 } },
        { 0.3f, 0.7f, true,  false, { 1, 0, 0, 0 } },
        { 1.0f, 0.0f, false, true,  { 0, -0.0f, 1, 0 } },
        { 0.9995f, 0.25f, false, true, { 0.25f, -0.25f, 1, 0 } },
        { bajoUmbral, 0.0f, false, true, { 0, 1.0f - bajoUmbral, 0, bajoUmbral } },
        { 0.8f, 0.5f, false, true,  { 0.5f, 1.0f - 0.8f - 0.5f, 0, 0.8f } },   // a negative natural gain
        { 0.0f, 0.0f, false, true,  { 0, 1, 0, 0 } },
        { 0.4f, 0.25f, false, false, { 0.25f, 0.75f, 0, 0 } },
        { 0.4f, 1.0f, false, false, { 1, 0, 0, 0 } },
        { 7.0f, -3.0f, false, true, { 0, -0.0f, 1, 0 } },     // out of range: the nearest bounds
        { -2.0f, 4.0f, false, true, { 1, 1.0f - 0.0f - 1.0f, 0, 0 } },
        { NAN, NAN, false, true,    { 0, 1, 0, 0 } },         // not a number counts as 0
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.i) + " " + juce::String (c.f) + " " + juce::String ((int) c.solo) + juce::String ((int) c.estudio));
        const auto g = calcularGanancias (c.i, c.f, c.solo, c.estudio);
        for (size_t s = 0; s < 4; ++s)
            EXPECT_TRUE (igual (g[s], c.esperado[s])) << "pista " << s << ": " << g[s] << " en vez de " << c.esperado[s];
    }
}

TEST (Mezclador, MezclasEstablesContraLaReferencia)
{
    // `simple` states the expected sample directly from the fixture values, without the mixer's
    // own gains. The reference check uses those gains, so wrong ones could pass there but not
    // here.
    struct Caso { const char* nombre; bool estudio; float i, f; bool solo; std::function<float (int c, juce::int64 k)> simple; };
    const Caso casos[] = {
        { "solo original", true, 0.3f, 0.6f, true, [] (int c, juce::int64 k) { return fixturas::valor (0, c, k); } },
        { "estudio completo", true, 1.0f, 0.0f, false, [] (int c, juce::int64 k) { return fixturas::valor (2, c, k); } },
        { "0.9994", true, 0.9994f, 0.0f, false,
          [] (int c, juce::int64 k) { return 0.9994f * fixturas::valor (3, c, k) + 0.0006f * fixturas::valor (1, c, k); } },
        { "natural con fondo 1", false, 0.5f, 1.0f, false, [] (int c, juce::int64 k) { return fixturas::valor (0, c, k); } },
        { "natural sin fondo", false, 0.5f, 0.0f, false, [] (int c, juce::int64 k) { return fixturas::valor (1, c, k); } },
        { "parcial con fondo", true, 0.8f, 0.5f, false,
          [] (int c, juce::int64 k) { return fixturas::valor (1, c, k) + 0.8f * (fixturas::valor (3, c, k) - fixturas::valor (1, c, k))
                                             + 0.5f * (fixturas::valor (0, c, k) - fixturas::valor (1, c, k)); } },
        { "fuera de rango", true, 3.0f, -1.0f, false, [] (int c, juce::int64 k) { return fixturas::valor (2, c, k); } },
    };

    for (const auto& caso : casos)
    {
        SCOPED_TRACE (caso.nombre);
        Conjunto s (3000, caso.estudio);
        ASSERT_TRUE (s.cargado);
        auto& m = s.m();
        m.intensidad = caso.i;
        m.fondo = caso.f;
        m.soloOriginal = caso.solo;
        m.sonando = true;

        // Uses up the fade from zero, so the next call starts at frame 1000 with steady gains.
        const auto primero = fixturas::renderizar (m, 1000);   // fades in from zero gains
        const auto b = fixturas::renderizar (m, 2000);
        const auto g = m.gananciasObjetivo();
        comprobar (b, 0, caso.estudio ? conEstudio : sinEstudio, 1000, 2000, g, g);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2000; k += 37)
                EXPECT_NEAR (b.getSample (c, k), caso.simple (c, 1000 + k), 2.0e-6f) << "canal " << c << " frame " << k;
        EXPECT_EQ (m.posicion.load(), 3000);
    }
}

TEST (Mezclador, ElPrimerBloqueEntraDesdeCeroYLosCambiosSonRampas)
{
    Conjunto s (30000);
    auto& m = s.m();
    m.intensidad = 0.6f;
    m.fondo = 0.2f;
    m.sonando = true;

    // The first call: 20000 frames are served as blocks of 8192, 8192 and 3616; only the first ramps.
    const auto primero = fixturas::renderizar (m, 20000);
    // The controls have not moved since the render, so these are the gains it was heading for:
    // 0.2, 0.2, 0 and 0.6.
    const auto g1 = m.gananciasObjetivo();
    comprobar (primero, 0, conEstudio, 0, 8192, { 0, 0, 0, 0 }, g1);
    {
        // The 11808 frames left after the first block are 8192 + 3616. They are checked as two
        // blocks, starting at frames 8192 and 16384, and both must already be at constant gain.
        juce::AudioBuffer<float> resto (2, 11808);
        for (int c = 0; c < 2; ++c)
            resto.copyFrom (c, 0, primero, c, 8192, 11808);
        juce::AudioBuffer<float> b1 (2, 8192), b2 (2, 3616);
        for (int c = 0; c < 2; ++c) { b1.copyFrom (c, 0, resto, c, 0, 8192); b2.copyFrom (c, 0, resto, c, 8192, 3616); }
        comprobar (b1, 0, conEstudio, 8192, 8192, g1, g1);
        comprobar (b2, 0, conEstudio, 16384, 3616, g1, g1);
    }

    // A control change ramps over the next block only, from the previous gains.
    m.intensidad = 1.0f;
    m.fondo = 0.0f;
    // Full intensity without background gives 0, 0, 1, 0, so original, natural and phase fade out
    // while studio fades in.
    const auto g2 = m.gananciasObjetivo();
    const auto rampa = fixturas::renderizar (m, 512);
    // A ramp lasts as long as its block: 512 frames here, 8192 in the first call.
    comprobar (rampa, 0, conEstudio, 20000, 512, g1, g2);
    const auto despues = fixturas::renderizar (m, 512);
    comprobar (despues, 0, conEstudio, 20512, 512, g2, g2);
}

TEST (Mezclador, EnPausaCallaDejaLaPosicionYNoHayRampaAlSeguir)
{
    Conjunto s (5000);
    auto& m = s.m();
    m.intensidad = 0.5f;
    m.posicion = 1234;
    m.sonando = false;

    juce::AudioBuffer<float> b (2, 600);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.75f, 600);   // stale data is cleared
    // A paused call writes silence and holds the position, yet it still brings the gains to their
    // target.
    m.renderizar (b.getArrayOfWritePointers(), 2, 600);
    EXPECT_EQ (b.getMagnitude (0, 600), 0.0f);
    EXPECT_EQ (m.posicion.load(), 1234);

    m.sonando = true;
    const auto g = m.gananciasObjetivo();
    const auto sigue = fixturas::renderizar (m, 600);
    // Same gains at both ends: the sound resumes at frame 1234 at full level, although nothing was
    // played before.
    comprobar (sigue, 0, conEstudio, 1234, 600, g, g);
}

TEST (Mezclador, UnaPeticionMasAllaDelFinalLlenaHastaElFinalYPara)
{
    Conjunto s (1000);
    auto& m = s.m();
    m.sonando = true;
    m.saltarAGananciasObjetivo();
    m.posicion = 900;

    // Only 100 of the 256 frames exist past frame 900. The other 156 must be silent, and the
    // position must stop at 1000 instead of 1156.
    const auto b = fixturas::renderizar (m, 256);
    const auto g = m.gananciasObjetivo();
    juce::AudioBuffer<float> cabeza (2, 100);
    for (int c = 0; c < 2; ++c)
        cabeza.copyFrom (c, 0, b, c, 0, 100);
    comprobar (cabeza, 0, conEstudio, 900, 100, g, g);
    EXPECT_EQ (b.getMagnitude (100, 156), 0.0f);
    EXPECT_FALSE (m.sonando.load());
    EXPECT_EQ (m.posicion.load(), 1000);
}

TEST (Mezclador, UnSaltoGuardadoDuranteUnBloqueGana)
{
    // Without studio stems the mix is just original and natural, and the natural reader is the one
    // replaced below.
    Conjunto s (50000, false);
    auto& m = s.m();
    m.sonando = true;
    m.saltarAGananciasObjetivo();
    m.posicion = 100;

    // The natural stem's reader stores a seek while the first block is being read, as the message thread would.
    bool saltado = false;
    auto lector = sustituir (m, Mezclador::pistaNatural, [&m, &saltado]
    {
        // The flag limits the seek to the first read, so the second block runs without
        // interference.
        if (! saltado)
            m.posicion = 40000;
        saltado = true;
    });
    m.lectores[Mezclador::pistaNatural] = std::move (lector);

    const auto b = fixturas::renderizar (m, 10000);   // blocks of 8192 and 1808
    const auto g = m.gananciasObjetivo();
    // The block in progress finishes from frame 100, because the seek applies from the next block
    // on.
    comprobar (b, 0, sinEstudio, 100, 8192, g, g);
    juce::AudioBuffer<float> cola (2, 1808);
    for (int c = 0; c < 2; ++c)
        cola.copyFrom (c, 0, b, c, 8192, 1808);
    comprobar (cola, 0, sinEstudio, 40000, 1808, g, g);
    // 40000 + 1808. Had the end of the first block overwritten the seek, the second would have
    // begun at 100 + 8192 = 8292.
    EXPECT_EQ (m.posicion.load(), 41808);
}

TEST (Mezclador, NoLeePistasCuyaGananciaEsYSigueSiendoCero)
{
    Conjunto s (20000);
    auto& m = s.m();
    m.sonando = true;
    m.intensidad = 1.0f;
    m.fondo = 0.0f;
    // Start and target gains are now both 0, -0, 1, 0, so only the studio stem can be heard. The
    // natural stem's -0.0 has to count as zero as well.
    m.saltarAGananciasObjetivo();

    std::array<LectorDePrueba*, 4> lectores {};
    for (int p = 0; p < 4; ++p)
    {
        auto l = sustituir (m, p);
        // A borrowed pointer for reading the counter; the mixer owns the reader after the move
        // below and must keep it for the rest of the test.
        lectores[static_cast<size_t> (p)] = l.get();
        m.lectores[static_cast<size_t> (p)] = std::move (l);
    }

    // 1000 frames fit in one block, so a stem that is needed is read exactly once per call.
    fixturas::renderizar (m, 1000);
    EXPECT_EQ (lectores[0]->lecturas, 0);
    EXPECT_EQ (lectores[1]->lecturas, 0);
    EXPECT_EQ (lectores[2]->lecturas, 1);
    EXPECT_EQ (lectores[3]->lecturas, 0);

    // Moving to partial intensity: the phase stem ramps in, the studio stem ramps out (both read once more).
    m.intensidad = 0.5f;
    // A stem is read if its gain is nonzero at either end of the block. Studio goes from 1 to 0
    // and natural and phase from 0 to 0.5, so all three are read.
    fixturas::renderizar (m, 1000);
    EXPECT_EQ (lectores[1]->lecturas, 1);
    EXPECT_EQ (lectores[2]->lecturas, 2);
    EXPECT_EQ (lectores[3]->lecturas, 1);
    fixturas::renderizar (m, 1000);
    // Studio is now 0 at both ends, so its count stays at 2.
    EXPECT_EQ (lectores[2]->lecturas, 2);
    EXPECT_EQ (lectores[0]->lecturas, 0);
}

TEST (Mezclador, CuatroCanalesRecibenElSegundoEnLosCanalesDosYTres)
{
    Conjunto s (4000);
    auto& m = s.m();
    m.intensidad = 0.7f;
    m.fondo = 0.1f;
    m.sonando = true;
    m.saltarAGananciasObjetivo();

    const auto b = fixturas::renderizar (m, 700, 4);
    const auto g = m.gananciasObjetivo();
    comprobar (b, 0, conEstudio, 0, 700, g, g);   // the reference sends channels >= 1 to the stems' second
    for (int k = 0; k < 700; ++k)
    {
        ASSERT_TRUE (igual (b.getSample (2, k), b.getSample (1, k)));
        ASSERT_TRUE (igual (b.getSample (3, k), b.getSample (1, k)));
    }
    // Makes sure the two stem channels differ; if they were equal, the comparisons above would
    // prove nothing.
    EXPECT_FALSE (igual (b.getSample (0, 5), b.getSample (1, 5)));
}

TEST (Mezclador, PistaMonoVaAAmbosCanales)
{
    Conjunto s (3000, true, 1);
    auto& m = s.m();
    m.intensidad = 0.3f;
    m.sonando = true;
    m.saltarAGananciasObjetivo();
    const auto b = fixturas::renderizar (m, 900);
    const auto g = m.gananciasObjetivo();
    // The last argument tells the reference that the stems have a single channel, which both
    // outputs must carry.
    comprobar (b, 0, conEstudio, 0, 900, g, g, 1.0f, 1);
}

TEST (Mezclador, RecortaYLuegoAplicaElVolumen)
{
    Usuario u;
    const auto carpeta = u.archivo ("fuerte");
    fixturas::crearCarpeta (carpeta, 64, false);
    {
        // An original stem well above full scale.
        juce::AudioBuffer<float> fuerte (2, 64);
        // Channel 0 alternates 1.5 and -3.0, both beyond full scale. Channel 1 alternates 0.3 and
        // -0.6, which clipping must leave alone.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 64; ++k)
                fuerte.setSample (c, k, (k % 2 == 0 ? 1.5f : -3.0f) * (c == 0 ? 1.0f : 0.2f));
        const auto f = carpeta.getChildFile ("original.wav");
        // FileOutputStream appends to an existing file, so the fixture's stem has to go first.
        f.deleteFile();
        // JUCE writes 32-bit WAV as float, which keeps values above 1. The writer owns the stream,
        // and both close at the end of this scope, before the folder is loaded.
        std::unique_ptr<juce::AudioFormatWriter> w (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (f), 48000.0, 2, 32, {}, 0));
        w->writeFromAudioSampleBuffer (fuerte, 0, 64);
    }
    Previa previa;
    ASSERT_TRUE (previa.cargar (carpeta));
    auto& m = *previa.mezclador;
    m.soloOriginal = true;
    m.volumen = 0.5f;
    m.sonando = true;
    m.saltarAGananciasObjetivo();

    const auto b = fixturas::renderizar (m, 64);
    // 1.5 is clipped to 1 and then halved. Applying the volume first would give 0.75.
    EXPECT_FLOAT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (b.getSample (0, 1), -0.5f);
    // 0.3 is within range, so only the volume acts on it.
    EXPECT_FLOAT_EQ (b.getSample (1, 0), 0.15f);
    EXPECT_FLOAT_EQ (b.getSample (1, 1), -0.3f);
}
