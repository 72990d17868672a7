#include "ajustes/Idioma.h"
#include "ajustes/Preferencias.h"
#include "archivos/MarcaResultado.h"
#include "aspecto/Aspecto.h"
#include "panel_principal/PanelPrincipal.h"
#include "panel_principal/SelectorEscritorio.h"
#include "tests/MotorPrueba.h"
#include "tests/Pintura.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

// The desktop's file chooser as the app runs it: names with any character come back whole, and a dialog that
// failed is told apart from one the user cancelled.
namespace
{
    // Copies by length with no text conversion, so the lone \xe9 byte of one case reaches the
    // parser unchanged.
    juce::MemoryBlock bloque (const std::string& s)   { return juce::MemoryBlock (s.data(), s.size()); }
    // The exit code sits in the second byte: salio (1) is 256 and salio (255) is 65280, while
    // senal (11) stays 11. Low seven bits of zero therefore mean a normal exit.
    int salio (int codigo)                           { return (codigo & 0xff) << 8; }   // as waitpid reports an exit
    int senal (int numero)                           { return numero & 0x7f; }          // and a death by signal
}

// Runs the parser on hand-made results, with no process. Exit code 1 with no output covers both a
// cancel and a missing display, so those two rows differ only in the error text.
TEST (SelectorEscritorio, LeerLoQueDevuelveElDialogo)
{
    using E = EleccionSelector::Estado;
    // `noUtf8` is how many names were dropped for their encoding; the readable ones beside them
    // are still returned in `rutas`.
    struct Caso { const char* nombre; int estado; std::string salida; const char* errores; E esperado; juce::StringArray rutas; int noUtf8; };
    // The separator is "//" and each name starts with "/", so two names meet as "///": the cut
    // takes the first two slashes and leaves "/c/a b:c.flac" whole. One final line feed belongs to
    // the dialog, so "/c/fin\n\n" gives "/c/fin\n", and an answer without it is read too. One bad
    // part spoils the whole answer: "/c/a.wav////" yields a failure, not "/c/a.wav". Names printed
    // before a crash are dropped as well.
    const Caso casos[] = {
        { "one name", salio (0), "/home/ana/toma.wav\n", "", E::elegidos, { "/home/ana/toma.wav" }, 0 },
        { "names with ':' and spaces", salio (0), "/c/toma:1.wav///c/a b:c.flac\n", "", E::elegidos,
          { "/c/toma:1.wav", "/c/a b:c.flac" }, 0 },
        { "a name with a line feed inside", salio (0), "/c/dos\nlineas.wav///c/otra.wav\n", "", E::elegidos,
          { "/c/dos\nlineas.wav", "/c/otra.wav" }, 0 },
        { "a name that ends in a line feed", salio (0), "/c/fin\n\n", "", E::elegidos, { "/c/fin\n" }, 0 },
        { "names that are not UTF-8", salio (0), "/c/caf\xe9.wav///c/bien.wav", "", E::elegidos, { "/c/bien.wav" }, 1 },
        { "cancelled", salio (1), "", "Gtk-Message: GtkDialog mapped without a transient parent", E::cancelado, {}, 0 },
        { "no display", salio (1), "", "(zenity:12): Gtk-WARNING **: cannot open display: :9", E::fallo, {}, 0 },
        { "an error exit", salio (255), "", "", E::fallo, {}, 0 },
        { "a crash", senal (11), "/c/toma.wav", "", E::fallo, {}, 0 },
        { "an error text where names go", salio (0), "Gtk-WARNING **: Locale not supported by C library.\n", "", E::fallo, {}, 0 },
        { "relative names", salio (0), "toma.wav", "", E::fallo, {}, 0 },
        { "an empty part", salio (0), "/c/a.wav////", "", E::fallo, {}, 0 },
        { "nothing at all", salio (0), "", "", E::fallo, {}, 0 },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto e = leerEleccion (c.estado, bloque (c.salida), juce::String (c.errores));
        EXPECT_EQ (e.estado, c.esperado);
        EXPECT_EQ (e.rutas.joinIntoString ("|"), c.rutas.joinIntoString ("|"));
        EXPECT_EQ (e.noUtf8, c.noUtf8);
        // The detail is kept for failures alone; a cancel must leave it empty even though GTK
        // wrote a warning.
        EXPECT_EQ (e.detalle.isNotEmpty(), c.esperado == E::fallo);
    }
}

// A file name cannot hold a slash and a full path has no doubled one, so "//" cannot occur inside
// an answer, whereas ':' or a line feed can.
TEST (SelectorEscritorio, LaOrdenPideUnSeparadorQueNoPuedeAparecer)
{
    const auto carpeta = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto orden = ordenSelector (juce::File ("/usr/bin/zenity"), "Add files", "Audio and video", "*.wav;*.WAV", carpeta);
    EXPECT_EQ (orden[0], "/usr/bin/zenity");
    EXPECT_TRUE (orden.contains ("--file-selection"));
    EXPECT_TRUE (orden.contains ("--multiple"));
    EXPECT_TRUE (orden.contains ("--separator=//"));
    EXPECT_TRUE (orden.contains ("--title=Add files"));
    // The closing slash makes the dialog open inside the folder instead of taking its last part as
    // a file name.
    EXPECT_TRUE (orden.contains ("--filename=" + carpeta.getFullPathName() + "/"));
    // The patterns come in separated by ';' and must go out separated by spaces, after the label
    // and a bar.
    EXPECT_TRUE (orden.contains ("--file-filter=Audio and video | *.wav *.WAV"));
}

namespace
{
    // Members are built from top to bottom: `porDefecto` takes `aspecto`, so it must be declared
    // after it, and `m` comes first and goes last. Tests declare this before the panel, so the
    // panel is destroyed while all three still exist.
    struct ConSelector
    {
        ConSelector()
        {
            m.guion ("di PROGRESO 0.5\nduerme 0.1\naudio\ndi LISTO");
            guardarPreferencia ("ajustar", false);
            // Keeps the tests the same whether or not they are started from a KDE session.
            m.usuario.variables.quitar ("KDE_FULL_SESSION");
        }

        // A stand-in dialog on PATH: `cuerpo` is its shell script after the line that reads the separator.
        void dialogo (const juce::String& cuerpo)
        {
            // The loop strips the option's prefix, so "--separator=//" sets `sep` to "//". Without
            // that option `sep` stays ':' and the names come back joined by a colon.
            const auto d = m.usuario.crear ("bin/zenity", "#!/bin/sh\nsep=:\nfor a in \"$@\"; do case \"$a\" in --separator=*) "
                                                          "sep=\"${a#--separator=}\";; esac; done\n" + cuerpo);
            ::chmod (d.getFullPathName().toRawUTF8(), 0755);
            // The old PATH is kept behind the new folder because the scripts still call programs
            // such as touch and sleep. Its text is copied into the new value before `poner`
            // replaces the variable.
            const char* camino = std::getenv ("PATH");
            m.usuario.variables.poner ("PATH", d.getParentDirectory().getFullPathName().toStdString() + ":"
                                                   + (camino != nullptr ? camino : "/usr/bin:/bin"));
        }

        juce::File clip (const juce::String& relativo) const    { return m.usuario.crearWav (relativo); }

        MotorPrueba m;
        Aspecto aspecto;
        AspectoPorDefecto porDefecto { aspecto };
    };
}

// A file named "toma:1.wav" reaches the queue as itself, never as "toma" and "1.wav" (which exists too, in the
// home folder, and used to be enhanced instead).
TEST (SelectorEscritorio, NombresConDosPuntosLleganEnteros)
{
    ConSelector s;
    const auto conDosPuntos = s.clip ("clips/toma:1.wav");
    const auto otra = s.clip ("clips/a:b:c.wav");
    s.clip ("1.wav");
    // The names are arguments of printf in single quotes, not part of its format, so neither the
    // shell nor printf alters them.
    s.dialogo ("printf '%s%s%s\\n' '" + conDosPuntos.getFullPathName() + "' \"$sep\" '" + otra.getFullPathName() + "'\n");

    PanelPrincipal panel;
    panel.revelar = [] (const juce::File&) {};
    panel.abrirSelector();
    ASSERT_TRUE (esperarHasta ([&] { return panel.cola.size() == 2; }, 10000)) << panel.lineaEstado.getText();
    EXPECT_EQ (panel.cola[0].clip, conDosPuntos);
    EXPECT_EQ (panel.cola[1].clip, otra);
    EXPECT_NE (panel.cola[0].estado, ClipEnCola::Estado::rechazado);
    EXPECT_NE (panel.cola[1].estado, ClipEnCola::Estado::rechazado);
    // The queue may fill before the chooser object is released, hence a second wait.
    EXPECT_TRUE (esperarHasta ([&] { return panel.selectorEscritorio == nullptr; }, 5000));
}

// A whole folder selected (Ctrl+A) brings the earlier results back: they are left out, by name and by the
// app's mark, and the status line says how many.
TEST (SelectorEscritorio, LosResultadosAnterioresSeOmiten)
{
    // One earlier result is known by its name alone and the other by its mark alone, so both ways
    // of telling are covered.
    ConSelector s;
    const auto clip = s.clip ("clips/toma_01.wav");
    const auto anterior = s.clip ("clips/toma_01 (Velora Voice).wav");
    const auto renombrado = s.clip ("clips/la buena.wav");
    // Without the mark the renamed file is an ordinary clip and the counts below would mean
    // nothing, so the test stops here.
    ASSERT_EQ (marcarResultado (renombrado), Marcado::hecho);
    s.dialogo ("printf '%s%s%s%s%s' '" + clip.getFullPathName() + "' \"$sep\" '" + anterior.getFullPathName() + "' \"$sep\" '"
               + renombrado.getFullPathName() + "'\n");

    PanelPrincipal panel;
    panel.revelar = [] (const juce::File&) {};
    panel.abrirSelector();
    ASSERT_TRUE (esperarHasta ([&] { return ! panel.cola.empty(); }, 10000));
    EXPECT_EQ (panel.cola.size(), 1u);
    EXPECT_EQ (panel.cola[0].clip, clip);
    EXPECT_TRUE (panel.lineaEstado.getText().contains (textoOmitidos (2))) << panel.lineaEstado.getText();
}

// A dialog that fails (here: a locale it rejects, its error text printed where the names go, exit code 255)
// is said in the status line and the app's own chooser opens instead; nothing it printed is taken as a file.
TEST (SelectorEscritorio, UnDialogoQueFallaLoDiceYAbreElPropio)
{
    // The fallback chooser is a window of the app and needs a display to appear on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    // `detalle` is what the status line must quote: the exit code, the signal number or part of
    // the printed text.
    struct Caso { const char* nombre; const char* cuerpo; const char* detalle; };
    const Caso casos[] = {
        { "error exit", "echo 'Gtk-WARNING **: Locale not supported by C library.'\nexit 255\n", "255" },
        { "crash", "kill -SEGV $$\n", "11" },
        { "error text as names", "echo '(zenity:5): Gtk-WARNING **: Locale not supported'\nexit 0\n", "zenity" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        // Built anew for each row, so no script, queue or status text carries over.
        ConSelector s;
        s.dialogo (c.cuerpo);
        PanelPrincipal panel;
        panel.revelar = [] (const juce::File&) {};
        panel.abrirSelector();

        ASSERT_TRUE (esperarHasta ([&] { return panel.selector != nullptr; }, 10000)) << "the app's own chooser opens";
        EXPECT_TRUE (panel.lineaEstado.getText().startsWith (texto ("El selector de archivos del escritorio falló",
                                                                    "The desktop's file chooser failed")))
            << panel.lineaEstado.getText();
        EXPECT_TRUE (panel.lineaEstado.getText().contains (c.detalle)) << panel.lineaEstado.getText();
        EXPECT_TRUE (panel.cola.empty()) << "nothing it printed is a file";

        // Lets the fallback dialog put its window on the desktop before the search below.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        bool dialogoPropio = false;
        auto& escritorio = juce::Desktop::getInstance();
        for (int i = 0; i < escritorio.getNumComponents(); ++i)
            dialogoPropio = dialogoPropio || dynamic_cast<juce::FileChooserDialogBox*> (escritorio.getComponent (i)) != nullptr;
        EXPECT_TRUE (dialogoPropio) << "JUCE's own dialog, drawn by the app";
        // Closes the dialog while its panel still exists, and the loop then runs briefly so that
        // its last messages are handled before the next row.
        panel.selector.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

// The panel going away closes a dialog still open, and nothing is called back.
TEST (SelectorEscritorio, CerrarElPanelCierraElDialogo)
{
    ConSelector s;
    // The script creates this file, which proves that the dialog process is running before the
    // panel is destroyed.
    const auto marca = s.m.usuario.archivo ("dialogo-abierto");
    // `exec` turns the shell itself into the sleep, so the process the panel started is the one
    // that lasts 60 seconds. A destructor that waited for it would miss the 5 second limit.
    s.dialogo ("touch '" + marca.getFullPathName() + "'\nexec sleep 60\n");
    auto panel = std::make_unique<PanelPrincipal>();
    panel->abrirSelector();
    ASSERT_TRUE (esperarHasta ([&] { return marca.existsAsFile(); }, 10000));
    const auto inicio = juce::Time::getMillisecondCounter();
    panel.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - inicio, 5000u);
    // A callback left in the message queue would run here, after the panel is gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}
