/*
 * Exercises the panel's parts that need no window: a spring stepped by hand, the progress figure,
 * the closing messages and the pixel layout. Each test builds its own input and compares the
 * result, so the tests share no state and can run in any order. The spring carries its position
 * and speed from step to step, and the progress test feeds each result into the next call; the
 * other calls turn arguments straight into a text, a rectangle or a number. Expected texts come in
 * Spanish and English because the language in use decides which one is returned.
 */
#include "panel_resolve/Disposicion.h"
#include "panel_resolve/Resorte.h"
#include "panel_resolve/ModoAjuste.h"
#include "panel_resolve/Resumen.h"
#include "panel_resolve/VistaTrabajo.h"
#include "ajustes/Idioma.h"

#include <gtest/gtest.h>

TEST (Resorte, LlegaSinPasarseYSeDetiene)
{
    Resorte r;
    r.objetivo = 1.0;
    r.periodo = 0.38;

    double maximo = 0.0;
    int pasos = 0;
    // One period is 0.38 * 60, about 23 steps, so more than 20 steps rules out a jump and fewer
    // than 200 (3.3 s) rules out a crawl. The cap of 10000 ends the loop if the spring never
    // settles.
    while (r.avanzar (1.0 / 60.0, false) && pasos < 10000)
    {
        maximo = std::max (maximo, r.valor);
        ++pasos;
    }
    EXPECT_LT (maximo, 1.0 + 1e-3);        // critically damped: no visible overshoot
    EXPECT_NEAR (r.valor, 1.0, 1e-3);
    EXPECT_GT (pasos, 20);                 // about a period and a half, not a jump
    EXPECT_LT (pasos, 200);
    EXPECT_FALSE (r.avanzar (1.0 / 60.0, false));   // at rest: left alone
}

TEST (Resorte, UnPasoSigueLaFormula)
{
    // Value, speed, target, period. The distance is 1.0 - 0.25 = 0.75 and w = 4 pi, about 12.566,
    // so the speed becomes 0.5 + (118.44 - 12.57) * 0.02 = 2.617. The value then moves with that
    // new speed, not the old 0.5: 0.25 + 2.617 * 0.02 = 0.302. Swapping the two updates would
    // break the second check.
    Resorte r { 0.25, 0.5, 1.0, 0.5 };
    const double w = 2.0 * 3.14159265358979323846 / 0.5, dt = 0.02;
    const double v = 0.5 + (w * w * 0.75 - 2.0 * w * 0.5) * dt;
    ASSERT_TRUE (r.avanzar (dt, false));
    EXPECT_DOUBLE_EQ (r.velocidad, v);
    EXPECT_DOUBLE_EQ (r.valor, 0.25 + v * dt);
}

TEST (Resorte, SaltoConMovimientoReducido)
{
    // With reduced motion one call lands exactly on the target and clears the speed. That call
    // still returns true because the value changed; the next one finds nothing left to do.
    Resorte r { 0.2, 0.3, 0.8, 0.55 };
    EXPECT_TRUE (r.avanzar (0.016, true));
    EXPECT_EQ (r.valor, 0.8);
    EXPECT_EQ (r.velocidad, 0.0);
    EXPECT_FALSE (r.avanzar (0.016, true));
}

// Rest needs both conditions: within 0.0001 of the target and slower than 0.001. The last two
// cases each break just one of them, and the values sit slightly to either side of the limits so
// that rounding cannot decide the result.
TEST (Resorte, ReposoEnLosUmbrales)
{
    EXPECT_TRUE ((Resorte { 1.0 - 0.00009, 0.0009, 1.0, 1.0 }).enReposo());
    EXPECT_FALSE ((Resorte { 1.0 - 0.00011, 0.0, 1.0, 1.0 }).enReposo());
    EXPECT_FALSE ((Resorte { 1.0, 0.0011, 1.0, 1.0 }).enReposo());
}

// The shown progress follows the reports, but creeps past the last one at most half a percent a second,
// however fast the reports' rate says it goes; it never goes back.
TEST (VistaTrabajo, PasadoElInformeSoloSeArrastra)
{
    struct Caso { const char* nombre; double antes, estimado, informe, esperado; };
    const double dt = 1.0 / 60.0;
    const double paso = VistaTrabajo::arrastreMaximo * dt;
    // All five rows fit one rule: start from the larger of the previous figure and the report,
    // then follow the estimate by at most one step of creep. In the second row the start is 1/6
    // and the estimate 0.25 is too far, giving 1/6 + paso; in the last the estimate 0.25 is below
    // the start 0.30, which stays.
    const Caso casos[] = {
        { "un informe nuevo se muestra entero", 0.10, 1.0 / 6.0, 1.0 / 6.0, 1.0 / 6.0 },
        { "y el ritmo no lo pasa de golpe", 0.10, 0.25, 1.0 / 6.0, 1.0 / 6.0 + paso },
        { "entre informes, medio por ciento por segundo", 0.20, 0.21, 1.0 / 6.0, 0.20 + paso },
        { "un arrastre lento no cambia", 0.0200, 0.0200 + paso / 2, 0.0200, 0.0200 + paso / 2 },
        { "nunca hacia atras", 0.30, 0.25, 0.20, 0.30 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        EXPECT_DOUBLE_EQ (objetivoMostrado (c.antes, c.estimado, c.informe, dt), c.esperado);
    }

    // Two seconds between steps of a sixth: the figure stays within a percent of the step it showed.
    double objetivo = 1.0 / 6.0;
    // The estimate runs 0.0056 ahead on each frame, far over the cap, so each frame adds only
    // 0.005 / 60. After 120 frames that is 0.01, just inside the 0.0101 allowed.
    for (int i = 0; i < 120; ++i)
        objetivo = objetivoMostrado (objetivo, objetivo + 1.0 / 12.0 * dt * 4.0, 1.0 / 6.0, dt);
    EXPECT_LE (objetivo, 1.0 / 6.0 + 0.0101);
    EXPECT_GT (objetivo, 1.0 / 6.0);
}

TEST (Resumen, UnSoloPuntoAntesDelSalto)
{
    struct Caso { const char* mensaje; const char* sinPuntos; };
    const Caso casos[] = {
        { "El motor falló", "El motor falló" },
        { "El motor falló.", "El motor falló" },
        { "El motor falló...", "El motor falló" },
        { "El motor falló. . ", "El motor falló" },
        { "", "" },
    };
    const auto cola = juce::String::fromUTF8 (".\nEl clip quedó como estaba.");
    const auto colaEn = juce::String (".\nThe clip was left as it was.");

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.mensaje);
        const auto mensaje = juce::String::fromUTF8 (c.mensaje);
        EXPECT_EQ (sinPuntosFinales (mensaje), juce::String::fromUTF8 (c.sinPuntos));
        const auto r = resumenFallo (false, mensaje);
        EXPECT_TRUE (r == juce::String::fromUTF8 (c.sinPuntos) + cola || r == juce::String::fromUTF8 (c.sinPuntos) + colaEn) << r;
        // The first line ends in exactly one period. An empty message leaves that period alone on
        // the line, and dropping it gives an empty string, whose last character is not a period
        // either.
        EXPECT_EQ (r.upToFirstOccurrenceOf ("\n", false, false).getLastCharacter(), '.');
        EXPECT_NE (r.upToFirstOccurrenceOf ("\n", false, false).dropLastCharacters (1).getLastCharacter(), '.');
    }
}

// A message that already says the clip was left as it was gets no second sentence about it,
// wherever the phrase stands and in either language, whatever language is in use. Trailing periods
// are still reduced to one, as in the second row.
TEST (Resumen, NoRepiteQueElClipQuedoComoEstaba)
{
    struct Caso { const char* mensaje; const char* resumen; };
    const Caso casos[] = {
        { "No se pudo mejorar este clip. El clip quedó como estaba.", "No se pudo mejorar este clip. El clip quedó como estaba." },
        { "Couldn't improve this clip. The clip was left as it was..", "Couldn't improve this clip. The clip was left as it was." },
        { "The process stopped before finishing; the clip was left as it was. If it happens again, use Fast clean.",
          "The process stopped before finishing; the clip was left as it was. If it happens again, use Fast clean." },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.mensaje);
        EXPECT_EQ (resumenFallo (false, juce::String::fromUTF8 (c.mensaje)), juce::String::fromUTF8 (c.resumen));
    }
}

TEST (Resumen, CanceladoYExito)
{
    const auto quedo = texto ("El clip quedó como estaba.", "The clip was left as it was.");
    // On cancelling, the message is dropped altogether and just the fixed sentence remains.
    EXPECT_EQ (resumenFallo (true, "Cancelado. El clip quedó como estaba."), quedo);

    const juce::File destino ("/clips/toma (Velora Voice).wav");
    EXPECT_EQ (resumenExito (true, destino, {}),
               texto ("Resolve pone la versión mejorada encima del clip.",
                      "Resolve places the enhanced version on top of the clip."));
    EXPECT_EQ (resumenExito (false, destino, {}), texto ("Guardado: ", "Saved: ") + "toma (Velora Voice).wav");
    EXPECT_EQ (resumenExito (false, destino, "Nota final..."),
               texto ("Guardado: ", "Saved: ") + "toma (Velora Voice).wav\nNota final.");
}

TEST (Resumen, NotaDelAjusteSinAplicar)
{
    EXPECT_EQ (notaSinAjuste (sinMotivo), juce::String());
    EXPECT_EQ (notaSinAjuste (clipDemasiadoLargo),
               texto ("No se aplicó el ajuste guardado: el clip dura más de 15 minutos",
                      "The saved adjustment wasn't applied: the clip is longer than 15 minutes"));
    EXPECT_EQ (notaSinAjuste (pocoEspacio),
               texto ("No se aplicó el ajuste guardado: hacen falta 3 GB libres en el disco",
                      "The saved adjustment wasn't applied: it needs 3 GB of free disk space"));

    // With an engine note as well, both share the summary's second line.
    const juce::File destino ("/clips/toma (Velora Voice).wav");
    // The joined note has no final period of its own, so the summary adds it. An empty side in the
    // join adds no stray space, as the next two checks show.
    EXPECT_EQ (resumenExito (false, destino, unirNotas ("Nota del motor.", notaSinAjuste (pocoEspacio))),
               texto ("Guardado: ", "Saved: ") + "toma (Velora Voice).wav\nNota del motor. " + notaSinAjuste (pocoEspacio) + ".");
    EXPECT_EQ (unirNotas ({}, "b"), "b");
    EXPECT_EQ (unirNotas ("a", {}), "a");
}

TEST (Disposicion, Tabla)
{
    // Cancel stands left of Apply while adjusting, 540 - 116 - 10 = 414, and takes Apply's place
    // when there is nothing to apply. In the same way the background slider moves into the
    // intensity slider's column when the second argument is false.
    const auto ajuste = disponer (true, true);
    const auto trabajo = disponer (false, false);
    EXPECT_EQ (ajuste.cancelar, juce::Rectangle<int> (414, 348, 116, 34));
    EXPECT_EQ (trabajo.cancelar, juce::Rectangle<int> (540, 348, 116, 34));
    EXPECT_EQ (ajuste.aplicar, juce::Rectangle<int> (540, 348, 116, 34));
    EXPECT_EQ (ajuste.reproducir, juce::Rectangle<int> (72, 188, 40, 40));
    EXPECT_EQ (ajuste.intensidad, juce::Rectangle<int> (156, 258, 146, 28));
    EXPECT_EQ (ajuste.fondo, juce::Rectangle<int> (462, 258, 146, 28));
    EXPECT_EQ (disponer (true, false).fondo, juce::Rectangle<int> (156, 258, 146, 28));
    EXPECT_EQ (ajuste.original, juce::Rectangle<int> (72, 300, 150, 30));
    EXPECT_EQ (ajuste.noPreguntar, juce::Rectangle<int> (240, 300, 416, 30));
    EXPECT_EQ (ajuste.limpiador[0], juce::Rectangle<int> (352, 67, 56, 28));
    EXPECT_EQ (ajuste.limpiador[2], juce::Rectangle<int> (472, 67, 56, 28));
}

TEST (Disposicion, TarjetaYBusqueda)
{
    struct Caso { int x, y; bool tarjeta, busqueda; };
    // Left and top edges belong to an area, right and bottom ones do not: the card covers x from
    // 44 to 683 because 44 + 640 = 684 is already outside.
    const Caso casos[] = {
        { 44, 44, true, false }, { 43, 100, false, false }, { 683, 407, true, false }, { 684, 100, false, false },
        { 100, 44, true, false }, { 100, 408, false, false },
        { 124, 172, true, true }, { 123, 200, true, false }, { 655, 243, true, true }, { 656, 200, true, false },
        { 200, 171, true, false }, { 200, 244, true, false },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        EXPECT_EQ (disposicion::dentroDeTarjeta (c.x, c.y), c.tarjeta);
        EXPECT_EQ (disposicion::dentroDeBusqueda (c.x, c.y), c.busqueda);
    }

    // The track runs from 136 to 644, but the area that takes clicks reaches 12 px further on each
    // side. Positions there are clamped to 0 or 1; in between, 390 gives (390 - 136) / 508 = 0.5.
    EXPECT_EQ (disposicion::fraccionBusqueda (136), 0.0);
    EXPECT_EQ (disposicion::fraccionBusqueda (124), 0.0);
    EXPECT_EQ (disposicion::fraccionBusqueda (644), 1.0);
    EXPECT_EQ (disposicion::fraccionBusqueda (650), 1.0);
    EXPECT_DOUBLE_EQ (disposicion::fraccionBusqueda (390), 254.0 / 508.0);
}
