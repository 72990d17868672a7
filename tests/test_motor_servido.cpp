#include "ajustes/Idioma.h"
#include "motor/Mensajes.h"
#include "motor/MotorServido.h"
#include "motor/Trabajo.h"
#include "tests/Entorno.h"
#include "tests/MotorPrueba.h"
#include "tests/AnotadoPorMotores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <unistd.h>

// Jobs handed to one serving engine: the stand-in tests/motores_prueba/motor_servidor.py runs each job as a
// child of motor_ajuste.py, so every job writes real files and speaks the clip protocol.
namespace
{
    struct Servido
    {
        Servido()
        {
            auto& v = m.usuario.variables;
            const auto paquete = m.usuario.archivo ("paquete");
            paquete.createDirectory();
            script = paquete.getChildFile ("velora_estudio.py");
            carpetaDePruebas().getChildFile ("motores_prueba/motor_servidor.py").copyFileTo (script);
            carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").copyFileTo (paquete.getChildFile ("motor_ajuste.py"));
            v.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
            v.poner ("VELORA_PRUEBA_SERVIDOR_REGISTRO", eventos().getFullPathName().toStdString());
            v.poner ("VELORA_PRUEBA_ARGUMENTOS", argumentos().getFullPathName().toStdString());
            v.poner ("VELORA_ESTUDIO_NUCLEOS", "2");
            v.quitar ("VELORA_PRUEBA_SERVIDOR");
            v.quitar ("VELORA_PRUEBA_AJUSTE");
        }

        juce::File eventos() const      { return m.usuario.archivo ("eventos.txt"); }
        juce::File argumentos() const   { return m.usuario.archivo ("argumentos.txt"); }

        juce::StringArray lineasDe (const char* palabra) const    { return eventosDe (eventos(), palabra); }

        juce::File clip (const juce::String& nombre) const    { return m.usuario.crearWav ("clips/" + nombre); }

        // One job for `nombre`, its result beside it.
        struct Uno
        {
            std::unique_ptr<Trabajo> trabajo;
            Avisos avisos;
        };

        std::unique_ptr<Uno> empezar (const juce::String& nombre)
        {
            auto u = std::make_unique<Uno>();
            const auto entrada = clip (nombre);
            u->trabajo = std::make_unique<Trabajo> (entrada, entrada.getSiblingFile (entrada.getFileNameWithoutExtension() + " (r).wav"),
                                                    "estudio");
            u->avisos.conectar (*u->trabajo);
            u->trabajo->startThread();
            return u;
        }

        MotorPrueba m;
        juce::File script;
    };
}

TEST (MotorServido, LineaDeTrabajo)
{
    EXPECT_EQ (MotorServido::lineaTrabajo (7, { "/c/a b.wav", "--modo", "estudio" }),
               "TRABAJO 7 [\"/c/a b.wav\", \"--modo\", \"estudio\"]\n");
    // Quotes, backslashes and control characters are escaped; the rest stays UTF-8, on one line.
    const auto raro = juce::String::fromUTF8 ("/c/\"x\"\\\xc3\xb1\n\t\x07.wav");
    EXPECT_EQ (MotorServido::lineaTrabajo (2147483647, { raro }),
               "TRABAJO 2147483647 [\"/c/\\\"x\\\"\\\\\xc3\xb1\\u000a\\u0009\\u0007.wav\"]\n");
    EXPECT_EQ (MotorServido::lineaTrabajo (1, {}), "TRABAJO 1 []\n");
}

// Three clips one after another through one engine kept by a holder: it starts once, each job gets exactly
// the arguments a clip run would get (without the core count, which the engine itself was given), and each
// result is in place.
TEST (MotorServido, UnMotorParaVariosClips)
{
    Servido s;
    auto reserva = MotorServido::obtener();
    for (const auto* nombre : { "uno.wav", "dos.wav", "tres.wav" })
    {
        SCOPED_TRACE (nombre);
        auto u = s.empezar (nombre);
        ASSERT_TRUE (u->avisos.esperarFin (20000));
        EXPECT_TRUE (u->avisos.ok) << u->avisos.mensaje;
        EXPECT_TRUE (u->trabajo->salida.existsAsFile());
        EXPECT_FALSE (u->avisos.progresos.empty());
        EXPECT_EQ (u->avisos.orden[u->avisos.orden.size() - 1], "fin");
    }
    EXPECT_EQ (reserva->arranques(), 1);
    EXPECT_EQ (s.lineasDe ("arranque").size(), 1);
    EXPECT_TRUE (s.lineasDe ("arranque")[0].endsWith (" 2")) << "the engine got --nucleos 2";

    // What each job's child was given: the clip run's own arguments.
    const auto lineas = juce::StringArray::fromLines (s.argumentos().loadFileAsString().trim());
    ASSERT_EQ (lineas.size(), 3);
    const auto argv = juce::JSON::parse (lineas[0]);
    ASSERT_TRUE (argv.isArray());
    juce::StringArray a;
    for (const auto& x : *argv.getArray())
        a.add (x.toString());
    a.remove (0);   // the child's own script
    EXPECT_EQ (a.joinIntoString ("|"), s.m.usuario.archivo ("clips/uno.wav").getFullPathName() + "|--modo|estudio|--salida|"
                                           + s.m.usuario.archivo ("clips/uno (r).wav").getFullPathName());
    EXPECT_EQ (s.m.capturado.contar ("motor servido: /usr/bin/nice"), 1);
}

// Two jobs at once when the engine may use two cores; a cancelled one ends at once with the cancel message
// and its partial result gone, the other is done.
TEST (MotorServido, CancelarUnoNoParaLosDemas)
{
    Servido s;
    s.m.usuario.variables.poner ("VELORA_PRUEBA_AJUSTE", "lento");
    auto reserva = MotorServido::obtener();
    auto a = s.empezar ("a.wav");
    auto b = s.empezar ("b.wav");
    ASSERT_TRUE (esperarHasta ([&] { return ! a->avisos.progresos.empty() && ! b->avisos.progresos.empty(); }, 20000));
    EXPECT_EQ (s.lineasDe ("trabajo").size(), 2) << "both running at once";

    const auto inicio = juce::Time::getMillisecondCounter();
    a->trabajo->cancelar();
    ASSERT_TRUE (a->avisos.esperarFin (5000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - inicio, 3000u);
    EXPECT_FALSE (a->avisos.ok);
    EXPECT_EQ (a->avisos.mensaje, texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was."));
    EXPECT_FALSE (a->trabajo->salida.exists());

    ASSERT_TRUE (b->avisos.esperarFin (20000));
    EXPECT_TRUE (b->avisos.ok) << b->avisos.mensaje;
    EXPECT_EQ (reserva->arranques(), 1);
    EXPECT_EQ (s.lineasDe ("cancelar").size(), 1);
}

// A worker that dies fails its own clip, once; the others are done by the same engine. A whole engine that
// dies fails the clips it had, and a new engine takes the next ones.
TEST (MotorServido, TrabajadorYMotorQueMueren)
{
    {
        Servido s;
        s.m.usuario.variables.poner ("VELORA_PRUEBA_SERVIDOR", "muere-trabajador=roto");
        auto reserva = MotorServido::obtener();
        auto a = s.empezar ("bien1.wav");
        auto b = s.empezar ("roto.wav");
        auto c = s.empezar ("bien2.wav");
        for (auto* u : { a.get(), b.get(), c.get() })
            ASSERT_TRUE (u->avisos.esperarFin (20000));
        EXPECT_TRUE (a->avisos.ok && c->avisos.ok) << a->avisos.mensaje << c->avisos.mensaje;
        EXPECT_FALSE (b->avisos.ok);
        EXPECT_EQ (b->avisos.fines, 1);
        EXPECT_EQ (b->avisos.mensaje, mensajeDeError (""));
        EXPECT_EQ (mensajeDeError ("ErrorTrabajador: el proceso que mejoraba este clip terminó de golpe (la señal 9)"),
                   mensajeDeError (""));
        EXPECT_EQ (reserva->arranques(), 1);
    }
    {
        Servido s;
        s.m.usuario.variables.poner ("VELORA_PRUEBA_SERVIDOR", "muere-motor=roto");
        s.m.usuario.variables.poner ("VELORA_ESTUDIO_NUCLEOS", "1");
        auto reserva = MotorServido::obtener();
        s.m.usuario.variables.poner ("VELORA_PRUEBA_AJUSTE", "lento");
        auto a = s.empezar ("roto.wav");
        ASSERT_TRUE (esperarHasta ([&] { return s.lineasDe ("trabajo").size() == 1; }, 20000));
        auto b = s.empezar ("despues.wav");   // waits behind it: one core
        ASSERT_TRUE (a->avisos.esperarFin (20000));
        ASSERT_TRUE (b->avisos.esperarFin (20000));
        EXPECT_FALSE (a->avisos.ok);
        EXPECT_EQ (a->avisos.fines, 1);
        EXPECT_EQ (a->avisos.mensaje, mensajeDeError (""));
        EXPECT_TRUE (b->avisos.ok) << b->avisos.mensaje;
        EXPECT_EQ (reserva->arranques(), 2) << s.eventos().loadFileAsString();
        EXPECT_EQ (s.lineasDe ("arranque").size(), 2);
    }
}

// Without a holder the engine goes with its last job: the locks are free for the next instance, and no engine
// process is left.
TEST (MotorServido, SinReservaElMotorSeVa)
{
    Servido s;
    {
        auto u = s.empezar ("uno.wav");
        ASSERT_TRUE (u->avisos.esperarFin (20000));
        EXPECT_TRUE (u->avisos.ok) << u->avisos.mensaje;
    }
    ASSERT_TRUE (esperarHasta ([] { return MotorServido::existente() == nullptr; }, 5000));
    ASSERT_EQ (s.lineasDe ("arranque").size(), 1);
    const auto pid = s.lineasDe ("arranque")[0].fromFirstOccurrenceOf (" ", false, false).getIntValue();
    EXPECT_TRUE (esperarHasta ([pid] { return procesoTerminado (pid); }, 5000));
    CandadoMotor candado;
    EXPECT_TRUE (candado.entrar (0)) << "the machine's lock is free";
}

// What a serving engine prints is untrusted like any engine output: lines tagged for other jobs or for ids it
// was never given, tags that are not numbers, a bare tag, invalid UTF-8, a non-finite progress or report, a
// 100 KB line. None ends a job early or reaches another; each job still ends once, with its own result.
TEST (MotorServido, LineasQueNoSonDeFiar)
{
    Servido s;
    s.m.usuario.variables.poner ("VELORA_PRUEBA_SERVIDOR", "basura");
    auto reserva = MotorServido::obtener();
    auto a = s.empezar ("a.wav");
    auto b = s.empezar ("b.wav");
    for (auto* u : { a.get(), b.get() })
    {
        ASSERT_TRUE (u->avisos.esperarFin (20000));
        EXPECT_TRUE (u->avisos.ok) << u->avisos.mensaje;
        EXPECT_EQ (u->avisos.fines, 1);
        EXPECT_TRUE (u->trabajo->salida.existsAsFile());
        EXPECT_FALSE (u->trabajo->informe().has_value()) << "a report that does not validate is no report";
        for (const auto p : u->avisos.progresos)
            EXPECT_TRUE (std::isfinite (p) && p >= 0.0 && p <= 1.0) << p;
    }
    EXPECT_EQ (reserva->arranques(), 1);
}

// An engine kept by a holder with nothing to do (a queue whose clip is being adjusted) lets another instance
// have the engine lock at once, and takes it back when its next job comes.
TEST (MotorServido, OcupadoSinTrabajoCedeElCandado)
{
    Servido s;
    auto reserva = MotorServido::obtener();
    {
        auto u = s.empezar ("uno.wav");
        ASSERT_TRUE (u->avisos.esperarFin (20000));
        ASSERT_TRUE (u->avisos.ok);
    }
    // Another instance waits: its marker beside the lock, from a live process that is not this one.
    const auto pid = static_cast<int> (::getppid());
    const auto marca = CandadoMotor::archivo().getSiblingFile ("VeloraVozEstudio.motor.espera.1." + juce::String (pid));
    ASSERT_TRUE (marca.create());
    CandadoMotor candado;
    EXPECT_TRUE (esperarHasta ([&] { return candado.entrar (0); }, 5000)) << "the idle engine let the lock go";
    marca.deleteFile();

    // The holder's next job waits for the lock, then runs.
    auto dos = s.empezar ("dos.wav");
    EXPECT_FALSE (dos->avisos.esperarFin (700));
    candado.salir();
    ASSERT_TRUE (dos->avisos.esperarFin (20000));
    EXPECT_TRUE (dos->avisos.ok) << dos->avisos.mensaje;
    EXPECT_EQ (reserva->arranques(), 2);
}
