#include "ajustes/Idioma.h"
#include "motor/CandadoMotor.h"
#include "motor/Protocolo.h"
#include "tests/MotorPrueba.h"
#include "tests/ProcesoHijo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
    struct Intervalo { double inicio = 0, fin = 0; };

    // The engines' recorded start and end times, in the order they started.
    std::vector<Intervalo> intervalos (const juce::File& tiempos)
    {
        std::map<int, Intervalo> porPid;
        juce::StringArray lineas;
        lineas.addLines (tiempos.loadFileAsString());
        for (const auto& l : lineas)
        {
            const auto partes = juce::StringArray::fromTokens (l, " ", "");
            if (partes.size() != 3)
                continue;
            auto& i = porPid[partes[2].getIntValue()];
            (partes[0] == "inicio" ? i.inicio : i.fin) = partes[1].getDoubleValue();
        }
        std::vector<Intervalo> r;
        for (const auto& [pid, i] : porPid)
            r.push_back (i);
        std::sort (r.begin(), r.end(), [] (auto& a, auto& b) { return a.inicio < b.inicio; });
        return r;
    }

    std::unique_ptr<Trabajo> nuevo (MotorPrueba& m, const juce::String& guion, Avisos& avisos)
    {
        m.guion (guion);
        const auto clip = m.usuario.archivo ("clip.wav");
        auto t = std::make_unique<Trabajo> (clip, clip, "estudio");
        avisos.conectar (*t);
        return t;
    }
}

TEST (TrabajoExclusion, DosTrabajosEnUnProceso)
{
    MotorPrueba m;
    Avisos avisosA, avisosB;
    auto a = nuevo (m, "marca MARCA\nduerme 1.0\ndi LISTO", avisosA);
    auto b = nuevo (m, "di LISTO", avisosB);

    a->startThread();
    ASSERT_TRUE (m.esperarMarca());
    b->startThread();

    ASSERT_TRUE (avisosA.esperarFin());
    ASSERT_TRUE (avisosB.esperarFin());
    EXPECT_TRUE (avisosA.ok);
    EXPECT_TRUE (avisosB.ok);
    EXPECT_EQ (avisosB.etapas, juce::StringArray { etapaEsperando() });   // posted once in a wait of ~1 s
    EXPECT_TRUE (avisosA.etapas.isEmpty());

    const auto t = intervalos (m.tiempos());
    ASSERT_EQ (t.size(), 2u);
    EXPECT_GT (t[1].inicio, t[0].fin);                 // never side by side
    // The waiting job tries every 200 ms; the engine's own start-up (an interpreter, slow on a loaded
    // two-core machine under the sanitizers) comes on top of that. The bound catches a wait of seconds.
    EXPECT_LT (t[1].inicio - t[0].fin, 1.5);
    RecordProperty ("hueco_ms", static_cast<int> ((t[1].inicio - t[0].fin) * 1000.0));
}

TEST (TrabajoExclusion, UnaMezclaNoEspera)
{
    MotorPrueba m;
    Avisos avisosA, avisosB;
    auto a = nuevo (m, "marca MARCA\ncuelga", avisosA);
    auto b = nuevo (m, "di LISTO", avisosB);
    b->mezclar = true;
    b->carpetaPistas = m.usuario.archivo ("pistas");

    a->startThread();
    ASSERT_TRUE (m.esperarMarca());
    b->startThread();
    ASSERT_TRUE (avisosB.esperarFin (5000));
    EXPECT_TRUE (avisosB.ok);
    EXPECT_TRUE (avisosB.etapas.isEmpty());
    EXPECT_EQ (avisosA.fines, 0);
}

TEST (TrabajoExclusion, CancelarMientrasEspera)
{
    MotorPrueba m;
    Avisos avisosA, avisosB;
    auto a = nuevo (m, "marca MARCA\ncuelga", avisosA);
    auto b = nuevo (m, "di LISTO", avisosB);

    a->startThread();
    ASSERT_TRUE (m.esperarMarca());
    b->startThread();
    ASSERT_TRUE (esperarHasta ([&] { return avisosB.etapas.size() == 1; }, 5000));
    const int lineasMotor = m.capturado.contar ("motor: ");
    const int lineasFin = m.capturado.contar ("motor terminado: ");

    b->cancelar();
    ASSERT_TRUE (avisosB.esperarFin (2000));
    EXPECT_FALSE (avisosB.ok);
    EXPECT_EQ (avisosB.mensaje, texto ("Cancelado. El clip quedó como estaba.", "Canceled. The clip was left as it was."));
    EXPECT_EQ (m.capturado.contar ("motor: "), lineasMotor);
    EXPECT_EQ (m.capturado.contar ("motor terminado: "), lineasFin);
    EXPECT_EQ (avisosA.fines, 0);
}

TEST (TrabajoExclusion, CandadoPorUsuarioQueFallaCerrado)
{
    MotorPrueba m;
    CandadoMotor uno, otro;
    ASSERT_TRUE (uno.entrar (0));
    EXPECT_EQ (CandadoMotor::archivo().getParentDirectory(), m.usuario.archivo ("run"));

    const auto antes = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (otro.entrar (300));                  // two objects of one process exclude each other
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - antes, 290.0);
    uno.salir();
    EXPECT_TRUE (otro.entrar (0));
    otro.salir();

    // The lock file cannot be created: the lock is not held.
    m.usuario.variables.poner ("XDG_RUNTIME_DIR", "/proc");
    m.usuario.variables.poner ("XDG_CACHE_HOME", "/proc/no-se-puede");
    CandadoMotor imposible;
    EXPECT_FALSE (imposible.entrar (0));
    EXPECT_FALSE (imposible.tomado());

    // A directory where the lock file should be: not held either.
    m.usuario.variables.poner ("XDG_RUNTIME_DIR", m.usuario.archivo ("run").getFullPathName().toStdString());
    ASSERT_TRUE (m.usuario.archivo ("run/VeloraVozEstudio.motor").deleteFile());
    ASSERT_TRUE (m.usuario.archivo ("run/VeloraVozEstudio.motor").createDirectory());
    EXPECT_FALSE (imposible.entrar (0));
}

// The second process of DosProcesos below: one job on a clip of its own; exit code 0 once it succeeded.
const ProcesoHijo ejecutarUnTrabajo ("ejecutar-trabajo", []
{
    Avisos avisos;
    const auto clip = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("hijo.wav");
    Trabajo t (clip, clip, "estudio");
    avisos.conectar (t);
    t.startThread();
    return avisos.esperarFin (20000) && avisos.ok ? 0 : 1;
});

TEST (TrabajoExclusion, DosProcesos)
{
    MotorPrueba m;
    m.guion ("duerme 0.6\ndi LISTO");

    Entorno otro;
    for (auto* nombre : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR",
                          "VELORA_ESTUDIO_PYTHON", "VELORA_ESTUDIO_SCRIPT", "VELORA_PRUEBA_TIEMPOS", "VELORA_PRUEBA_GUION" })
        otro.variables[nombre] = std::getenv (nombre);
    Entorno::Resultado hijo;
    std::thread lanzador ([&]
    {
        hijo = otro.ejecutar (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                              { argumentoHijo(), "ejecutar-trabajo" }, 30000);
    });

    // Both try at about the same time; one waits for the other.
    ASSERT_TRUE (esperarHasta ([&] { return m.tiempos().existsAsFile(); }, 10000));
    Avisos avisos;
    const auto clip = m.usuario.archivo ("clip.wav");
    Trabajo t (clip, clip, "estudio");
    avisos.conectar (t);
    t.startThread();
    ASSERT_TRUE (avisos.esperarFin (20000));
    lanzador.join();

    EXPECT_TRUE (avisos.ok);
    EXPECT_EQ (hijo.codigo, 0) << "the other process's job succeeded too: " << hijo.salida;
    EXPECT_EQ (avisos.etapas, juce::StringArray { etapaEsperando() });

    const auto t2 = intervalos (m.tiempos());
    ASSERT_EQ (t2.size(), 2u);
    EXPECT_GT (t2[1].inicio, t2[0].fin);
}

// The process of NingunMotorSobreviveALaApp below, killed while its engine runs.
const ProcesoHijo morirConElMotorEnMarcha ("morir-con-el-motor", []
{
    const auto clip = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("hijo.wav");
    auto* t = new Trabajo (clip, clip, "estudio");   // never destroyed: the process is killed first
    t->startThread();
    juce::Thread::sleep (30000);
    return 1;
});

TEST (TrabajoExclusion, NingunMotorSobreviveALaApp)
{
    MotorPrueba m;
    m.guion ("marca MARCA\ncuelga");

    Entorno otro;
    for (auto* nombre : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR",
                          "VELORA_ESTUDIO_PYTHON", "VELORA_ESTUDIO_SCRIPT", "VELORA_PRUEBA_REGISTRO", "VELORA_PRUEBA_GUION" })
        otro.variables[nombre] = std::getenv (nombre);
    // The application is killed (its own group, as a crash would end it) once its engine runs.
    const auto r = otro.ejecutar (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                  { argumentoHijo(), "morir-con-el-motor" }, 20000,
                                  [&] { return m.marca().existsAsFile() && m.registro().existsAsFile(); });
    ASSERT_FALSE (r.agotado) << r.salida;

    const int pid = m.leerRegistro()["pid"];
    ASSERT_GT (pid, 0);
    EXPECT_TRUE (esperarHasta ([&] { return procesoTerminado (pid); }, 3000));
    if (! procesoTerminado (pid))
        ::kill (-pid, SIGKILL);   // do not leave it behind when the check fails
}
