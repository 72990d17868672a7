/*
 * Checks how command-line arguments become an order and what a batch prints, with no audio
 * processed. leerLineaComandos gives a type, an error text for wrong usage, and the request that a
 * batch would carry out. ConsolaLote receives its output, and optionally its errors, as callbacks,
 * so the tests collect the text in strings and compare it. A console is driven in order: empezar
 * for a clip, progreso and aviso while it runs, listo or fallo to end it, and resumen after the
 * last one. Its first argument chooses between a line redrawn in place and plain lines, one record
 * each.
 */
#include "ajustes/Idioma.h"
#include "app/ConsolaLote.h"
#include "app/LineaComandos.h"
#include "app/ModoLote.h"
#include "motor/Protocolo.h"
#include "panel_principal/PanelPrincipal.h"
#include "tests/Entorno.h"
#include "tests/Usuario.h"

#include <gtest/gtest.h>

#include <limits>

using Tipo = OrdenLinea::Tipo;

// The first argument chooses the route: nothing or a plain path is left to the application, an
// option is answered or refused, and mejorar or enhance starts a batch. Inside a batch, --help
// wins even when no file is given.
TEST (LineaComandos, QueArrancaCadaPrimerArgumento)
{
    struct Caso { juce::StringArray args; Tipo tipo; };
    // The number rows fix the accepted form: digits with an optional dot and at least one digit,
    // so .5 and 5. pass while 1e1, nan and a lone dot do not. Limits are exact: 100.000 passes and
    // 100.0000001 does not. Loudness is a closed list of words, so -16.0 is refused although it
    // equals -16.
    const Caso casos[] = {
        { {}, Tipo::ninguna },
        { { "/home/ana/toma.wav" }, Tipo::ninguna },          // the editor's launcher: left to the application
        { { "toma.wav", "--help" }, Tipo::ninguna },          // only the first argument decides
        { { "--help" }, Tipo::ayuda },
        { { "-h" }, Tipo::ayuda },
        { { "--version" }, Tipo::version },
        { { "--desconocida" }, Tipo::errorUso },
        { { "-x", "/home/ana/toma.wav" }, Tipo::errorUso },   // a person's option never reaches the hand-over
        { { "mejorar" }, Tipo::errorUso },                    // no file
        { { "mejorar", "a.wav" }, Tipo::lote },
        { { "enhance", "a.wav" }, Tipo::lote },
        { { "mejorar", "--help" }, Tipo::ayuda },
        { { "enhance", "a.wav", "--version" }, Tipo::version },
        { { "mejorar", "--modo", "otro", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--limpiador", "v3", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--intensidad", "101", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--intensidad", "-1", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--fondo", "mucho", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--fondo", "nan", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--fondo", "inf", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--fondo", ".", "a.wav" }, Tipo::errorUso },        // a lone dot once read as 0
        { { "mejorar", "--intensidad", ".", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--intensidad=.", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--intensidad", "..5", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--intensidad", "1e1", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--intensidad", "", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--intensidad", ".5", "a.wav" }, Tipo::lote },
        { { "mejorar", "--intensidad", "5.", "a.wav" }, Tipo::lote },
        { { "mejorar", "--intensidad", "100.000", "a.wav" }, Tipo::lote },
        { { "mejorar", "--intensidad", "100.0000001", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--formato", "mp3", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--salida=", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "a.wav", "--modo" }, Tipo::errorUso },  // option without its value
        { { "mejorar", "--rapido", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--loudness", "-200", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--loudness", "abc", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--loudness=-16.0", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--sonoridad", "Keep", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--cores", "0", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--nucleos", "2.5", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--cores", "99999", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "--report=", "a.wav" }, Tipo::errorUso },
        { { "mejorar", "a.wav", "--report" }, Tipo::errorUso },
        { { "mejorar", "--mode", "estudio", "--loudness", "-14", "--cores", "4", "a.wav" }, Tipo::lote },
    };

    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto o = leerLineaComandos (c.args);
        EXPECT_EQ (o.tipo, c.tipo);
        // An error text must be there exactly when the usage is wrong; a text left on an accepted
        // line fails as well.
        EXPECT_EQ (o.error.isNotEmpty(), c.tipo == Tipo::errorUso);
    }
}

TEST (LineaComandos, OpcionesDelLote)
{
    // Values come both as a separate argument and after an equals sign. The lone -- ends the
    // options, which makes it possible to name a file that starts with a dash.
    const auto o = leerLineaComandos ({ "mejorar", "--modo", "natural", "--limpiador=v1", "--intensidad", "37.5",
                                        "--fondo=12", "--salida", juce::String::fromUTF8 ("fuera/ñu"), "--formato", "flac", "uno.wav",
                                        "dos con espacios.flac", "--", "-raro.wav" });
    ASSERT_EQ (o.tipo, Tipo::lote) << o.error;
    const auto& p = o.pedido;
    EXPECT_EQ (p.modo.value_or (""), "natural");
    EXPECT_EQ (p.limpiador.value_or (""), "v1");
    // -1 lies outside the accepted 0 to 100, so a missing value cannot pass for a given one.
    EXPECT_DOUBLE_EQ (p.intensidad.value_or (-1), 37.5);
    EXPECT_DOUBLE_EQ (p.fondo.value_or (-1), 12.0);
    EXPECT_EQ (p.salida, juce::String::fromUTF8 ("fuera/ñu"));
    EXPECT_EQ (p.formato, "flac");
    EXPECT_EQ (p.archivos, juce::StringArray ({ "uno.wav", "dos con espacios.flac", "-raro.wav" }));

    // Left out: the saved preferences decide when the batch runs, and the result is a WAV.
    const auto s = leerLineaComandos ({ "enhance", "a.wav" }).pedido;
    // The optionals stay empty instead of taking a default, so an option left out can be told from
    // one that was given.
    EXPECT_FALSE (s.modo || s.limpiador || s.intensidad || s.fondo);
    EXPECT_TRUE (s.salida.isEmpty());
    EXPECT_EQ (s.formato, "wav");
}

// Every option and every word it takes has a Spanish and an English name; the request holds the Spanish one.
TEST (LineaComandos, NombresEnLosDosIdiomas)
{
    const juce::StringArray es { "mejorar", "--modo", "estudio", "--limpiador", "rapido", "--intensidad", "40",
                                 "--fondo", "10", "--salida", "fuera", "--formato", "original", "--sonoridad", "mantener",
                                 "--informe", "informe.json", "--nucleos", "3", "a.wav" };
    const juce::StringArray en { "enhance", "--mode", "studio", "--cleaner", "fast", "--strength", "40",
                                 "--background", "10", "--output", "fuera", "--format", "original", "--loudness", "keep",
                                 "--report", "informe.json", "--cores", "3", "a.wav" };
    // Names and words may be mixed: an English option takes a Spanish word and the other way
    // round.
    const juce::StringArray mezcla { "enhance", "--mode=estudio", "--limpiador=fast", "--strength=40", "--fondo=10",
                                     "--output=fuera", "--formato=original", "--loudness=mantener", "--informe=informe.json",
                                     "--cores=3", "a.wav" };
    // The three lines must give the same request, so code that reads it can compare with the
    // Spanish words alone.
    for (const auto& args : { es, en, mezcla })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto o = leerLineaComandos (args);
        ASSERT_EQ (o.tipo, Tipo::lote) << o.error;
        const auto& p = o.pedido;
        EXPECT_EQ (p.modo.value_or (""), "estudio");
        EXPECT_EQ (p.limpiador.value_or (""), "rapido");
        EXPECT_DOUBLE_EQ (p.intensidad.value_or (-1), 40.0);
        EXPECT_DOUBLE_EQ (p.fondo.value_or (-1), 10.0);
        EXPECT_EQ (p.salida, "fuera");
        EXPECT_EQ (p.formato, "original");
        EXPECT_EQ (p.sonoridad.value_or (""), "mantener");
        EXPECT_EQ (p.informe, "informe.json");
        EXPECT_EQ (p.nucleos.value_or (0), 3);
        EXPECT_EQ (p.archivos, juce::StringArray ({ "a.wav" }));
    }

    // These values start with a dash, yet after --loudness they are taken as its value and not as
    // options. The request keeps them as text, exactly as typed.
    for (const auto* objetivo : { "-16", "-14", "-23", "-24" })
        EXPECT_EQ (leerLineaComandos ({ "mejorar", "--loudness", objetivo, "a.wav" }).pedido.sonoridad.value_or (""), objetivo);

    // A message names the option as it was typed and lists the words of the interface language.
    struct Caso { juce::StringArray args; const char* es; const char* en; };
    // --modo stays --modo in the English message, while the words it takes are translated. --loud
    // is refused as unknown: a shortened name is not completed to --loudness.
    const Caso casos[] = {
        { { "enhance", "--mode", "otro", "a.wav" }, "--mode admite estudio o natural, no otro", "--mode takes studio or natural, not otro" },
        { { "enhance", "--modo=otro", "a.wav" }, "--modo admite estudio o natural, no otro", "--modo takes studio or natural, not otro" },
        { { "enhance", "--cleaner", "v3", "a.wav" }, "--cleaner admite rapido, v1 o v2, no v3", "--cleaner takes fast, v1 or v2, not v3" },
        { { "enhance", "--loudness", "-200", "a.wav" }, "--loudness admite -16, -14, -23, -24 o mantener (LUFS), no -200",
          "--loudness takes -16, -14, -23, -24 or keep (LUFS), not -200" },
        { { "enhance", "--sonoridad", "abc", "a.wav" }, "--sonoridad admite -16, -14, -23, -24 o mantener (LUFS), no abc",
          "--sonoridad takes -16, -14, -23, -24 or keep (LUFS), not abc" },
        { { "enhance", "--strength", "150", "a.wav" }, "--strength admite un número de 0 a 100, no 150",
          "--strength takes a number from 0 to 100, not 150" },
        { { "enhance", "--cores", "0", "a.wav" }, "--cores admite un número entero de 1 a 1024, no 0",
          "--cores takes a whole number from 1 to 1024, not 0" },
        { { "enhance", "a.wav", "--report" }, "falta el valor de --report", "missing value for --report" },
        { { "enhance", "--output=", "a.wav" }, "--output necesita una carpeta", "--output needs a folder" },
        { { "enhance", "--loud", "-16", "a.wav" }, "opción desconocida: --loud", "unknown option: --loud" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto o = leerLineaComandos (c.args);
        EXPECT_EQ (o.tipo, Tipo::errorUso);
        // The interface language of the run picks the expected column, so one run checks the
        // messages of one language.
        EXPECT_EQ (o.error, juce::String::fromUTF8 (velora::enEspanol() ? c.es : c.en));
    }
}

TEST (LineaComandos, AyudaYVersion)
{
    // As the GNU coding standards describe them: the version with copyright, licence and warranty; the help
    // with a usage line, a description, the options and where to report bugs.
    const auto version = juce::StringArray::fromLines (textoVersion().trimEnd());
    // trimEnd drops the last line feed, which fromLines would otherwise turn into a sixth, empty
    // line.
    ASSERT_EQ (version.size(), 5) << textoVersion();
    EXPECT_EQ (version[0], "velora-voice-studio (Velora Voice Studio) " JUCE_APPLICATION_VERSION_STRING);
    EXPECT_TRUE (version[1].startsWith ("Copyright (C) "));
    EXPECT_TRUE (version[2].contains ("GPLv3+"));
    EXPECT_TRUE (version[4].containsIgnoreCase (velora::enEspanol() ? "garant" : "warranty"));

    const auto ayuda = textoAyuda();
    // Walks opcionesLote, so an option added there but absent from the help fails here.
    for (const auto& o : opcionesLote)
    {
        EXPECT_TRUE (ayuda.contains (o.es)) << o.es;
        EXPECT_TRUE (ayuda.contains (o.en)) << o.en;
        // The interface language's name comes first on its line.
        const auto primero = velora::enEspanol() ? o.es : o.en;
        const auto segundo = velora::enEspanol() ? o.en : o.es;
        // Two spaces, the name in the interface language, then the other one in brackets. The
        // leading spaces keep a mention inside running text from passing for the option's own
        // line.
        EXPECT_TRUE (ayuda.contains (juce::String ("  ") + primero + " (" + segundo + ")")) << primero;
    }
    for (const auto* palabra : { "(Velora Voice).wav", "-16", "-14", "-23", "-24", "dBTP" })
        EXPECT_TRUE (ayuda.contains (palabra)) << palabra;
    EXPECT_TRUE (ayuda.contains (velora::enEspanol() ? "mantener (keep)" : "keep (mantener)"));
    for (const auto* palabra : { "--quiet", "-q,", "--help", "--version", "(Velora Voice).wav",
                                 "<velora-voice-studio@example.org>", "man velora-voice-studio" })
        EXPECT_TRUE (ayuda.contains (palabra)) << palabra;
    EXPECT_TRUE (ayuda.startsWith (velora::enEspanol() ? "Uso: velora-voice-studio" : "Usage: velora-voice-studio"));
    EXPECT_TRUE (ayuda.contains (velora::enEspanol() ? "mejorar" : "enhance"));
    EXPECT_TRUE (ayuda.endsWithChar ('\n'));
    // length counts characters and not bytes, so an accented letter takes one place, as it does on
    // screen.
    for (const auto& linea : juce::StringArray::fromLines (ayuda))
        EXPECT_LE (linea.length(), 100) << linea;
}

TEST (LineaComandos, Silencio)
{
    // The switch takes no value: the a.wav that follows it must still be read as a file.
    for (const auto* opcion : { "-q", "--quiet", "--silencio" })
    {
        SCOPED_TRACE (opcion);
        const auto o = leerLineaComandos ({ "mejorar", opcion, "a.wav" });
        EXPECT_EQ (o.tipo, OrdenLinea::Tipo::lote);
        EXPECT_TRUE (o.pedido.callado);
        EXPECT_EQ (o.pedido.archivos, juce::StringArray ({ "a.wav" }));
    }
    EXPECT_FALSE (leerLineaComandos ({ "mejorar", "a.wav" }).pedido.callado);
    // After -- even -q is a file name, so a clip called that can be processed.
    EXPECT_EQ (leerLineaComandos ({ "mejorar", "--", "-q" }).pedido.archivos, juce::StringArray ({ "-q" }));
}

// The name comes from the clip, the folder and the format; an empty folder means the clip's own.
// The checks before the last block use names that are still free.
TEST (LineaComandos, NombreDelResultado)
{
    Usuario u;
    const auto clips = u.archivo ("clips");
    clips.createDirectory();
    const auto wav = u.crear ("clips/toma.wav");
    const auto aiff = u.crear ("clips/Voz.AIFF");
    const auto video = u.crear ("clips/charla.mp4");
    const auto fuera = u.archivo ("fuera");

    struct Caso { juce::File clip; juce::File carpeta; const char* formato; juce::File esperado; };
    // With original the clip's extension is kept as written, capitals of .AIFF included, but
    // charla.mp4 gives a .wav. A named format replaces the extension whatever the clip is.
    const Caso casos[] = {
        { wav, {}, "wav", clips.getChildFile ("toma (Velora Voice).wav") },
        { wav, {}, "flac", clips.getChildFile ("toma (Velora Voice).flac") },
        { wav, fuera, "wav", fuera.getChildFile ("toma (Velora Voice).wav") },
        { aiff, {}, "original", clips.getChildFile ("Voz (Velora Voice).AIFF") },
        { video, {}, "original", clips.getChildFile ("charla (Velora Voice).wav") },
        { video, {}, "flac", clips.getChildFile ("charla (Velora Voice).flac") },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.clip.getFileName() + " " + c.formato);
        EXPECT_EQ (archivoResultadoLote (c.clip, c.carpeta, c.formato), c.esperado);
    }

    // The same names as the main window, taken ones included.
    EXPECT_EQ (archivoResultadoLote (wav, {}, "wav"), archivoResultado (wav));
    // From here the first choice is taken, so the next name gets a (2) after the closing bracket
    // and before the extension.
    u.crear ("clips/toma (Velora Voice).wav");
    EXPECT_EQ (archivoResultadoLote (wav, {}, "wav"), clips.getChildFile ("toma (Velora Voice)(2).wav"));
    EXPECT_EQ (archivoResultadoLote (wav, {}, "wav"), archivoResultado (wav));
}

TEST (ConsolaLote, LineasSencillasFueraDeUnTerminal)
{
    juce::String salida, errores;
    // false stands for output that is not a terminal; then come the writer, the width in columns
    // and the writer for errors.
    ConsolaLote c (false, [&salida] (const juce::String& t) { salida << t; }, 80,
                   [&errores] (const juce::String& t) { errores << t; });
    c.empezar (1, 2, juce::File ("/clips/a b.wav"));
    // Plain lines give the progress in tenths, rounded down: 0.004 prints 0 and 0.426 prints 40. A
    // time of 0 means not known yet and prints as a question mark. The second time, for the batch,
    // is not passed here and so stays a question mark throughout.
    c.progreso (0.004, "Leyendo", 0.0);
    c.progreso (0.426, "Leyendo", 12.0);
    c.progreso (0.429, "Leyendo", 11.0);     // same tenth: no new line
    // A new stage is announced on a line of its own before the progress line that belongs to it.
    c.progreso (0.5, "Regenerando", 9.0);
    // 201 calls from 0.5 to 1.0 must give just five lines, 60 to 100. The first ones fall in the
    // tenth already printed, and a changed time, 5 seconds after 9, is no reason to print it
    // again.
    for (int i = 0; i <= 200; ++i)
        c.progreso (0.5 + i / 400.0, "Regenerando", 5.0);
    c.listo (juce::File ("/clips/a b (Velora Voice).wav"));
    c.empezar (2, 2, juce::File ("/clips/c.wav"));
    c.fallo ("roto");
    c.resumen (1, 2, 3.0, 0.0);

    // The empty last entry makes the joined text end in a line feed, as the real output does.
    const auto esperado = juce::StringArray {
        "archivo 1/2 /clips/a b.wav",
        "etapa 1/2 Leyendo",
        "progreso 1/2 0 ? ?",
        "progreso 1/2 40 12.0 ?",
        "etapa 1/2 Regenerando",
        "progreso 1/2 50 9.0 ?",
        "progreso 1/2 60 5.0 ?",
        "progreso 1/2 70 5.0 ?",
        "progreso 1/2 80 5.0 ?",
        "progreso 1/2 90 5.0 ?",
        "progreso 1/2 100 5.0 ?",
        "listo 1/2 /clips/a b (Velora Voice).wav",
        "archivo 2/2 /clips/c.wav",
        ConsolaLote::textoResumen (1, 2, 3.0, 0.0),
        "" }.joinIntoString ("\n");
    EXPECT_EQ (salida, esperado);
    // The failure goes to the errors writer alone: salida holds archivo 2/2 and then the summary,
    // with nothing between them.
    EXPECT_EQ (errores, "error 2/2 /clips/c.wav: roto\n") << "failures go where errors go";
    EXPECT_FALSE (salida.containsChar ('\r'));
}

TEST (ConsolaLote, CalladoSoloDiceLosFallos)
{
    for (const bool terminal : { false, true })
    {
        SCOPED_TRACE (terminal ? "terminal" : "plain");
        juce::String salida, errores;
        // The final true is the quiet switch. It silences the starts, progress, notes, results and
        // the summary, but not failures, in both forms of output.
        ConsolaLote c (terminal, [&salida] (const juce::String& t) { salida << t; }, 80,
                       [&errores] (const juce::String& t) { errores << t; }, true);
        c.empezar (1, 2, juce::File ("/clips/a.wav"));
        c.progreso (0.5, "Leyendo", 3.0);
        c.aviso ("nota");
        c.listo (juce::File ("/clips/a (Velora Voice).wav"));
        c.empezar (2, 2, juce::File ("/clips/b.wav"));
        c.fallo ("roto");
        c.resumen (1, 2, 3.0, 0.0);
        EXPECT_EQ (salida, "");
        EXPECT_TRUE (errores.contains ("roto")) << errores;
        // A terminal line shows the clip's name, a plain one its full path.
        EXPECT_TRUE (errores.contains (terminal ? "b.wav" : "/clips/b.wav"));
        // The first line feed is also the last character, so the failure is exactly one line.
        EXPECT_EQ (errores.indexOfChar ('\n'), errores.length() - 1);
    }
}

TEST (ConsolaLote, EnElTerminalElFalloVaALosErrores)
{
    juce::String salida, errores;
    ConsolaLote c (true, [&salida] (const juce::String& t) { salida << t; }, 80,
                   [&errores] (const juce::String& t) { errores << t; });
    c.empezar (1, 1, juce::File ("/clips/a.wav"));
    c.progreso (0.3, "Leyendo", 3.0);
    c.fallo ("roto");
    // The carriage return goes to the start of the line and ESC [ K erases to its end. Without
    // this the error, which may appear on the same screen, would be written after the
    // half-finished progress.
    EXPECT_TRUE (salida.endsWith ("\r\x1b[K")) << "the clip's line is cleared from the output";
    // With the progress line cleared, the error has to name the clip and its place in the batch by
    // itself.
    EXPECT_EQ (errores, "[1/1] a.wav  " + texto ("error: ", "failed: ") + "roto\n");
}

TEST (ConsolaLote, UnaLineaRedibujadaEnElTerminal)
{
    juce::String salida;
    ConsolaLote c (true, [&salida] (const juce::String& t) { salida << t; }, 60);
    c.empezar (3, 5, juce::File ("/clips/entrevista.wav"));
    c.progreso (0.25, "Limpiando", 0.0);
    c.progreso (0.5, "Limpiando", 30.0);
    c.progreso (0.5, "Limpiando", 30.0);     // nothing changed: nothing drawn
    const auto antes = salida;
    c.progreso (0.5, "Limpiando", 30.0);
    EXPECT_EQ (salida, antes);

    // 240 characters of stage name on a terminal of 60 columns: the line must be cut, because a
    // line that wrapped could not be covered by going back to the start of one row.
    c.progreso (0.75, juce::String::repeatedString ("etapa larga ", 20), 30.0);
    c.listo (juce::File ("/clips/entrevista (Velora Voice).wav"));

    // The first line feed found is the last character, so no redraw has moved to a new line.
    EXPECT_EQ (salida.indexOf ("\n"), salida.length() - 1) << "one line per clip, ended once";
    EXPECT_TRUE (salida.contains ("[3/5] entrevista.wav   25 %  Limpiando  " + texto ("Calculando el tiempo", "Estimating time")));
    EXPECT_TRUE (salida.contains ("[3/5] entrevista.wav   50 %  Limpiando  " + textoTiempoRestante (30.0)));
    EXPECT_TRUE (salida.contains ("/clips/entrevista (Velora Voice).wav\n"));

    // Each drawing starts at the line's beginning and fits the terminal, so the next one covers it.
    juce::StringArray dibujos;
    // The text before the final clear is split at the carriage returns into separate drawings. The
    // finished line that follows is left out, because it stays and is not drawn over.
    dibujos.addTokens (salida.upToLastOccurrenceOf ("\r\x1b[K", false, false), "\r", "");
    for (auto d : dibujos)
    {
        // The erase sequence takes up no column, so it must not count towards the width.
        d = d.replace ("\x1b[K", "");
        if (d.isNotEmpty())
        {
            // Of 60 columns 59 are used: writing in the last one could make a terminal wrap.
            EXPECT_LE (d.length(), 59) << d;
        }
    }
}

// The report's figures follow "listo": after a tab in plain lines, on a line of their own on a terminal.
TEST (ConsolaLote, InformeTrasListo)
{
    // The literals are split after \x92 because a hex escape takes in every hex digit that
    // follows; \x9241 would be read as one number.
    const auto figuras = juce::String::fromUTF8 ("noise \xe2\x88\x92" "41 \xe2\x86\x92 \xe2\x88\x92" "78 dB");
    juce::String plana, terminal;
    ConsolaLote p (false, [&plana] (const juce::String& t) { plana << t; });
    ConsolaLote t (true, [&terminal] (const juce::String& x) { terminal << x; }, 100);
    for (auto* c : { &p, &t })
    {
        c->empezar (2, 12, juce::File ("/clips/a.wav"));
        c->listo (juce::File ("/clips/a (Velora Voice).wav"), figuras);
        c->empezar (3, 12, juce::File ("/clips/b.wav"));
        // Called without figures: in the plain form the line feed must follow the name directly,
        // with no empty tab field.
        c->listo (juce::File ("/clips/b (Velora Voice).wav"));
    }
    EXPECT_EQ (plana, "archivo 2/12 /clips/a.wav\nlisto 2/12 /clips/a (Velora Voice).wav\t" + figuras
                      + "\narchivo 3/12 /clips/b.wav\nlisto 3/12 /clips/b (Velora Voice).wav\n");
    // Seven spaces, the length of "[2/12] ", line the figures up under the name.
    EXPECT_TRUE (terminal.contains ("(Velora Voice).wav\n       " + figuras + "\n")) << "under the name, after \"[2/12] \"";
    EXPECT_FALSE (terminal.contains ("\t"));
}

TEST (ConsolaLote, LosCaracteresDeControlDeLosNombresSeEscriben)
{
    // A line feed in a clip's name forged "listo" lines in the plain output; ESC sequences in it reached the
    // terminal raw (a title change, a cleared screen).
    struct Caso { const char* nombre; const char* nombreClip; const char* escrito; };
    const Caso casos[] = {
        { "salto de linea", "a\nlisto 1/1 /falso.wav", "a\\x0alisto 1/1 /falso.wav" },
        { "retorno", "a\rb", "a\\x0db" },
        { "tabulador", "a\tb", "a\\x09b" },
        { "titulo del terminal", "\x1b]0;hola\x07.wav", "\\x1b]0;hola\\x07.wav" },
        { "borrar la pantalla", "\x1b[2J\x1b[H.wav", "\\x1b[2J\\x1b[H.wav" },
        { "CSI de C1", "a\xc2\x9b" "2J.wav", "a\\u009b2J.wav" },
        { "separador de linea", "a\xe2\x80\xa8" "b.wav", "a\\u2028b.wav" },
        { "DEL", "a\x7f.wav", "a\\x7f.wav" },
        { "barra invertida", "a\\x0a.wav", "a\\\\x0a.wav" },
        { "sin nada raro", "toma ñ.wav", "toma ñ.wav" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.nombre);
        const auto nombre = juce::String::fromUTF8 (c.nombreClip);
        const auto escrito = juce::String::fromUTF8 (c.escrito);
        EXPECT_EQ (ConsolaLote::visible (nombre), escrito);

        const auto clip = juce::File ("/clips").getChildFile (nombre);
        const auto resultado = juce::File ("/clips").getChildFile (nombre + " (Velora Voice).wav");
        for (const bool terminal : { false, true })
        {
            SCOPED_TRACE (terminal ? "terminal" : "texto");
            juce::String salida;
            // No errors writer is given, so failures come out through salida too and are checked
            // with the rest. 400 columns leave room for the escaped name uncut.
            ConsolaLote consola (terminal, [&salida] (const juce::String& t) { salida << t; }, 400);
            consola.empezar (1, 2, clip);
            // The stage, the note and the reason for failing carry the same text as the file name,
            // so those ways into the output are tried as well.
            consola.progreso (0.5, nombre, 10.0);
            consola.aviso (nombre);
            consola.listo (resultado);
            consola.empezar (2, 2, clip);
            consola.fallo (nombre);
            consola.resumen (1, 2, 1.0, 1.0);

            // Plain: one record per line, exactly the lines written; on a terminal the only controls are
            // the redraws' own "\r\x1b[K" and the line ends.
            auto resto = salida.replace ("\r\x1b[K", "");
            const auto lineas = juce::StringArray::fromTokens (resto, "\n", "");
            if (! terminal)
            {
                // A raw line feed let through by one of the calls would raise this count. If lines
                // were missing instead, reading lineas[4] would still be harmless, as a JUCE
                // StringArray gives an empty string for an index out of range.
                EXPECT_EQ (lineas.size(), 9) << salida;   // archivo, etapa, progreso, aviso, listo, archivo, error, summary, and "" after the last line feed
                EXPECT_TRUE (lineas[4].startsWith ("listo 1/2 "));
                EXPECT_EQ (lineas[4], "listo 1/2 " + ConsolaLote::visible (resultado.getFullPathName()));
                EXPECT_EQ (lineas[0], "archivo 1/2 " + ConsolaLote::visible (clip.getFullPathName()));
            }
            // Walks characters and not bytes: ñ is seen as U+00F1 and passes, though its UTF-8
            // form has bytes above 0x7f, while a C1 control shows up as a single value from 0x80
            // to 0x9f.
            for (auto p = resto.getCharPointer(); ! p.isEmpty();)
            {
                const auto ch = p.getAndAdvance();
                EXPECT_TRUE (ch == '\n' || (ch >= 0x20 && ch != 0x7f && ! (ch >= 0x80 && ch < 0xa0) && ch != 0x2028)) << (int) ch;
            }
            // The checks above would also hold if the name were dropped; this one makes sure it is
            // there in its escaped form.
            EXPECT_TRUE (salida.contains (escrito));
        }
    }
}

TEST (ConsolaLote, UnProgresoNoFinitoNoRompeLaLinea)
{
    // NaN x 100 turned into an int was undefined behaviour (the sanitizer build aborted).
    for (const bool terminal : { false, true })
    {
        juce::String salida;
        ConsolaLote c (terminal, [&salida] (const juce::String& t) { salida << t; });
        c.empezar (1, 1, juce::File ("/clips/a.wav"));
        // The bad values come first and a good one last: the console must still print 50
        // afterwards, so they may not spoil what it remembers of the progress already shown.
        c.progreso (std::numeric_limits<double>::quiet_NaN(), "Leyendo", std::numeric_limits<double>::quiet_NaN());
        c.progreso (std::numeric_limits<double>::infinity(), "Leyendo", std::numeric_limits<double>::infinity());
        c.progreso (-std::numeric_limits<double>::infinity(), "Leyendo", 1.0);
        c.progreso (0.5, "Leyendo", 1.0);
        EXPECT_TRUE (salida.contains (terminal ? " 50 %" : "progreso 1/1 50")) << salida;
        // The smallest 32-bit int, which common processors give when NaN or infinity is turned
        // into an int.
        EXPECT_FALSE (salida.contains ("-2147483648")) << salida;
    }
}

TEST (ConsolaLote, Resumen)
{
    // The expected texts contain ×, so their bytes are read as UTF-8 explicitly.
    const auto u8 = [] (const char* t) { return juce::String::fromUTF8 (t); };
    struct Caso { int listos, total; double segundos, audio; bool interrumpido, espanol; const char* esperado; };
    // Speed is audio divided by time: 48 / 12 = 4.0, and 1 / 2.04 rounds to 0.5. With no audio it
    // is left out. Spanish uses a decimal comma, and its word agrees with the number done and not
    // with the total: 1 de 3 listo, but 0 de 2 listos.
    const Caso casos[] = {
        { 3, 3, 12.0, 48.0, false, false, "3 of 3 done in 12.0 s (4.0× real time)" },
        { 3, 3, 12.0, 48.0, false, true, "3 de 3 listos en 12,0 s (4,0× el tiempo real)" },
        { 1, 1, 0.34, 0.0, false, true, "1 de 1 listo en 0,3 s" },
        { 1, 1, 0.34, 0.0, false, false, "1 of 1 done in 0.3 s" },
        { 0, 2, 0.5, 0.0, false, true, "0 de 2 listos en 0,5 s" },
        { 1, 3, 2.04, 1.0, true, false, "Interrupted: 1 of 3 done in 2.0 s (0.5× real time)" },
        { 1, 3, 2.04, 1.0, true, true, "Interrumpido: 1 de 3 listo en 2,0 s (0,5× el tiempo real)" },
        { 0, 3, 2.0, 0.0, true, true, "Interrumpido: 0 de 3 listos en 2,0 s" },
    };
    for (const auto& c : casos)
    {
        SCOPED_TRACE (c.esperado);
        // The language is passed in here, so both are checked whatever the interface language of
        // the run.
        EXPECT_EQ (ConsolaLote::textoResumen (c.listos, c.total, c.segundos, c.audio, c.interrumpido, c.espanol),
                   u8 (c.esperado));
    }
}

// The time left for the clip and for the whole batch: both on the terminal's line (the batch's only when there
// is more than one clip), and as seconds with one decimal on plain progress lines ("?" while unknown).
TEST (ConsolaLote, TiempoRestanteDelClipYDelLote)
{
    juce::String terminal, plana;
    // Wide enough for both times to fit; on a narrow terminal the line would be cut and the
    // batch's time could be lost.
    ConsolaLote t (true, [&terminal] (const juce::String& x) { terminal << x; }, 200);
    ConsolaLote p (false, [&plana] (const juce::String& x) { plana << x; });
    for (auto* c : { &t, &p })
    {
        c->empezar (2, 5, juce::File ("/clips/a.wav"));
        // Zero means unknown for the clip and for the batch alike, and gives a question mark in
        // both plain columns.
        c->progreso (0.05, "Limpiando", 0.0, 0.0);
        c->progreso (0.3, "Limpiando", 30.0, 600.0);
        // A huge estimate is capped: the batch's 1e12 seconds print as 60000000.0. The clip's
        // 12.34 is rounded to 12.3.
        c->progreso (0.42, "Limpiando", 12.34, 1.0e12);
    }
    // The clip's time comes first, then a middle dot and the batch's, where 600 seconds read as
    // about 10 minutes.
    EXPECT_TRUE (terminal.contains (textoTiempoRestante (30.0) + juce::String::fromUTF8 (" \xc2\xb7 ")
                                    + texto ("lote: faltan unos 10 minutos", "batch: about 10 minutes left"))) << terminal;
    EXPECT_EQ (plana, "archivo 2/5 /clips/a.wav\netapa 2/5 Limpiando\nprogreso 2/5 0 ? ?\nprogreso 2/5 30 30.0 600.0\n"
                      "progreso 2/5 40 12.3 60000000.0\n");

    juce::String sola;
    ConsolaLote una (true, [&sola] (const juce::String& x) { sola << x; }, 200);
    una.empezar (1, 1, juce::File ("/clips/a.wav"));
    una.progreso (0.3, "Limpiando", 30.0, 30.0);
    EXPECT_FALSE (sola.contains (texto ("lote:", "batch:"))) << "one clip: its own time is the batch's";
}
