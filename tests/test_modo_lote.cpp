/*
 * Starts the built application as a child process and judges it from outside: exit code, printed
 * text, files left on disk and the command lines the engine was given. Except for the test of the
 * main window's hint, the tests build a UsuarioLote, put clips in its project folder, run
 * `mejorar` or its English name `enhance` there, and then look at the results. The scripted engine
 * adds a line per launch to a log that lineasDeMando() reads back, so a test that counts launches
 * after an earlier run deletes that log first. Environment variables steer both the application
 * and the engine, and they have to be set before the run they are meant for. Exit codes follow one
 * scheme throughout: 0 for success, 1 when a clip fails or there is no display, 2 when the request
 * itself is refused, and 130 after an interrupt.
 */
#include "archivos/MarcaResultado.h"
#include "motor/FormatoResultado.h"
#include "motor/Informe.h"
#include "motor/Mensajes.h"
#include "tests/Entorno.h"
#include "tests/MotorPrueba.h"
#include "tests/ReferenciaMotor.h"
#include "tests/SoloLectura.h"
#include "tests/Terminal.h"
#include "tests/Bytes.h"
#include "tests/MotorEnEntorno.h"
#include "tests/AnotadoPorMotores.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The command line as a person meets it: the built executable, an isolated user, and an engine.
namespace
{
    // An isolated user whose engine is the scripted stand-in motor_ajuste.py (results, stems, remixes).
    struct UsuarioLote
    {
        // The variable for the arguments log names the same file that argumentos() returns, which
        // is how the launches of the engine become visible to the test. The language is pinned
        // because the expected messages are compared as text; a test that wants Spanish overwrites
        // it after construction.
        UsuarioLote()
        {
            instalarMotorDePrueba (e, "motor_ajuste.py");
            e.variables["VELORA_PRUEBA_ARGUMENTOS"] = argumentos().getFullPathName().toStdString();
            e.variables["VELORA_VOZ_IDIOMA"] = "en";
            e.variables.erase ("DISPLAY");   // the batch needs no display
            proyecto = e.carpeta ("proyecto");
        }

        juce::File argumentos() const   { return e.carpeta ("registro").getChildFile ("argumentos.txt"); }

        // The :: is needed: inside the class the member's name hides the free function that takes
        // the file.
        juce::Array<juce::StringArray> lineasDeMando() const    { return ::lineasDeMando (argumentos()); }

        // Runs the app with `argumentos` from the folder `desde`.
        Entorno::Resultado ejecutarDesde (const juce::File& desde, const juce::StringArray& argumentos, int limiteMs = 60000) const
        {
            // After -c and the script, "sh" becomes $0 and the folder $1. The shift drops the
            // folder, so "$@" is the application followed by its arguments: with /p and `mejorar
            // a.wav` the shell enters /p and runs `<app> mejorar a.wav`. Passing them as
            // parameters keeps spaces and accents out of the shell's parsing, and exec puts the
            // application in the shell's place, so the exit code is its own.
            juce::StringArray a { "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", desde.getFullPathName(),
                                  aplicacion().getFullPathName() };
            a.addArray (argumentos);
            return e.ejecutar ("/bin/sh", a, limiteMs);
        }

        // Relative clip names, --salida folders and --report files in the tests therefore resolve
        // against the project folder.
        Entorno::Resultado ejecutar (const juce::StringArray& argumentos, int limiteMs = 60000) const
        {
            return ejecutarDesde (proyecto, argumentos, limiteMs);
        }

        // Looks only at the first level of the work folder. Zero after a run means that the batch
        // removed the folder it made for each clip.
        int carpetasDeTrabajo() const
        {
            return e.trabajo().getNumberOfChildFiles (juce::File::findDirectories, "ajuste-*");
        }

        // Searches recursively from one level above the home folder, so a temporary file left in a
        // folder next to home is counted as well.
        int temporales() const
        {
            return e.home().getParentDirectory().findChildFiles (juce::File::findFiles, true, "*.velora-tmp").size();
        }

        Entorno e;
        // The folder the runs start in and where the clips are written; results land beside their
        // clip unless --salida says otherwise.
        juce::File proyecto;
    };

    // Writes 4800 mono samples at 48 kHz, a tenth of a second, of a sine at 0.3 of full scale. The
    // step of 0.03 radians per sample gives about 229 Hz (0.03 * 48000 / 2π). A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void escribirAudio (const juce::File& f, juce::AudioFormat& formato, int bits)
    {
        f.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> b (1, 4800);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.3f * std::sin (0.03f * static_cast<float> (i)));
        // The writer takes over the output stream and completes the file when it is destroyed, so
        // the clip is ready to read only after this function returns.
        std::unique_ptr<juce::AudioFormatWriter> w (formato.createWriterFor (new juce::FileOutputStream (f), 48000.0, 1, bits, {}, 0));
        ASSERT_NE (w, nullptr);
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
}

// Six arguments, of which the last two can't be enhanced. A bad clip must not stop the others, but
// it does turn the exit code into 1.
TEST (ModoLote, VariosArchivosRutasYFallos)
{
    UsuarioLote u;
    const auto relativa = u.proyecto.getChildFile ("sub/relativa.wav");
    const auto absoluta = u.proyecto.getChildFile ("toma.wav");
    const auto rara = u.proyecto.getChildFile (juce::String::fromUTF8 ("entrevista ñandú café.wav"));
    const auto video = u.proyecto.getChildFile ("charla.mp4");
    relativa.getParentDirectory().createDirectory();
    for (const auto& f : { relativa, absoluta, rara })
        escribirWav (f, 4800);
    // Plain text is enough here: a result is expected from it, so neither the application nor the
    // scripted engine may insist on video that can be decoded.
    video.replaceWithText ("un vídeo cualquiera");
    // A folder with an audio extension: the name alone must not let it pass as a clip.
    u.proyecto.getChildFile ("carpeta.wav").createDirectory();

    juce::Array<juce::MemoryBlock> antes;
    // The order matters, because the loop after the run compares by index and lists the files in
    // this same order.
    for (const auto& f : { relativa, absoluta, rara, video })
        antes.add (bytes (f));

    // Mixes names relative to the project folder with absolute ones. The position in this list is
    // the number printed in the output, so falta.wav is 5/6 and carpeta.wav is 6/6.
    const auto r = u.ejecutar ({ "mejorar", "sub/relativa.wav", absoluta.getFullPathName(), rara.getFullPathName(),
                                 "charla.mp4", "falta.wav", "carpeta.wav" });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 1) << "one clip failed" << r.salida;

    const juce::File esperados[] = {
        u.proyecto.getChildFile ("sub/relativa (Velora Voice).wav"),
        u.proyecto.getChildFile ("toma (Velora Voice).wav"),
        u.proyecto.getChildFile (juce::String::fromUTF8 ("entrevista ñandú café (Velora Voice).wav")),
        u.proyecto.getChildFile ("charla (Velora Voice).wav"),
    };
    // The entries of esperados follow the order of the arguments, so i = 0 must print "listo 1/6"
    // with the path of "sub/relativa (Velora Voice).wav". The result goes beside its clip, not
    // into the folder the command was started from.
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (esperados[i].getFileName());
        EXPECT_TRUE (r.salida.contains ("listo " + juce::String (i + 1) + "/6 " + esperados[i].getFullPathName() + "\n")) << r.salida;
        EXPECT_EQ (contenedorDeDatos (esperados[i]), Contenedor::wav);
    }
    EXPECT_TRUE (r.salida.contains ("archivo 5/6 " + u.proyecto.getChildFile ("falta.wav").getFullPathName() + "\n"));
    EXPECT_TRUE (r.salida.contains ("error 5/6 " + u.proyecto.getChildFile ("falta.wav").getFullPathName() + ": there is no such file."));
    EXPECT_TRUE (r.salida.contains ("error 6/6 " + u.proyecto.getChildFile ("carpeta.wav").getFullPathName() + ": it is a folder"));
    EXPECT_TRUE (r.salida.contains ("\n4 of 6 done in ")) << r.salida;
    // A carriage return is how the terminal display redraws its line, as
    // EnUnTerminalUnaLineaPorClip checks; in piped output it would spoil the lines for a program
    // reading them.
    EXPECT_FALSE (r.salida.containsChar ('\r')) << "no terminal, plain lines";

    int i = 0;
    for (const auto& f : { relativa, absoluta, rara, video })
        EXPECT_TRUE (bytes (f) == antes[i++]) << f.getFileName() << " is never touched";
    EXPECT_EQ (u.carpetasDeTrabajo(), 0);
    EXPECT_EQ (u.temporales(), 0);

    // The engine wrote into its work folder, never beside the clip, and got the saved defaults.
    const auto lineas = u.lineasDeMando();
    // Four launches for six arguments: the missing file and the folder are turned down without
    // starting the engine.
    ASSERT_EQ (lineas.size(), 4);
    for (const auto& l : lineas)
    {
        // No estudio.json was written for this user, so this is the mode used when nothing has
        // been saved.
        EXPECT_TRUE (l.joinIntoString (" ").contains ("--modo estudio")) << l.joinIntoString (" ");
        // With the defaults a single pass is enough. Stems are asked for only when a remix has to
        // follow, as in PreferenciasYOpcionesLleganAlMotor.
        EXPECT_FALSE (l.contains ("--pistas"));
        // The log keeps each argument as an entry of its own, so the output path is the entry
        // right after the option, even if it contains spaces.
        const auto salida = juce::File (l[l.indexOf ("--salida") + 1]);
        EXPECT_TRUE (salida.isAChildOf (u.e.trabajo())) << salida.getFullPathName();
    }
}

// Checks how a result is named, which container it gets and at what bit depth it is written, both
// beside the clip and in a folder of its own.
TEST (ModoLote, NombreOcupadoCarpetaNuevaYFormatos)
{
    UsuarioLote u;
    const auto wav = u.proyecto.getChildFile ("toma.wav");
    escribirWav (wav, 4800);   // 16-bit
    juce::AiffAudioFormat aiffFormato;
    juce::FlacAudioFormat flacFormato;
    const auto aiff = u.proyecto.getChildFile ("voz.aiff");
    escribirAudio (aiff, aiffFormato, 24);
    const auto flac = u.proyecto.getChildFile ("voz.flac");
    escribirAudio (flac, flacFormato, 16);
    const auto video = u.proyecto.getChildFile ("charla.mov");
    video.replaceWithText ("vídeo");
    const auto ocupado = u.proyecto.getChildFile ("toma (Velora Voice).wav");
    // Text instead of audio, so that an overwrite would show at once in the comparison below.
    ocupado.replaceWithText ("de la usuaria");

    // A name already taken: the next free one, the taken file left alone.
    auto r = u.ejecutar ({ "enhance", "toma.wav" });
    ASSERT_FALSE (r.agotado);
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_EQ (ocupado.loadFileAsString(), "de la usuaria");
    // The number goes after the tag and without a space, and counting starts at 2.
    EXPECT_EQ (contenedorDeDatos (u.proyecto.getChildFile ("toma (Velora Voice)(2).wav")), Contenedor::wav);
    EXPECT_EQ (muestrasDe (u.proyecto.getChildFile ("toma (Velora Voice)(2).wav")).bits, 16) << "a 16-bit clip stays 16-bit";

    // Into a folder that does not exist yet, in the formats asked for.
    struct Caso { const char* formato; juce::File clip; const char* nombre; Contenedor contenedor; int bits; };
    // "original" keeps AIFF and FLAC as they are, while a video has no audio container to return
    // to and gets a 24-bit WAV. Changing the container does not change the depth: the 16-bit WAV
    // gives a 16-bit FLAC, and the 24-bit AIFF a 24-bit WAV.
    const Caso casos[] = {
        { "flac", wav, "toma (Velora Voice).flac", Contenedor::flac, 16 },
        { "original", aiff, "voz (Velora Voice).aiff", Contenedor::aiff, 24 },
        { "original", flac, "voz (Velora Voice).flac", Contenedor::flac, 16 },
        { "original", video, "charla (Velora Voice).wav", Contenedor::wav, 24 },
        { "wav", aiff, "voz (Velora Voice).wav", Contenedor::wav, 24 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.formato) + " " + c.nombre);
        // In the first case neither "nueva" nor the folder below it exists, so the application has
        // to create more than one level.
        const auto salida = u.e.carpeta ("resultados").getChildFile (juce::String ("nueva/") + c.formato);
        const auto antes = bytes (c.clip);
        r = u.ejecutar ({ "mejorar", "--formato", c.formato, "--salida", salida.getFullPathName(), c.clip.getFileName() });
        ASSERT_FALSE (r.agotado);
        EXPECT_EQ (r.codigo, 0) << r.salida;
        const auto resultado = salida.getChildFile (c.nombre);
        EXPECT_EQ (contenedorDeDatos (resultado), c.contenedor) << r.salida;
        EXPECT_EQ (muestrasDe (resultado).bits, c.bits);
        EXPECT_TRUE (bytes (c.clip) == antes);
        // Three of the cases share the folder "original"; removing it makes each of them start
        // again from a folder that does not exist.
        salida.deleteRecursively();
    }
    // The six are the four clips, the file that had taken the name, and the "(2)" result of the
    // first run. The results of the table went to --salida and must not show up here.
    EXPECT_EQ (u.proyecto.getNumberOfChildFiles (juce::File::findFiles), 6) << "nothing else beside the clips";
    EXPECT_EQ (u.temporales(), 0);
}

// Follows settings from where they are given, the saved file or the command line, to the arguments
// the engine receives. The three runs share one user, so the names of the results build up from
// one run to the next.
TEST (ModoLote, PreferenciasYOpcionesLleganAlMotor)
{
    UsuarioLote u;
    escribirWav (u.proyecto.getChildFile ("toma.wav"), 4800);
    u.e.datos().createDirectory();
    // Written before the run, since the application is started afresh each time and has to find
    // its saved settings on disk.
    u.e.datos().getChildFile ("estudio.json").replaceWithText ("{ \"modo\": \"natural\", \"fondo\": 0 }");

    auto r = u.ejecutar ({ "mejorar", "toma.wav" });
    EXPECT_EQ (r.codigo, 0) << r.salida;
    auto lineas = u.lineasDeMando();
    ASSERT_EQ (lineas.size(), 1);
    EXPECT_TRUE (lineas[0].joinIntoString (" ").contains ("--modo natural")) << "the saved mode";

    // Less than the whole studio voice and some background: the stems and a remix, as the adjust screen does.
    u.argumentos().deleteFile();
    // Uses both spellings on purpose, the value as the next argument and the value after an equals
    // sign.
    r = u.ejecutar ({ "mejorar", "--modo", "estudio", "--intensidad", "50", "--fondo=30", "toma.wav" });
    EXPECT_EQ (r.codigo, 0) << r.salida;
    lineas = u.lineasDeMando();
    // One clip, two launches: the first makes the stems and the second mixes them. The percentages
    // reach the engine with one decimal, so 50 and 30 arrive as 50.0 and 30.0.
    ASSERT_EQ (lineas.size(), 2);
    EXPECT_TRUE (lineas[0].joinIntoString (" ").contains ("--modo estudio"));
    EXPECT_TRUE (lineas[0].contains ("--pistas"));
    const auto mezcla = lineas[1].joinIntoString (" ");
    EXPECT_TRUE (mezcla.contains ("--mezclar ") && mezcla.endsWith ("--intensidad 50.0 --fondo 30.0")) << mezcla;
    // The first run already took the plain name, so this result gets the next free one.
    const auto resultado = u.proyecto.getChildFile ("toma (Velora Voice)(2).wav");
    EXPECT_EQ (contenedorDeDatos (resultado), Contenedor::wav) << r.salida;
    EXPECT_EQ (u.carpetasDeTrabajo(), 0);

    // A cleaner the engine cannot offer is refused before anything runs.
    u.argumentos().deleteFile();
    r = u.ejecutar ({ "mejorar", "--limpiador", "v2", "toma.wav" });
    // A refused request gives 2, unlike the 1 of a clip that failed. The log was deleted just
    // before, so finding it empty proves that no engine was started.
    EXPECT_EQ (r.codigo, 2) << r.salida;
    EXPECT_TRUE (r.salida.contains ("v2"));
    EXPECT_TRUE (u.lineasDeMando().isEmpty());
}

// A folder the batch may not write into is named in a message of its own, and nothing is left behind.
TEST (ModoLote, SinPermisoLoDiceConLaCarpeta)
{
    {
        SCOPED_TRACE ("--salida sin permiso");
        UsuarioLote u;
        const auto clip = u.proyecto.getChildFile ("toma.wav");
        escribirWav (clip, 4800);
        const auto antes = bytes (clip);
        const auto salida = u.e.carpeta ("cerrada");
        // The guard stays alive to the end of this block, so the folder is closed both during the
        // run and while the checks look inside it. activa() tells whether the restriction really
        // holds for this user; without it the run would simply succeed.
        SoloLectura cerrada (salida);
        if (! cerrada.activa())
            GTEST_SKIP() << "this file system lets the test user write into any folder";

        const auto r = u.ejecutar ({ "mejorar", "--salida", salida.getFullPathName(), "toma.wav" });
        EXPECT_EQ (r.codigo, 1) << r.salida;
        // The message has to name both the clip and the folder, because the folder that refuses is
        // not the one the clip is in.
        EXPECT_TRUE (r.salida.contains ("error 1/1 " + clip.getFullPathName() + ": no permission to write in "
                                        + salida.getFullPathName() + "; the clip was left as it was.")) << r.salida;
        EXPECT_EQ (salida.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_TRUE (bytes (clip) == antes);
        EXPECT_EQ (u.carpetasDeTrabajo(), 0);
        EXPECT_EQ (u.temporales(), 0);
    }
    {
        SCOPED_TRACE ("carpeta de trabajo imposible");
        UsuarioLote u;
        escribirWav (u.proyecto.getChildFile ("toma.wav"), 4800);
        // The cache is a file: no work folder can be made under it.
        const auto cache = u.e.home().getChildFile ("cache-archivo");
        cache.replaceWithText ("x");
        // Replaces the cache location for this user only. The run then fails before the engine is
        // started, which is why the log of launches must stay empty.
        u.e.variables["XDG_CACHE_HOME"] = cache.getFullPathName().toStdString();

        const auto r = u.ejecutar ({ "mejorar", "toma.wav" });
        EXPECT_EQ (r.codigo, 1) << r.salida;
        EXPECT_TRUE (r.salida.contains (": can't create the work folder in " + cache.getFullPathName())) << r.salida;
        EXPECT_TRUE (u.lineasDeMando().isEmpty()) << "no engine ran";
        EXPECT_FALSE (u.proyecto.getChildFile ("toma (Velora Voice).wav").exists());
    }
}

// The cleaner chosen on the command line goes to the engine with the job; the saved choice stays as it was.
TEST (ModoLote, ElLimpiadorPedidoVaConElTrabajo)
{
    UsuarioLote u;
    escribirWav (u.proyecto.getChildFile ("toma.wav"), 4800);
    // The file stands in for the model and has to be there before the run, for v1 to be accepted.
    // PreferenciasYOpcionesLleganAlMotor puts no model in place and sees v2 refused.
    u.e.carpeta ("motor/modelos").getChildFile ("denoiser.safetensors").replaceWithText ("modelo");
    u.e.datos().createDirectory();
    const auto preferencias = u.e.datos().getChildFile ("estudio.json");
    preferencias.replaceWithText ("{ \"limpiador\": \"rapido\" }");

    const auto r = u.ejecutar ({ "mejorar", "--limpiador", "v1", "toma.wav" });
    EXPECT_EQ (r.codigo, 0) << r.salida;
    const auto lineas = u.lineasDeMando();
    ASSERT_EQ (lineas.size(), 1);
    EXPECT_TRUE (lineas[0].joinIntoString (" ").contains ("--limpiador v1")) << lineas[0].joinIntoString (" ");
    // Compares the exact text, so even saving the same settings again with different spacing would
    // fail.
    EXPECT_EQ (preferencias.loadFileAsString(), "{ \"limpiador\": \"rapido\" }");
}

// Interrupts a batch while its first clip is in the engine, then checks that the engine's process
// ends, that the second clip is not begun and that nothing stays on disk.
TEST (ModoLote, ControlCDetieneElMotorSinDejarNada)
{
    UsuarioLote u;
    const auto marca = u.e.carpeta ("registro").getChildFile ("marca");
    const auto registro = u.e.carpeta ("registro").getChildFile ("motor.json");
    // Takes the place of the engine set up by the constructor: this one follows the steps in
    // VELORA_PRUEBA_GUION and writes its process id to the register file.
    u.e.variables["VELORA_ESTUDIO_SCRIPT"] = MotorPrueba::script().getFullPathName().toStdString();
    u.e.variables["VELORA_PRUEBA_REGISTRO"] = registro.getFullPathName().toStdString();
    // One step per line. The marker is created after the progress and the partial output, and the
    // engine hangs afterwards, so once the marker exists the engine is known to be in the middle
    // of its work.
    u.e.variables["VELORA_PRUEBA_GUION"] = ("di PROGRESO 0.4\nparcial\nmarca " + marca.getFullPathName() + "\ncuelga").toStdString();
    u.e.variables["MARCA"] = marca.getFullPathName().toStdString();
    const auto clip = u.proyecto.getChildFile ("toma.wav");
    escribirWav (clip, 4800);
    const auto antes = bytes (clip);

    // The shell polls for the marker, whose path it takes from its own environment, and then sends
    // SIGINT to the application alone. A shell without job control starts background commands with
    // SIGINT ignored, so the application has to install its own handler for this to work. The exit
    // code is printed because the shell's own status would be that of echo. The expected 130 is
    // 128 plus 2, the number of SIGINT. The clip is given twice so that a second one would be left
    // to start.
    const auto r = u.e.ejecutar ("/bin/sh", { "-c", "\"$@\" & p=$!; while [ ! -e \"$MARCA\" ]; do sleep 0.05; done; "
                                                    "sleep 0.2; kill -INT $p; wait $p; echo \"codigo=$?\"",
                                              "sh", aplicacion().getFullPathName(), "mejorar", clip.getFullPathName(),
                                              clip.getFullPathName() },
                                 30000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_TRUE (r.salida.contains ("codigo=130\n")) << r.salida;
    EXPECT_TRUE (r.salida.contains ("cancelado 1/2 " + clip.getFullPathName())) << r.salida;
    EXPECT_FALSE (r.salida.contains ("archivo 2/2")) << "the batch stops there";
    EXPECT_TRUE (r.salida.contains ("\nInterrupted: 0 of 2 done in ")) << "the summary says the run was interrupted";

    // If the register is missing or can't be parsed, the value converts to 0, and the assertion
    // stops the test before that number is used as a process id.
    const auto pid = static_cast<int> (juce::JSON::parse (registro)["pid"]);
    ASSERT_GT (pid, 0);
    EXPECT_TRUE (procesoTerminado (pid)) << "the engine is gone";
    EXPECT_TRUE (bytes (clip) == antes);
    EXPECT_EQ (u.proyecto.getNumberOfChildFiles (juce::File::findFiles), 1) << "no result, no partial file";
    EXPECT_EQ (u.carpetasDeTrabajo(), 0);
    EXPECT_EQ (u.temporales(), 0);
}

// Covers what can be asked for without enhancing anything, and the ways a command line can be
// wrong. The user has no DISPLAY, so a run that tried to wait for a window would use up its ten
// seconds.
TEST (ModoLote, AyudaVersionYUsoSinPantalla)
{
    UsuarioLote u;
    struct Caso { juce::StringArray args; int codigo; const char* contiene; };
    // a.wav is never created: the bad option value must be reported with 2 before the application
    // gets as far as noticing the missing file.
    const Caso casos[] = {
        { { "--help" }, 0, "enhance [OPTION]... FILE" },
        { { "-h" }, 0, "--format (--formato) wav|flac|original" },
        { { "mejorar", "--help" }, 0, "Report bugs to: " },
        { { "--version" }, 0, "velora-voice-studio (Velora Voice Studio) " JUCE_APPLICATION_VERSION_STRING "\nCopyright (C) " },
        { { "--version" }, 0, "There is NO WARRANTY, to the extent permitted by law.\n" },
        { { "--ventana" }, 2, "unknown option: --ventana" },
        { { "mejorar" }, 2, "at least one file" },
        { { "enhance", "--formato", "mp3", "a.wav" }, 2, "--formato takes" },
        { { "enhance", "--intensidad", "150", "a.wav" }, 2, "--intensidad takes" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = u.ejecutar (c.args, 10000);
        ASSERT_FALSE (r.agotado) << "never a window waiting for a display";
        EXPECT_EQ (r.codigo, c.codigo);
        EXPECT_TRUE (r.salida.contains (c.contiene)) << r.salida;
    }

    // Names that are not UTF-8 (Latin-1 "é"), for the batch and for a clip handed over: refused before any
    // of them becomes text, never served cut short or waited on. Each argument as printf writes it.
    const std::vector<std::vector<const char*>> noUtf8 = { { "mejorar", "caf\\351.wav" }, { "/tmp/caf\\351.wav" }, { "\\303" } };
    for (const auto& argumentos : noUtf8)
    {
        // Builds the command as shell text, because juce::String holds Unicode text and can't
        // carry the raw bytes. For the first case it becomes: exec "$0" "$(printf 'mejorar')"
        // "$(printf 'caf\351.wav')". The argument after the script is $0, the application, and
        // printf turns the octal \351 into the single byte 0xE9. The lone \303 is 0xC3, which
        // opens a two-byte sequence that never ends.
        juce::String guion ("exec \"$0\"");
        for (const auto* a : argumentos)
            guion << " \"$(printf '" << a << "')\"";
        SCOPED_TRACE (guion);
        const auto r = u.e.ejecutar ("/bin/sh", { "-c", guion, aplicacion().getFullPathName() }, 10000);
        ASSERT_FALSE (r.agotado);
        EXPECT_EQ (r.codigo, 2);
        EXPECT_TRUE (r.salida.contains ("not valid UTF-8")) << r.salida;
    }

    u.e.variables["VELORA_VOZ_IDIOMA"] = "es";
    const auto r = u.ejecutar ({ "--help" }, 10000);
    EXPECT_TRUE (r.salida.contains ("mejorar [OPCIÓN]... ARCHIVO")) << r.salida;
    // Checked before the runs without a display, and after the refused command lines above, so
    // those must not have created the log either.
    EXPECT_FALSE (u.e.registro().exists()) << "help and version touch nothing";

    // Without a display the main window is not waited on: it says so and how to enhance files instead.
    u.e.variables["VELORA_VOZ_IDIOMA"] = "en";
    // Neither form holds a clip, no arguments at all and a file of another kind, so both lead to
    // the main window.
    for (const auto& args : { juce::StringArray(), juce::StringArray { "notas.txt" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto sinPantalla = u.ejecutar (args, 10000);
        ASSERT_FALSE (sinPantalla.agotado);
        EXPECT_EQ (sinPantalla.codigo, 1);
        EXPECT_TRUE (sinPantalla.salida.contains ("there is no display for the main window")) << sinPantalla.salida;
        EXPECT_TRUE (sinPantalla.salida.contains ("velora-voice-studio enhance FILE")) << sinPantalla.salida;
    }
}

// The counterpart of the plain output: with a terminal, each clip has one line that is redrawn
// while it progresses and ends showing where the result is.
TEST (ModoLote, EnUnTerminalUnaLineaPorClip)
{
    UsuarioLote u;
    u.e.variables["VELORA_VOZ_IDIOMA"] = "es";
    u.e.variables["VELORA_PRUEBA_AJUSTE"] = "lento";
    escribirWav (u.proyecto.getChildFile ("uno.wav"), 4800);
    escribirWav (u.proyecto.getChildFile ("dos.wav"), 4800);

    // script(1) gives the app a terminal of its own.
    const auto orden = "cd '" + u.proyecto.getFullPathName() + "' && exec '" + aplicacion().getFullPathName()
                     + "' mejorar uno.wav dos.wav";
    // -e makes script return the exit code of the command, -f flushes its output as it comes, and
    // /dev/null takes the recording. The command is a single string that a shell parses, hence the
    // single quotes around the paths, which contain spaces.
    const auto r = u.e.ejecutar ("/usr/bin/script", { "-qefc", orden, "/dev/null" }, 60000);
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 0) << r.salida;

    // The terminal turns each newline into a carriage return and a newline. Undoing only those
    // pairs keeps the lone carriage returns, which together with the escape sequence ESC [ K go
    // back to the first column and clear the line.
    const auto s = r.salida.replace ("\r\n", "\n");
    EXPECT_TRUE (s.contains ("\r\x1b[K[1/2] uno.wav ")) << s;
    EXPECT_TRUE (s.contains (" %  Limpiando el ruido")) << s;
    EXPECT_TRUE (s.contains ("[1/2] uno.wav  " + juce::String::fromUTF8 ("→ ") + u.proyecto.getChildFile ("uno (Velora Voice).wav").getFullPathName() + "\n"));
    EXPECT_TRUE (s.contains ("[2/2] dos.wav  " + juce::String::fromUTF8 ("→ ")));
    EXPECT_TRUE (s.contains ("\n2 de 2 listos en ")) << s;
    EXPECT_FALSE (s.contains ("progreso ")) << "no plain lines on a terminal";
}

// Failures where errors go, so `> /dev/null` still shows them; `--quiet` leaves only them; a program reading the
// output gets at most one progress line per tenth of a clip, however often the engine reports.
TEST (ModoLote, ErroresAparteSilencioYProgresoPorDecenas)
{
    UsuarioLote u;
    u.e.variables["VELORA_PRUEBA_AJUSTE"] = "rafaga";
    escribirWav (u.proyecto.getChildFile ("toma.wav"), 4800);
    const auto falta = u.proyecto.getChildFile ("noexiste.wav");

    // Both rounds use the same user, which is why the quiet one, running second, leaves its result
    // under the "(2)" name.
    for (const bool callado : { false, true })
    {
        SCOPED_TRACE (callado ? "--quiet" : "plain");
        juce::StringArray args { "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", u.proyecto.getFullPathName(),
                                 aplicacion().getFullPathName(), "mejorar" };
        if (callado)
            args.add ("-q");
        // The missing clip goes first, so its failure must not stop the good one, whose lines then
        // carry the number 2/2.
        args.addArray ({ "noexiste.wav", "toma.wav" });
        // This runner returns standard error in errores, apart from standard output, and the
        // checks below depend on having the two separately.
        const auto r = ejecutarEnTerminal (u.e, "/bin/sh", args, { false, false, false }, 60000);
        ASSERT_FALSE (r.agotado) << r.salida << r.errores;
        EXPECT_EQ (r.codigo, 1);

        // Equality rather than contains: nothing else may reach standard error, with or without
        // the option.
        EXPECT_EQ (r.errores, "error 1/2 " + falta.getFullPathName() + ": there is no such file.\n");
        EXPECT_FALSE (r.salida.contains ("noexiste.wav: ")) << "no failure on standard output";
        if (callado)
        {
            EXPECT_EQ (r.salida, "");
            EXPECT_TRUE (u.proyecto.getChildFile ("toma (Velora Voice)(2).wav").existsAsFile());
            // The progress checks below read standard output, which the quiet round has just been
            // shown to leave empty.
            continue;
        }

        // The app samples the engine's progress about 20 times a second: some 40 samples over this clip.
        const auto lineas = juce::StringArray::fromLines (r.salida.trimEnd());
        std::vector<int> progresos;
        // Picks the number after the prefix: a line beginning "progreso 2/2 40 " gives 40.
        for (const auto& l : lineas)
            if (l.startsWith ("progreso 2/2 "))
                progresos.push_back (l.fromFirstOccurrenceOf ("progreso 2/2 ", false, false).upToFirstOccurrenceOf (" ", false, false).getIntValue());
        EXPECT_GE (progresos.size(), 5u) << r.salida;
        // Eleven is the full series 0, 10, 20 up to 100. The lower limit is looser because the
        // progress is sampled, and a quick jump may pass over some of the tens.
        EXPECT_LE (progresos.size(), 11u) << r.salida;
        for (size_t i = 0; i < progresos.size(); ++i)
        {
            EXPECT_EQ (progresos[i] % 10, 0) << r.salida;
            if (i > 0)
            {
                // Strictly greater, so a repeated value fails as well as a step back.
                EXPECT_GT (progresos[i], progresos[i - 1]) << r.salida;
            }
        }
        // The size checks above do not stop the test, so the empty case is handled here to avoid
        // calling back() on an empty vector.
        EXPECT_EQ (progresos.empty() ? -1 : progresos.back(), 100);
        EXPECT_TRUE (r.salida.contains ("listo 2/2 " + u.proyecto.getChildFile ("toma (Velora Voice).wav").getFullPathName()));
        EXPECT_TRUE (lineas[lineas.size() - 1].startsWith ("1 of 2 done in ")) << r.salida;
    }
}

// Every result carries the app's mark; earlier results that come back with the clips (a shell glob over the
// folder) are left out, renamed ones too, with one line saying how many; --include-results takes them.
TEST (ModoLote, ResultadosAnterioresSeOmitenSalvoQueSePidan)
{
    UsuarioLote u;
    const auto toma = u.proyecto.getChildFile ("toma.wav");
    escribirWav (toma, 4800);
    auto r = u.ejecutar ({ "mejorar", "toma.wav" });
    ASSERT_EQ (r.codigo, 0) << r.salida;
    const auto anterior = u.proyecto.getChildFile ("toma (Velora Voice).wav");
    EXPECT_TRUE (tieneMarcaDeResultado (anterior));
    // The relative folder ends up inside the project, and the glob used later covers only the
    // project's own *.wav files, so this result does not enter the counts.
    r = u.ejecutar ({ "mejorar", "--formato", "flac", "--salida", "flac", "toma.wav" });
    ASSERT_EQ (r.codigo, 0) << r.salida;
    EXPECT_TRUE (tieneMarcaDeResultado (u.proyecto.getChildFile ("flac/toma (Velora Voice).flac"))) << "converted formats too";
    EXPECT_EQ (contenedorDeDatos (u.proyecto.getChildFile ("flac/toma (Velora Voice).flac")), Contenedor::flac);
    // The copy has lost the tag in its name but keeps its contents, so it can be recognised only
    // by the mark inside the file.
    ASSERT_TRUE (anterior.copyFileTo (u.proyecto.getChildFile ("final.wav")));   // renamed by the user

    // The options become part of the script text, so an empty string adds no argument, and the
    // shell expands *.wav in the project folder just as it would for a person typing it.
    const auto glob = [&] (const juce::String& opciones)
    {
        return u.e.ejecutar ("/bin/sh", { "-c", "cd \"$1\" && exec \"$2\" mejorar " + opciones + " *.wav", "sh",
                                          u.proyecto.getFullPathName(), aplicacion().getFullPathName() }, 60000);
    };
    r = glob ("");
    ASSERT_FALSE (r.agotado);
    EXPECT_EQ (r.codigo, 0) << r.salida;
    // The glob finds three files: toma.wav, its earlier result and the renamed copy. Two are left
    // out before the numbering, so the remaining clip is 1/1 and not 1/3.
    EXPECT_TRUE (r.salida.startsWith ("omitidos 2 Skipped 2 earlier results of Velora Voice Studio (--include-results enhances them too).\n"))
        << r.salida;
    EXPECT_TRUE (r.salida.contains ("archivo 1/1 " + toma.getFullPathName() + "\n")) << r.salida;
    EXPECT_TRUE (u.proyecto.getChildFile ("toma (Velora Voice)(2).wav").existsAsFile());
    EXPECT_FALSE (u.proyecto.getChildFile ("final (Velora Voice).wav").exists());

    // Removes the result of the previous glob, so that the next one finds three files again and
    // the last is 3/3.
    u.proyecto.getChildFile ("toma (Velora Voice)(2).wav").deleteFile();
    r = glob ("--include-results");
    EXPECT_EQ (r.codigo, 0) << r.salida;
    EXPECT_FALSE (r.salida.contains ("omitidos")) << r.salida;
    EXPECT_TRUE (r.salida.contains ("archivo 3/3 ")) << r.salida;
    EXPECT_TRUE (u.proyecto.getChildFile ("final (Velora Voice).wav").existsAsFile());
}

// The reference engine, from WAV, FLAC, AIFF and video clips, with and without an adjustment: every
// result holds the WAV its name promises, at the clip's own depth unless it needs the headroom of float.
TEST (ModoLote, MotorDeReferenciaFormatosYAjuste)
{
    UsuarioLote u;
    // The constructor points the application at the scripted engine. With these two variables gone
    // it has to find the engine that is installed just below, in the user's data folder.
    u.e.variables.erase ("VELORA_ESTUDIO_PYTHON");
    u.e.variables.erase ("VELORA_ESTUDIO_SCRIPT");
    const auto instalar = carpetaPaqueteReferencia().getChildFile ("instalar").getFullPathName();
    ASSERT_EQ (u.e.ejecutar (instalar, { u.e.datos().getChildFile ("Estudio").getFullPathName() }, 30000).codigo, 0);

    const auto wav = u.proyecto.getChildFile ("voz 24.wav");
    escribirClipRuidoso (wav, 3.0);
    juce::FlacAudioFormat flacFormato;
    juce::AiffAudioFormat aiffFormato;
    const auto flac = u.proyecto.getChildFile ("voz.flac");
    const auto aiff = u.proyecto.getChildFile ("otra toma.aiff");
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> lector (m.createReaderFor (wav));
        ASSERT_NE (lector, nullptr);
        // The casts give both tuples the same type, which a braced list in a range-for requires;
        // without them one would hold a FlacAudioFormat pointer and the other an AiffAudioFormat
        // pointer. Both files are written from the same reader, so they have as many frames as the
        // WAV.
        for (auto [archivo, formato, bits] : { std::tuple { flac, (juce::AudioFormat*) &flacFormato, 24 },
                                               std::tuple { aiff, (juce::AudioFormat*) &aiffFormato, 16 } })
        {
            std::unique_ptr<juce::AudioFormatWriter> w (formato->createWriterFor (new juce::FileOutputStream (archivo),
                                                                                   lector->sampleRate, 1, bits, {}, 0));
            ASSERT_NE (w, nullptr);
            w->writeFromAudioReader (*lector, 0, lector->lengthInSamples);
        }
    }
    const auto video = u.proyecto.getChildFile ("charla.mp4");
    ASSERT_EQ (u.e.ejecutar ("/usr/bin/ffmpeg", { "-loglevel", "error", "-i", wav.getFullPathName(), "-c:a", "aac",
                                                  video.getFullPathName() }, 30000).codigo, 0);
    // Named like a clip but not audio. It goes last, so it is 5/5 and the other four keep the
    // numbers 1 to 4.
    const auto notas = u.proyecto.getChildFile ("notas.wav");
    notas.replaceWithText ("esto no es audio");

    const juce::File clips[] = { wav, flac, aiff, video, notas };
    juce::Array<juce::MemoryBlock> antes;
    for (const auto& c : clips)
        antes.add (bytes (c));

    for (const auto* ajuste : { "sin ajuste", "con ajuste" })
    {
        SCOPED_TRACE (ajuste);
        const auto salida = u.e.carpeta (ajuste);
        juce::StringArray args { "mejorar", "--salida", salida.getFullPathName() };
        // The same clips and the same checks serve both rounds; only these options and the output
        // folder change.
        if (juce::String (ajuste) == "con ajuste")
            args.addArray ({ "--fondo", "20", "--intensidad", "70" });
        for (const auto& c : clips)
            args.add (c.getFileName());

        const auto r = u.ejecutar (args, 110000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_EQ (r.codigo, 1) << r.salida;
        // Takes the expected wording from mensajeDeError, so the test checks that this failure
        // gets its own message without repeating the text here.
        EXPECT_TRUE (r.salida.contains ("error 5/5 " + notas.getFullPathName() + ": " + mensajeDeError ("LibsndfileError", false, notas)))
            << r.salida;
        EXPECT_TRUE (r.salida.contains ("4 of 5 done")) << r.salida;

        // In the order of clips, without the one that fails. The video's AAC track has no bit
        // depth of its own, and its result is expected at 24 bits.
        const int bitsClip[] = { 24, 24, 16, 24 };
        for (int i = 0; i < 4; ++i)
        {
            const auto resultado = salida.getChildFile (clips[i].getFileNameWithoutExtension() + " (Velora Voice).wav");
            SCOPED_TRACE (resultado.getFileName());
            EXPECT_EQ (contenedorDeDatos (resultado), Contenedor::wav);
            const auto info = leerInfoAudio (resultado);
            if (info.flotante)
            {
                EXPECT_EQ (info.bits, 32) << "float only for headroom";
            }
            else
            {
                EXPECT_EQ (info.bits, bitsClip[i]);
            }
            // The video is left out because AAC coding may add padding, so its length need not
            // match frame for frame.
            if (i < 3)
            {
                EXPECT_EQ (info.frames, leerInfoAudio (clips[i]).frames);
            }
            // The clips derive from the same noisy recording, so the level of its first second
            // serves as the limit for each result, the video's included: a lower value shows that
            // noise was really removed.
            EXPECT_LT (info.rmsPrimerSegundo, leerInfoAudio (wav).rmsPrimerSegundo);
        }
        EXPECT_EQ (salida.getNumberOfChildFiles (juce::File::findFiles), 4);
    }

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (bytes (clips[i]) == antes[i]) << clips[i].getFileName();
    EXPECT_EQ (u.carpetasDeTrabajo(), 0);
    EXPECT_EQ (u.temporales(), 0);
}

// Started without `mejorar`, the application behaves as before, but a person at a terminal is told why
// nothing was enhanced and what to type instead.
TEST (ModoLote, ArgumentosSinClipDicenQueUsarMejorar)
{
    Entorno e;
    e.variables["VELORA_VOZ_IDIOMA"] = "en";
    // Uses a plain Entorno without the engine of UsuarioLote, and without taking DISPLAY away. The
    // condition looks for the log line about the handed-over file, since a main window would not
    // finish by itself.
    const auto r = e.ejecutarApp ({ "toma.wav", "otra.mp4" }, 20000,
                                  [&e] { return e.textoRegistro().contains ("archivo: "); });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_TRUE (e.textoRegistro().contains ("archivo: (ninguno)"));
    // What the application wrote before it was stopped; stderr is unbuffered.
    EXPECT_TRUE (r.salida.contains ("the main window opens")) << r.salida;
    EXPECT_TRUE (r.salida.contains ("velora-voice-studio enhance FILE")) << r.salida;
}

// Two batch runs of one user on one machine take turns for the engine; given runtime folders of their own
// (as the README suggests for one engine per core group) they run side by side.
TEST (ModoLote, UnMotorPorCarpetaDeEjecucion)
{
    for (const bool separadas : { false, true })
    {
        SCOPED_TRACE (separadas ? "carpetas separadas" : "la misma carpeta");
        UsuarioLote u;
        u.e.variables["VELORA_PRUEBA_AJUSTE"] = "lento";
        // The common folder for both runs; the shell command below overrides it for one of them in
        // the second round.
        u.e.variables["XDG_RUNTIME_DIR"] = u.e.carpeta ("run0").getFullPathName().toStdString();
        escribirWav (u.proyecto.getChildFile ("uno.wav"), 4800);
        escribirWav (u.proyecto.getChildFile ("dos.wav"), 4800);
        const auto otra = u.e.carpeta ("run1").getFullPathName();

        // The first run goes to the background and the second starts at once beside it. The
        // assignment in front of the first command applies to that command alone, so uno.wav uses
        // run1 while dos.wav stays in run0. The cd ends with a semicolon: joined with && it would
        // go to the background together with the first run, and the second would start in the
        // wrong folder. The final wait keeps the shell alive until both results are written.
        const auto r = u.e.ejecutar ("/bin/sh", { "-c", juce::String ("cd \"$1\"; ")
                                                            + (separadas ? "XDG_RUNTIME_DIR=\"$3\" " : "")
                                                            + "\"$2\" mejorar uno.wav & \"$2\" mejorar dos.wav; wait",
                                                  "sh", u.proyecto.getFullPathName(), aplicacion().getFullPathName(), otra },
                                     60000);
        ASSERT_FALSE (r.agotado) << r.salida;
        EXPECT_TRUE (u.proyecto.getChildFile ("uno (Velora Voice).wav").existsAsFile()) << r.salida;
        EXPECT_TRUE (u.proyecto.getChildFile ("dos (Velora Voice).wav").existsAsFile()) << r.salida;
        // The message must appear when the folder is shared and must be absent when it is not, so
        // this one comparison covers both rounds.
        EXPECT_EQ (r.salida.contains ("Waiting for the other clip to finish"), ! separadas) << r.salida;
    }
}

namespace
{
    // The stand-in engine, declaring in its text the options named in `declara` (as a comment).
    void declarar (UsuarioLote& u, const juce::String& declara)
    {
        // Starts from the original script text each time, so a second call replaces the declared
        // options instead of adding to them. PeticionesDeEntregaQueNoSePuedenServir relies on this
        // to take --sonoridad away again.
        const auto script = juce::File (juce::String (u.e.variables["VELORA_ESTUDIO_SCRIPT"]));
        script.replaceWithText (carpetaDePruebas().getChildFile ("motores_prueba/motor_ajuste.py").loadFileAsString()
                                + "\n# " + declara + "\n");
    }

    // Used both as what the engine is told to report and as the source of the expected figures.
    // The text -1.02 occurs once, so replacing it later spoils a single value.
    const char* informePrueba = R"({"version": 1, "modo": "estudio", "limpiador": "rapido", "ruido_pausas_db": [-41.2, -78.4], )"
                                R"("habla_db": [-27.3, -16.2], "snr_db": [13.9, 62.2], "sonoridad_lufs": -14.04, )"
                                R"("sonoridad_habla_lufs": -14.0, "pico_dbtp": -1.02, "objetivo_lufs": -14, )"
                                R"("objetivo_alcanzado": true, "limitador_db": 3.5, "natural_fraccion": 0.0, "mezcla": null})";
}

// An engine that declares the loudness target and the core count gets both; its report follows each "listo"
// line after a tab, in the log, and in the JSON file --report asks for (failed clips included).
TEST (ModoLote, SonoridadNucleosEInforme)
{
    // Three clips with the missing one in the middle, to show that a failure shifts neither the
    // numbering nor the entries of the report.
    UsuarioLote u;
    declarar (u, "--sonoridad --nucleos");
    u.e.variables["VELORA_PRUEBA_INFORME"] = informePrueba;
    escribirWav (u.proyecto.getChildFile ("uno.wav"), 4800);
    escribirWav (u.proyecto.getChildFile ("dos.wav"), 4800);

    const auto r = u.ejecutar ({ "enhance", "--loudness", "-14", "--report", "medidas.json", "--cores", "2",
                                 "uno.wav", "falta.wav", "dos.wav" });
    ASSERT_FALSE (r.agotado) << r.salida;
    EXPECT_EQ (r.codigo, 1) << r.salida;

    // The expected text comes from the same formatting functions as the application's code base,
    // so a change in layout need not be copied here. The check that follows makes sure the text
    // really holds figures, since an empty one would make the later comparisons too easy to pass.
    const auto figuras = textoInforme (*leerInforme (informePrueba), false);
    EXPECT_TRUE (figuras.contains ("noise ") && figuras.contains ("14.0 LUFS")) << figuras;
    // Each entry is split at its first space: "1/3 uno" gives the number 1/3 and the clip name
    // uno.
    for (const auto* nombre : { "1/3 uno", "3/3 dos" })
    {
        const auto numero = juce::String (nombre).upToFirstOccurrenceOf (" ", false, false);
        const auto clip = juce::String (nombre).fromFirstOccurrenceOf (" ", false, false);
        EXPECT_TRUE (r.salida.contains ("listo " + numero + " " + u.proyecto.getChildFile (clip + " (Velora Voice).wav").getFullPathName()
                                        + "\t" + figuras + "\n")) << r.salida;
    }
    EXPECT_TRUE (u.e.textoRegistro().contains (figuras)) << "the log has the figures";
    EXPECT_TRUE (u.e.textoRegistro().contains ("\"limitador_db\": 3.5")) << "and the whole report";

    const auto lineas = u.lineasDeMando();
    // Two launches for three arguments, as falta.wav never gets to the engine.
    ASSERT_EQ (lineas.size(), 2);
    for (const auto& l : lineas)
    {
        const auto unida = l.joinIntoString (" ");
        // The English options of the command line arrive under the engine's own names, with the
        // values unchanged.
        EXPECT_TRUE (unida.contains ("--sonoridad -14") && unida.contains ("--nucleos 2")) << unida;
    }

    const auto informe = juce::JSON::parse (u.proyecto.getChildFile ("medidas.json"));
    ASSERT_EQ (static_cast<int> (informe["version"]), 1);
    const auto* clips = informe["clips"].getArray();
    ASSERT_NE (clips, nullptr);
    // A failed clip has an entry too, in its place in the order of the arguments. This has to stop
    // the test if it fails, because the lines below index the array.
    ASSERT_EQ (clips->size(), 3);
    EXPECT_EQ ((*clips)[0]["estado"].toString(), "listo");
    EXPECT_EQ ((*clips)[0]["clip"].toString(), u.proyecto.getChildFile ("uno.wav").getFullPathName());
    EXPECT_EQ ((*clips)[0]["resultado"].toString(), u.proyecto.getChildFile ("uno (Velora Voice).wav").getFullPathName());
    EXPECT_DOUBLE_EQ (static_cast<double> ((*clips)[0]["informe"]["pico_dbtp"]), -1.02);
    EXPECT_DOUBLE_EQ (static_cast<double> ((*clips)[0]["informe"]["habla_db"][1]), -16.2);
    EXPECT_EQ ((*clips)[1]["estado"].toString(), "error");
    EXPECT_TRUE ((*clips)[1]["mensaje"].toString().contains ("no such file"));
    EXPECT_TRUE ((*clips)[1]["informe"].isVoid());
    EXPECT_EQ (static_cast<int> ((*clips)[2]["numero"]), 3);
    EXPECT_EQ (u.temporales(), 0);

    // A report that does not validate is shown nowhere, and the clip is still done.
    u.e.variables["VELORA_PRUEBA_INFORME"] = juce::String (informePrueba).replace ("-1.02", "NaN").toStdString();
    const auto roto = u.ejecutar ({ "enhance", "--report", "medidas.json", "uno.wav" });
    EXPECT_EQ (roto.codigo, 0) << roto.salida;
    // The newline straight after the path shows that no tab and no figures were added.
    EXPECT_TRUE (roto.salida.contains ("listo 1/1 " + u.proyecto.getChildFile ("uno (Velora Voice)(2).wav").getFullPathName() + "\n"))
        << roto.salida;
    // The second run writes to the same file name. Finding no figures for the first clip also
    // proves that the report of the earlier run was replaced.
    EXPECT_TRUE (juce::JSON::parse (u.proyecto.getChildFile ("medidas.json"))["clips"][0]["informe"].isVoid());
}

// Bad loudness values, a report nobody can write and a loudness target the engine cannot give: refused
// before any engine runs, with the documented exit code, and nothing of the user's is touched.
TEST (ModoLote, PeticionesDeEntregaQueNoSePuedenServir)
{
    UsuarioLote u;
    declarar (u, "--sonoridad");
    const auto clip = u.proyecto.getChildFile ("toma.wav");
    escribirWav (clip, 4800);
    const auto antes = bytes (clip);
    const auto cerrada = u.e.carpeta ("cerrada");
    // Held by pointer so that the folder can be released before the end of the test, when its
    // contents are counted.
    auto soloLectura = std::make_unique<SoloLectura> (cerrada);

    struct Caso { juce::StringArray args; int codigo; const char* dice; };
    // The path in the third case lacks its parent folder "hay". In the last one the report's name,
    // resolved from the project folder, is the clip itself, and writing it would destroy the
    // recording.
    std::vector<Caso> casos {
        { { "enhance", "--loudness", "-200", "toma.wav" }, 2, "--loudness takes -16, -14, -23, -24 or keep (LUFS), not -200" },
        { { "enhance", "--loudness", "abc", "toma.wav" }, 2, "--loudness takes" },
        { { "enhance", "--report", u.e.carpeta ("no").getChildFile ("hay/r.json").getFullPathName(), "toma.wav" }, 2,
          "(the folder does not exist)" },
        { { "enhance", "--report", cerrada.getFullPathName(), "toma.wav" }, 2, "(it is a folder)" },
        { { "enhance", "--report=toma.wav", "toma.wav" }, 2, "the report can't be written over a clip" },
    };
    // Added only where the restriction takes effect; for a user who can write anywhere the report
    // would be accepted.
    if (soloLectura->activa())
        casos.push_back ({ { "enhance", "--report", cerrada.getChildFile ("r.json").getFullPathName(), "toma.wav" }, 2,
                           "(no write permission)" });
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = u.ejecutar (c.args, 20000);
        ASSERT_FALSE (r.agotado);
        EXPECT_EQ (r.codigo, c.codigo) << r.salida;
        EXPECT_TRUE (r.salida.contains (c.dice)) << r.salida;
        // Nothing has run successfully for this user yet, so the log must still be empty and needs
        // no deleting between cases.
        EXPECT_TRUE (u.lineasDeMando().isEmpty()) << "no engine ran";
        EXPECT_TRUE (bytes (clip) == antes);
        EXPECT_EQ (u.proyecto.getNumberOfChildFiles (juce::File::findFiles), 1);
    }
    soloLectura.reset();
    EXPECT_EQ (cerrada.getNumberOfChildFiles (juce::File::findFiles), 0);

    // An engine without the option: a saved choice is not passed, an explicit one is refused.
    declarar (u, "--pistas");
    u.e.datos().createDirectory();
    u.e.datos().getChildFile ("estudio.json").replaceWithText ("{ \"sonoridad\": \"-14\" }");
    auto r = u.ejecutar ({ "enhance", "toma.wav" });
    EXPECT_EQ (r.codigo, 0) << r.salida;
    ASSERT_EQ (u.lineasDeMando().size(), 1);
    EXPECT_FALSE (u.lineasDeMando()[0].contains ("--sonoridad"));
    // The core count was not asked for by the user, so it is left out quietly instead of causing a
    // refusal.
    EXPECT_FALSE (u.lineasDeMando()[0].contains ("--nucleos"));
    u.argumentos().deleteFile();
    // Even "keep" is refused: what counts is that the option was given, not which value it has.
    r = u.ejecutar ({ "enhance", "--loudness", "keep", "toma.wav" });
    EXPECT_EQ (r.codigo, 2) << r.salida;
    EXPECT_TRUE (r.salida.contains ("the installed engine offers no loudness target (--loudness)")) << r.salida;
    EXPECT_TRUE (u.lineasDeMando().isEmpty());
}

// The engine gets the cores this process may run on (its affinity), not the machine's count.
TEST (ModoLote, NucleosDeLaAfinidad)
{
    UsuarioLote u;
    declarar (u, "--nucleos");
    escribirWav (u.proyecto.getChildFile ("toma.wav"), 4800);
    // taskset limits the process to CPU 0, and the application started through exec inherits that
    // limit, so the expected count is 1 on a machine of any size.
    const auto r = u.e.ejecutar ("/bin/sh", { "-c", "cd \"$1\" && exec taskset -c 0 \"$2\" enhance toma.wav", "sh",
                                              u.proyecto.getFullPathName(), aplicacion().getFullPathName() }, 30000);
    EXPECT_EQ (r.codigo, 0) << r.salida;
    ASSERT_EQ (u.lineasDeMando().size(), 1);
    // Comparing the end of the line matters: a search for "--nucleos 1" anywhere would also accept
    // 12 or 16.
    EXPECT_TRUE (u.lineasDeMando()[0].joinIntoString (" ").endsWith ("--nucleos 1")) << u.lineasDeMando()[0].joinIntoString (" ");
}
