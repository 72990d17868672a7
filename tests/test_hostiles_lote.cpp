// The batch's hostile cases as a user meets them: the built application's `mejorar`, an isolated user, and
// engines that misbehave on purpose (motores_prueba/motor_hostil.py), odd clips, odd names, a lock that
// cannot be used, full and read-only file systems, two runs at once and a killed run.
#include "archivos/Temporal.h"
#include "tests/Entorno.h"
#include "tests/Temporales.h"
#include "tests/Bytes.h"
#include "tests/MotorEnEntorno.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String u8 (const char* t)    { return juce::String::fromUTF8 (t); }

    // An isolated user whose engine is motor_hostil.py, a clip folder and a private lock folder.
    struct Lote
    {
        Lote()
        {
            instalarMotorDePrueba (e, "motor_hostil.py");
            e.variables["VELORA_VOZ_IDIOMA"] = "en";
            e.variables["XDG_RUNTIME_DIR"] = run.getFullPathName().toStdString();
            e.variables.erase ("DISPLAY");
            ::chmod (run.getFullPathName().toRawUTF8(), 0700);
            clip = clips.getChildFile ("voz.wav");
            escribirWav (clip, 48000, 48000.0, 2);
        }

        // `mejorar` + `argumentos` from the clip folder, through a shell line `antes` may prefix (a mount).
        Entorno::Resultado mejorar (const juce::StringArray& argumentos, int limiteMs = 60000, const juce::String& antes = {}) const
        {
            juce::StringArray a { "-c", antes + " cd \"$1\" && shift && exec \"$@\"", "sh", clips.getFullPathName(),
                                  aplicacion().getFullPathName(), "mejorar" };
            a.addArray (argumentos);
            return e.ejecutar ("/bin/sh", a, limiteMs);
        }

        juce::File resultado (const juce::String& nombre = "voz (Velora Voice).wav") const    { return clips.getChildFile (nombre); }

        Entorno e;
        juce::File clips = e.carpeta ("clips");
        juce::File run = e.carpeta ("run");
        juce::File clip;
    };

    // Whether this machine lets a test mount a small file system in a mount namespace of its own.
    bool puedeMontar()
    {
        static const bool si = [] {
            juce::ChildProcess p;
            return p.start (juce::StringArray { "unshare", "-m", "sh", "-c", "d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" && umount \"$d\"; r=$?; rmdir \"$d\"; exit $r" })
                && p.waitForProcessToFinish (10000) && p.getExitCode() == 0;
        }();
        return si;
    }
}

TEST (HostilesLote, UnResultadoInservibleNoSeEntrega)
{
    // After "LISTO" each of these was delivered as done (exit 0); a float clip's result held 48,000 NaN.
    // A link to the engine's input came out as a link into the removed work folder.
    const char* const modos[] = { "cero", "un-fotograma-8k", "nan", "un-nan", "inf", "canales-64", "segundo-streaminfo",
                                  "enlace-entrada", "nodo-entrada", "escribe-entrada nan" };
    for (const auto* modo : modos)
    {
        SCOPED_TRACE (modo);
        Lote l;
        l.e.variables["VELORA_PRUEBA_HOSTIL"] = modo;
        l.e.variables["VELORA_PRUEBA_ARCHIVO"] = carpetaDePruebas().getChildFile ("hostiles/flac-segundo-streaminfo/segundo-streaminfo.flac")
                                                    .getFullPathName().toStdString();
        const auto antes = bytes (l.clip);
        const auto r = l.mejorar ({ "voz.wav" }, 30000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 1) << r.salida;
        EXPECT_TRUE (r.salida.contains ("error 1/1 " + l.clip.getFullPathName()
                                        + ": The engine's result was not usable; the clip was left as it was.")) << r.salida;
        EXPECT_FALSE (r.salida.contains ("listo 1/1")) << r.salida;
        EXPECT_FALSE (l.resultado().exists());
        EXPECT_EQ (temporalesEn (l.clips), 0);
        EXPECT_TRUE (bytes (l.clip) == antes);
    }

    // The same in Spanish.
    Lote l;
    l.e.variables["VELORA_PRUEBA_HOSTIL"] = "nan";
    l.e.variables["VELORA_VOZ_IDIOMA"] = "es";
    const auto r = l.mejorar ({ "voz.wav" }, 30000);
    EXPECT_TRUE (r.salida.contains (u8 ("El resultado del motor no se puede usar; el clip quedó como estaba."))) << r.salida;
}

TEST (HostilesLote, UnProgresoQueNoEsUnNumeroNoRompeNada)
{
    // "PROGRESO nan" reached the batch console, which turned NaN x 100 into an int (the checking build
    // aborted there). The campaign's lines and their kin are ignored; the clip is done.
    Lote l;
    l.e.variables["VELORA_PRUEBA_PROGRESO"] = "nan -nan NaN inf -inf 1e400 0.5";
    const auto r = l.mejorar ({ "voz.wav" });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_TRUE (r.salida.contains ("progreso 1/1 50")) << r.salida;
    EXPECT_FALSE (r.salida.contains ("-2147483648")) << r.salida;
    EXPECT_FALSE (r.salida.contains ("runtime error")) << r.salida;
    EXPECT_TRUE (l.resultado().existsAsFile());
}

TEST (HostilesLote, PreferenciasConNumerosQueJuceLeiaMal)
{
    // {"fondo": 0e400} read as fondo 100 (JUCE's reader takes any exponent above 309 for an infinity), and
    // {"fondo": -%} as fondo 11: the batch then asked the engine for stems and a remix nobody wanted.
    struct Caso { const char* json; const char* registro; };
    const Caso casos[] = {
        { "{\"fondo\": 0e400}", "fondo 0.0" },
        { "{\"fondo\": -0e400, \"intensidad\": 0.001e310}", "intensidad 100.0 fondo 0.0" },
        { "{\"fondo\": -%}", "fondo 0.0" },
        { "[-%999999999999999999]", "fondo 0.0" },
        { "{\"fondo\": 0.0000000000000000000012}", "fondo 0.0" },
        { "{\"fondo\": 12.000000000000000000001}", "fondo 12.0" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.json);
        Lote l;
        l.e.datos().createDirectory();
        ASSERT_TRUE (l.e.datos().getChildFile ("estudio.json").replaceWithText (c.json));
        const auto r = l.mejorar ({ "voz.wav" });
        EXPECT_EQ (r.codigo, 0) << r.salida;
        EXPECT_TRUE (l.e.textoRegistro().contains (c.registro)) << l.e.textoRegistro();
    }
}

TEST (HostilesLote, NombresConCaracteresDeControl)
{
    // A line feed in a clip's name forged "listo" lines in the plain output; ESC sequences in it reached the
    // terminal raw (a title change, a cleared screen).
    Lote l;
    const auto conSalto = l.clips.getChildFile (u8 ("a\nlisto 1 falso.wav"));
    const auto conEscape = l.clips.getChildFile (u8 ("\x1b]0;titulo\x07\x1b[2J.wav"));
    escribirWav (conSalto, 4800, 48000.0, 1);
    escribirWav (conEscape, 4800, 48000.0, 1);
    const auto r = l.mejorar ({ conSalto.getFileName(), conEscape.getFileName() });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_FALSE (r.salida.containsChar ((juce::juce_wchar) 0x1b)) << r.salida;
    EXPECT_FALSE (r.salida.containsChar ((juce::juce_wchar) 0x07)) << r.salida;
    int listos = 0;
    for (const auto& linea : juce::StringArray::fromLines (r.salida))
        listos += linea.startsWith ("listo ") ? 1 : 0;
    EXPECT_EQ (listos, 2) << r.salida;
    EXPECT_TRUE (r.salida.contains ("archivo 1/2 " + l.clips.getFullPathName() + "/a\\x0alisto 1 falso.wav\n")) << r.salida;
    EXPECT_TRUE (r.salida.contains ("\\x1b]0;titulo\\x07\\x1b[2J")) << r.salida;
}

TEST (HostilesLote, UnPuntoSoloNoEsUnNumero)
{
    // `--intensidad .` and `--fondo .` were accepted and read as 0.
    for (const juce::StringArray& argumentos : { juce::StringArray { "--intensidad", ".", "voz.wav" },
                                                juce::StringArray { "--fondo", ".", "voz.wav" },
                                                juce::StringArray { "--fondo=nan", "voz.wav" },
                                                juce::StringArray { "--intensidad", "inf", "voz.wav" } })
    {
        SCOPED_TRACE (argumentos.joinIntoString (" "));
        Lote l;
        const auto r = l.mejorar (argumentos);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 2) << r.salida;
        EXPECT_FALSE (l.resultado().exists());
    }
}

TEST (HostilesLote, ElMotorNuncaRecibeUnaRutaAlClip)
{
    // The engine opened its input for writing: it was handed a link to the user's clip, which changed.
    Lote l;
    l.e.variables["VELORA_PRUEBA_HOSTIL"] = "escribe-entrada";
    const auto antes = bytes (l.clip);
    const auto r = l.mejorar ({ "voz.wav" });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_TRUE (bytes (l.clip) == antes) << "the clip is as it was";
    EXPECT_TRUE (l.resultado().existsAsFile());

    // Through a symbolic link to the clip, too.
    const auto enlace = l.clips.getChildFile ("enlace.wav");
    ASSERT_TRUE (l.clip.createSymbolicLink (enlace, false));
    const auto r2 = l.mejorar ({ "enlace.wav" });
    EXPECT_EQ (r2.codigo, 0) << r2.salida;
    EXPECT_TRUE (bytes (l.clip) == antes);
    EXPECT_TRUE (enlace.isSymbolicLink());
}

TEST (HostilesLote, UnaFifoUnDispositivoYUnSocketNoSeAbren)
{
    // `mkfifo clip.wav; mejorar clip.wav` blocked in open(2) for ever.
    Lote l;
    const auto fifo = l.clips.getChildFile ("tubo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto enlaceANull = l.clips.getChildFile ("nulo.wav");
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (enlaceANull, false));

    const auto inicio = juce::Time::getMillisecondCounter();
    const auto r = l.mejorar ({ "tubo.wav", "nulo.wav", "voz.wav" }, 30000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_LT (juce::Time::getMillisecondCounter() - inicio, 20000u);
    EXPECT_EQ (r.codigo, 1) << r.salida;
    for (const auto& f : { fifo, enlaceANull })
        EXPECT_TRUE (r.salida.contains ("error " + juce::String (f == fifo ? 1 : 2) + "/3 " + f.getFullPathName()
                                        + ": it is not a regular file (it is a FIFO, a device or a socket); it was not opened."))
            << r.salida;
    EXPECT_TRUE (r.salida.contains ("listo 3/3 ")) << r.salida;
}

TEST (HostilesLote, UnCandadoQueNoSePuedeAbrirNoHaceEsperar)
{
    // The lock path a folder or a symbolic link, or a runtime folder that cannot be written: the batch said
    // "Waiting for the other clip to finish…" for ever, with no other clip running.
    struct Caso { const char* nombre; int tipo; const char* causa; };
    const Caso casos[] = {
        { "el candado es una carpeta", 0, "it is a folder" },
        { "el candado es un enlace", 1, "it is a symbolic link" },
        { "la carpeta no se puede escribir", 2, "there is no permission to open it" },
    };
    for (const bool servido : { false, true })
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        SCOPED_TRACE (servido ? "motor que sirve" : "un motor por clip");
        Lote l;
        // An engine whose script declares serve mode is run by the process's server, which takes the lock itself.
        if (servido)
            l.e.carpeta ("motor").getChildFile ("velora_estudio.py").appendText ("\n# accepts --servir\n");
        const auto candado = l.run.getChildFile ("VeloraVozEstudio.motor");
        if (c.tipo == 0)
        {
            ASSERT_TRUE (candado.createDirectory());
        }
        if (c.tipo == 1)
        {
            ASSERT_TRUE (l.e.carpeta ("otro").getChildFile ("x").createSymbolicLink (candado, false));
        }
        if (c.tipo == 2)
        {
            ::chmod (l.run.getFullPathName().toRawUTF8(), 0500);
            if (::access (l.run.getFullPathName().toRawUTF8(), W_OK) == 0)
            {
                ::chmod (l.run.getFullPathName().toRawUTF8(), 0700);
                continue;   // this user writes into any folder (root): nothing to show here
            }
        }
        const auto r = l.mejorar ({ "voz.wav" }, 30000);
        ::chmod (l.run.getFullPathName().toRawUTF8(), 0700);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 1) << r.salida;
        EXPECT_FALSE (r.salida.contains ("Waiting for the other clip")) << r.salida;
        EXPECT_TRUE (r.salida.contains ("The engine lock " + candado.getFullPathName() + " can't be used (" + c.causa + ")")) << r.salida;
        EXPECT_FALSE (l.resultado().exists());
    }
}

TEST (HostilesLote, DosLotesSobreUnClipNoPierdenResultados)
{
    // Two runs on the same clip at the same moment, the second engine faster: both used one temporary,
    // which the writer deleted and recreated; one lost its finished result in 3 of 6 tries. Each run has its
    // own lock folder, so both engines run at once.
    for (int vez = 0; vez < 3; ++vez)
    {
        SCOPED_TRACE (vez);
        Lote l;
        const auto otroRun = l.e.carpeta ("run2");
        ::chmod (otroRun.getFullPathName().toRawUTF8(), 0700);
        const auto r = l.e.ejecutar ("/bin/sh", { "-c", "cd \"$1\"; "
                                                  "VELORA_PRUEBA_ESPERA=0.6 \"$2\" mejorar voz.wav > uno.txt 2>&1 & "
                                                  "VELORA_PRUEBA_ESPERA=0.3 XDG_RUNTIME_DIR=\"$3\" \"$2\" mejorar voz.wav > dos.txt 2>&1; "
                                                  "a=$?; wait $!; b=$?; echo \"codigos $a $b\"",
                                                  "sh", l.clips.getFullPathName(), aplicacion().getFullPathName(), otroRun.getFullPathName() },
                                       60000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_TRUE (r.salida.contains ("codigos 0 0")) << r.salida << l.clips.getChildFile ("uno.txt").loadFileAsString()
                                                      << l.clips.getChildFile ("dos.txt").loadFileAsString();
        EXPECT_TRUE (l.resultado().existsAsFile());
        EXPECT_TRUE (l.resultado ("voz (Velora Voice)(2).wav").existsAsFile());
        EXPECT_EQ (temporalesEn (l.clips), 0);
    }
}

TEST (HostilesLote, LoQueDejaUnaEjecucionMatadaLoQuitaLaSiguiente)
{
    // kill -9 during the final write left a partial temporary beside the clip until a later run replaced
    // it, and the work folder in the cache. A killed run's temporary (planted here as the kill leaves it:
    // this machine, a process gone) and its work folder are removed by the next run; a user's files stay.
    Lote l;
    char maquina[256] = {};
    gethostname (maquina, sizeof (maquina) - 1);
    const auto viejo = l.clips.getChildFile (".31999-4242-1-" + juce::String (maquina) + ".velora-tmp");
    ASSERT_TRUE (viejo.replaceWithText ("a partial result"));
    const auto delUsuario = l.clips.getChildFile ("voz (Velora Voice).wav.velora-tmp");
    ASSERT_TRUE (delUsuario.replaceWithText ("the user's"));

    // A batch killed while its engine works leaves its work folder.
    l.e.variables["VELORA_PRUEBA_ESPERA"] = "30";
    const auto marca = l.e.carpeta ("marcas").getChildFile ("empezo");
    l.e.variables["VELORA_PRUEBA_MARCA"] = marca.getFullPathName().toStdString();
    const auto r = l.e.ejecutar ("/bin/sh", { "-c", "cd \"$1\"; \"$2\" mejorar voz.wav & p=$!; "
                                              "while [ ! -e \"$3\" ]; do sleep 0.05; done; kill -9 $p; wait $p; echo \"codigo=$?\"",
                                              "sh", l.clips.getFullPathName(), aplicacion().getFullPathName(), marca.getFullPathName() },
                                 30000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_TRUE (r.salida.contains ("codigo=137")) << r.salida;
    EXPECT_EQ (l.e.trabajo().getNumberOfChildFiles (juce::File::findDirectories, "ajuste-*"), 1);
    // Its engine was left running (nothing killed its group): end it by its pid, as a user would.
    const auto pidMotor = marca.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pidMotor, 1);
    ::kill (static_cast<pid_t> (pidMotor), SIGKILL);

    l.e.variables.erase ("VELORA_PRUEBA_ESPERA");
    const auto r2 = l.mejorar ({ "voz.wav" });
    EXPECT_EQ (r2.codigo, 0) << r2.salida;
    EXPECT_FALSE (viejo.exists());
    EXPECT_EQ (delUsuario.loadFileAsString(), "the user's");
    EXPECT_EQ (l.e.trabajo().getNumberOfChildFiles (juce::File::findDirectories, "ajuste-*"), 0);
    EXPECT_TRUE (l.resultado().existsAsFile());
}

TEST (HostilesLote, NombresLargosYEnlacesColgantes)
{
    // A clip name stem of 226–236 bytes: the result's name fits in 255 bytes but "<result>.velora-tmp" did
    // not, and the save failed. A dangling link named like the result made the clip fail although "(2)"
    // was free.
    Lote l;
    const auto largo = juce::String::repeatedString ("n", 236);
    escribirWav (l.clips.getChildFile (largo + ".wav"), 4800, 48000.0, 1);
    const auto colgante = l.resultado();
    ASSERT_TRUE (l.e.carpeta ("no").getChildFile ("existe").createSymbolicLink (colgante, false));
    const auto demasiado = juce::String::repeatedString ("m", 237);
    escribirWav (l.clips.getChildFile (demasiado + ".wav"), 4800, 48000.0, 1);

    const auto r = l.mejorar ({ largo + ".wav", "voz.wav", demasiado + ".wav" });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 1) << r.salida;
    EXPECT_TRUE (l.resultado (largo + " (Velora Voice).wav").existsAsFile()) << r.salida;
    EXPECT_TRUE (l.resultado ("voz (Velora Voice)(2).wav").existsAsFile()) << r.salida;
    EXPECT_TRUE (colgante.isSymbolicLink());
    EXPECT_FALSE (colgante.exists());
    EXPECT_TRUE (r.salida.contains ("error 3/3 " + l.clips.getChildFile (demasiado + ".wav").getFullPathName()
                                    + ": Couldn't save the result: the name is too long for that disk. Shorten the clip's name."))
        << r.salida;
    EXPECT_EQ (temporalesEn (l.clips), 0);
}

TEST (HostilesLote, PorQueNoSeGuardoElResultado)
{
    // Full disk, read-only mount, an unusable cache folder: all gave "Couldn't save the result" (and the
    // cache one advice about the clip's folder). Each failure now names its cause.
    if (! puedeMontar())
        GTEST_SKIP() << "this machine does not let a test mount a file system";

    struct Caso { const char* nombre; const char* montar; const char* mensaje; };
    const Caso casos[] = {
        // A result that cannot fit is refused before any work, with how much it needs and where.
        { "disco lleno", "mount -t tmpfs -o size=64k tmpfs \"$SALIDA\"",
          "not enough disk space for this clip: it needs about 2 MB in " },
        { "solo lectura", "mount -t tmpfs -o ro tmpfs \"$SALIDA\"",
          "Couldn't save the result: the disk is read-only. Use --salida with another folder." },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        Lote l;
        escribirWav (l.clip, 480000, 48000.0, 2);   // 10 s: more than 64 KB as a result
        const auto salida = l.e.carpeta ("salida");
        l.e.variables["SALIDA"] = salida.getFullPathName().toStdString();
        juce::StringArray a { "-m", "sh", "-c", juce::String (c.montar) + " && cd \"$1\" && shift && exec \"$@\"", "sh",
                              l.clips.getFullPathName(), aplicacion().getFullPathName(), "mejorar", "--salida", salida.getFullPathName(),
                              "voz.wav" };
        const auto r = l.e.ejecutar ("/usr/bin/unshare", a, 60000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 1) << r.salida;
        EXPECT_TRUE (r.salida.contains (c.mensaje)) << r.salida;
        EXPECT_TRUE (r.salida.containsIgnoreCase ("the clip was left as it was.")) << r.salida;
        EXPECT_EQ (salida.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (HostilesLote, UnaCarpetaDeTrabajoInutilizableDiceCual)
{
    Lote l;
    const auto cache = l.e.carpeta ("cache-rota");
    cache.deleteRecursively();
    ASSERT_TRUE (cache.replaceWithText ("a file where the cache folder should be"));
    l.e.variables["XDG_CACHE_HOME"] = cache.getFullPathName().toStdString();
    const auto r = l.mejorar ({ "voz.wav" });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 1) << r.salida;
    EXPECT_TRUE (r.salida.contains ("can't create the work folder in " + cache.getFullPathName())) << r.salida;
    EXPECT_TRUE (r.salida.contains ("(it is not a folder") || r.salida.contains ("Not a directory")) << r.salida;
    EXPECT_FALSE (r.salida.contains ("Copy the file to another folder")) << r.salida;
    EXPECT_FALSE (l.resultado().exists());
}
