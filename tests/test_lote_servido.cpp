#include "archivos/EspacioLibre.h"
#include "motor/Mensajes.h"
#include "tests/Entorno.h"
#include "tests/MotorPrueba.h"
#include "tests/AnotadoPorMotores.h"
#include "tests/MotorEnEntorno.h"

#include <gtest/gtest.h>

#include <csignal>

// The batch with an engine that serves many jobs from one process (tests/motores_prueba/motor_servidor.py,
// each job a child of motor_ajuste.py): the built executable, an isolated user.
namespace
{
    struct LoteServido
    {
        LoteServido()
        {
            // Each job is a child of the clip engine beside it.
            script = instalarMotorDePrueba (e, "motor_servidor.py");
            carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").copyFileTo (script.getSiblingFile ("motor_ajuste.py"));
            e.variables["VELORA_PRUEBA_SERVIDOR_REGISTRO"] = eventos().getFullPathName().toStdString();
            e.variables["VELORA_VOZ_IDIOMA"] = "en";
            e.variables.erase ("DISPLAY");
            proyecto = e.carpeta ("proyecto");
        }

        juce::File eventos() const  { return e.carpeta ("registro").getChildFile ("eventos.txt"); }

        juce::StringArray lineasDe (const char* palabra) const    { return eventosDe (eventos(), palabra); }

        Entorno::Resultado ejecutar (const juce::StringArray& argumentos, int limiteMs = 60000) const
        {
            juce::StringArray a { "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", proyecto.getFullPathName(),
                                  aplicacion().getFullPathName() };
            a.addArray (argumentos);
            return e.ejecutar ("/bin/sh", a, limiteMs);
        }

        juce::StringArray clips (int n, const juce::String& prefijo = "clip")
        {
            juce::StringArray nombres;
            for (int i = 1; i <= n; ++i)
            {
                const auto nombre = prefijo + juce::String (i) + ".wav";
                escribirWav (proyecto.getChildFile (nombre), 4800);
                nombres.add (nombre);
            }
            return nombres;
        }

        int carpetasDeTrabajo() const   { return e.trabajo().getNumberOfChildFiles (juce::File::findDirectories, "ajuste-*"); }
        int temporales() const
        {
            return e.home().getParentDirectory().findChildFiles (juce::File::findFiles, true, "*.velora-tmp").size();
        }

        // Every job's start and end time, by id.
        std::map<int, std::pair<double, double>> tiempos() const
        {
            std::map<int, std::pair<double, double>> t;
            for (const auto& l : lineasDe ("trabajo"))
            {
                const auto partes = juce::StringArray::fromTokens (l, " ", "");
                t[partes[1].getIntValue()].first = partes[2].getDoubleValue();
            }
            for (const auto& l : lineasDe ("fin"))
            {
                const auto partes = juce::StringArray::fromTokens (l, " ", "");
                t[partes[1].getIntValue()].second = partes[3].getDoubleValue();
            }
            return t;
        }

        Entorno e;
        juce::File script;
        juce::File proyecto;
    };

    // The output without what depends on timing: the time-left fields of progress lines and the summary's
    // figures.
    juce::String sinTiempos (const juce::String& salida)
    {
        juce::StringArray r;
        for (const auto& l : juce::StringArray::fromLines (salida.trimEnd()))
        {
            if (l.startsWith ("progreso "))
                r.add (l.upToLastOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false));
            else if (l.contains (" done in "))
                r.add (l.upToFirstOccurrenceOf (" in ", false, false));
            else
                r.add (l);
        }
        return r.joinIntoString ("\n");
    }
}

// Six clips on three cores: one engine for all of them, several jobs at once, and the same lines, names and
// summary as on one core (two clips of the same name into one output folder get "(2)" in the clips' order).
TEST (LoteServido, VariosALaVezComoEnUnNucleo)
{
    LoteServido u;
    auto nombres = u.clips (5);
    u.proyecto.getChildFile ("otra").createDirectory();
    escribirWav (u.proyecto.getChildFile ("otra/clip2.wav"), 4800);
    nombres.insert (1, "otra/clip2.wav");
    nombres.add ("falta.wav");

    juce::String salidas[2];
    for (const int nucleos : { 1, 3 })
    {
        SCOPED_TRACE (nucleos);
        u.eventos().deleteFile();
        const auto fuera = u.e.carpeta ("fuera" + juce::String (nucleos));
        juce::StringArray args { "enhance", "--cores", juce::String (nucleos), "--output", fuera.getFullPathName() };
        args.addArray (nombres);
        const auto r = u.ejecutar (args);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 1) << r.salida;
        salidas[nucleos == 1 ? 0 : 1] = sinTiempos (r.salida.replace (fuera.getFullPathName(), "FUERA"));

        EXPECT_EQ (u.lineasDe ("arranque").size(), 1) << "one engine for the whole batch";
        EXPECT_TRUE (u.lineasDe ("arranque")[0].endsWith (" " + juce::String (nucleos)));
        EXPECT_EQ (u.lineasDe ("trabajo").size(), 6);
        EXPECT_TRUE (fuera.getChildFile ("clip2 (Velora Voice).wav").existsAsFile());
        EXPECT_TRUE (fuera.getChildFile ("clip2 (Velora Voice)(2).wav").existsAsFile());
        EXPECT_EQ (fuera.getNumberOfChildFiles (juce::File::findFiles), 6);
        EXPECT_TRUE (r.salida.contains ("listo 2/7 FUERA/clip2 (Velora Voice).wav")
                     || r.salida.contains ("listo 2/7 " + fuera.getFullPathName() + "/clip2 (Velora Voice).wav")) << r.salida;
        EXPECT_TRUE (r.salida.contains ("listo 3/7 " + fuera.getFullPathName() + "/clip2 (Velora Voice)(2).wav")) << r.salida;

        // With three cores some jobs overlap; with one, none does.
        const auto t = u.tiempos();
        int solapes = 0;
        for (const auto& [id, tt] : t)
            for (const auto& [otro, ot] : t)
                solapes += id < otro && ot.first < tt.second ? 1 : 0;
        if (nucleos == 1)
        {
            EXPECT_EQ (solapes, 0);
        }
        else
        {
            EXPECT_GT (solapes, 0);
        }
        EXPECT_EQ (u.carpetasDeTrabajo(), 0);
        EXPECT_EQ (u.temporales(), 0);
    }
    EXPECT_EQ (salidas[0], salidas[1]);
    EXPECT_TRUE (salidas[0].contains ("error 7/7 ")) << salidas[0];
    EXPECT_TRUE (salidas[0].endsWith ("6 of 7 done")) << salidas[0];
}

// A worker that dies in the middle of a batch fails its own clip, once; the batch goes on with the same engine.
TEST (LoteServido, UnTrabajadorQueMuere)
{
    LoteServido u;
    u.e.variables["VELORA_PRUEBA_SERVIDOR"] = "muere-trabajador=clip3";
    const auto nombres = u.clips (5);
    juce::StringArray args { "enhance", "--cores", "2" };
    args.addArray (nombres);
    const auto r = u.ejecutar (args);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 1);
    EXPECT_EQ (r.salida.indexOf ("error 3/5 "), r.salida.lastIndexOf ("error 3/5 ")) << "reported once" << r.salida;
    EXPECT_TRUE (r.salida.contains ("error 3/5 " + u.proyecto.getChildFile ("clip3.wav").getFullPathName() + ": "
                                    + mensajeDeError ("", false))) << r.salida;
    for (const int i : { 1, 2, 4, 5 })
        EXPECT_TRUE (u.proyecto.getChildFile ("clip" + juce::String (i) + " (Velora Voice).wav").existsAsFile()) << i;
    EXPECT_EQ (u.lineasDe ("arranque").size(), 1);
    EXPECT_TRUE (r.salida.contains ("4 of 5 done")) << r.salida;
}

// The whole engine dying fails the clips it had, once each; a new engine takes the rest.
TEST (LoteServido, UnMotorQueMuere)
{
    LoteServido u;
    u.e.variables["VELORA_PRUEBA_SERVIDOR"] = "muere-motor=clip2";
    const auto nombres = u.clips (4);
    juce::StringArray args { "enhance", "--cores", "1" };
    args.addArray (nombres);
    const auto r = u.ejecutar (args);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 1);
    EXPECT_EQ (r.salida.indexOf ("error 2/4 "), r.salida.lastIndexOf ("error 2/4 ")) << r.salida;
    EXPECT_TRUE (r.salida.contains ("error 2/4 " + u.proyecto.getChildFile ("clip2.wav").getFullPathName() + ": "
                                    + mensajeDeError ("", false))) << r.salida;
    EXPECT_EQ (u.lineasDe ("arranque").size(), 2);
    EXPECT_TRUE (r.salida.contains ("3 of 4 done")) << r.salida;
}

// Ctrl+C with several clips under way: every job is stopped, the batch ends within 2 s with exit 130, and
// nothing is left behind (no work folder, no partial file, no engine).
TEST (LoteServido, ControlCConVariosEnMarcha)
{
    LoteServido u;
    u.e.variables["VELORA_PRUEBA_AJUSTE"] = "lento";
    const auto nombres = u.clips (6);
    const auto marca = u.e.carpeta ("registro").getChildFile ("eventos.txt");
    u.e.variables["EVENTOS"] = marca.getFullPathName().toStdString();
    juce::StringArray args { "-c", "cd \"$1\" && shift; \"$@\" & p=$!; "
                                   "while [ \"$(grep -c '^trabajo ' \"$EVENTOS\" 2>/dev/null)\" != 3 ]; do sleep 0.05; done; "
                                   "sleep 0.3; t0=$(date +%s.%N); kill -INT $p; wait $p; c=$?; t1=$(date +%s.%N); "
                                   "echo \"codigo=$c\"; echo \"tarda=$(echo \"$t1 - $t0\" | bc)\"",
                             "sh", u.proyecto.getFullPathName(), aplicacion().getFullPathName(), "enhance", "--cores", "3" };
    args.addArray (nombres);
    const auto r = u.e.ejecutar ("/bin/sh", args, 60000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_TRUE (r.salida.contains ("codigo=130\n")) << r.salida;
    const auto tarda = r.salida.fromFirstOccurrenceOf ("tarda=", false, false).getDoubleValue();
    EXPECT_LT (tarda, 2.0) << r.salida;
    EXPECT_TRUE (r.salida.contains ("cancelado 1/6 ")) << r.salida;
    EXPECT_FALSE (r.salida.contains ("archivo 2/6")) << "the output stops where one core would";

    EXPECT_EQ (u.carpetasDeTrabajo(), 0);
    EXPECT_EQ (u.temporales(), 0);
    EXPECT_EQ (u.proyecto.getNumberOfChildFiles (juce::File::findFiles), 6) << "only the clips";
    const auto pid = u.lineasDe ("arranque")[0].fromFirstOccurrenceOf (" ", false, false).getIntValue();
    EXPECT_TRUE (esperarHasta ([pid] { return procesoTerminado (pid); }, 2000)) << "the engine is gone";
}

// The time left reaches every plain progress line, per-clip engines and served: three fields, the clip's
// seconds once the engine has a pace (from 30 % of the clip on), the batch's from the second clip on, the
// batch's never under the clip's and, while a whole clip is still to come, well over it. How close the
// figures come to the real time left depends on the machine's load: that is measured by
// bench/tiempo_restante.py on real clips, and the estimate itself by RitmoTrabajo's tests on fixed timelines.
TEST (LoteServido, TiempoRestanteEnCadaLineaDeProgreso)
{
    for (const bool servido : { false, true })
    {
        SCOPED_TRACE (servido ? "servido" : "un motor por clip");
        LoteServido u;
        if (! servido)
        {
            // The clip engine itself: no serving.
            carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").copyFileTo (u.script);
        }
        u.e.variables["VELORA_PRUEBA_AJUSTE"] = "pausado";
        u.e.variables["VELORA_PRUEBA_PAUSA"] = "3";
        const auto nombres = u.clips (3);
        juce::StringArray args { "enhance", "--cores", "1" };
        args.addArray (nombres);
        const auto r = u.ejecutar (args, 90000);
        ASSERT_FALSE (r.agotado) << r.salida;
        ASSERT_EQ (r.codigo, 0) << r.salida;

        int comprobadas = 0;
        for (int n = 1; n <= 3; ++n)
        {
            const auto prefijo = "progreso " + juce::String (n) + "/3 ";
            int anterior = -1;
            for (const auto& l : juce::StringArray::fromLines (r.salida))
            {
                if (! l.startsWith (prefijo))
                    continue;
                SCOPED_TRACE (l);
                const auto campos = juce::StringArray::fromTokens (l.fromFirstOccurrenceOf (prefijo, false, false), " ", "");
                ASSERT_EQ (campos.size(), 3);
                const int porcentaje = campos[0].getIntValue();
                EXPECT_EQ (porcentaje % 10, 0) << "tenths";
                EXPECT_GT (porcentaje, anterior) << "one line per tenth, in order";
                anterior = porcentaje;
                for (const auto& c : { campos[1], campos[2] })
                    EXPECT_TRUE (c == "?" || (c.containsOnly ("0123456789.") && c.contains ("."))) << "seconds with one decimal, or ?";
                if (porcentaje < 30 || porcentaje >= 100)
                    continue;
                ASSERT_NE (campos[1], "?");
                const double clip = campos[1].getDoubleValue();
                EXPECT_GT (clip, 0.0);
                ++comprobadas;
                if (n >= 2)
                {
                    ASSERT_NE (campos[2], "?");
                    const double lote = campos[2].getDoubleValue();
                    EXPECT_GE (lote, clip);
                    if (n == 2)
                    {
                        EXPECT_GE (lote - clip, 1.0) << "a whole clip of about 3 s is still to come";
                    }
                }
            }
            EXPECT_EQ (anterior, 100) << r.salida;
        }
        EXPECT_GE (comprobadas, 12) << r.salida;
    }
}

// The batch's time left weighs a clip not started yet by its own length: with a ten times longer clip still to
// come, the batch's figure during the second clip is far over the clip's (the test engine takes the same time
// for any length, so the figure is that much over the real time left: the weighing is what is checked, not
// the clock). With the mean of the clips started so far, it would be about one clip over.
TEST (LoteServido, ElTiempoDelLotePesaCadaClipPorSuLongitud)
{
    LoteServido u;
    carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").copyFileTo (u.script);
    u.e.variables["VELORA_PRUEBA_AJUSTE"] = "pausado";
    u.e.variables["VELORA_PRUEBA_PAUSA"] = "3";
    const juce::StringArray nombres { "corto1.wav", "corto2.wav", "largo.wav" };
    for (const auto& [nombre, frames] : { std::pair { "corto1.wav", 4800 }, std::pair { "corto2.wav", 4800 },
                                          std::pair { "largo.wav", 48000 } })
        escribirWav (u.proyecto.getChildFile (nombre), frames);
    juce::StringArray args { "enhance", "--cores", "1" };
    args.addArray (nombres);
    const auto r = u.ejecutar (args, 90000);
    ASSERT_FALSE (r.agotado) << r.salida;
    ASSERT_EQ (r.codigo, 0) << r.salida;

    int comprobadas = 0;
    for (const auto& l : juce::StringArray::fromLines (r.salida))
    {
        if (! l.startsWith ("progreso 2/3 "))
            continue;
        const auto campos = juce::StringArray::fromTokens (l.fromFirstOccurrenceOf ("progreso 2/3 ", false, false), " ", "");
        ASSERT_EQ (campos.size(), 3) << l;
        if (campos[0].getIntValue() < 30 || campos[0].getIntValue() >= 100 || campos[2] == "?")
            continue;
        SCOPED_TRACE (l);
        // Clip 2 goes at about 0.1 s of audio per second: the long clip's 1 s is about 10 clip-2 times.
        EXPECT_GT (campos[2].getDoubleValue() - campos[1].getDoubleValue(), 12.0);
        ++comprobadas;
    }
    EXPECT_GE (comprobadas, 4) << r.salida;
}

// A clip asked for by another instance while a batch runs (as the editor's launcher would) does not wait
// behind the batch: it starts within one clip's time, between two of the batch's clips, and the batch goes
// on afterwards. With a serving engine (the batch stops its engine for it and starts it again) and with one
// engine per clip.
TEST (LoteServido, OtraInstanciaEntraEntreDosClips)
{
    for (const bool servido : { true, false })
    {
        SCOPED_TRACE (servido ? "servido" : "un motor por clip");
        LoteServido u;
        if (! servido)
            carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").copyFileTo (u.script);
        const auto tiempos = u.e.carpeta ("registro").getChildFile ("tiempos.txt");
        u.e.variables["VELORA_PRUEBA_TIEMPOS"] = tiempos.getFullPathName().toStdString();
        u.e.variables["VELORA_PRUEBA_AJUSTE"] = "lento";   // about 2 s a clip
        const auto nombres = u.clips (6, "lote");
        escribirWav (u.proyecto.getChildFile ("editor.wav"), 4800);
        u.e.variables["TIEMPOS"] = tiempos.getFullPathName().toStdString();

        juce::StringArray args { "-c", "cd \"$1\" && shift; \"$@\" > lote.txt 2>&1 & p=$!; "
                                       "while [ \"$(grep -c '^inicio ' \"$TIEMPOS\" 2>/dev/null)\" != 2 ]; do sleep 0.05; done; "
                                       "echo \"pide $(date +%s.%N)\" >> \"$TIEMPOS\"; "
                                       "\"$1\" enhance --cores 1 editor.wav > editor.txt 2>&1; echo \"editor=$?\"; wait $p; echo \"lote=$?\"",
                                 "sh", u.proyecto.getFullPathName(), aplicacion().getFullPathName(), "enhance", "--cores", "1" };
        args.addArray (nombres);
        const auto r = u.e.ejecutar ("/bin/sh", args, 90000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_TRUE (r.salida.contains ("editor=0")) << r.salida << u.proyecto.getChildFile ("editor.txt").loadFileAsString();
        EXPECT_TRUE (r.salida.contains ("lote=0")) << r.salida << u.proyecto.getChildFile ("lote.txt").loadFileAsString();

        // The order the engine saw: the editor's clip right after the batch's clip that was running.
        double pide = 0.0, inicioEditor = 0.0, finClipEnCurso = 0.0;
        juce::StringArray orden;
        for (const auto& l : juce::StringArray::fromLines (tiempos.loadFileAsString()))
        {
            const auto partes = juce::StringArray::fromTokens (l, " ", "");
            if (partes[0] == "pide")
                pide = partes[1].getDoubleValue();
            else if (partes[0] == "inicio")
            {
                orden.add (juce::File (partes[2]).getFileNameWithoutExtension());
                if (partes[2].contains ("editor"))
                    inicioEditor = partes[1].getDoubleValue();
            }
            else if (partes[0] == "fin" && partes[2].contains ("lote2"))
                finClipEnCurso = partes[1].getDoubleValue();
        }
        EXPECT_EQ (orden.joinIntoString (" "), "lote1 lote2 editor lote3 lote4 lote5 lote6") << tiempos.loadFileAsString();
        EXPECT_GT (inicioEditor, finClipEnCurso);
        EXPECT_LT (inicioEditor - pide, 2.0 + 1.5) << "one clip's time, and an engine's start";
        for (const auto& n : nombres)
            EXPECT_TRUE (u.proyecto.getChildFile (juce::File (n).getFileNameWithoutExtension() + " (Velora Voice).wav").existsAsFile()) << n;
    }
}

// A clip that needs more space than its disks have is refused at once, before any engine runs, with what it
// needs and where; the other clips are done. A small file system of its own (tmpfs in a private mount
// namespace) holds the results, then the work folder.
TEST (LoteServido, SinEspacioSeRechazaAntesDeEmpezar)
{
    LoteServido u;
    const auto pequena = u.e.carpeta ("pequena");
    const auto probar = u.e.ejecutar ("/usr/bin/unshare", { "-rm", "sh", "-c", "mount -t tmpfs -o size=1m tmpfs \"$0\"", pequena.getFullPathName() }, 10000);
    if (probar.codigo != 0)
        GTEST_SKIP() << "no private mount namespace here: " << probar.salida;

    escribirWav (u.proyecto.getChildFile ("largo.wav"), 48000 * 30);   // 2.9 MB of 16-bit samples
    escribirWav (u.proyecto.getChildFile ("corto.wav"), 4800);
    const auto registro = u.e.carpeta ("registro").getChildFile ("argumentos.txt");
    u.e.variables["VELORA_PRUEBA_ARGUMENTOS"] = registro.getFullPathName().toStdString();

    struct Caso { const char* nombre; const char* montaje; bool salida; };
    for (const auto& c : { Caso { "resultados", "\"$1\"", true }, Caso { "carpeta de trabajo", "\"$HOME/.cache\"", false } })
    {
        SCOPED_TRACE (c.nombre);
        registro.deleteFile();
        juce::StringArray args { "-rm", "sh", "-c",
                                 juce::String ("mkdir -p \"$HOME/.cache\" && mount -t tmpfs -o size=1m tmpfs ") + c.montaje
                                     + " && cd \"$2\" && exec \"$3\" enhance " + (c.salida ? "--output \"$1\" " : "") + "largo.wav corto.wav",
                                 "sh", pequena.getFullPathName(), u.proyecto.getFullPathName(), aplicacion().getFullPathName() };
        const auto r = u.e.ejecutar ("/usr/bin/unshare", args, 60000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 1) << r.salida;
        const auto donde = c.salida ? pequena.getFullPathName() : u.e.home().getChildFile (".cache").getFullPathName();
        EXPECT_TRUE (r.salida.contains ("error 1/2 " + u.proyecto.getChildFile ("largo.wav").getFullPathName()
                                        + ": not enough disk space for this clip: it needs about ")) << r.salida;
        EXPECT_TRUE (r.salida.contains (" MB in " + donde)) << r.salida;
        EXPECT_TRUE (r.salida.contains (" are free; the clip was left as it was.")) << r.salida;
        EXPECT_TRUE (r.salida.contains ("listo 2/2 ")) << r.salida;
        // Only the short clip's job ever reached an engine.
        const auto lineas = juce::StringArray::fromLines (registro.loadFileAsString().trim());
        EXPECT_EQ (lineas.size(), 1) << registro.loadFileAsString();
        EXPECT_TRUE (lineas[0].contains ("corto.wav"));
    }
}

TEST (EspacioLibre, TamanosYSumaPorDisco)
{
    EXPECT_EQ (textoTamano (2'100'000'000, false), "2.1 GB");
    EXPECT_EQ (textoTamano (2'100'000'000, true), "2,1 GB");
    EXPECT_EQ (textoTamano (350'400'000, false), "350 MB");
    EXPECT_EQ (textoTamano (12'300, false), "12 kB");
    EXPECT_EQ (textoTamano (900, false), "900 B");
    EXPECT_EQ (textoTamano (-5, false), "0 B");

    const auto aqui = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto libres = bytesLibres (aqui);
    ASSERT_GT (libres, 0);
    EXPECT_EQ (faltaEspacio ({ { aqui, 1000 } }, false), juce::String());
    EXPECT_EQ (faltaEspacio ({}, false), juce::String());
    // Two needs on one disk count together: each fits, both do not.
    const auto falta = faltaEspacio ({ { aqui, libres / 2 + 1 }, { aqui.getChildFile ("aun/no/existe"), libres / 2 + 1 } }, false);
    EXPECT_TRUE (falta.startsWith ("not enough disk space for this clip: it needs about ")) << falta;
    EXPECT_TRUE (falta.contains (" in " + aqui.getFullPathName() + " and ")) << falta;
    EXPECT_TRUE (faltaEspacio ({ { aqui, libres * 2 } }, true).startsWith ("no hay espacio en el disco para este clip"));
}
