/*
 * Opens the panel on a temporary clip through the PanelPrueba fixture and follows it from the
 * adjust decision to the delivered file, the summary text and the closing of the window. Settings
 * go in as environment variables or saved preferences before the panel is opened, since the
 * decision is already logged when opening returns. The engine then runs on its own, so tests wait
 * for the adjust screen or the end before checking results, and read AccesoPanel for state the
 * panel does not publish. Delivered files are compared with the engine outputs kept by the
 * fixture. A few tests build a bare panel without a job and feed it stages, progress or frames by
 * hand.
 */
#include "ajustes/Idioma.h"
#include "ajustes/Preferencias.h"
#include "motor/Informe.h"
#include "motor/Protocolo.h"
#include "archivos/Entrega.h"
#include "tests/AccesoPanel.h"
#include "tests/Marca.h"
#include "tests/PanelPrueba.h"
#include "tests/SoloLectura.h"
#include "tests/Temporales.h"

#include <gtest/gtest.h>

namespace
{
    // texto runs at each call and not during static initialisation, so the expected wording is
    // chosen at the moment of the comparison.
    const juce::String quedo()    { return texto ("El clip quedó como estaba.", "The clip was left as it was."); }
    const juce::String sobreClip() { return texto ("Resolve pone la versión mejorada encima del clip.",
                                                   "Resolve places the enhanced version on top of the clip."); }

    // Carries no final full stop: the caller adds it when this becomes the second line of a
    // summary.
    juce::String notaMezcla()
    {
        return texto ("No se pudo aplicar el ajuste: quedó el resultado completo",
                      "Couldn't apply the adjustment: the full result was used");
    }

    // Writes a mono, 16-bit, silent file at 48 kHz, so 24000 frames last half a second. The writer
    // owns the stream once it has been created, and the file is completed when the writer is
    // destroyed at the end of the function. A failed assertion here leaves only this helper; the
    // calling test goes on.
    void escribirAiff (const juce::File& destino, int frames)
    {
        juce::AudioBuffer<float> buffer (1, frames);
        // AudioBuffer does not initialise its samples, so without this the file would hold
        // whatever was in memory.
        buffer.clear();
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> w (aiff.createWriterFor (new juce::FileOutputStream (destino), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
}

//==============================================================================
TEST (PanelResolve, DecisionDeAjusteYSuLinea)
{
    // One row is a set of saved settings plus the decision expected in the log. conPistas tells
    // the fixture whether the engine can deliver stems, which is needed for any adjustment.
    struct Caso
    {
        const char* nombre;
        bool conPistas;
        const char* ajustar;
        const char* intensidad;
        const char* fondo;
        const char* modo;
        const char* esperado;
    };
    // With asking switched off, the saved values decide. Intensity 100 and background 0 are
    // neutral and give "directo"; background 25 or intensity 70 gives "automatico". In natural
    // mode intensity 70 does not count, so with background 0 it is "directo" again. An engine
    // without stems gives "directo" even when asking is switched on.
    const Caso casos[] = {
        { "preguntar por defecto", true, "", "", "", "estudio", "preguntar" },
        { "automatico por el fondo", true, "0", "", "25", "estudio", "automatico" },
        { "automatico por la intensidad", true, "0", "70", "", "estudio", "automatico" },
        { "directo con valores neutros", true, "0", "100", "0", "estudio", "directo" },
        { "natural ignora la intensidad", true, "0", "70", "0", "natural", "directo" },
        { "motor sin pistas", false, "1", "", "", "estudio", "directo" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        PanelPrueba p ("", c.conPistas);
        // The four variables must be in place before abrir, which reads them to take the decision.
        p.usuario.variables.poner ("VELORA_ESTUDIO_AJUSTAR", c.ajustar);
        p.usuario.variables.poner ("VELORA_ESTUDIO_INTENSIDAD", c.intensidad);
        p.usuario.variables.poner ("VELORA_ESTUDIO_FONDO", c.fondo);
        p.usuario.variables.poner ("VELORA_ESTUDIO_MODO", c.modo);
        auto& panel = p.abrir();
        // Checked without waiting: the decision is logged before abrir returns.
        EXPECT_TRUE (p.registroTiene (juce::String ("ajuste: ") + c.esperado));
        // Both sides are booleans: the adjust folder is set exactly when stems will be needed, for
        // "preguntar" and "automatico", and stays an empty File for "directo".
        EXPECT_EQ (AccesoPanel::carpetaAjuste (panel) != juce::File(), juce::String (c.esperado) != "directo");
        // Lets the run come to rest before the fixture goes away. "preguntar" rests on the adjust
        // screen, the other decisions run to the end.
        ASSERT_TRUE (p.esperar ([&] { return panel.estado().terminado || panel.estado().ajustando; }));
    }
}

// These blocks leave the asking setting alone, which normally leads to "preguntar", and show what
// overrides it: a clip that cannot be read, one that is too long, or no place for the stems. In
// each of those the run still has to finish.
TEST (PanelResolve, DirectoPorElClipOLaCarpeta)
{
    {
        SCOPED_TRACE ("clip ilegible");
        PanelPrueba p;
        p.clip.replaceWithText ("no es audio");
        p.abrir();
        EXPECT_TRUE (p.registroTiene ("ajuste: directo"));
        ASSERT_TRUE (p.esperarFin());
    }
    {
        SCOPED_TRACE ("900.5 s");
        PanelPrueba p;
        // 900500 frames at 1000 Hz last 900.5 s, just over the limit. The low rate keeps a
        // fifteen-minute file small.
        escribirWav (p.clip, 900500, 1000.0);
        p.abrir();
        EXPECT_TRUE (p.registroTiene ("ajuste: directo"));
        ASSERT_TRUE (p.esperarFin());
    }
    {
        SCOPED_TRACE ("900 s justos");
        PanelPrueba p;
        // 900000 / 1000 = 900 s exactly: the limit itself still allows adjusting, so the
        // comparison in the panel has to be inclusive.
        escribirWav (p.clip, 900000, 1000.0);
        p.abrir();
        EXPECT_TRUE (p.registroTiene ("ajuste: preguntar"));
        ASSERT_TRUE (p.esperarAjuste());
    }
    {
        SCOPED_TRACE ("carpeta de trabajo imposible");
        PanelPrueba p;
        // A plain file stands where the cache root should be, so no folder can be created below it
        // and the adjustment has nowhere to keep its stems.
        const auto bloqueo = p.usuario.crear ("cache-archivo");
        p.usuario.variables.poner ("XDG_CACHE_HOME", bloqueo.getFullPathName().toStdString());
        p.abrir();
        EXPECT_TRUE (p.registroTiene ("ajuste: directo"));
        ASSERT_TRUE (p.esperarFin());
    }
}

//==============================================================================
// The hand-over paths: what ends up at the destination, the summary, and nothing left of the run.
TEST (PanelResolve, CaminosDeLaEntrega)
{
    // One row describes a whole run: how the engine behaves (palabras), the saved settings, what
    // the user does on the adjust screen, and what must be found afterwards.
    struct Caso
    {
        const char* nombre;
        const char* palabras;
        const char* ajustar;     // VELORA_ESTUDIO_AJUSTAR
        const char* fondoGuardado;
        const char* modo;
        double intensidad, fondo;   // applied on the adjust screen (when it is shown)
        const char* esperado;       // "resultado" or "mezcla": the engine file the destination must equal
        bool pantalla;              // the adjust screen is shown
        bool nota;                  // the remix fallback note is the summary's second line
        const char* lineaRegistro;
    };
    // Any departure from intensity 100 and background 0 needs a remix: 99 or 1 is enough. In
    // natural mode the 40 set on the slider is logged as 100.0, so with background 0 the full
    // result is used. The rows with missing or unreadable stems skip the screen and still succeed.
    // The last row also asks for "aviso", yet its summary holds only the remix note, because that
    // note takes the second line.
    const Caso casos[] = {
        { "directo", "", "0", "0", "estudio", 0, 0, "resultado", false, false, "ajuste: directo" },
        { "aplicar sin cambios", "", "1", "", "estudio", 100, 0, "resultado", true, false, "aplicar: intensidad 100.0 fondo 0.0" },
        { "intensidad 99", "", "1", "", "estudio", 99, 0, "mezcla", true, false, "aplicar: intensidad 99.0 fondo 0.0" },
        { "fondo 1", "", "1", "", "estudio", 100, 1, "mezcla", true, false, "aplicar: intensidad 100.0 fondo 1.0" },
        { "natural con fondo 0", "", "1", "", "natural", 40, 0, "resultado", true, false, "aplicar: intensidad 100.0 fondo 0.0" },
        { "automatico", "", "0", "25", "estudio", 0, 0, "mezcla", false, false, "aplicar: intensidad 100.0 fondo 25.0" },
        { "pistas no entregadas", "sin-pistas", "1", "", "estudio", 0, 0, "resultado", false, false, "pistas para ajustar: no" },
        { "pistas ilegibles", "pistas-rotas", "1", "", "estudio", 0, 0, "resultado", false, false,
          "no se pudieron abrir las pistas: se aplica el resultado" },
        { "falla la mezcla", "falla-mezcla aviso", "0", "25", "estudio", 0, 0, "resultado", false, true,
          "la mezcla fallo (" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        PanelPrueba p (c.palabras);
        p.usuario.variables.poner ("VELORA_ESTUDIO_AJUSTAR", c.ajustar);
        p.usuario.variables.poner ("VELORA_ESTUDIO_FONDO", c.fondoGuardado);
        p.usuario.variables.poner ("VELORA_ESTUDIO_MODO", c.modo);
        auto& panel = p.abrir();

        // Waits for either outcome, so a row that wrongly shows or skips the screen fails on the
        // next check and not by running out of time.
        ASSERT_TRUE (p.esperar ([&] { return panel.estado().terminado || panel.estado().ajustando; }));
        EXPECT_EQ (panel.estado().ajustando, c.pantalla);
        if (panel.estado().ajustando)
        {
            // Synchronous notification runs the slider's listeners before setValue returns, so the
            // panel has both values when Return is pressed.
            AccesoPanel::deslizadorIntensidad (panel).setValue (c.intensidad, juce::sendNotificationSync);
            AccesoPanel::deslizadorFondo (panel).setValue (c.fondo, juce::sendNotificationSync);
            // Return applies on this screen. The applying state is set before keyPressed returns,
            // while the delivery itself ends later and has to be waited for.
            EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
            EXPECT_TRUE (panel.estado().aplicando);
            ASSERT_TRUE (p.esperarFin());
        }

        EXPECT_TRUE (panel.estado().exito) << panel.estado().resumen;
        EXPECT_TRUE (panel.estado().terminado);
        // Byte equality with the engine's own file: a clip replaced in place receives that output
        // unchanged, without the mark that a separate destination gets.
        EXPECT_EQ (bytes (p.clip), bytes (p.copias().getChildFile (juce::String (c.esperado) + ".wav")));
        // Neither the temporary files next to the clip nor the adjust folder may outlive the run,
        // including the rows where the stems or the remix fail.
        EXPECT_EQ (temporalesEn (p.clip.getParentDirectory()), 0);
        EXPECT_EQ (p.carpetasDeAjuste(), 0);
        // Looks for a fragment in the joined log, because a row may give just the start of a line,
        // as with the failed remix, whose text goes on after the bracket.
        EXPECT_TRUE (p.capturado.copia().joinIntoString ("\n").contains (c.lineaRegistro));

        auto esperado = sobreClip();
        // The summary is compared whole, so a row without a note also proves that no second line
        // was added.
        if (c.nota)
            esperado << "\n" << notaMezcla() << ".";
        EXPECT_EQ (panel.estado().resumen, esperado);
        EXPECT_TRUE (p.revelados.isEmpty());   // the clip itself is never revealed
    }
}

// Saved values to apply without asking, but the engine left no stems: the full result is delivered and the
// summary says the saved adjustment was not applied.
TEST (PanelResolve, AutomaticoSinPistasLoDice)
{
    PanelPrueba p ("sin-pistas");
    p.usuario.variables.poner ("VELORA_ESTUDIO_AJUSTAR", "0");
    p.usuario.variables.poner ("VELORA_ESTUDIO_FONDO", "25");
    auto& panel = p.abrir();
    // The decision is taken from the saved background of 25 before the engine has run; that there
    // are no stems is found out only afterwards.
    EXPECT_TRUE (p.registroTiene ("ajuste: automatico"));
    ASSERT_TRUE (p.esperarFin());
    EXPECT_TRUE (panel.estado().exito);
    EXPECT_EQ (bytes (p.clip), bytes (p.copias().getChildFile ("resultado.wav")));
    EXPECT_EQ (panel.estado().resumen, sobreClip() + "\n"
                              + texto ("No se aplicó el ajuste guardado: el motor no entregó las pistas.",
                                       "The saved adjustment wasn't applied: the engine delivered no stems."));
}

// A panel that starts working has its card shadow made on a background thread, so the first paint does not
// wait for it; a snapshot taken before it has come still shows the shadow (it is made there and then).
TEST (PanelResolve, SombraHechaAParte)
{
    {
        PanelPrueba p;
        auto& panel = p.abrir();
        // Nothing is waited for between abrir and these two checks: the shadow must still be on
        // its way and the card image empty, which shows that opening did not block on it.
        EXPECT_TRUE (AccesoPanel::sombraEnCamino (panel));
        EXPECT_FALSE (AccesoPanel::fondoTarjeta (panel).isValid());
        ASSERT_TRUE (p.esperar ([&] { return ! AccesoPanel::sombraEnCamino (panel); }));
        EXPECT_TRUE (AccesoPanel::fondoTarjeta (panel).isValid());
        // 728 is the panel's width, so the image is made at twice the size, 1456 pixels across.
        EXPECT_EQ (AccesoPanel::fondoTarjeta (panel).getWidth(), 2 * 728);
        // The job started by abrir is still going; let it reach a resting point before the fixture
        // is destroyed.
        ASSERT_TRUE (p.esperar ([&] { return panel.estado().terminado || panel.estado().ajustando; }));
    }
    {
        PanelPrueba p;
        auto& panel = p.abrir();
        ASSERT_TRUE (AccesoPanel::sombraEnCamino (panel));
        // A panel that has just opened is still fading in. Setting the spring to 1 and applying it
        // makes the panel opaque and unscaled, so the pixel read below depends on the shadow
        // alone.
        AccesoPanel::aparicion (panel).valor = 1.0;
        panel.actualizarAparicion();
        // The snapshot paints synchronously, with the background shadow still pending, which
        // forces the paint code to make it itself.
        const auto foto = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        // x 364 is the middle of the 728 wide panel and y 420 lies 32 pixels above its bottom
        // edge, in the margin under the card.
        EXPECT_GT (foto.getPixelAt (364, 420).getAlpha(), 20);   // the shadow below the card
        EXPECT_TRUE (AccesoPanel::fondoTarjeta (panel).isValid());
        ASSERT_TRUE (p.esperar ([&] { return panel.estado().terminado || panel.estado().ajustando; }));
    }
}

// Calls aplicar directly with each pair of values, past the sliders, to pin down when the full
// result is copied and when the engine is called again. Intensity matters only in studio mode:
// natural with 40 and 0 is a copy, while a background of 0.5 already needs a remix in studio mode.
TEST (PanelResolve, AplicarEligeCopiaOMezcla)
{
    struct Caso { const char* modo; double intensidad, fondo; const char* esperado; };
    const Caso casos[] = {
        { "estudio", 100, 0, "resultado" }, { "natural", 40, 0, "resultado" }, { "estudio", 99, 0, "mezcla" },
        { "natural", 100, 1, "mezcla" }, { "natural", 40, 1, "mezcla" }, { "estudio", 100, 0.5, "mezcla" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.modo) + " " + juce::String (c.intensidad) + " " + juce::String (c.fondo));
        PanelPrueba p;
        p.usuario.variables.poner ("VELORA_ESTUDIO_MODO", c.modo);
        auto& panel = p.abrir();
        ASSERT_TRUE (p.esperarAjuste());
        panel.aplicar (c.intensidad, c.fondo);
        ASSERT_TRUE (p.esperarFin());
        EXPECT_TRUE (panel.estado().exito);
        EXPECT_EQ (bytes (p.clip), bytes (p.copias().getChildFile (juce::String (c.esperado) + ".wav")));

        const auto lineas = p.lineasDeMando();
        // The engine leaves one command line per launch: the enhancement first and the remix, if
        // there is one, second. A copy therefore shows as a single line. The assertion also guards
        // the indexing of lineas[1].
        ASSERT_EQ (lineas.size(), juce::String (c.esperado) == "mezcla" ? 2 : 1);
        if (lineas.size() == 2)
        {
            // The values reach the engine unchanged, in natural mode too.
            EXPECT_EQ (lineas[1][5], juce::String (c.intensidad, 1));
            // One decimal is part of the format: 1 is passed as "1.0" and 0.5 as "0.5".
            EXPECT_EQ (lineas[1][7], juce::String (c.fondo, 1));
        }
    }
}

// Pins the remix command that the panel and the engine agree on: the order of the arguments, the
// number format and the output path inside the adjust folder.
TEST (PanelResolve, LaMezclaLlevaSusTreceArgumentos)
{
    PanelPrueba p;
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());
    // Taken before applying, because the folder is removed by the end of the run. Only its path is
    // needed afterwards.
    const auto carpeta = AccesoPanel::carpetaAjuste (panel);
    // Any value other than 100 would do; it keeps the panel from copying the full result without a
    // second launch.
    AccesoPanel::deslizadorIntensidad (panel).setValue (37, juce::sendNotificationSync);
    panel.pulsarAplicar();
    ASSERT_TRUE (p.esperarFin());

    const auto lineas = p.lineasDeMando();
    ASSERT_EQ (lineas.size(), 2);
    const auto& mezcla = lineas[1];
    // The engine's own argv starts at the script: "/usr/bin/nice", "-n", "10", the interpreter and "-I" come first.
    ASSERT_EQ (mezcla.size(), 13 - 5);
    // The remix job is still held after the run has finished, so its full command can be read. The
    // null check has to come before the dereference.
    ASSERT_NE (AccesoPanel::trabajoMezcla (panel), nullptr);
    // The full command has 13 arguments. Taking away the 5 that come before the script leaves the
    // 8 the engine saw: script, output, "--mezclar", folder and two option pairs.
    EXPECT_EQ (AccesoPanel::trabajoMezcla (panel)->argumentos().size(), 13);
    EXPECT_EQ (mezcla[1], carpeta.getChildFile ("mezcla.wav").getFullPathName());
    EXPECT_EQ (mezcla[2], "--mezclar");
    EXPECT_EQ (mezcla[3], carpeta.getFullPathName());
    EXPECT_EQ (mezcla[4], "--intensidad");
    EXPECT_EQ (mezcla[5], "37.0");
    EXPECT_EQ (mezcla[6], "--fondo");
    EXPECT_EQ (mezcla[7], "0.0");
    EXPECT_EQ (bytes (p.clip), bytes (p.copias().getChildFile ("mezcla.wav")));
}

// The engine succeeds and only the saving fails. Without stems there is no adjust screen, so the
// run goes straight to the delivery that must fail cleanly.
TEST (PanelResolve, DestinoQueNoSePuedeEscribir)
{
    PanelPrueba p ("sin-pistas");
    const auto carpeta = p.usuario.archivo ("guardados");
    carpeta.createDirectory();
    const auto destino = carpeta.getChildFile ("toma (Velora Voice).wav");

    auto& panel = p.abrir (destino);
    // The folder becomes read-only after the panel has opened and before the delivery. As this
    // object is declared after p, its destructor runs before the fixture's.
    SoloLectura soloLectura (carpeta);
    if (! soloLectura.activa())
        GTEST_SKIP() << "this file system lets the test user write into any folder";

    ASSERT_TRUE (p.esperarFin());
    EXPECT_FALSE (panel.estado().exito);
    // A failure and a cancellation both leave the clip alone but are separate states with their
    // own titles, so both flags are checked.
    EXPECT_FALSE (panel.estado().fueCancelado);
    // The reason has no full stop of its own; the second part brings the stop, the line break and
    // the reassurance about the clip.
    EXPECT_EQ (panel.estado().resumen, texto ("No se pudo guardar el resultado", "Couldn't save the result")
                                  + texto (".\nEl clip quedó como estaba.", ".\nThe clip was left as it was."));
    EXPECT_EQ (panel.tituloEstado(), texto ("No se pudo mejorar", "Couldn't enhance it"));
    EXPECT_FALSE (destino.exists());
    EXPECT_EQ (temporalesEn (destino.getParentDirectory()), 0);
    EXPECT_EQ (bytes (p.clip), p.original);   // the clip itself untouched
    EXPECT_EQ (p.carpetasDeAjuste(), 0);
    // Revealing belongs to a successful delivery to a separate file, so a failed one must not ask
    // for it.
    EXPECT_TRUE (p.revelados.isEmpty());
}

// With a destination of its own the result is saved there, the clip keeps its bytes, the summary
// names the file and the file is revealed once.
TEST (PanelResolve, DestinoAparteSeGuardaYSeMuestra)
{
    PanelPrueba p;
    const auto destino = p.usuario.archivo ("clips/toma (Velora Voice).wav");
    auto& panel = p.abrir (destino);
    ASSERT_TRUE (p.esperarAjuste());
    // The sliders are left at their neutral values, so the delivered file comes from the full
    // result and not from a remix.
    panel.pulsarAplicar();
    ASSERT_TRUE (p.esperarFin());

    EXPECT_EQ (panel.estado().resumen, texto ("Guardado: ", "Saved: ") + "toma (Velora Voice).wav");
    // Compared apart from the mark, since a separate file carries it and would not match the
    // engine's output byte for byte.
    EXPECT_TRUE (igualSalvoMarca (destino, p.copias().getChildFile ("resultado.wav"))) << "the engine's result with the app's mark";
    EXPECT_EQ (bytes (p.clip), p.original);
    ASSERT_EQ (p.revelados.size(), 1);
    EXPECT_EQ (p.revelados[0], destino);
}

// The engine is asked for the same format as the clip: an .aif clip must lead to an output path
// ending in .aif.
TEST (PanelResolve, ClipAifDaResultadoAif)
{
    PanelPrueba p ("sin-pistas");
    const auto aif = p.usuario.archivo ("clips/toma.aif");
    escribirAiff (aif, 24000);
    // The empty first argument means no separate destination, so the result goes back onto the
    // clip.
    p.abrir ({}, aif);
    ASSERT_TRUE (p.esperarFin());

    const auto lineas = p.lineasDeMando();
    ASSERT_EQ (lineas.size(), 1);
    const int i = lineas[0].indexOf ("--salida");
    // indexOf gives -1 when the option is absent, and then i + 1 would read the script's own entry
    // as if it were the path.
    ASSERT_GE (i, 0);
    EXPECT_EQ (juce::File (lineas[0][i + 1]).getFileName(), "resultado.aif");
    EXPECT_TRUE (p.panel->estado().exito);
}

//==============================================================================
TEST (PanelResolve, CancelarDuranteElMotor)
{
    // The slow engine leaves time to cancel while it works, and switching asking off keeps the
    // adjust screen out of the way.
    PanelPrueba p ("lento");
    p.usuario.variables.poner ("VELORA_ESTUDIO_AJUSTAR", "0");
    auto& panel = p.abrir();
    // Progress beyond 0.1 proves that the engine is really running, so Esc meets a live job and
    // not one that is still starting.
    ASSERT_TRUE (p.esperar ([&] { return AccesoPanel::ultimoProgreso (panel) > 0.1; }));

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Cancelling is a request: the button is disabled to prevent a second one, and the panel is
    // finished only when the job has actually ended.
    EXPECT_FALSE (AccesoPanel::botonCancelar (panel).isEnabled());
    EXPECT_FALSE (panel.estado().terminado);

    ASSERT_TRUE (p.esperarFin());
    EXPECT_TRUE (panel.estado().fueCancelado);
    EXPECT_FALSE (panel.estado().exito);
    // The same button comes back with a new role, closing the panel, so it must be enabled again.
    EXPECT_TRUE (AccesoPanel::botonCancelar (panel).isEnabled());
    EXPECT_EQ (AccesoPanel::botonCancelar (panel).getButtonText(), texto ("Cerrar", "Close"));
    EXPECT_EQ (panel.tituloEstado(), texto ("Cancelado", "Canceled"));
    EXPECT_EQ (panel.estado().resumen, quedo());
    EXPECT_EQ (bytes (p.clip), p.original);
    EXPECT_FALSE (panel.estado().cerrando);   // a cancelled panel stays until the user closes it
}

TEST (PanelResolve, TeclasYCierre)
{
    PanelPrueba p ("grande");
    auto& panel = p.abrir();

    // Return and Space are not consumed outside the adjust screen.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));

    ASSERT_TRUE (p.esperarAjuste());
    // Only Return without modifiers applies; with Shift it is not consumed and the screen stays as
    // it is.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // Applying: Esc and the button do nothing.
    ASSERT_TRUE (panel.estado().aplicando);
    // Esc counts as handled although it does nothing here, so the key does not travel on to
    // another handler while the file is being delivered.
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (panel.estado().aplicando);
    EXPECT_FALSE (panel.estado().cerrando);
    EXPECT_FALSE (AccesoPanel::botonCancelar (panel).isEnabled());

    ASSERT_TRUE (p.esperarFin());
    ASSERT_TRUE (panel.estado().exito);
    int cierres = 0;
    panel.ponerAlCerrar ([&cierres] { ++cierres; });

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (panel.estado().cerrando);
    // Closing starts by sending the appearance spring towards 0; the close callback comes later,
    // at the end of the fade.
    EXPECT_EQ (AccesoPanel::aparicion (panel).objetivo, 0.0);
    AccesoPanel::aparicion (panel).objetivo = 0.5;   // a marker: a second Esc must not set it again
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (AccesoPanel::aparicion (panel).objetivo, 0.5);
    // The marker has to be undone: with a target of 0.5 the panel would settle half visible and
    // the close request would never come.
    AccesoPanel::aparicion (panel).objetivo = 0.0;

    ASSERT_TRUE (p.esperar ([&] { return cierres > 0; }, 3000));
    EXPECT_TRUE (AccesoPanel::salidaPedida (panel));
    // The 2600 ms timer fires after the user closed: nothing more happens.
    p.esperar ([] { return false; }, 2800);
    EXPECT_EQ (cierres, 1);
    EXPECT_EQ (AccesoPanel::aparicion (panel).objetivo, 0.0);
}

TEST (PanelResolve, ExitoSeCierraSoloYElTemporizadorSinPanelNoHaceNada)
{
    {
        PanelPrueba p;
        p.usuario.variables.poner ("VELORA_ESTUDIO_AJUSTAR", "0");
        auto& panel = p.abrir();
        int cierres = 0;
        panel.ponerAlCerrar ([&cierres] { ++cierres; });
        ASSERT_TRUE (p.esperarFin());
        // Success leaves the panel open at first, so the user can read the summary before it goes.
        EXPECT_FALSE (panel.estado().cerrando);
        ASSERT_TRUE (p.esperar ([&] { return cierres > 0; }, 5000));   // 2600 ms, then the fade
        EXPECT_TRUE (panel.estado().cerrando);
        // The callback comes when the fade is practically over, below 0.02, and does not wait for
        // the spring to reach exactly 0.
        EXPECT_LT (AccesoPanel::aparicion (panel).valor, 0.02);
    }
    {
        PanelPrueba p;
        p.usuario.variables.poner ("VELORA_ESTUDIO_AJUSTAR", "0");
        p.abrir();
        ASSERT_TRUE (p.esperarFin());
        // The timer is still pending when the panel is destroyed. Waiting past its 2600 ms shows
        // that the late callback does not touch the panel that is gone.
        p.panel.reset();   // gone before its timer fires
        p.esperar ([] { return false; }, 2800);
    }
}

TEST (PanelResolve, SinProcesarNoSeCierraSolo)
{
    PanelPrueba p;
    // Passing false builds a panel that starts no job. The empty destination resolves to the clip
    // itself, which is why the summary below is the one for a replaced clip.
    PanelResolve panel (p.clip, false, {});
    EXPECT_EQ (panel.archivoDestino(), p.clip);
    // Reports success by hand. The automatic closing belongs to panels that process a clip, so
    // this one has to stay open past the timer's time.
    panel.terminar (true, {});
    EXPECT_EQ (panel.estado().resumen, sobreClip());
    p.esperar ([] { return false; }, 2800);
    EXPECT_FALSE (panel.estado().cerrando);
    EXPECT_EQ (AccesoPanel::trabajo (panel), nullptr);
}

TEST (PanelResolve, SinMotorDiceQueEjecutar)
{
    PanelPrueba p;
    // The installer exists while the Python path below does not, so the panel can name the exact
    // command to run.
    const auto instalar = p.usuario.crear ("sistema/Velora Voz/Estudio/instalar");
    p.usuario.variables.poner ("VELORA_ESTUDIO_PYTHON", p.usuario.archivo ("no-hay/python3").getFullPathName().toStdString());
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarFin());
    EXPECT_FALSE (panel.estado().exito);
    // No job is created when the engine is missing: the panel goes directly to its failed state
    // with the instructions.
    EXPECT_EQ (AccesoPanel::trabajo (panel), nullptr);
    EXPECT_TRUE (panel.estado().resumen.contains (texto ("Falta el paquete Estudio. Para instalarlo, ejecuta: '",
                                                "The Studio package is missing. To install it, run: '")
                                         + instalar.getFullPathName() + "'")) << panel.estado().resumen;
    EXPECT_EQ (p.original, [&] { juce::MemoryBlock m; p.clip.loadFileAsData (m); return m; }());
}

// Maps the engine's stage texts to the step shown. Joining with the high frequencies moves on to
// step 2 only in studio mode; in natural mode it stays in step 1.
TEST (PanelResolve, PasosPorEtapa)
{
    struct Caso { const char* modo; const char* etapa; int paso; };
    const Caso casos[] = {
        { "natural", "Cargando el modelo", 1 }, { "natural", "Regenerando la voz", 1 }, { "natural", "Uniendo con los agudos", 1 },
        { "estudio", "Cargando el modelo", 1 }, { "estudio", "Regenerando la voz", 1 }, { "estudio", "Uniendo con los agudos", 2 },
        { "estudio", "limpiando", 0 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.modo) + " " + c.etapa);
        PanelPrueba p;
        p.usuario.variables.poner ("VELORA_ESTUDIO_MODO", c.modo);
        PanelResolve panel (p.clip, false, {});
        // Starting from 1, the rows that expect 0 and 2 show a stage moving the step, and the rows
        // that expect 1 show it staying there.
        AccesoPanel::pasoActual (panel) = 1;
        panel.recibirEtapa (c.etapa);
        EXPECT_EQ (AccesoPanel::pasoActual (panel), c.paso);
    }

    PanelPrueba p;
    PanelResolve panel (p.clip, false, {});
    // The text has a character outside ASCII, so it is decoded explicitly as UTF-8 to match what
    // the panel compares.
    panel.recibirEtapa (juce::String::fromUTF8 ("Esperando a que termine el otro clip…"));
    EXPECT_TRUE (panel.estado().esperando);
    EXPECT_EQ (panel.tituloEstado(), texto ("En espera", "Waiting"));
    // The first progress after the wait means that it is this clip's turn, so the waiting state
    // ends without a stage message.
    panel.recibirProgreso (0.3);
    EXPECT_FALSE (panel.estado().esperando);
    EXPECT_EQ (AccesoPanel::ultimoProgreso (panel), 0.3);
    // Progress never goes backwards: 0.2 after 0.3 is ignored and the bar stays at 0.3.
    panel.recibirProgreso (0.2);
    EXPECT_EQ (AccesoPanel::ultimoProgreso (panel), 0.3);
    // This message is no stage but a remark about the result, so it is kept, translated, as the
    // notice.
    panel.recibirEtapa (juce::String::fromUTF8 ("El guardián usó la versión natural en 2 s del clip."));
    EXPECT_EQ (AccesoPanel::aviso (panel), traducirEtapa (juce::String::fromUTF8 ("El guardián usó la versión natural en 2 s del clip.")));
}

//==============================================================================
TEST (PanelAjuste, NaturalEsconderIntensidad)
{
    PanelPrueba p;
    p.usuario.variables.poner ("VELORA_ESTUDIO_MODO", "natural");
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());

    EXPECT_FALSE (AccesoPanel::deslizadorIntensidad (panel).isVisible());
    EXPECT_TRUE (AccesoPanel::deslizadorFondo (panel).isVisible());
    // With the intensity slider hidden, the background slider takes a place further left, at x
    // 156; in studio mode it sits at 462.
    EXPECT_EQ (AccesoPanel::deslizadorFondo (panel).getBounds(), juce::Rectangle<int> (156, 258, 146, 28));
    // The button stands at x 414 while the adjust screen is shown and moves to 540 when the run
    // ends: 126 pixels, its own width of 116 plus 10.
    EXPECT_EQ (AccesoPanel::botonCancelar (panel).getBounds(), juce::Rectangle<int> (414, 348, 116, 34));
    // The preview must sound like what will be delivered, so in natural mode the mixer stays at
    // full intensity.
    EXPECT_EQ (AccesoPanel::previa (panel)->mezclador->intensidad.load(), 1.0f);

    AccesoPanel::deslizadorIntensidad (panel).setValue (30, juce::sendNotificationSync);   // hidden: it must not count
    AccesoPanel::deslizadorFondo (panel).setValue (0, juce::sendNotificationSync);
    panel.pulsarAplicar();
    ASSERT_TRUE (p.esperarFin());
    // No remix: the clip is the engine's whole result.
    EXPECT_EQ (p.lineasDeMando().size(), 1);
    EXPECT_EQ (bytes (p.clip), bytes (p.copias().getChildFile ("resultado.wav")));
    // Only the value the user could see is saved. Storing the hidden intensity would change a
    // later run in studio mode.
    EXPECT_FALSE (leerPreferencias().hasProperty ("intensidad"));
    EXPECT_EQ (static_cast<double> (leerPreferencias()["fondo"]), 0.0);
    EXPECT_EQ (AccesoPanel::botonCancelar (panel).getBounds(), juce::Rectangle<int> (540, 348, 116, 34));
}

TEST (PanelAjuste, ValoresGuardadosYDobleClic)
{
    PanelPrueba p;
    // Saved before opening, because the sliders take their starting values from the preferences
    // when the adjust screen appears.
    guardarPreferencia ("intensidad", 70);
    guardarPreferencia ("fondo", 25);
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());

    EXPECT_EQ (AccesoPanel::deslizadorIntensidad (panel).getValue(), 70.0);
    EXPECT_EQ (AccesoPanel::deslizadorFondo (panel).getValue(), 25.0);
    EXPECT_EQ (AccesoPanel::deslizadorFondo (panel).getBounds(), juce::Rectangle<int> (462, 258, 146, 28));
    auto& mezclador = *AccesoPanel::previa (panel)->mezclador;
    // The sliders run from 0 to 100 and the mixer from 0 to 1, so 70 becomes 0.7 and 25 becomes
    // 0.25.
    EXPECT_FLOAT_EQ (mezclador.intensidad.load(), 0.7f);
    EXPECT_FLOAT_EQ (mezclador.fondo.load(), 0.25f);

    // A double click returns each slider to its neutral value, 100 and 0, and must reach the mixer
    // as well, so that the preview follows.
    AccesoPanel::deslizadorIntensidad (panel).mouseDoubleClick (eventoRaton (AccesoPanel::deslizadorIntensidad (panel), 20, 14, 2));
    AccesoPanel::deslizadorFondo (panel).mouseDoubleClick (eventoRaton (AccesoPanel::deslizadorFondo (panel), 20, 14, 2));
    EXPECT_EQ (AccesoPanel::deslizadorIntensidad (panel).getValue(), 100.0);
    EXPECT_EQ (AccesoPanel::deslizadorFondo (panel).getValue(), 0.0);
    EXPECT_FLOAT_EQ (mezclador.intensidad.load(), 1.0f);
    EXPECT_FLOAT_EQ (mezclador.fondo.load(), 0.0f);
}

// Checks how a mouse position becomes a playback position. The timeline starts at x 136 and is 508
// pixels wide, and the preview has 4000 samples.
TEST (PanelAjuste, BusquedaEnLaLineaDeTiempo)
{
    PanelPrueba p;
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());
    auto& mezclador = *AccesoPanel::previa (panel)->mezclador;
    ASSERT_EQ (mezclador.muestras, 4000);

    // A value that no click would produce, so the check after the click shows that the position
    // was left alone.
    mezclador.posicion = 1234;
    panel.mouseDown (eventoRaton (panel, 100, 200));   // left of the band: drags the window
    EXPECT_FALSE (AccesoPanel::buscando (panel));
    EXPECT_EQ (mezclador.posicion.load(), 1234);

    panel.mouseDown (eventoRaton (panel, 136, 200));
    EXPECT_TRUE (AccesoPanel::buscando (panel));
    EXPECT_EQ (mezclador.posicion.load(), 0);

    panel.mouseDrag (eventoRaton (panel, 390, 200));
    // 390 - 136 = 254 pixels, half of 508, which gives sample 2000.
    EXPECT_EQ (mezclador.posicion.load(), static_cast<juce::int64> (254.0 / 508.0 * 4000.0));

    panel.mouseDown (eventoRaton (panel, 650, 200));
    // x 650 lies past the end of the timeline at 644 but still starts a search; the position is
    // clamped to the last sample.
    EXPECT_EQ (mezclador.posicion.load(), 4000);

    panel.mouseDown (eventoRaton (panel, 400, 300));   // below the band
    EXPECT_FALSE (AccesoPanel::buscando (panel));
    // The margin around the card lets clicks through, while a point just inside its corner belongs
    // to the panel.
    EXPECT_FALSE (panel.hitTest (30, 200));
    EXPECT_TRUE (panel.hitTest (44, 44));
}

// Opens an audio output: run with the other audio tests, one at a time.
TEST (EscuchaPanel, EspacioYElIconoDelBoton)
{
    PanelPrueba p;
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());
    auto& mezclador = *AccesoPanel::previa (panel)->mezclador;
    auto icono = [&] { return AccesoPanel::botonReproducir (panel).getProperties()["icono"].toString(); };
    // Advances the panel by one frame of 1/60 s by hand. The button's icon is brought up to date
    // in fotograma, so each change needs a frame before it can be seen.
    auto frame = [&] { panel.fotograma (AccesoPanel::ultimoFotograma (panel) + 1.0 / 60.0); };

    EXPECT_EQ (icono(), "play");
    panel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (mezclador.sonando.load());
    frame();
    EXPECT_EQ (icono(), "pausa");
    EXPECT_EQ (AccesoPanel::botonReproducir (panel).getTitle(), texto ("Pausa", "Pause"));

    panel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_FALSE (mezclador.sonando.load());
    frame();
    EXPECT_EQ (icono(), "play");

    // After the end: playback stopped by itself, the icon follows, and Space starts again from the top.
    mezclador.posicion = mezclador.muestras;
    // Sets the mixer by hand to playing at its end and then to stopped, as if the sound had run
    // out, so the test does not have to play the whole preview.
    mezclador.sonando = true;
    frame();
    EXPECT_EQ (icono(), "pausa");
    mezclador.sonando = false;
    frame();
    EXPECT_EQ (icono(), "play");
    EXPECT_EQ (AccesoPanel::botonReproducir (panel).getTitle(), texto ("Reproducir", "Play"));
    panel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (mezclador.sonando.load());
    // Space at the end rewinds before it plays; otherwise there would be nothing left to hear.
    EXPECT_EQ (mezclador.posicion.load(), 0);
}

TEST (PanelAjuste, OirElOriginal)
{
    PanelPrueba p;
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());
    auto& mezclador = *AccesoPanel::previa (panel)->mezclador;
    EXPECT_EQ (AccesoPanel::revelado (panel).objetivo, 1.0);

    // triggerClick is delivered later through the message queue, so the new toggle state has to be
    // waited for.
    AccesoPanel::botonOriginal (panel).triggerClick();
    ASSERT_TRUE (p.esperar ([&] { return AccesoPanel::botonOriginal (panel).getToggleState(); }, 2000));
    EXPECT_TRUE (mezclador.soloOriginal.load());
    // Hearing the original also withdraws the enhanced picture: the reveal spring heads for 0, and
    // back to 1 on the second click.
    EXPECT_EQ (AccesoPanel::revelado (panel).objetivo, 0.0);

    AccesoPanel::botonOriginal (panel).triggerClick();
    ASSERT_TRUE (p.esperar ([&] { return ! AccesoPanel::botonOriginal (panel).getToggleState(); }, 2000));
    EXPECT_FALSE (mezclador.soloOriginal.load());
    EXPECT_EQ (AccesoPanel::revelado (panel).objetivo, 1.0);
}

// Choosing another cleaner throws the current round away and runs the engine again on the same
// clip, with a new folder and the choice saved.
TEST (PanelAjuste, OtroLimpiadorReiniciaLaRonda)
{
    PanelPrueba p;
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());
    const auto vieja = AccesoPanel::carpetaAjuste (panel);
    ASSERT_TRUE (vieja.isDirectory());
    // A disabled button would ignore the click and leave the test waiting for a restart that
    // cannot come.
    ASSERT_TRUE (AccesoPanel::botonesLimpiador (panel)[1].isEnabled());
    EXPECT_TRUE (AccesoPanel::botonesLimpiador (panel)[0].getToggleState());

    AccesoPanel::botonesLimpiador (panel)[0].triggerClick();   // the cleaner already in use: nothing happens
    // The click arrives asynchronously, so a short wait is needed before one can say that nothing
    // happened.
    p.esperar ([] { return false; }, 100);
    EXPECT_TRUE (panel.estado().ajustando);

    AccesoPanel::botonesLimpiador (panel)[1].triggerClick();
    ASSERT_TRUE (p.esperar ([&] { return ! panel.estado().ajustando; }, 2000));
    EXPECT_EQ (panel.tituloEstado(), texto ("Mejorando la voz", "Enhancing the voice"));
    EXPECT_EQ (AccesoPanel::pasoActual (panel), 0);
    // The stems of the old round go as soon as the new one starts, so two sets are never kept at
    // once.
    EXPECT_FALSE (vieja.exists());
    EXPECT_TRUE (p.registroTiene ("limpiador cambiado en el panel: v1"));
    EXPECT_EQ (leerPreferencias()["limpiador"].toString(), "v1");
    EXPECT_FALSE (AccesoPanel::botonAplicar (panel).isVisible());

    ASSERT_TRUE (p.esperarAjuste());
    EXPECT_NE (AccesoPanel::carpetaAjuste (panel), vieja);
    const auto lineas = p.lineasDeMando();
    ASSERT_EQ (lineas.size(), 2);
    // The first launch had no saved choice and passes no option; the second takes "v1" from the
    // choice just made.
    EXPECT_FALSE (lineas[0].contains ("--limpiador"));
    EXPECT_EQ (lineas[1][lineas[1].indexOf ("--limpiador") + 1], "v1");
}

TEST (PanelAjuste, AplicarSinPreguntarGuardaLasPreferencias)
{
    PanelPrueba p;
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());
    AccesoPanel::deslizadorIntensidad (panel).setValue (80, juce::sendNotificationSync);
    AccesoPanel::deslizadorFondo (panel).setValue (10, juce::sendNotificationSync);
    // Set without notification: the panel reads the box when applying and does not depend on its
    // click handler.
    AccesoPanel::noPreguntar (panel).setToggleState (true, juce::dontSendNotification);
    panel.pulsarAplicar();
    ASSERT_TRUE (p.esperarFin());

    const auto prefs = leerPreferencias();
    EXPECT_FALSE (static_cast<bool> (prefs["ajustar"]));
    EXPECT_EQ (static_cast<double> (prefs["intensidad"]), 80.0);
    EXPECT_EQ (static_cast<double> (prefs["fondo"]), 10.0);

    // The next clip goes straight to applying the stored values.
    p.panel.reset();
    p.capturado.lineas.clear();
    auto& siguiente = p.abrir();
    EXPECT_TRUE (p.registroTiene ("ajuste: automatico"));
    ASSERT_TRUE (p.esperarFin());
    EXPECT_TRUE (siguiente.estado().exito);
}

TEST (PanelAjuste, EnUnaCapturaNoSeGuardanPreferencias)
{
    PanelPrueba p;
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());
    // Set only once the adjust screen is up, so it must be looked up when applying. The box is
    // ticked too, and still no preferences file may appear.
    p.usuario.variables.poner ("VELORA_ESTUDIO_CAPTURA", p.usuario.archivo ("x.png").getFullPathName().toStdString());
    AccesoPanel::noPreguntar (panel).setToggleState (true, juce::dontSendNotification);
    panel.pulsarAplicar();
    ASSERT_TRUE (p.esperarFin());
    EXPECT_FALSE (archivoPreferencias().existsAsFile());
}

TEST (PanelAjuste, CancelarDejaElClipYBorraLaCarpeta)
{
    PanelPrueba p;
    auto& panel = p.abrir();
    ASSERT_TRUE (p.esperarAjuste());
    const auto carpeta = AccesoPanel::carpetaAjuste (panel);
    // The engine has already finished on this screen, so cancelling completes before keyPressed
    // returns; there is no job to wait for as there is in the middle of the engine's work.
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (panel.estado().terminado);
    EXPECT_TRUE (panel.estado().fueCancelado);
    EXPECT_EQ (panel.estado().resumen, quedo());
    // The preview must be released along with its folder, since it plays from the stems kept
    // there.
    EXPECT_EQ (AccesoPanel::previa (panel), nullptr);
    EXPECT_FALSE (AccesoPanel::botonAplicar (panel).isVisible());
    EXPECT_FALSE (carpeta.exists());
    EXPECT_EQ (bytes (p.clip), p.original);
}

//==============================================================================
TEST (PanelResolve, FotogramasResortesYMovimientoReducido)
{
    PanelPrueba p;
    // Without a job the test can move the springs itself, giving each frame's time in seconds.
    PanelResolve panel (p.clip, false, {});
    EXPECT_EQ (AccesoPanel::aparicion (panel).objetivo, 1.0);
    EXPECT_EQ (AccesoPanel::aparicion (panel).periodo, 0.38);
    EXPECT_EQ (AccesoPanel::progreso (panel).periodo, 0.55);
    EXPECT_EQ (AccesoPanel::revelado (panel).periodo, 0.7);
    EXPECT_EQ (AccesoPanel::hecho (panel).periodo, 0.35);
    EXPECT_EQ (panel.getWidth(), 728);
    EXPECT_EQ (panel.getHeight(), 452);

    // A long stall counts as 0.05 s; a frame with no time passing changes nothing.
    AccesoPanel::ultimoFotograma (panel) = 10.0;
    AccesoPanel::progreso (panel).objetivo = 0.5;
    // A copy of the spring, advanced by 0.05 s, serves as the reference: the jump from 10.0 to
    // 20.0 must give the same value and not ten seconds of movement.
    Resorte esperado = AccesoPanel::progreso (panel);
    esperado.avanzar (0.05, false);
    panel.fotograma (20.0);
    EXPECT_DOUBLE_EQ (AccesoPanel::progreso (panel).valor, esperado.valor);
    const double antes = AccesoPanel::aparicion (panel).valor;
    panel.fotograma (20.0);
    EXPECT_EQ (AccesoPanel::aparicion (panel).valor, antes);

    // The panel grows in with its fade: scale 0.96 + 0.04 × appearance about its centre.
    EXPECT_GT (AccesoPanel::aparicion (panel).valor, 0.0);
    EXPECT_LT (AccesoPanel::aparicion (panel).valor, 1.0);
    EXPECT_NEAR (panel.getTransform().mat00, 0.96 + 0.04 * AccesoPanel::aparicion (panel).valor, 1e-6);
    EXPECT_NEAR (panel.getAlpha(), AccesoPanel::aparicion (panel).valor, 0.01);
    // 364 and 226 are half of 728 and 452. The centre has to stay put under the scaling, or the
    // window would appear to slide while it grows.
    const auto centro = juce::Point<float> (364.0f, 226.0f).transformedBy (panel.getTransform());
    EXPECT_NEAR (centro.x, 364.0f, 1e-3f);
    EXPECT_NEAR (centro.y, 226.0f, 1e-3f);

    // Reduced motion: progress, reveal and mark jump, the appearance still springs, and nothing scales.
    AccesoPanel::movimientoReducido (panel) = true;
    AccesoPanel::progreso (panel).objetivo = 0.8;
    AccesoPanel::hecho (panel).objetivo = 1.0;
    // One step of 16 ms, far too short for a spring to arrive, so reaching the exact targets
    // proves that these values jumped.
    panel.fotograma (20.016);
    EXPECT_EQ (AccesoPanel::progreso (panel).valor, 0.8);
    EXPECT_EQ (AccesoPanel::hecho (panel).valor, 1.0);
    EXPECT_LT (AccesoPanel::aparicion (panel).valor, 1.0);
    EXPECT_EQ (panel.getTransform().mat00, 1.0f);

    // The fade out ends in exactly one close request.
    int cierres = 0;
    panel.ponerAlCerrar ([&cierres] { ++cierres; });
    panel.cancelarOCerrar();   // no job: straight to closing
    EXPECT_TRUE (panel.estado().cerrando);
    double t = 20.016;
    // 200 frames at 1/60 s are about 3.3 s, well beyond the end of the fade, so a request repeated
    // on each later frame would show in the count.
    for (int i = 0; i < 200; ++i)
        panel.fotograma (t += 1.0 / 60.0);
    EXPECT_EQ (cierres, 1);
    EXPECT_TRUE (AccesoPanel::salidaPedida (panel));
}

// The engine's report takes the summary's second line when no note needs it; a note keeps its place and the
// figures stay in the log.
TEST (PanelResolve, ElInformeEnElResumenSiCabe)
{
    const juce::String informe = R"({"version": 1, "ruido_pausas_db": [-41.2, -78.4], "habla_db": [-27.3, -16.2], )"
                                 R"("sonoridad_lufs": -16.0, "pico_dbtp": -1.0, "objetivo_lufs": -16, "objetivo_alcanzado": true})";
    // The expected figures come from the application's own formatter, so this test checks where
    // they appear and leaves their wording aside.
    const auto figuras = textoInforme (*leerInforme (informe.toStdString()));
    for (const auto* palabras : { "", "aviso" })
    {
        SCOPED_TRACE (palabras);
        PanelPrueba p (palabras);
        // Hands the report to the engine before the run; the panel has to pick it up from there
        // and format it.
        p.usuario.variables.poner ("VELORA_PRUEBA_INFORME", informe.toStdString());
        const auto destino = p.usuario.archivo ("clips/toma (Velora Voice).wav");
        auto& panel = p.abrir (destino);
        ASSERT_TRUE (p.esperarAjuste());
        panel.pulsarAplicar();
        ASSERT_TRUE (p.esperarFin());
        const auto resumen = panel.estado().resumen;
        EXPECT_TRUE (resumen.startsWith (texto ("Guardado: ", "Saved: ") + "toma (Velora Voice).wav\n")) << resumen;
        // The figures are present exactly when no words were given. With "aviso" the notice has
        // the second line and the figures are left out.
        EXPECT_EQ (resumen.contains (figuras), juce::String (palabras).isEmpty()) << resumen;
        // Two lines in both cases: the saved file's name and then either the figures or the
        // notice.
        EXPECT_EQ (juce::StringArray::fromLines (resumen).size(), 2) << "two lines at most";
    }
}
