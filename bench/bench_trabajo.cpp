// Cost of following an engine: CPU spent per progress line, the delay from the engine's exit to alFin, and
// the cost of waiting on an engine that prints nothing, beside a plain `cat` of the same output to /dev/null.
#include "motor/Trabajo.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Each job benchmark passes a script to correr, which starts a Trabajo, runs the message loop
// until alFin, and returns a Medida filled in by the callbacks. The benchmarks add up those
// figures and publish averages as counters, while the cat baseline spawns its own child and reads
// the CPU time of finished children. main has to set up JUCE, the scratch folder and the
// environment first, because correr and the baseline both write into carpetaBanco.
extern char** environ;

namespace
{
    // Only the name is picked here, during static initialisation; the folder does not exist until
    // main creates it.
    const juce::File carpetaBanco { juce::File::createTempFile ("velora-banco") };

    juce::File motorPrueba()
    {
        // Goes from bench/ to its sibling tests/, so the source tree must still be where it was
        // when this was compiled.
        return juce::File (__FILE__).getParentDirectory().getSiblingFile ("tests/motores_prueba/motor.py");
    }

    double cpuProcesoSeg()
    {
        rusage u {};
        ::getrusage (RUSAGE_SELF, &u);
        return static_cast<double> (u.ru_utime.tv_sec + u.ru_stime.tv_sec)
             + static_cast<double> (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }

    double cpuHijosSeg()
    {
        // RUSAGE_CHILDREN counts only children that have ended and been waited for, so a reading
        // taken before waitpid would miss the child's cost.
        rusage u {};
        ::getrusage (RUSAGE_CHILDREN, &u);
        return static_cast<double> (u.ru_utime.tv_sec + u.ru_stime.tv_sec)
             + static_cast<double> (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }

    // The engine's recorded exit time (wall clock, seconds).
    double finDelMotor (const juce::File& tiempos)
    {
        // Takes the first line starting with "fin ", so "fin 12.5" gives 12.5. A missing file or
        // line gives 0.0.
        juce::StringArray lineas;
        lineas.addLines (tiempos.loadFileAsString());
        for (const auto& l : lineas)
            if (l.startsWith ("fin "))
                return l.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        return 0.0;
    }

    // All values are seconds. cpuPrimero starts at -1, which no CPU time can be, to mark that no
    // progress value has arrived yet.
    struct Medida { double cpu = 0, retraso = 0, pared = 0, cpuHilo = 0, paredHilo = 0, cpuPrimero = -1, paredPrimero = 0; };

    // CPU time of a running thread; read only while the thread is known to be alive.
    double cpuDelHilo (juce::Thread& t)
    {
        clockid_t reloj {};
        timespec ts {};
        // A thread that is not running has id 0; that case and a failed clock lookup both give
        // 0.0.
        const auto hilo = reinterpret_cast<pthread_t> (t.getThreadId());
        if (hilo == 0 || pthread_getcpuclockid (hilo, &reloj) != 0 || clock_gettime (reloj, &ts) != 0)
            return 0.0;
        return static_cast<double> (ts.tv_sec) + static_cast<double> (ts.tv_nsec) / 1e9;
    }

    Medida correr (const char* guion)
    {
        const auto tiempos = carpetaBanco.getChildFile ("tiempos.txt");
        // Removes the previous run's times, so that finDelMotor cannot pick up an old exit line.
        tiempos.deleteFile();
        ::setenv ("VELORA_PRUEBA_TIEMPOS", tiempos.getFullPathName().toRawUTF8(), 1);
        ::setenv ("VELORA_PRUEBA_GUION", guion, 1);

        const auto clip = carpetaBanco.getChildFile ("clip.wav");
        Trabajo t (clip, clip, "estudio");
        bool fin = false;
        double alFinSeg = 0;
        Medida m;
        const double pared0 = juce::Time::getMillisecondCounterHiRes();
        // Sampled on the message thread while the job still runs: each progress value comes before its end.
        t.alProgreso = [&] (double p)
        {
            benchmark::DoNotOptimize (p);
            m.cpuHilo = cpuDelHilo (t);
            m.paredHilo = (juce::Time::getMillisecondCounterHiRes() - pared0) / 1000.0;
            // Keeps the first sample apart, so that a caller can subtract it and leave start-up
            // out of the figure.
            if (m.cpuPrimero < 0)
            {
                m.cpuPrimero = m.cpuHilo;
                m.paredPrimero = m.paredHilo;
            }
        };
        t.alEtapa = [&] (const juce::String&)
        {
            m.cpuHilo = cpuDelHilo (t);   // the engine still sleeps after its stage line: the thread is alive
        };
        t.alFin = [&] (bool, const juce::String&)
        {
            // Uses the wall clock, unlike the durations around it, because it is compared with a
            // wall-clock time the engine recorded.
            alFinSeg = static_cast<double> (juce::Time::currentTimeMillis()) / 1000.0;
            fin = true;
        };

        const double cpu0 = cpuProcesoSeg();
        t.startThread();
        // The callbacks run inside this loop, on this thread, so fin and m need no lock. Only
        // alFin ends it, so each script must lead there.
        while (! fin)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        t.waitForThreadToExit (4000);

        m.cpu = cpuProcesoSeg() - cpu0;
        m.pared = (juce::Time::getMillisecondCounterHiRes() - pared0) / 1000.0;
        m.retraso = alFinSeg - finDelMotor (tiempos);
        return m;
    }

    void BM_TrabajoVeinteMilLineas (benchmark::State& state)
    {
        Medida total;
        for (auto _ : state)
        {
            // The pause after the stage line keeps the job thread alive while alEtapa takes the
            // last CPU sample, by which time the burst has been handled.
            const auto m = correr ("rafaga 20000\ndi ETAPA hecho\nduerme 0.3\ndi LISTO");
            total.cpu += m.cpuHilo;
            total.retraso += m.retraso;
        }
        const auto n = static_cast<double> (state.iterations());
        // 20001 is the burst of 20000 plus the stage line; LISTO comes after the last sample. A
        // mean of 0.2 s would give about 10 µs per line.
        state.counters["cpu_us_por_linea"] = total.cpu / n / 20001.0 * 1e6;
        state.counters["fin_a_alFin_ms"] = total.retraso / n * 1000.0;
    }

    void BM_CatMismaSalida (benchmark::State& state)
    {
        const auto archivo = carpetaBanco.getChildFile ("salida.txt");
        juce::String texto;
        for (int i = 0; i < 20000; ++i)
            texto << "PROGRESO " << juce::String (static_cast<double> (i) / 20000.0, 6) << "\n";
        // The closing LISTO brings this file to 20001 lines too, so both counters share a divisor.
        archivo.replaceWithText (texto + "LISTO\n");

        double cpu = 0;
        for (auto _ : state)
        {
            const double c0 = cpuHijosSeg();
            posix_spawn_file_actions_t acciones;
            posix_spawn_file_actions_init (&acciones);
            posix_spawn_file_actions_addopen (&acciones, 1, "/dev/null", O_WRONLY, 0);
            // argv needs writable char pointers, hence a named string that outlives the spawn
            // call.
            std::string ruta = archivo.getFullPathName().toStdString();
            char cat[] = "/bin/cat";
            char* argv[] = { cat, ruta.data(), nullptr };
            pid_t pid = 0;
            if (posix_spawn (&pid, "/bin/cat", &acciones, nullptr, argv, environ) == 0)
            {
                int estado = 0;
                ::waitpid (pid, &estado, 0);
            }
            posix_spawn_file_actions_destroy (&acciones);
            cpu += cpuHijosSeg() - c0;
        }
        state.counters["cpu_us_por_linea"] = cpu / static_cast<double> (state.iterations()) / 20001.0 * 1e6;
    }

    void BM_TrabajoMotorCallado (benchmark::State& state)
    {
        double fraccion = 0;
        for (auto _ : state)
        {
            // One progress line at the start and one after two silent seconds: the job thread's CPU between them.
            const auto m = correr ("di PROGRESO 0.1\nduerme 2\ndi PROGRESO 0.2\ndi LISTO");
            // CPU over wall time between the two progress lines: 0.004 s over 2 s is 0.002,
            // reported as 0.2 %.
            fraccion += (m.cpuHilo - m.cpuPrimero) / (m.paredHilo - m.paredPrimero);
        }
        state.counters["fraccion_de_nucleo_pct"] = fraccion / static_cast<double> (state.iterations()) * 100.0;
    }
}

// Fixed iteration counts replace the library's own search for a count, which would repeat these
// slow runs.
BENCHMARK (BM_TrabajoVeinteMilLineas)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CatMismaSalida)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TrabajoMotorCallado)->Iterations (2)->Unit (benchmark::kMillisecond);

// Jobs post to JUCE's message thread, so the benchmarks run with a message manager on this thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    carpetaBanco.createDirectory();
    // Lies inside the scratch folder, so the final recursive delete removes it as well.
    const auto run = carpetaBanco.getChildFile ("run");
    run.createDirectory();
    ::setenv ("XDG_RUNTIME_DIR", run.getFullPathName().toRawUTF8(), 1);
    ::setenv ("VELORA_ESTUDIO_PYTHON", "/usr/bin/python3", 1);
    ::setenv ("VELORA_ESTUDIO_SCRIPT", motorPrueba().getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("VELORA_PRUEBA_REGISTRO");

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    carpetaBanco.deleteRecursively();
    return 0;
}
