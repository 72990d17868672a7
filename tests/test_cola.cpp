/*
 * Drops clips on the main panel by calling filesDropped directly and checks how its queue runs
 * them: order, result names, status text, failures, reports and the hand-over to an adjust screen.
 * Each test builds a Cola first and gets its panel from it; the script and environment variables
 * set through the fixture decide what the engine does and which options it declares. A drop starts
 * a clip, or hands it over, inside the call, so the tests read the job and the pending list right
 * after it. Later steps arrive while the test waits with esperarHasta or runs the message loop.
 * Reveals are collected in revelados, where a queue that delivered something adds one entry when
 * it empties, so its size also tells when a run has ended.
 */
#include "ajustes/Idioma.h"
#include "ajustes/Preferencias.h"
#include "archivos/MarcaResultado.h"
#include "aspecto/Aspecto.h"
#include "motor/FormatoResultado.h"
#include "motor/Informe.h"
#include "motor/MotorServido.h"
#include "motor/Trabajo.h"
#include "panel_principal/PanelPrincipal.h"
#include "tests/MotorPrueba.h"
#include "tests/Pintura.h"

#include "tests/CopiaDelMotor.h"
#include "tests/AnotadoPorMotores.h"

#include <gtest/gtest.h>

namespace
{
    // The script every Cola starts with: a run that succeeds and reports progress and a stage on
    // the way. Tests that need a failure, a hang or a report replace it through m.guion.
    const char* guionBueno = "di PROGRESO 0.5\ndi ETAPA Limpiando el audio\nduerme 0.15\naudio\ndi LISTO";

    // The main panel with the scripted test engine; results the panel reveals are recorded.
    struct Cola
    {
        // Adjusting is switched off in the saved preferences before a panel exists, so a dropped
        // clip goes to the engine unless the test asks for something else.
        Cola()
        {
            m.guion (guionBueno);
            guardarPreferencia ("ajustar", false);
        }

        // Replaces the panel's reveal action, so no file manager opens and each reveal is appended
        // to revelados. The lambda keeps a pointer to this Cola, so the Cola must outlive the
        // panel; the tests get that by declaring c before panel.
        std::unique_ptr<PanelPrincipal> crearPanel()
        {
            auto p = std::make_unique<PanelPrincipal>();
            p->revelar = [this] (const juce::File& f) { revelados.add (f); };
            return p;
        }

        // All clips share one folder, which is why a test can find the results of b and d as
        // siblings of a.
        juce::File clip (const juce::String& nombre) const    { return m.usuario.crearWav ("Mis clips/" + nombre); }

        // A copy of the test engine whose text says it can deliver stems.
        void motorConPistas()
        {
            // What an engine can do is read from its text, so appending the option's name in a
            // Python comment is enough to declare it. The copy runs like the original, and the
            // leading line break keeps the comment off the script's last line.
            const auto copia = m.usuario.crear ("paquete/motor.py", MotorPrueba::script().loadFileAsString() + "\n# --pistas\n");
            m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", copia.getFullPathName().toStdString());
        }

        // File names without their folders, in the order of the reveals, so one comparison checks
        // both how many there were and which.
        juce::StringArray nombresRevelados() const
        {
            juce::StringArray n;
            for (const auto& f : revelados)
                n.add (f.getFileName());
            return n;
        }

        // Members are built in this order and destroyed in reverse: the engine and its user
        // environment come first and go last, and porDefecto needs an aspecto that already exists.
        MotorPrueba m;
        Aspecto aspecto;
        AspectoPorDefecto porDefecto { aspecto };
        juce::Array<juce::File> revelados;
    };
}

// Three clips in one drop: one becomes the job at once, the other two stay in pendientes, and each
// leaves its own result file beside its clip.
TEST (Cola, TresClipsUnoTrasOtro)
{
    Cola c;
    auto panel = c.crearPanel();
    const auto a = c.clip ("a.wav"), b = c.clip ("b.wav"), d = c.clip ("d.wav");

    panel->filesDropped ({ a.getFullPathName(), b.getFullPathName(), d.getFullPathName() }, 0, 0);
    ASSERT_NE (panel->trabajo, nullptr) << "the first starts at once";
    // The job works on a copy of the dropped clip, so its input path is compared through
    // esCopiaDelClip and not with the path of a.
    EXPECT_TRUE (esCopiaDelClip (panel->trabajo->entrada, a)) << panel->trabajo->entrada.getFullPathName();
    EXPECT_EQ (panel->trabajo->modo, "estudio");
    EXPECT_EQ (panel->pendientes.size(), 2);
    EXPECT_TRUE (panel->barra.isVisible());
    EXPECT_EQ (panel->lineaEstado.getText(), texto ("Procesando ", "Processing ") + "a.wav" + juce::String::fromUTF8 ("…"));

    // Waits for both conditions because the checks below need the reveal recorded and the last job
    // gone. The reveal alone does not say that trabajo has been cleared.
    ASSERT_TRUE (esperarHasta ([&] { return c.revelados.size() == 1 && panel->trabajo == nullptr; }, 30000));
    // One reveal for the whole queue, once it has emptied: the last result's folder.
    EXPECT_EQ (c.nombresRevelados(), juce::StringArray ({ "d (Velora Voice).wav" }));
    EXPECT_EQ (c.revelados[0].getParentDirectory(), a.getParentDirectory());
    for (const auto* nombre : { "a (Velora Voice).wav", "b (Velora Voice).wav", "d (Velora Voice).wav" })
        EXPECT_TRUE (a.getSiblingFile (nombre).existsAsFile()) << nombre;
    // The run as a whole, not only its last clip.
    EXPECT_EQ (panel->lineaEstado.getText(), texto ("Terminado: 3 de 3 listos", "Finished: 3 of 3 done"));
    EXPECT_FALSE (panel->barra.isVisible());
    EXPECT_TRUE (panel->pendientes.isEmpty());

    // One engine at a time: every start comes after the previous end.
    const auto lineas = juce::StringArray::fromLines (c.m.tiempos().loadFileAsString().trim());
    ASSERT_EQ (lineas.size(), 6) << lineas.joinIntoString ("|");
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (lineas[i].startsWith (i % 2 == 0 ? "inicio" : "fin")) << lineas[i];
}

// The engine writes the result itself; the app adds its mark once it is there, before the queue goes on.
TEST (Cola, ElResultadoLlevaLaMarcaDeLaApp)
{
    // Uses another test engine script in place of the scripted one, so the result comes from an
    // engine that writes its own file.
    Cola c;
    c.m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT",
                                 carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").getFullPathName().toStdString());
    auto panel = c.crearPanel();
    const auto a = c.clip ("a.wav");
    panel->filesDropped ({ a.getFullPathName() }, 0, 0);
    // The reveal is the signal to look at the file: by then the mark must already be in it.
    ASSERT_TRUE (esperarHasta ([&] { return c.revelados.size() == 1; }, 20000));
    const auto resultado = a.getSiblingFile ("a (Velora Voice).wav");
    EXPECT_TRUE (tieneMarcaDeResultado (resultado));
    // Adding the mark must leave the file recognisable as a WAV from its content, not just from
    // its extension.
    EXPECT_EQ (contenedorDeDatos (resultado), Contenedor::wav);
    EXPECT_EQ (panel->cola[0].estado, ClipEnCola::Estado::listo);
}

TEST (Cola, ProgresoYEtapaEnLaLineaDeEstado)
{
    Cola c;
    // The script ends in a hang, so the job is still running when the panel is closed further
    // down.
    c.m.guion ("di PROGRESO 0.25\ndi ETAPA Limpiando el audio\nmarca MARCA\ncuelga");
    auto panel = c.crearPanel();
    const auto a = c.clip ("entrevista.wav");
    // A value left over from an earlier job. Without it the check for 0.0 below would also pass on
    // a panel that never resets its progress.
    panel->progreso = 0.9;
    panel->filesDropped ({ a.getFullPathName() }, 0, 0);
    EXPECT_DOUBLE_EQ (panel->progreso, 0.0) << "reset when the job starts";

    // The text at the start is "Procesando entrevista.wav…", with no " · ", so the separator shows
    // that the stage has arrived. The script sends its progress before the stage, so 0.25 must be
    // in place by then.
    ASSERT_TRUE (esperarHasta ([&] { return panel->lineaEstado.getText().contains (juce::String::fromUTF8 (" · ")); }, 10000));
    EXPECT_DOUBLE_EQ (panel->progreso, 0.25);
    EXPECT_TRUE (panel->lineaEstado.getText().startsWith (juce::String::fromUTF8 ("entrevista.wav · ")))
        << panel->lineaEstado.getText();

    // Closing the panel with a running engine: the engine is stopped and nothing arrives afterwards.
    const auto inicio = juce::Time::getMillisecondCounter();
    // Destroying the panel has to end the hanging engine too, and within six seconds, since this
    // happens on the message thread.
    panel.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - inicio, 6000u);
    // Gives any message still queued for the destroyed panel the chance to be delivered here,
    // where it would show.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (c.revelados.isEmpty());
}

TEST (Cola, ElMismoClipDosVecesNumeraElSegundo)
{
    Cola c;
    auto panel = c.crearPanel();
    const auto a = c.clip ("entrevista.wav");
    panel->filesDropped ({ a.getFullPathName() }, 0, 0);
    // The second drop comes while the first job runs, so it joins the same queue. That is why both
    // results end in a single reveal.
    panel->filesDropped ({ a.getFullPathName() }, 0, 0);
    EXPECT_EQ (panel->pendientes.size(), 1) << "queued twice, no duplicate removal";

    ASSERT_TRUE (esperarHasta ([&] { return c.revelados.size() == 1 && panel->trabajo == nullptr; }, 20000));
    // The first result takes the plain name and the second gets "(2)", so the earlier file is not
    // overwritten. Only the last one is revealed.
    EXPECT_EQ (c.nombresRevelados(), juce::StringArray ({ "entrevista (Velora Voice)(2).wav" }));
    EXPECT_TRUE (a.getSiblingFile ("entrevista (Velora Voice).wav").existsAsFile());
}

TEST (Cola, UnFalloSeMuestraYLaColaSigue)
{
    Cola c;
    // Reports an error and exits with code 1, so the job ends without a result.
    c.m.guion ("di ERROR RuntimeError: sin memoria\nsal 1");
    auto panel = c.crearPanel();
    const auto a = c.clip ("a.wav"), b = c.clip ("b.wav"), d = c.clip ("d.wav");

    panel->filesDropped ({ a.getFullPathName() }, 0, 0);
    ASSERT_TRUE (esperarHasta ([&] { return panel->trabajo == nullptr; }, 10000));
    const auto estado = panel->lineaEstado.getText();
    EXPECT_TRUE (estado.startsWith ("a.wav: ")) << estado;
    // "a.wav: " is 7 characters long, so a length above 8 means that at least two characters of
    // message follow the name.
    EXPECT_GT (estado.length(), 8) << "the job's message follows";
    EXPECT_TRUE (c.revelados.isEmpty());

    // A failure in the middle of a queue: the next clip still runs (its job is built after the change).
    panel->filesDropped ({ b.getFullPathName(), d.getFullPathName() }, 0, 0);
    // The order matters: b was started inside the drop with the failing script, while d is built
    // once b has ended, which needs the message loop. Changing the script before the drop would
    // let b succeed.
    c.m.guion (guionBueno);
    ASSERT_TRUE (esperarHasta ([&] { return c.revelados.size() == 1 && panel->trabajo == nullptr; }, 10000))
        << panel->lineaEstado.getText();
    EXPECT_EQ (c.nombresRevelados(), juce::StringArray ({ "d (Velora Voice).wav" })) << "nothing revealed for b";
}

// The saved adjust preference is off here, so a hand-over in studio mode can only come from the
// intensity of 80. Natural mode ignores it and runs the engine as usual.
TEST (Cola, ConIntensidad80SoloSeEntregaEnEstudio)
{
    for (bool natural : { false, true })
    {
        SCOPED_TRACE (natural ? "natural" : "estudio");
        Cola c;
        c.motorConPistas();
        c.m.usuario.variables.poner ("VELORA_ESTUDIO_INTENSIDAD", "80");
        auto panel = c.crearPanel();
        int entregas = 0;
        // Returning true accepts the clip: the panel then starts no job for it.
        panel->alAjustar = [&] (const juce::File&, const juce::File&) { ++entregas; return true; };
        (natural ? panel->botonNatural : panel->botonEstudio).setToggleState (true, juce::dontSendNotification);

        panel->filesDropped ({ c.clip ("a.wav").getFullPathName() }, 0, 0);
        EXPECT_EQ (entregas, natural ? 0 : 1);
        // Exactly one of the two happens: a job in natural mode, or a hand-over without a job in
        // studio mode.
        EXPECT_EQ (panel->trabajo != nullptr, natural);
        if (panel->trabajo != nullptr)
        {
            EXPECT_EQ (panel->trabajo->modo, "natural");
            EXPECT_TRUE (esperarHasta ([&] { return panel->trabajo == nullptr; }, 10000));
        }
    }
}

TEST (Cola, AjustarSeReleeAlEmpezarCadaClip)
{
    Cola c;
    c.motorConPistas();
    auto panel = c.crearPanel();
    int entregas = 0;
    panel->alAjustar = [&] (const juce::File&, const juce::File&) { ++entregas; return true; };
    // Establishes that the panel was built with adjusting off, so the later "on" can only come
    // from reading the preference again.
    EXPECT_FALSE (panel->botonAjustar.getToggleState());

    // Written straight to the preferences without telling the panel. The next clip must follow the
    // saved value, and the button must catch up with it.
    guardarPreferencia ("ajustar", true);   // as the adjust screen of a floating panel may do
    panel->filesDropped ({ c.clip ("a.wav").getFullPathName() }, 0, 0);
    EXPECT_EQ (entregas, 1);
    EXPECT_TRUE (panel->botonAjustar.getToggleState());
    EXPECT_EQ (panel->botonAjustar.getButtonText(), texto ("Ajustar al terminar: sí", "Adjust when done: on"));
}

TEST (Cola, SinMotorEsperaYEmpiezaConLaSiguienteSoltada)
{
    Cola c;
    // Points to a script that does not exist. The drop is still accepted: the clip stays in
    // pendientes instead of failing.
    c.m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", c.m.usuario.archivo ("no-existe.py").getFullPathName().toStdString());
    auto panel = c.crearPanel();
    const auto a = c.clip ("a.wav"), b = c.clip ("b.wav");

    panel->filesDropped ({ a.getFullPathName() }, 0, 0);
    EXPECT_EQ (panel->trabajo, nullptr);
    EXPECT_EQ (panel->pendientes.size(), 1);
    // Runs the loop for 300 ms so that a retry by timer would have time to show itself.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (panel->trabajo, nullptr) << "no timer retries";

    // The panel is not told that the engine is back; it looks again at the next drop. With b added
    // two clips are waiting, a becomes the job, and one is left in pendientes.
    c.m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", MotorPrueba::script().getFullPathName().toStdString());
    panel->filesDropped ({ b.getFullPathName() }, 0, 0);
    ASSERT_NE (panel->trabajo, nullptr);
    EXPECT_TRUE (esCopiaDelClip (panel->trabajo->entrada, a)) << "the waiting clip goes first";
    EXPECT_EQ (panel->pendientes.size(), 1);
    ASSERT_TRUE (esperarHasta ([&] { return c.revelados.size() == 1 && panel->trabajo == nullptr; }, 20000));
    // Both clips now belong to one queue, so only the last one, b, is revealed.
    EXPECT_EQ (c.nombresRevelados(), juce::StringArray ({ "b (Velora Voice).wav" }));
    EXPECT_TRUE (a.getSiblingFile ("a (Velora Voice).wav").existsAsFile());
}

TEST (Cola, SoltarEnLaVistaDeResolveTambienProcesa)
{
    Cola c;
    auto panel = c.crearPanel();
    panel->botonResolve.triggerClick();
    // triggerClick posts the click instead of running it, so the loop has to turn before the view
    // changes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_TRUE (panel->verResolve);

    panel->filesDropped ({ c.clip ("a.wav").getFullPathName() }, 0, 0);
    ASSERT_NE (panel->trabajo, nullptr);
    // This view hides the status line and the progress bar, but the job behind it runs to its end
    // and is revealed as usual.
    EXPECT_FALSE (panel->lineaEstado.isVisible());
    EXPECT_FALSE (panel->barra.isVisible());
    ASSERT_TRUE (esperarHasta ([&] { return c.revelados.size() == 1; }, 10000));
}

// A finished clip's report: the second line of the status and its row's tooltip, in the interface language;
// a report that does not validate is shown nowhere. An engine that declares the loudness target gets the one
// chosen in the options.
TEST (Cola, ElInformeDeCadaClipTerminado)
{
    Cola c;
    const auto copia = c.m.usuario.crear ("paquete/motor.py", MotorPrueba::script().loadFileAsString() + "\n# --sonoridad\n");
    c.m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", copia.getFullPathName().toStdString());
    // The two raw literals join into one line of JSON, because the report has to fit on a single
    // "di INFORME" line of the script.
    const juce::String informe = R"({"version": 1, "ruido_pausas_db": [-41.2, -78.4], "habla_db": [-27.3, -16.2], )"
                                 R"("sonoridad_lufs": -14.0, "pico_dbtp": -1.0, "objetivo_lufs": -14, "objetivo_alcanzado": true})";
    c.m.guion ("di PROGRESO 0.5\naudio\ndi INFORME " + informe + "\ndi LISTO");
    auto panel = c.crearPanel();
    ASSERT_TRUE (panel->selectorSonoridad.isEnabled());
    // The synchronous notification runs the selector's handler before the call returns, so the
    // saved preference can be read on the next line.
    panel->selectorSonoridad.setSelectedId (2, juce::sendNotificationSync);   // -14
    EXPECT_EQ (leerPreferencias()["sonoridad"].toString(), "-14");

    const auto a = c.clip ("a.wav");
    panel->filesDropped ({ a.getFullPathName() }, 0, 0);
    ASSERT_TRUE (esperarHasta ([&] { return panel->trabajo == nullptr && c.revelados.size() == 1; }, 20000));

    // The expected text goes through the same leerInforme and textoInforme functions, so later
    // checks are about where it appears. The check on "14,0 LUFS" or "14.0 LUFS" pins the wording
    // itself, with the decimal sign of the language.
    const auto figuras = textoInforme (*leerInforme (informe.toStdString()));
    EXPECT_TRUE (figuras.contains (texto ("14,0 LUFS", "14.0 LUFS"))) << figuras;

    // A picture to look at: the status line's two lines, calm under the drop zone's button.
    {
        const auto imagen = panel->createComponentSnapshot (panel->getLocalBounds(), true, 2.0f);
        auto capturas = juce::File::getCurrentWorkingDirectory().getChildFile ("capturas");
        capturas.createDirectory();
        juce::FileOutputStream salida (capturas.getChildFile ("cola-informe.png"));
        // A FileOutputStream on an existing file starts at its end, so without going back to 0 and
        // truncating, a new picture would be appended to the one from an earlier run.
        salida.setPosition (0);
        salida.truncate();
        juce::PNGImageFormat().writeImageToStream (imagen, salida);
    }
    EXPECT_EQ (panel->lineaEstado.getText(), texto ("Listo: ", "Done: ") + "a (Velora Voice).wav\n" + figuras);
    ASSERT_EQ (panel->cola.size(), 1u);
    EXPECT_EQ (panel->cola[0].informe, figuras);
    // The argument is a height within the rows, in pixels: 3 falls in the first row, and altoFila
    // + 3 would fall in a second one.
    EXPECT_EQ (panel->lista.ayudaDeFila (3), figuras) << "the first row's tooltip";
    EXPECT_EQ (panel->lista.ayudaDeFila (ListaCola::altoFila + 3), juce::String()) << "no second row";
    // The chosen target must also reach the engine, as an argument in the call that the test
    // engine recorded.
    EXPECT_TRUE (c.m.leerRegistro()["argv"].getArray()->contains ("-14"));

    // A report that does not validate.
    c.m.guion ("di PROGRESO 0.5\naudio\ndi INFORME {\"version\": 1, \"pico_dbtp\": NaN}\ndi LISTO");
    panel->filesDropped ({ a.getFullPathName() }, 0, 0);
    // The count is 2 because revelados keeps the reveal of the first queue; this drop is a queue
    // of its own.
    ASSERT_TRUE (esperarHasta ([&] { return panel->trabajo == nullptr && c.revelados.size() == 2; }, 20000));
    EXPECT_EQ (panel->lineaEstado.getText(), texto ("Listo: ", "Done: ") + "a (Velora Voice)(2).wav");
    // The first clip's finished row is still listed, so the new one is at index 1.
    EXPECT_TRUE (panel->cola[1].informe.isEmpty());
}

// The options' loudness choice follows the mode until one is chosen; without the engine's option it is
// greyed out, and so is the core count.
TEST (Cola, SonoridadYNucleosEnLasOpciones)
{
    Cola c;
    auto panel = c.crearPanel();
    EXPECT_FALSE (panel->selectorSonoridad.isEnabled()) << "the stand-in does not declare it";
    EXPECT_FALSE (panel->selectorNucleos.isEnabled());
    EXPECT_TRUE (panel->selectorSonoridad.getTooltip().isNotEmpty());

    const auto copia = c.m.usuario.crear ("paquete/motor.py", MotorPrueba::script().loadFileAsString() + "\n# --sonoridad --nucleos\n");
    c.m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", copia.getFullPathName().toStdString());
    // The options are checked on a new panel, built after the variable points to the engine that
    // declares both. The old panel is destroyed once the new one exists.
    panel = c.crearPanel();
    EXPECT_TRUE (panel->selectorSonoridad.isEnabled());
    EXPECT_TRUE (panel->selectorNucleos.isEnabled());
    // With nothing saved, studio mode shows -16 and natural mode shows "mantener".
    EXPECT_EQ (panel->selectorSonoridad.getText(), nombreSonoridad ("-16"));
    panel->botonNatural.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (panel->selectorSonoridad.getText(), nombreSonoridad ("mantener")) << "natural keeps the level";
    // The value shown for a mode must not be saved as if it had been chosen, or it would stop
    // following the mode.
    EXPECT_FALSE (leerPreferencias().getDynamicObject()->hasProperty ("sonoridad")) << "nothing chosen yet";

    // Entry 3 is -23, as entry 2 is -14 in the test above. From here the saved value wins over the
    // mode's own.
    panel->selectorSonoridad.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (leerPreferencias()["sonoridad"].toString(), "-23");
    panel->botonEstudio.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (panel->selectorSonoridad.getText(), nombreSonoridad ("-23")) << "a choice holds in both modes";

    EXPECT_EQ (panel->selectorNucleos.getSelectedId(), 1) << "all cores";
    // The stored number is one less than the entry's id: entry 2 stores 1 core, and entry 1, all
    // cores, stores 0.
    panel->selectorNucleos.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (nucleosGuardados(), 1);
    panel->selectorNucleos.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (nucleosGuardados(), 0);
    EXPECT_EQ (static_cast<int> (leerPreferencias()["nucleos"]), 0);

    // Every value offered needs a name to show, since the selector's text is compared with
    // nombreSonoridad.
    for (const auto* v : valoresSonoridad)
        EXPECT_TRUE (nombreSonoridad (v).isNotEmpty());
    EXPECT_TRUE (nombreSonoridad ("-14").contains ("14 LUFS"));
}

// With an engine that serves many jobs, the queue keeps one engine for all its clips, and lets it go once the
// queue has emptied.
TEST (Cola, UnMotorServidoParaTodaLaCola)
{
    Cola c;
    auto& v = c.m.usuario.variables;
    const auto script = c.m.usuario.archivo ("servidor/velora_estudio.py");
    // The script is copied into a folder of its own, which has to exist before the copy.
    script.getParentDirectory().createDirectory();
    carpetaDePruebas().getChildFile ("motores_prueba/motor_servidor.py").copyFileTo (script);
    const auto eventos = c.m.usuario.archivo ("eventos.txt");
    v.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
    // The serving engine is given the path of the scripted engine and a file for its events, which
    // the test reads afterwards.
    v.poner ("VELORA_PRUEBA_MOTOR_CLIP", MotorPrueba::script().getFullPathName().toStdString());
    v.poner ("VELORA_PRUEBA_SERVIDOR_REGISTRO", eventos.getFullPathName().toStdString());

    auto panel = c.crearPanel();
    const auto a = c.clip ("a.wav"), b = c.clip ("b.wav"), d = c.clip ("d.wav");
    panel->filesDropped ({ a.getFullPathName(), b.getFullPathName(), d.getFullPathName() }, 0, 0);
    ASSERT_TRUE (esperarHasta ([&] { return c.revelados.size() == 1 && panel->trabajo == nullptr; }, 30000));
    for (const auto* nombre : { "a (Velora Voice).wav", "b (Velora Voice).wav", "d (Velora Voice).wav" })
        EXPECT_TRUE (a.getSiblingFile (nombre).existsAsFile()) << nombre;

    // One start for three clips: an engine launched per clip would log three.
    EXPECT_EQ (eventosDe (eventos, "arranque").size(), 1) << eventos.loadFileAsString();
    // Waits because the engine may still be closing when the last job has gone from the panel.
    EXPECT_TRUE (esperarHasta ([] { return MotorServido::existente() == nullptr; }, 5000)) << "gone with the queue";
}

// An adjust screen that changes the cleaner (or turns adjusting off) saves it; the next clip runs with the saved
// choice, so the window's options show it as soon as the panel has gone, not the choice they were built with.
TEST (Cola, LasOpcionesMuestranLoQueCambioElPanelDeAjuste)
{
    // Plays the part of the adjust screen: it saves preferences while a clip is handed over, then
    // reports the end and the closing to the panel.
    Cola c;
    const auto copia = c.m.usuario.crear ("paquete/motor.py", MotorPrueba::script().loadFileAsString() + "\n# --pistas --limpiador\n");
    c.m.usuario.variables.poner ("VELORA_ESTUDIO_SCRIPT", copia.getFullPathName().toStdString());
    // Both files are created without giving any content. Both clips are handed over in this test,
    // so no engine job has to read them.
    c.m.usuario.crear ("paquete/modelos/denoiser.safetensors");
    c.m.usuario.crear ("paquete/modelos/reuse_la.onnx");
    guardarPreferencia ("ajustar", true);
    guardarPreferencia ("limpiador", "rapido");

    auto panel = c.crearPanel();
    std::vector<juce::File> entregados;
    panel->alAjustar = [&] (const juce::File& e, const juce::File&) { entregados.push_back (e); return true; };
    const auto a = c.clip ("a.wav"), b = c.clip ("b.wav");
    panel->filesDropped ({ a.getFullPathName(), b.getFullPathName() }, 0, 0);
    // b is not handed over while the adjust panel of a is open, even though both came in the same
    // drop.
    ASSERT_EQ (entregados.size(), 1u);
    ASSERT_TRUE (panel->botonRapida.getToggleState());

    // What the adjust screen does with the preferences while its panel is open.
    guardarPreferencia ("limpiador", "v2");
    panel->ajusteTermino (a, { FinAjuste::Como::listo, {}, {} });
    // The two calls go in pairs, the outcome first and the closing after it. Once both are in, the
    // panel has moved on to b and its options show v2.
    panel->ajusteCerrado (a);
    ASSERT_EQ (entregados.size(), 2u);
    EXPECT_TRUE (panel->botonV2.getToggleState());
    EXPECT_FALSE (panel->botonRapida.getToggleState());
    EXPECT_TRUE (panel->descripcionLimpiador.getText().startsWith ("v2:")) << panel->descripcionLimpiador.getText();

    // The last panel: nothing follows it, and the options still catch up.
    guardarPreferencia ("limpiador", "v1");
    // With b already handed over, no clip is left to trigger a new reading of the preferences, so
    // the refresh has to come from the closing itself, also after a cancel.
    guardarPreferencia ("ajustar", false);
    panel->ajusteTermino (b, { FinAjuste::Como::cancelado, {}, {} });
    panel->ajusteCerrado (b);
    EXPECT_TRUE (panel->botonV1.getToggleState());
    EXPECT_TRUE (panel->descripcionLimpiador.getText().startsWith ("v1:"));
    EXPECT_FALSE (panel->botonAjustar.getToggleState());
    EXPECT_EQ (panel->botonAjustar.getButtonText(), texto ("Ajustar al terminar: no", "Adjust when done: off"));
}
