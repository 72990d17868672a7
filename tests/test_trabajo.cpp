/*
 * Exercises one engine job from its argument list to its end notice. Some tests only build a
 * Trabajo and read `argumentos()`. The others write a small script for a test engine, connect the
 * job's notices to Avisos, start the thread and pump the message loop until the end arrives. They
 * then compare the notices with the log and with the record the engine leaves of its arguments,
 * environment and process ids. Where a running engine is needed, the test first waits for a sign
 * from it, a marker file or a stage notice.
 */
#include "ajustes/Idioma.h"
#include "ajustes/Instalacion.h"
#include "ajustes/Nucleos.h"
#include "motor/Mensajes.h"
#include "motor/Protocolo.h"
#include "tests/MotorPrueba.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // The literals hold accented letters in UTF-8, which juce::String does not decode when built
    // from a plain char pointer.
    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }

    // Goes through `texto` as well, so the comparison holds in whichever language the tests run.
    juce::String cancelado()
    {
        return texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was.");
    }

    // Runs one job with the given engine script to its end.
    struct Corrida
    {
        // Leaving `salida` out makes the output the clip itself. The engine script is written and
        // the notices are connected before the thread can start, so no early notice is missed.
        Corrida (MotorPrueba& m, const juce::String& guion, juce::File salida = {})
        {
            m.guion (guion);
            const auto entrada = m.usuario.archivo ("Mis clips/entrevista 1.wav");
            trabajo = std::make_unique<Trabajo> (entrada, salida == juce::File() ? entrada : salida, "estudio");
            avisos.conectar (*trabajo);
        }

        // Returns whether the end notice came within the limit, not whether the job succeeded;
        // that is in `avisos.ok`.
        bool correr (int limiteMs = 10000)
        {
            trabajo->startThread();
            return avisos.esperarFin (limiteMs);
        }

        std::unique_ptr<Trabajo> trabajo;
        Avisos avisos;
    };
}

// Compares whole argument lists without starting any process. The rows vary the output, the saved
// and requested cleaner, the models present and the remix switch.
TEST (Trabajo, ListaDeArgumentos)
{
    Usuario u;
    // The text names neither --sonoridad nor --nucleos, so none of the lists expected below
    // carries them.
    const auto script = u.crear ("motor/velora_estudio.py", "--limpiador --pistas");
    u.variables.poner ("VELORA_ESTUDIO_PYTHON", "/usr/bin/python3");
    u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());

    const auto clip = u.archivo ("Mis clips/voz; rm -rf ~.wav");   // no shell: the name stays one argument
    const auto otro = u.archivo ("Mis clips/voz (Velora Voice).wav");
    const auto pistas = u.archivo ("cache/ajuste-0123");
    // These six come first in each list: `nice` lowers the priority, and Python's -I keeps PYTHON*
    // variables and the user's own packages away from the engine.
    const juce::StringArray base { "/usr/bin/nice", "-n", "10", "/usr/bin/python3", "-I", script.getFullPathName() };

    struct Caso
    {
        const char* nombre;
        juce::File salida;
        const char* limpiador;      // VELORA_ESTUDIO_LIMPIADOR
        const char* modelo;         // model file to put beside the script, or ""
        bool conPistas;
        bool mezclar;
        double intensidad, fondo;
        const char* modo;
        juce::StringArray resto;
        const char* pedido = "";    // the cleaner the owner asks for (Trabajo::limpiador)
    };

    // An output equal to the clip adds no --salida. A cleaner is passed only when its own model
    // file is there: v2 beside denoiser.safetensors alone adds nothing, and neither does rapido. A
    // remix starts from the output path in place of the clip and carries no mode or cleaner; its
    // amounts are percentages written with one decimal, so 100 becomes "100.0".
    const Caso casos[] = {
        { "misma salida", clip, "rapido", "", false, false, 100, 0, "estudio",
          { clip.getFullPathName(), "--modo", "estudio" } },
        { "otra salida", otro, "rapido", "", false, false, 100, 0, "natural",
          { clip.getFullPathName(), "--modo", "natural", "--salida", otro.getFullPathName() } },
        { "v2 disponible", clip, "v2", "reuse_la.onnx", false, false, 100, 0, "estudio",
          { clip.getFullPathName(), "--modo", "estudio", "--limpiador", "v2" } },
        { "v2 sin modelo", clip, "v2", "denoiser.safetensors", false, false, 100, 0, "estudio",
          { clip.getFullPathName(), "--modo", "estudio" } },
        { "v1 y pistas", otro, "v1", "denoiser.safetensors", true, false, 100, 0, "estudio",
          { clip.getFullPathName(), "--modo", "estudio", "--salida", otro.getFullPathName(), "--limpiador", "v1",
            "--pistas", pistas.getFullPathName() } },
        { "mezcla 37.5 / 0", otro, "v2", "reuse_la.onnx", true, true, 37.5, 0, "estudio",
          { otro.getFullPathName(), "--mezclar", pistas.getFullPathName(), "--intensidad", "37.5", "--fondo", "0.0" } },
        { "mezcla 100 / 8", otro, "rapido", "", true, true, 100, 8, "natural",
          { otro.getFullPathName(), "--mezclar", pistas.getFullPathName(), "--intensidad", "100.0", "--fondo", "8.0" } },
        // The owner's cleaner wins over the saved one, and follows the same rule: one without its model is rapido.
        { "v1 pedido, rapido guardado", clip, "rapido", "denoiser.safetensors", false, false, 100, 0, "estudio",
          { clip.getFullPathName(), "--modo", "estudio", "--limpiador", "v1" }, "v1" },
        { "rapido pedido, v1 guardado", clip, "v1", "denoiser.safetensors", false, false, 100, 0, "estudio",
          { clip.getFullPathName(), "--modo", "estudio" }, "rapido" },
        { "v2 pedido sin modelo", clip, "v1", "denoiser.safetensors", false, false, 100, 0, "estudio",
          { clip.getFullPathName(), "--modo", "estudio" }, "v2" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // A model left by the previous row would make a cleaner available that this row expects to
        // be missing.
        u.archivo ("motor/modelos").deleteRecursively();
        if (*c.modelo != '\0')
            u.crear (juce::String ("motor/modelos/") + c.modelo);
        u.variables.poner ("VELORA_ESTUDIO_LIMPIADOR", c.limpiador);

        Trabajo t (clip, c.salida, c.modo);
        EXPECT_EQ (t.getThreadName(), "velora-estudio");
        // Left unset otherwise, and then no --pistas is expected.
        if (c.conPistas)
            t.carpetaPistas = pistas;
        t.mezclar = c.mezclar;
        t.intensidad = c.intensidad;
        t.fondo = c.fondo;
        t.limpiador = c.pedido;

        auto esperado = base;
        esperado.addArray (c.resto);
        EXPECT_EQ (t.argumentos().joinIntoString ("|"), esperado.joinIntoString ("|"));
        if (c.mezclar)
        {
            // Six common arguments plus the remix's seven: the output, --mezclar and its folder,
            // and two options with their values.
            EXPECT_EQ (t.argumentos().size(), 13);
        }
    }
}

// Runs a real process and reads back what it received, which covers the step from the argument
// list to the child's own argv and environment.
TEST (Trabajo, ElMotorRecibeArgumentosYEntorno)
{
    MotorPrueba m;
    m.usuario.variables.poner ("OMP_NUM_THREADS", "64");     // overwritten for the engine
    m.usuario.variables.poner ("VELORA_PRUEBA_EXTRA", "sigue");
    m.usuario.crear (".local/share/Velora Voz/Estudio/modelos/x");

    struct Caso { const char* nombre; const char* modelos; bool definir; juce::String esperado; };
    // A variable that is set but empty counts as unset, so the first two rows expect the same
    // default folder.
    const Caso casos[] = {
        { "sin definir", "", false, carpetaModelos().getFullPathName() },
        { "vacia", "", true, carpetaModelos().getFullPathName() },
        { "ya definida", "/opt/otros modelos", true, "/opt/otros modelos" },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // Otherwise a run that wrote no record would be judged by the one from the row before.
        m.registro().deleteFile();
        if (c.definir)
            m.usuario.variables.poner ("VELORA_ESTUDIO_MODELOS", c.modelos);
        else
            m.usuario.variables.quitar ("VELORA_ESTUDIO_MODELOS");

        // The log keeps growing over the rows, so each one checks for a single new line instead of
        // a total.
        const auto lineasAntes = m.capturado.contar ("motor: ");
        Corrida r (m, "di LISTO", m.usuario.archivo ("resultado.wav"));
        ASSERT_TRUE (r.correr());
        EXPECT_TRUE (r.avisos.ok);

        const auto reg = m.leerRegistro();
        const auto* env = reg["env"].getDynamicObject();
        ASSERT_NE (env, nullptr);
        EXPECT_EQ (env->getProperty ("VELORA_ESTUDIO_MODELOS").toString(), c.esperado);
        // The 64 set above must arrive as 4, while a variable the job does not handle passes
        // through untouched.
        for (auto* nombre : { "OMP_NUM_THREADS", "VECLIB_MAXIMUM_THREADS", "MKL_NUM_THREADS" })
            EXPECT_EQ (env->getProperty (nombre).toString(), "4") << nombre;
        EXPECT_EQ (env->getProperty ("PYTORCH_MPS_HIGH_WATERMARK_RATIO").toString(), "0.0");
        EXPECT_EQ (env->getProperty ("PYTHONDONTWRITEBYTECODE").toString(), "1");
        EXPECT_EQ (env->getProperty ("VELORA_PRUEBA_EXTRA").toString(), "sigue");
        EXPECT_EQ (env->getProperty ("HOME").toString(), m.usuario.raiz.getFullPathName());

        // The engine's argv is the list after the interpreter and "-I", and the log line shows the whole list.
        const auto args = r.trabajo->argumentos();
        juce::StringArray recibido;
        for (const auto& a : *reg["argv"].getArray())
            recibido.add (a.toString());
        // The five skipped are nice, -n, 10, the interpreter and -I; Python's argv starts at the
        // script.
        EXPECT_EQ (recibido, juce::StringArray (args.strings.begin() + 5, args.size() - 5));
        EXPECT_EQ (m.capturado.contar ("motor: "), lineasAntes + 1);
        EXPECT_TRUE (m.capturado.copia().contains ("motor: " + args.joinIntoString (" ")));

        // Lower priority, and a process group of its own.
        EXPECT_GE (static_cast<int> (reg["nice"]), 10);
        // `nice` becomes the interpreter without changing its process id, so the engine leads its
        // own group. A signal to that group also reaches the helpers it starts, which the tests
        // with `nieto` depend on.
        EXPECT_EQ (static_cast<int> (reg["pgid"]), static_cast<int> (reg["pid"]));
    }
}

// The outcome comes from the lines the engine prints, not from its exit code. LISTO wins over exit
// code 3 and over an earlier ERROR, while exit code 0 without LISTO is a failure.
TEST (Trabajo, FinSegunLasLineas)
{
    MotorPrueba m;
    struct Caso { const char* nombre; const char* guion; bool ok; juce::String mensaje; bool pistas; };
    // `crudo` writes with no line feed, and an unfinished LISTO does not count. Of several errors
    // the last gives the message, and errors are also read from the error stream. A bare ERROR or
    // ETAPA without text is ignored, and so is a word such as LISTA that merely resembles LISTO.
    const Caso casos[] = {
        { "listo con salida distinta de cero", "di LISTO\nsal 3", true, {}, false },
        { "listo con texto detrás y errores", "di ERROR [Errno 28] x\ndi LISTO y más\nsal 1", true, {}, false },
        { "listo sin salto de línea", "crudo LISTO", false, mensajeDeError (""), false },
        { "solo el último error cuenta", "di ERROR MemoryError\ndi ERROR [Errno 28] No space\nsal 1", false,
          mensajeDeError ("[Errno 28] No space"), false },
        { "error por la salida de errores", "err ERROR [Errno 2] No such file\nsal 1", false,
          mensajeDeError ("[Errno 2] No such file"), false },
        { "palabras solas no cuentan", "di ERROR\ndi ETAPA\ndi LISTA\nsal 0", false, mensajeDeError (""), false },
        { "pistas", "di PISTAS ok y más\ndi LISTO", true, {}, true },
        { "sin nada", "sal 0", false, mensajeDeError (""), false },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Corrida r (m, u8 (c.guion));
        ASSERT_TRUE (r.correr());
        esperarHasta ([] { return false; }, 50);   // anything posted after the end would arrive now
        EXPECT_EQ (r.avisos.fines, 1);
        EXPECT_EQ (r.avisos.ok, c.ok);
        EXPECT_EQ (r.avisos.mensaje, c.mensaje);
        EXPECT_EQ (r.trabajo->pistasOk.load(), c.pistas);
        EXPECT_TRUE (r.avisos.etapas.isEmpty());
        // The summary must be the very last line of the log, after whatever the engine itself
        // printed.
        EXPECT_EQ (m.capturado.copia()[m.capturado.copia().size() - 1].startsWith ("motor terminado: listo="), true);
    }
    // The log keeps the engine's raw error text, whereas the notice carries the message made from
    // it by `mensajeDeError`.
    EXPECT_TRUE (m.capturado.copia().contains ("motor terminado: listo=0 cancelado=0 error=[Errno 28] No space"));
}

TEST (Trabajo, ProgresoYEtapasEnOrden)
{
    MotorPrueba m;
    Corrida r (m, u8 ("di PROGRESO 0.5\ndi Aviso del intérprete\ndi PROGRESO nada\ndi ETAPA Cargando el modelo\n"
                      "di PROGRESO 0.75\ndi LISTO"));
    ASSERT_TRUE (r.correr());
    // "PROGRESO nada" is not skipped: text that is no number reads as 0.0. The interpreter's
    // warning yields no notice at all, so the six lines give four notices before the end.
    EXPECT_EQ (r.avisos.progresos, (std::vector<double> { 0.5, 0.0, 0.75 }));
    EXPECT_EQ (r.avisos.etapas, juce::StringArray { "Cargando el modelo" });
    EXPECT_EQ (r.avisos.orden, (juce::StringArray { "progreso", "progreso", "etapa", "progreso", "fin" }));
    EXPECT_TRUE (r.avisos.ok);
}

TEST (Trabajo, MotorQueNoArranca)
{
    MotorPrueba m;
    // "/usr/bin/nice" runs, but the interpreter does not exist: the engine ends with no lines at all.
    m.usuario.variables.poner ("VELORA_ESTUDIO_PYTHON", "/no/existe/python3");
    // The script is never run. With no ERROR line to quote, the message is the one for an empty
    // error.
    Corrida r (m, "di LISTO");
    ASSERT_TRUE (r.correr());
    EXPECT_FALSE (r.avisos.ok);
    EXPECT_EQ (r.avisos.mensaje, mensajeDeError (""));
}

// The engine leaves a partial output, starts a helper process, sets its marker and hangs. The end
// can then come only from the cancel, which must remove both processes and the partial file.
TEST (Trabajo, CancelarConElMotorEnMarcha)
{
    MotorPrueba m;
    const auto salida = m.usuario.archivo ("resultado.wav");
    Corrida r (m, "parcial\nnieto\nmarca MARCA\ncuelga", salida);
    r.trabajo->startThread();
    ASSERT_TRUE (m.esperarMarca());
    // The engine writes beside the output under this suffix, so the output path itself is never
    // half written.
    const auto parcial = salida.getSiblingFile ("resultado.wav.velora-tmp");
    ASSERT_TRUE (parcial.existsAsFile());

    // Both process ids are read before the cancel, while the engine is known to be running.
    const auto reg = m.leerRegistro();
    const int pid = reg["pid"];
    const int nieto = m.registro().getSiblingFile ("registro.json.nieto").loadFileAsString().getIntValue();
    ASSERT_GT (nieto, 0);

    r.trabajo->cancelar();
    ASSERT_TRUE (r.avisos.esperarFin (3000));
    EXPECT_FALSE (r.avisos.ok);
    EXPECT_EQ (r.avisos.mensaje, cancelado());
    EXPECT_FALSE (parcial.exists());
    // The end notice may come a moment before the system has finished with both processes, so this
    // waits instead of checking once.
    EXPECT_TRUE (esperarHasta ([&] { return procesoTerminado (pid) && procesoTerminado (nieto); }, 2000));
    EXPECT_EQ (m.capturado.contar ("motor terminado: listo=0 cancelado=1 error="), 1);
}

// Once LISTO has been read the result exists, so a later cancel only ends the hung process and the
// job still reports success with no message.
TEST (Trabajo, CancelarTrasListoEsExito)
{
    MotorPrueba m;
    Corrida r (m, "di LISTO\ndi ETAPA hecho\ncuelga");
    r.trabajo->startThread();
    // The stage is printed after LISTO and lines are handled in order, so seeing it proves that
    // LISTO was already read.
    ASSERT_TRUE (esperarHasta ([&] { return r.avisos.etapas.size() == 1; }, 10000));
    r.trabajo->cancelar();
    ASSERT_TRUE (r.avisos.esperarFin (3000));
    EXPECT_TRUE (r.avisos.ok);
    EXPECT_EQ (r.avisos.mensaje, juce::String());
}

// The helper inherits the engine's output pipe and holds it open after the engine exits. A job
// that read until the pipe closed would wait for as long as the helper lives.
TEST (Trabajo, UnAyudanteQueGuardaLaTuberiaNoRetieneElFin)
{
    MotorPrueba m;
    Corrida r (m, "nieto\ndi LISTO\nsal 0");
    ASSERT_TRUE (r.correr (5000));
    EXPECT_TRUE (r.avisos.ok);
    const int nieto = m.registro().getSiblingFile ("registro.json.nieto").loadFileAsString().getIntValue();
    // The helper must not outlive the job, even though the engine ended normally.
    EXPECT_TRUE (esperarHasta ([&] { return procesoTerminado (nieto); }, 2000));
}

// Destroying a job that is still running must end the engine and its helper, and return in bounded
// time even though the script never finishes.
TEST (Trabajo, DestruirConElMotorColgado)
{
    MotorPrueba m;
    Corrida r (m, "nieto\nmarca MARCA\ncuelga");
    r.trabajo->startThread();
    ASSERT_TRUE (m.esperarMarca());
    const int pid = m.leerRegistro()["pid"];
    const int nieto = m.registro().getSiblingFile ("registro.json.nieto").loadFileAsString().getIntValue();

    const auto antes = juce::Time::getMillisecondCounterHiRes();
    r.trabajo.reset();
    const auto duracion = juce::Time::getMillisecondCounterHiRes() - antes;
    EXPECT_LT (duracion, 4500.0);
    EXPECT_TRUE (esperarHasta ([&] { return procesoTerminado (pid) && procesoTerminado (nieto); }, 2000));
    // Pumps the loop so that an end notice posted during the destruction would be counted below.
    esperarHasta ([] { return false; }, 100);
    EXPECT_EQ (r.avisos.fines, 0);   // the owner is gone: nothing is delivered
}

// Notices are posted from the job's thread and run later on the message loop, when the job may
// already be gone. The `vivo` flag is what makes them do nothing by then.
TEST (Trabajo, AvisoEnColaNoLlegaTrasDestruir)
{
    MotorPrueba m;
    Corrida r (m, "di PROGRESO 0.5\ndi ETAPA algo\nmarca MARCA\ncuelga");
    r.trabajo->startThread();
    // Without pumping the message loop, so the notifications stay queued.
    for (int i = 0; i < 500 && ! m.marca().existsAsFile(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (m.marca().existsAsFile());
    // The marker shows that the lines were printed; the pause gives the job's thread time to read
    // and post them.
    juce::Thread::sleep (200);

    // Cleared before the job is destroyed, as an owner would do, so the notices already in the
    // queue find it false.
    r.trabajo->vivo->store (false);
    r.trabajo.reset();
    // The loop runs for the first time here and takes out the queued notices; none may reach
    // `avisos`.
    esperarHasta ([] { return false; }, 200);
    EXPECT_TRUE (r.avisos.orden.isEmpty());
}

TEST (Trabajo, CancelarAntesDeArrancarNoDejaMotor)
{
    // A cancel that lands while the job is still taking the locks: no engine may start after it, or nothing
    // would ever kill it again.
    MotorPrueba m;
    Corrida r (m, "marca MARCA\ncuelga");
    // Called before the thread exists, so the request has to be remembered until the thread looks
    // at it.
    r.trabajo->cancelar();
    r.trabajo->startThread();
    // A cancelled job still owes its owner exactly this end notice, even when no engine ran.
    ASSERT_TRUE (r.avisos.esperarFin (3000));
    EXPECT_FALSE (r.avisos.ok);
    EXPECT_EQ (r.avisos.mensaje, cancelado());
    // The "motor: " line is logged at each launch, so a count of zero means that none was tried.
    // The marker is checked after a further wait, in case one was started unseen.
    EXPECT_EQ (m.capturado.contar ("motor: "), 0);
    esperarHasta ([] { return false; }, 300);
    EXPECT_FALSE (m.marca().existsAsFile());
}

// The loudness target and the core count reach only an engine whose script names them, on clip runs and
// remixes alike; the values come from the preferences (or their variables) and the process's affinity.
TEST (Trabajo, SonoridadYNucleosSoloSiElMotorLosDeclara)
{
    Usuario u;
    u.variables.poner ("VELORA_ESTUDIO_PYTHON", "/usr/bin/python3");
    const auto clip = u.archivo ("clips/toma.wav");
    const auto salida = u.archivo ("clips/toma (Velora Voice).wav");
    const auto pistas = u.archivo ("cache/ajuste-1");
    // Asked of the running process instead of written as a number, since it depends on the machine
    // and on how the tests were started.
    const auto afinidad = juce::String (nucleosDeAfinidad());

    struct Caso
    {
        const char* nombre;
        const char* script;
        const char* modo;
        bool mezclar;
        std::map<std::string, std::string> entorno;
        juce::StringArray esperado;     // what follows the arguments an older engine gets
    };
    // Without a saved target, estudio uses -16 and natural uses "mantener"; a saved one applies to
    // both, and -200 is refused in favour of the default. Loudness goes before the cores whatever
    // order the script names them in. The first row sets a target that the script does not name,
    // so nothing is added.
    const Caso casos[] = {
        { "sin declarar", "--limpiador --pistas", "estudio", false, { { "VELORA_ESTUDIO_SONORIDAD", "-14" } }, {} },
        { "estudio por defecto", "--sonoridad", "estudio", false, {}, { "--sonoridad", "-16" } },
        { "natural por defecto", "--sonoridad", "natural", false, {}, { "--sonoridad", "mantener" } },
        { "elegida", "--sonoridad", "natural", false, { { "VELORA_ESTUDIO_SONORIDAD", "-23" } }, { "--sonoridad", "-23" } },
        { "elegida no valida", "--sonoridad", "estudio", false, { { "VELORA_ESTUDIO_SONORIDAD", "-200" } }, { "--sonoridad", "-16" } },
        { "nucleos de la afinidad", "--nucleos", "estudio", false, {}, { "--nucleos", afinidad } },
        { "nucleos elegidos", "--nucleos --sonoridad", "estudio", false, { { "VELORA_ESTUDIO_NUCLEOS", "3" } },
          { "--sonoridad", "-16", "--nucleos", "3" } },
        { "mezcla", "--nucleos --sonoridad", "estudio", true, { { "VELORA_ESTUDIO_SONORIDAD", "mantener" } },
          { "--sonoridad", "mantener", "--nucleos", afinidad } },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // Rewritten for each row, because its text decides which options the job may pass.
        const auto script = u.crear ("motor/velora_estudio.py", c.script);
        u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
        // Both are cleared before the row's own values are set, so a row without them really tests
        // the defaults.
        u.variables.quitar ("VELORA_ESTUDIO_SONORIDAD");
        u.variables.quitar ("VELORA_ESTUDIO_NUCLEOS");
        for (const auto& [k, v] : c.entorno)
            u.variables.poner (k, v);

        Trabajo t (clip, salida, c.modo);
        t.mezclar = c.mezclar;
        t.carpetaPistas = pistas;
        const auto args = t.argumentos();
        const int base = 13;   // the program and script, then clip, mode, output and stems, or the remix's seven
        // A shorter list would leave `resto` empty and let the row that expects nothing extra pass
        // by accident.
        ASSERT_GE (args.size(), base);
        juce::StringArray resto;
        for (int i = base; i < args.size(); ++i)
            resto.add (args[i]);
        // Only the tail is compared here; the exact form of the first thirteen is the matter of
        // ListaDeArgumentos.
        EXPECT_EQ (resto.joinIntoString ("|"), c.esperado.joinIntoString ("|")) << args.joinIntoString (" ");
    }
}
