/*
 * Checks where the program looks for its data, its engine and the engine's installer, and what it
 * takes the engine to support from the text of its script. Each test builds a Usuario and lays out
 * under it the files and variables it needs. The answers must follow the disk and the environment
 * at the moment of asking, so several tests change a folder, a variable or the script and ask
 * again in the same process. The cleaning of old work folders is checked against entries that it
 * must leave alone.
 */
#include "ajustes/Instalacion.h"
#include "motor/Mensajes.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>


namespace
{
    // Both paths are relative to the test user's root. The first lies under the default data
    // folder, the second under a system data folder that is searched before any test sets
    // XDG_DATA_DIRS.
    const juce::String paqueteUsuario = ".local/share/Velora Voz/Estudio";
    const juce::String paqueteSistema = "sistema/Velora Voz/Estudio";

    // Creates the interpreter and the script, the two files with which motorInstalado answers
    // true; no model is needed for that.
    void instalarPaquete (const Usuario& u, const juce::String& carpeta, const juce::String& script = "--pistas")
    {
        u.crear (carpeta + "/python/bin/python3");
        u.crear (carpeta + "/velora_estudio.py", script);
    }
}

TEST (Instalacion, LugaresSiguenLasCarpetasXdg)
{
    Usuario u;
    EXPECT_EQ (carpetaDatos(), u.archivo (".local/share/Velora Voz"));
    EXPECT_EQ (archivoPreferencias(), u.archivo (".local/share/Velora Voz/estudio.json"));
    EXPECT_EQ (lanzadorResolve(), u.archivo (".local/share/Velora Voz/Velora Voice Studio para Resolve"));
    EXPECT_EQ (lanzadorAntiguo(), u.archivo (".local/share/Velora Voz/Velora Voz Estudio para Resolve"));
    EXPECT_EQ (carpetaTrabajo(), u.archivo (".cache/VeloraVozEstudio"));

    // Relative XDG values are ignored; the defaults under HOME apply.
    u.variables.poner ("XDG_DATA_HOME", "relativa/datos");
    // An empty value counts as unset, like the relative one above, so the cache folder falls back
    // to the one under HOME.
    u.variables.poner ("XDG_CACHE_HOME", "");
    EXPECT_EQ (carpetaDatos(), u.archivo (".local/share/Velora Voz"));
    EXPECT_EQ (carpetaTrabajo(), u.archivo (".cache/VeloraVozEstudio"));
    EXPECT_FALSE (carpetaDatos().exists());   // nothing is created by asking
}

TEST (Instalacion, PaqueteDelUsuarioAntesQueElDelSistemaSinReiniciar)
{
    Usuario u;
    EXPECT_EQ (carpetaEstudio(), u.archivo (paqueteUsuario));   // neither exists: the user folder
    EXPECT_FALSE (motorInstalado());

    instalarPaquete (u, paqueteSistema);
    // With no user folder on disk the system package is taken, and the next answer already
    // reflects it.
    EXPECT_EQ (carpetaEstudio(), u.archivo (paqueteSistema));
    EXPECT_TRUE (motorInstalado());

    // An empty user folder hides a complete system package.
    u.archivo (paqueteUsuario).createDirectory();
    EXPECT_EQ (carpetaEstudio(), u.archivo (paqueteUsuario));
    EXPECT_FALSE (motorInstalado());
    // The paths are built inside the chosen folder whether or not the files exist: here the folder
    // is empty, and only motorInstalado looks for them.
    EXPECT_EQ (archivoPython(), u.archivo (paqueteUsuario + "/python/bin/python3"));
    EXPECT_EQ (archivoScript(), u.archivo (paqueteUsuario + "/velora_estudio.py"));
    EXPECT_EQ (carpetaModelos(), u.archivo (paqueteUsuario + "/modelos"));

    // The user folder has to go first: while it exists, even empty, the system folders are not
    // considered.
    u.archivo (paqueteUsuario).deleteRecursively();
    EXPECT_EQ (carpetaEstudio(), u.archivo (paqueteSistema));

    // The first existing folder of the list wins.
    u.variables.poner ("XDG_DATA_DIRS", (u.raiz.getFullPathName() + "/otra:" + u.raiz.getFullPathName() + "/sistema").toStdString());
    // "otra" comes before "sistema" in the list but did not exist until now; both hold a full
    // package, so only the order decides.
    instalarPaquete (u, "otra/Velora Voz/Estudio");
    EXPECT_EQ (carpetaEstudio(), u.archivo ("otra/Velora Voz/Estudio"));
}

TEST (Instalacion, VariablesDeRutaSinComprobacionNiRespaldo)
{
    Usuario u;
    instalarPaquete (u, paqueteUsuario);
    EXPECT_TRUE (motorInstalado());

    u.variables.poner ("VELORA_ESTUDIO_PYTHON", "/no/existe/python3");
    // The path from the variable is returned as given, although nothing exists there.
    EXPECT_EQ (archivoPython(), juce::File ("/no/existe/python3"));
    EXPECT_EQ (archivoScript(), u.archivo (paqueteUsuario + "/velora_estudio.py"));   // the other one stays
    // The package's own interpreter is still on disk, but it is not used in place of the missing
    // one.
    EXPECT_FALSE (motorInstalado());

    u.variables.poner ("VELORA_ESTUDIO_PYTHON", "");   // empty counts as unset
    EXPECT_TRUE (motorInstalado());

    const auto otro = u.crear ("otro/motor.py", "--limpiador --pistas");
    // Only the script is replaced: the interpreter still comes from the package.
    u.variables.poner ("VELORA_ESTUDIO_SCRIPT", otro.getFullPathName().toStdString());
    EXPECT_EQ (archivoScript(), otro);
    EXPECT_EQ (carpetaModelos(), u.archivo (paqueteUsuario + "/modelos"));   // the engine keeps the package's models
}

TEST (Instalacion, SondasDelScript)
{
    struct Caso
    {
        const char* script;
        const char* modelo;        // created beside the script, in "modelos"
        bool rapido, v1, v2, pistas;
    };
    // A cleaner other than "rapido" needs two things: the text "--limpiador" in the script and its
    // own model file, denoiser.safetensors for "v1" and reuse_la.onnx for "v2". "rapido" is
    // available in every row, even with an empty script.
    const Caso casos[] = {
        { "", nullptr, true, false, false, false },
        { "--limpiador --pistas", nullptr, true, false, false, true },
        { "--limpiador", "denoiser.safetensors", true, true, false, false },
        { "--limpiador", "reuse_la.onnx", true, false, true, false },
        { "--pistas", "reuse_la.onnx", true, false, false, true },   // model without script support
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (juce::String (c.script) + " " + (c.modelo != nullptr ? c.modelo : "-"));
        // A new user for each case, so that a model created for one row is not found by the next.
        Usuario u;
        const auto script = u.crear ("motor/velora.py", c.script);
        u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
        if (c.modelo != nullptr)
            u.crear (juce::String ("motor/modelos/") + c.modelo);

        EXPECT_EQ (limpiadorDisponible ("rapido"), c.rapido);
        EXPECT_EQ (limpiadorDisponible ("v1"), c.v1);
        EXPECT_EQ (limpiadorDisponible ("v2"), c.v2);
        EXPECT_EQ (motorAdmitePistas(), c.pistas);
    }

    // With no script at all the probes still answer: the basic cleaner counts as available and
    // tracks do not.
    Usuario sinScript;
    EXPECT_TRUE (limpiadorDisponible ("rapido"));
    EXPECT_FALSE (motorAdmitePistas());
}

TEST (Instalacion, ArchivosAdmitidos)
{
    Usuario u;
    struct Caso { const char* nombre; bool sinDecodificar; bool conDecodificar; };
    // WAV, AIFF and FLAC are accepted with either script. The video and compressed formats need a
    // script that can decode them, and .ogg, .txt and a name without extension are refused in both
    // cases. Upper and lower case in the extension make no difference.
    const Caso casos[] = {
        { "toma.wav", true, true },   { "TOMA.WAV", true, true },    { "t.Wave", true, true },
        { "t.aif", true, true },      { "t.AIFF", true, true },      { "t.flac", true, true },
        { "t.mp4", false, true },     { "t.MOV", false, true },      { "t.m4v", false, true },
        { "t.mp3", false, true },     { "t.M4a", false, true },      { "t.aac", false, true },
        { "t.caf", false, true },     { "t.ogg", false, false },     { "t.txt", false, false },
        { "sin_extension", false, false },
    };

    const auto script = u.crear ("motor/velora.py", "--pistas");
    u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto clip = u.crear (juce::String ("clips/") + c.nombre);
        // The script is rewritten twice per clip, so an answer remembered from an earlier reading
        // would fail one of the two checks. This first write also removes the decoder text left by
        // the previous row.
        script.replaceWithText ("--pistas");
        EXPECT_EQ (archivoAdmitido (clip), c.sinDecodificar);
        script.replaceWithText ("def decodificar (ruta):");
        EXPECT_EQ (archivoAdmitido (clip), c.conDecodificar);
    }

    // A good extension is not enough: the path must be an existing file, so a folder named like a
    // clip and a missing clip are both refused.
    auto carpeta = u.archivo ("clips/carpeta.wav");
    carpeta.createDirectory();
    EXPECT_FALSE (archivoAdmitido (carpeta));
    EXPECT_FALSE (archivoAdmitido (u.archivo ("clips/falta.wav")));
}

TEST (Instalacion, LimpiezaDeAjustesAntiguos)
{
    Usuario u;
    const auto trabajo = carpetaTrabajo();
    trabajo.createDirectory();

    // To be removed, an entry must be a real folder, have a name beginning with "ajuste-" and be
    // old enough. Each of the others here misses one of these: "ajuste-joven" and "ajuste-casi"
    // the age, "otra-cosa" the name, "ajuste-archivo" being a folder and "ajuste-enlace" being a
    // real one and not a link.
    auto viejo = trabajo.getChildFile ("ajuste-viejo");
    viejo.getChildFile ("pistas").createDirectory();
    viejo.getChildFile ("pistas/original.wav").replaceWithText ("x");
    auto joven = trabajo.getChildFile ("ajuste-joven");
    joven.createDirectory();
    auto casi = trabajo.getChildFile ("ajuste-casi");
    casi.createDirectory();
    auto ajeno = trabajo.getChildFile ("otra-cosa");
    ajeno.createDirectory();
    auto plano = trabajo.getChildFile ("ajuste-archivo");
    plano.replaceWithText ("x");

    // Something the user keeps elsewhere, reachable through links: from the work folder and from inside an
    // old adjust folder.
    auto fuera = u.archivo ("fuera");
    // The parent of valioso.wav is "fuera" itself, so this creates the folder that the file is
    // then written into.
    fuera.getChildFile ("valioso.wav").getParentDirectory().createDirectory();
    fuera.getChildFile ("valioso.wav").replaceWithText ("x");
    auto enlace = trabajo.getChildFile ("ajuste-enlace");
    ASSERT_TRUE (fuera.createSymbolicLink (enlace, false));
    ASSERT_TRUE (fuera.createSymbolicLink (viejo.getChildFile ("dentro"), false));

    // The ages are set once everything is in place, because adding an entry to a folder, such as
    // the link "dentro", renews its modification time. 25 and 23 fall on either side of the limit.
    ASSERT_TRUE (envejecer (viejo, 25));
    ASSERT_TRUE (envejecer (ajeno, 48));
    ASSERT_TRUE (envejecer (plano, 48));
    ASSERT_TRUE (envejecer (casi, 23));
    // The folder outside is aged as well, so that its age cannot be what spares it if a link were
    // followed.
    ASSERT_TRUE (envejecer (fuera, 48));

    limpiarAjustesAntiguos();

    // The old folder goes with all it holds, including the link "dentro"; of that link only the
    // link itself may be deleted, which the last check confirms.
    EXPECT_FALSE (viejo.exists());
    EXPECT_TRUE (joven.isDirectory());
    EXPECT_TRUE (casi.isDirectory());
    EXPECT_TRUE (ajeno.isDirectory());
    EXPECT_TRUE (plano.existsAsFile());
    EXPECT_TRUE (enlace.isSymbolicLink());
    EXPECT_TRUE (fuera.getChildFile ("valioso.wav").existsAsFile());
}

// What a user without an engine is told to run: the installer of a system-wide package first (it lays the
// package out for the user), else the one of the checkout this program was built in.
TEST (Instalacion, InstaladorDelMotorQueSeOfrece)
{
    Usuario u;
    const auto checkout = carpetaDePruebas().getParentDirectory().getChildFile ("paquete_estudio/instalar");
    EXPECT_EQ (instaladorMotor(), checkout) << "the tests run from a build folder of the checkout";

    const auto delSistema = u.crear ("sistema/Velora Voz/Estudio/instalar");
    // An installer in a system data folder is preferred to the checkout's, and the file alone is
    // enough: no engine has been created beside it.
    EXPECT_EQ (instaladorMotor(), delSistema);

    u.variables.poner ("XDG_DATA_DIRS", (u.raiz.getFullPathName() + "/otra:" + u.raiz.getFullPathName() + "/sistema").toStdString());
    EXPECT_EQ (instaladorMotor(), delSistema) << "a folder without an installer is skipped";
    const auto otra = u.crear ("otra/Velora Voz/Estudio/instalar");
    // Once "otra" has its own installer it wins, being earlier in the list.
    EXPECT_EQ (instaladorMotor(), otra);

    struct Caso { const char* ruta; bool espanol; const char* texto; };
    // The path is put in single quotes so that the command can be pasted into a shell despite its
    // blanks. An apostrophe in the path closes the quotes, is added escaped and opens them again,
    // which turns ' into '\''.
    const Caso casos[] = {
        { "/usr/share/Velora Voz/Estudio/instalar", false, "To install it, run: '/usr/share/Velora Voz/Estudio/instalar'" },
        { "/usr/share/Velora Voz/Estudio/instalar", true, "Para instalarlo, ejecuta: '/usr/share/Velora Voz/Estudio/instalar'" },
        { "/home/o'neil/Velora Voz/instalar", false, "To install it, run: '/home/o'\\''neil/Velora Voz/instalar'" },
        { "", false, "To install it, run paquete_estudio/instalar from the Velora Voice Studio source folder." },
        { "", true, "Para instalarlo, ejecuta paquete_estudio/instalar desde el c\xc3\xb3" "digo fuente de Velora Voice Studio." },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.ruta);
        // An empty File means that no installer was found; the message then points to the source
        // folder and gives no command.
        const auto archivo = juce::String (c.ruta).isEmpty() ? juce::File() : juce::File (c.ruta);
        EXPECT_EQ (comoInstalarMotor (archivo, c.espanol), juce::String::fromUTF8 (c.texto));
    }
}

TEST (Instalacion, SondasDeEntregaYServicio)
{
    struct Caso { const char* script; bool sonoridad, nucleos, servir; };
    // The probes look for the literal text anywhere in the script, not for a whole option. In the
    // last row "--servirse" contains "--servir" and counts, while "--nucleo" lacks the final s of
    // "--nucleos" and does not.
    const Caso casos[] = {
        { "", false, false, false },
        { "_OPCIONES = ('--modo', '--sonoridad')", true, false, false },
        { "--nucleos N", false, true, false },
        { "if '--servir' in sys.argv:", false, false, true },
        { "--sonoridad --nucleos --servir", true, true, true },
        { "--sonoridad_x", true, false, false },   // the literal, as for the other probes
        { "--servirse --nucleo", false, false, true },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.script);
        Usuario u;
        const auto script = u.crear ("motor/velora.py", c.script);
        u.variables.poner ("VELORA_ESTUDIO_SCRIPT", script.getFullPathName().toStdString());
        EXPECT_EQ (motorAdmiteSonoridad(), c.sonoridad);
        EXPECT_EQ (motorAdmiteNucleos(), c.nucleos);
        EXPECT_EQ (motorAdmiteServir(), c.servir);
    }
    // Without a script none of the three options is assumed.
    Usuario sinScript;
    EXPECT_FALSE (motorAdmiteSonoridad() || motorAdmiteNucleos() || motorAdmiteServir());
}
