/*
 * Table-driven checks of the text protocol between the engine and the interface, followed by
 * step-by-step checks of the time estimate. The first half feeds literal lines, stages and
 * durations to free functions and compares the whole result of each. The second half drives
 * EstimacionTiempo by hand: reiniciar sets the origin of the clock, recibirProgreso adds samples
 * and pasoDeFotograma advances objetivo and segundosRestantes. Times are passed in as arguments,
 * so no test sleeps, and the expected figures can be worked out on paper.
 */
#include "motor/EstimacionTiempo.h"
#include "motor/Protocolo.h"
#include "tests/Entorno.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // The literals hold accents and the one-character ellipsis, so they have to be decoded as
    // UTF-8; juce::String's plain constructor from const char* is meant for ASCII.
    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }
}

TEST (Protocolo, CincoClasesDeLinea)
{
    // A row states the whole result, not just the kind: a rejected line must also leave texto
    // empty and valor at 0, so a half-parsed line cannot pass.
    struct Caso { const char* linea; TipoLinea tipo; const char* texto; double valor; };
    const Caso casos[] = {
        { "PROGRESO 0.5", TipoLinea::progreso, "", 0.5 },
        { "  PROGRESO 0.25\r", TipoLinea::progreso, "", 0.25 },      // trimmed first
        { "PROGRESO abc", TipoLinea::progreso, "", 0.0 },            // malformed reads as 0
        { "PROGRESO 1.5", TipoLinea::progreso, "", 1.5 },            // neither clamped nor filtered
        { "PROGRESO +0.75 de 1", TipoLinea::progreso, "", 0.75 },    // the leading number
        { "PROGRESO 25e-2", TipoLinea::progreso, "", 0.25 },
        { "PROGRESO 0.1000000000000000000000000001", TipoLinea::progreso, "", 0.1 },
        // Exponents too long for an int, and values beyond a double: never undefined, and a value that is not
        // finite is no progress at all (the batch console once turned NaN x 100 into an int).
        { "PROGRESO 1e9999999999", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO -1e99999999999999999999", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO 1e400", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO 1e-9999999999", TipoLinea::progreso, "", 0.0 },
        { "PROGRESO nan", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO -nan", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO NaN(123)", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO inf", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO -Infinity", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO", TipoLinea::ninguna, "", 0.0 },
        { "PROGRESO   ", TipoLinea::ninguna, "", 0.0 },
        { "ETAPA Cargando el modelo", TipoLinea::etapa, "Cargando el modelo", 0.0 },
        { "ETAPA", TipoLinea::ninguna, "", 0.0 },
        { "ETAPA  ", TipoLinea::ninguna, "", 0.0 },
        { "LISTO", TipoLinea::listo, "", 0.0 },
        { "LISTO y algo más", TipoLinea::listo, "", 0.0 },
        { "LISTOS", TipoLinea::listo, "", 0.0 },                     // a prefix: anything may follow
        { "listo", TipoLinea::ninguna, "", 0.0 },
        { "PISTAS ok", TipoLinea::pistas, "", 0.0 },
        { "PISTAS okey", TipoLinea::pistas, "", 0.0 },
        { "PISTAS", TipoLinea::ninguna, "", 0.0 },
        { "ERROR [Errno 28] No space left", TipoLinea::error, "[Errno 28] No space left", 0.0 },
        { "ERROR", TipoLinea::ninguna, "", 0.0 },
        { "ERRORES varios", TipoLinea::ninguna, "", 0.0 },
        { "Traceback (most recent call last):", TipoLinea::ninguna, "", 0.0 },
        { "", TipoLinea::ninguna, "", 0.0 },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.linea);
        const auto l = interpretarLinea (u8 (c.linea));
        // EXPECT rather than ASSERT, so one wrong row does not hide the ones after it; the trace
        // above names the row.
        EXPECT_EQ (l.tipo, c.tipo);
        EXPECT_EQ (l.texto, u8 (c.texto));
        // Equal to within four units in the last place, which leaves room for the parser's
        // rounding in rows such as 25e-2.
        EXPECT_DOUBLE_EQ (l.valor, c.valor);
    }
}

TEST (Protocolo, LasLineasDeProgresoNanNoSonProgreso)
{
    // The campaign's engine lines: "PROGRESO nan" and "PROGRESO -nan" once reached the batch console,
    // which turned NaN x 100 into an int.
    int vistas = 0;
    for (const auto& f : carpetaDePruebas().getChildFile ("hostiles/progreso-nan").findChildFiles (juce::File::findFiles, false))
    {
        SCOPED_TRACE (f.getFileName());
        for (const auto& l : juce::StringArray::fromLines (f.loadFileAsString()))
        {
            // A file that ends in a line break can yield an empty last line, which must not count
            // towards vistas.
            if (l.trim().isEmpty())
                continue;
            ++vistas;
            const auto linea = interpretarLinea (l);
            EXPECT_EQ (linea.tipo, TipoLinea::ninguna) << l;
            // Exact comparison on purpose: NaN is not equal to 0.0, so a NaN left in valor would
            // fail here even if tipo were right.
            EXPECT_EQ (linea.valor, 0.0);
        }
    }
    // Without this count a missing or empty folder would run the loop zero times and pass without
    // checking a line.
    EXPECT_EQ (vistas, 2);
}

TEST (Protocolo, TraducirEtapa)
{
    struct Caso { const char* etapa; const char* ingles; };
    // The rows mix fixed texts with texts whose variable part must survive: the 12 of a
    // percentage, the 96 of a sample count, a file name. "voz canal.wav (1 canal)" has the word
    // canal in the name too, and only the one in the brackets may be translated. The counter
    // "(2/3)" is dropped in English.
    const Caso casos[] = {
        { "Esperando a que termine el otro clip…", "Waiting for the other clip to finish…" },
        { "Cargando el modelo de estudio", "Loading the studio model" },
        { "Regenerando la voz (2/3)", "Rebuilding the voice, studio style" },
        { "Uniendo con los agudos reales", "Blending with the real highs and checking" },
        { "El guardián usó la versión natural en 12 % del clip", "The safeguard used the natural version on 12 % of the clip" },
        { "El guardián usó la versión natural en 3 tramos", "The safeguard used the natural version on 3 tramos of the clip" },
        { "Leyendo entrevista.wav (2 canales)", "Reading entrevista.wav (2 channels)" },
        { "Leyendo voz canal.wav (1 canal)", "Reading voz canal.wav (1 channel)" },
        { "Los canales son distintos: se mejora cada uno", "The channels are different: each one is enhanced separately" },
        { "Limpiando el ruido…", "Removing the noise…" },
        { "Se sustituyeron por silencio 96 muestras que no eran audio (NaN, infinitas o desmesuradas)",
          "Replaced 96 samples that were not audio (NaN, infinite or absurdly large) with silence" },
        { "Afinando el eco", "Afinando el eco" },          // unknown texts are shown as they came
        { "cargando el modelo", "cargando el modelo" },    // case-sensitive
        { "", "" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.etapa);
        EXPECT_EQ (traducirEtapa (u8 (c.etapa), false), u8 (c.ingles));
        // In Spanish the stage has to come back untouched, whether or not it has a translation.
        EXPECT_EQ (traducirEtapa (u8 (c.etapa), true), u8 (c.etapa));
    }
    // The same text as the first row of the table, so the waiting stage and its translation cannot
    // drift apart unnoticed.
    EXPECT_EQ (etapaEsperando(), u8 ("Esperando a que termine el otro clip…"));
}

TEST (Protocolo, TextoTiempoRestante)
{
    struct Caso { double s; const char* es; const char* en; };
    // The rows sit on both sides of each change of wording: 8 s, 55 s and 90 s. Between 8 and 55
    // the value goes to the nearest 5 s: 12.4 / 5 = 2.48 gives 10, 12.5 / 5 = 2.5 gives 15. From
    // 55 it goes to the nearest minute: 89 / 60 = 1.48 gives 1, 90 / 60 = 1.5 gives 2.
    const Caso casos[] = {
        { 0.5, "Termina en unos segundos", "Done in a few seconds" },
        { 7.9, "Termina en unos segundos", "Done in a few seconds" },
        { 8.0, "Faltan unos 10 s", "About 10 s left" },
        { 12.4, "Faltan unos 10 s", "About 10 s left" },
        { 12.5, "Faltan unos 15 s", "About 15 s left" },      // halves away from zero
        { 52.4, "Faltan unos 50 s", "About 50 s left" },
        { 54.9, "Faltan unos 55 s", "About 55 s left" },
        { 55.0, "Falta cerca de 1 minuto", "About 1 minute left" },
        { 89.0, "Falta cerca de 1 minuto", "About 1 minute left" },
        { 90.0, "Faltan unos 2 minutos", "About 2 minutes left" },
        { 600.0, "Faltan unos 10 minutos", "About 10 minutes left" },
        { 1.0e30, "Faltan unos 1000000 minutos", "About 1000000 minutes left" },    // longer reads as the cap
        { std::numeric_limits<double>::infinity(), "Faltan unos 1000000 minutos", "About 1000000 minutes left" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.s);
        EXPECT_EQ (textoTiempoRestante (c.s, true), u8 (c.es));
        EXPECT_EQ (textoTiempoRestante (c.s, false), u8 (c.en));
    }
}

namespace
{
    // A clock origin far from zero, in milliseconds: code that forgot to subtract it would be off
    // by 1000 s. ms (4) is 1004000.
    constexpr double inicio = 1000000.0;
    double ms (double segundos)  { return inicio + segundos * 1000.0; }
}

TEST (Estimacion, SoloGuardaAvances)
{
    EstimacionTiempo e;
    e.reiniciar (inicio);
    // Sent at seconds 1 to 5. The repeat, the step back and the gain of only 0.0000001 must leave
    // no sample, so 0.20 at 1 s and 0.25 at 4 s remain.
    const double valores[] = { 0.20, 0.20, 0.19, 0.25, 0.2500001 };
    double t = 1.0;
    for (auto p : valores)
        e.recibirProgreso (p, ms (t++));

    // ASSERT, because the indexed reads below need both samples to exist.
    ASSERT_EQ (e.muestras(), 2u);
    EXPECT_DOUBLE_EQ (e.muestra (0).p, 0.20);
    EXPECT_DOUBLE_EQ (e.muestra (0).t, 1.0);
    EXPECT_DOUBLE_EQ (e.muestra (1).p, 0.25);
    EXPECT_DOUBLE_EQ (e.muestra (1).t, 4.0);
    EXPECT_DOUBLE_EQ (e.ultimoProgreso, 0.25);
    // Still 4 and not 5: the ignored last value does not refresh the time of the last advance
    // either.
    EXPECT_DOUBLE_EQ (e.ultimoProgresoSeg, 4.0);
}

TEST (Estimacion, GuardaSeisMuestrasComoMucho)
{
    EstimacionTiempo e;
    e.reiniciar (inicio);
    for (int i = 1; i <= 8; ++i)
        e.recibirProgreso (0.1 * i, ms (i));

    ASSERT_EQ (e.muestras(), 6u);
    // Eight values went in and the two oldest, 0.1 and 0.2, were pushed out; index 0 is the oldest
    // one kept.
    EXPECT_DOUBLE_EQ (e.muestra (0).p, 0.3);
    EXPECT_DOUBLE_EQ (e.muestra (5).p, 0.8);

    e.vaciarHistorial();
    EXPECT_EQ (e.muestras(), 0u);
    EXPECT_DOUBLE_EQ (e.ultimoProgreso, 0.8);   // a new step keeps the last value
}

TEST (Estimacion, PrimeraEstimacionYAcercamiento)
{
    EstimacionTiempo e;
    e.reiniciar (inicio);
    e.recibirProgreso (0.05, ms (6));
    e.recibirProgreso (0.10, ms (12));

    e.pasoDeFotograma (0.016, ms (12));
    EXPECT_LE (e.segundosRestantes, 0.0);      // two samples give a rate but no estimate yet

    e.recibirProgreso (0.15, ms (18));
    e.pasoDeFotograma (0.016, ms (18));
    // Rate over the kept samples: (0.15 - 0.05) / (18 - 6) = 0.00833 per second. The first
    // estimate is taken whole, with no easing: 0.85 / 0.00833 = 102 s.
    const double ritmo = 0.1 / 12.0;
    EXPECT_NEAR (e.objetivo, 0.15, 1e-12);
    EXPECT_NEAR (e.segundosRestantes, (1.0 - e.objetivo) / ritmo, 1e-9);

    // Later frames move towards the new estimate by 0.8 * dt of the difference, at most 4 %.
    for (double dt : { 0.05, 0.02, 0.2 })
    {
        const double antes = e.segundosRestantes;
        const double t = 18.0 + 1.0;
        e.pasoDeFotograma (dt, ms (t));
        // Uses objetivo as the frame leaves it, so it has to be read after the call, while antes
        // has to be read before it.
        const double estimacion = (1.0 - e.objetivo) / ritmo;
        // The shown time first counts down by the frame's own length, 102 to 101.95 for a frame of
        // 0.05 s, and only then is it pulled towards the estimate.
        const double tras = std::max (antes - dt, 1.0);
        const double k = std::min (0.8 * dt, 1.0);
        EXPECT_NEAR (e.segundosRestantes, tras + k * (estimacion - tras), 1e-9);
    }
}

TEST (Estimacion, AvanceLentoSinRitmoYLimites)
{
    EstimacionTiempo e;
    e.reiniciar (inicio);
    e.recibirProgreso (0.5, ms (2));

    e.pasoDeFotograma (0.016, ms (12));                 // 10 s with one sample: 0.3 % per second
    EXPECT_NEAR (e.objetivo, 0.5 + 0.03, 1e-12);
    EXPECT_LE (e.segundosRestantes, 0.0);

    // 100 s at 0.003 per second would add 0.3; the cap holds it at 0.5 + 0.1.
    e.pasoDeFotograma (0.016, ms (102));                // 100 s: capped at +0.1
    EXPECT_NEAR (e.objetivo, 0.6, 1e-12);

    EstimacionTiempo alto;
    alto.reiniciar (inicio);
    alto.recibirProgreso (0.95, ms (1));
    // 99 s without news reaches the cap of 0.1, and 0.95 + 0.1 = 1.05 is then cut to the ceiling
    // of 0.985.
    alto.pasoDeFotograma (0.016, ms (100));
    EXPECT_DOUBLE_EQ (alto.objetivo, 0.985);            // never above

    // The creep after a wait counts from the end of the wait.
    EstimacionTiempo espera;
    espera.reiniciar (inicio);
    espera.finDeEspera (ms (30));
    // 10 s after the wait gives 10 * 0.003 = 0.03. Counted from reiniciar, the 40 s would have
    // reached the cap of 0.1.
    espera.pasoDeFotograma (0.016, ms (40));
    EXPECT_NEAR (espera.objetivo, 0.03, 1e-12);

    // The target never goes back, and the shown estimate never drops below 1 s by counting down.
    const double antes = e.objetivo;
    // A frame with an earlier time, 1 s after the sample, works out at only 0.503, yet the 0.6
    // already reached must stay.
    e.pasoDeFotograma (0.016, ms (3));
    EXPECT_DOUBLE_EQ (e.objetivo, antes);
    e.segundosRestantes = 1.02;
    // 1.02 - 0.05 would be 0.97, so the floor applies. With a single sample there is no rate,
    // hence no estimate to pull the value elsewhere.
    e.pasoDeFotograma (0.05, ms (4));
    EXPECT_DOUBLE_EQ (e.segundosRestantes, 1.0);
}
