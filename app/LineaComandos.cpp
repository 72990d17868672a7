/*
 * Reads the process's command line before any window exists and either finishes the work itself or
 * lets the application start. ejecutarLineaComandos turns the raw bytes into text,
 * leerLineaComandos classifies them by the first argument, and leerLote parses the options of a
 * batch into a request. The outcome travels as one OrdenLinea, so parsing prints nothing: help,
 * version and usage errors are written in a single switch at the end. An exit code means the
 * process is done, and an empty result means that the normal start goes on. avisarArranque belongs
 * to that later start and explains arguments that named no clip.
 */
#include "app/LineaComandos.h"

#include "ajustes/Idioma.h"
#include "ajustes/Utf8.h"
#include "app/DesdeTerminal.h"
#include "app/ModoLote.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
    bool esOrdenLote (const juce::String& a)    { return a == "mejorar" || a == "enhance"; }
    bool esAyuda (const juce::String& a)        { return a == "--help" || a == "-h" || a == "--ayuda"; }

    // A number 0 to 100 written in full ("50", "37.5", ".5", "5."): digits with at most one point, and at
    // least one digit (a lone "." once read as 0); anything else is refused rather than read as 0.
    std::optional<double> leerPorcentaje (const juce::String& texto)
    {
        const auto t = texto.trim().toStdString();
        // The character filter comes first because from_chars alone would also accept "-5", "1e2",
        // "inf" and "nan". Comparing the first and the last point refuses "1.2.3".
        if (t.find_first_not_of ("0123456789.") != std::string::npos || t.find ('.') != t.rfind ('.')
            || t.find_first_of ("0123456789") == std::string::npos)
            return {};
        double v = 0.0;
        // from_chars ignores the locale, so "37.5" reads the same where the decimal sign is a
        // comma.
        const auto r = std::from_chars (t.data(), t.data() + t.size(), v);
        // The end pointer must reach the end of the text, so a number that is only partly read is
        // refused. Both 0 and 100 are accepted.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || ! std::isfinite (v) || v < 0.0 || v > 100.0)
            return {};
        return v;
    }

    // A whole number of cores, 1 to 1024, digits only.
    std::optional<int> leerNucleos (const juce::String& texto)
    {
        // The four-digit limit keeps getIntValue far from overflow. It counts leading zeros too:
        // "0016" gives 16, while "01024" is refused for its length.
        const auto t = texto.trim();
        if (t.isEmpty() || t.length() > 4 || ! t.containsOnly ("0123456789"))
            return {};
        const int n = t.getIntValue();
        if (n < 1 || n > 1024)
            return {};
        return n;
    }

    // Only carries the message; ejecutarLineaComandos adds the program's name and the hint about
    // --help, and returns 2.
    OrdenLinea errorDeUso (const juce::String& mensaje)
    {
        OrdenLinea o;
        o.tipo = OrdenLinea::Tipo::errorUso;
        o.error = mensaje;
        return o;
    }

    // A word an option takes, in both languages; the Spanish one is what the request keeps.
    struct Palabra
    {
        const char* es;
        const char* en;
    };
    using Palabras = std::initializer_list<Palabra>;

    // An initializer_list only refers to its elements. These lists are at namespace scope, so
    // their elements last as long as the program, and passing a list by value copies no words.
    const Palabras palabrasModo { { "estudio", "studio" }, { "natural", "natural" } };
    const Palabras palabrasLimpiador { { "rapido", "fast" }, { "v1", "v1" }, { "v2", "v2" } };
    const Palabras palabrasFormato { { "wav", "wav" }, { "flac", "flac" }, { "original", "original" } };
    const Palabras palabrasSonoridad { { "-16", "-16" }, { "-14", "-14" }, { "-23", "-23" }, { "-24", "-24" },
                                       { "mantener", "keep" } };

    // Exact, case-sensitive match in either language, whatever the interface language is: "fast"
    // and "rapido" both give "rapido", while "Fast" gives an empty string, which callers take as a
    // refusal.
    juce::String palabraDe (const juce::String& valor, Palabras palabras)
    {
        for (const auto& p : palabras)
            if (valor == p.es || valor == p.en)
                return p.es;
        return {};
    }

    // "estudio o natural" / "studio or natural", in the interface language.
    juce::String listaDe (Palabras palabras)
    {
        // The last word is taken off so that it can follow the conjunction: the cleaners read
        // "rapido, v1 o v2", or "fast, v1 or v2" in English. A list needs at least two words to
        // read well, as each one above has.
        const bool es = velora::enEspanol();
        juce::StringArray nombres;
        for (const auto& p : palabras)
            nombres.add (es ? p.es : p.en);
        const auto ultimo = nombres[nombres.size() - 1];
        nombres.remove (nombres.size() - 1);
        return nombres.joinIntoString (", ") + (es ? " o " : " or ") + ultimo;
    }

    // The option's Spanish name for either of its names, or empty when it is not an option of the batch.
    juce::String opcionDe (const juce::String& nombre)
    {
        // The whole name must match, so abbreviations are refused. Since the Spanish name comes
        // back, leerLote compares against that one alone.
        for (const auto& o : opcionesLote)
            if (nombre == o.es || nombre == o.en)
                return o.es;
        return {};
    }

    // Builds, for example, "--mode takes studio or natural, not fast", with the option as typed
    // and the refused value at the end.
    juce::String admite (const juce::String& escrita, const juce::String& lista, const juce::String& valor)
    {
        return escrita + texto (" admite ", " takes ") + lista + texto (", no ", ", not ") + valor;
    }

    // Walks the arguments once, from left to right. Files and options may be mixed in any order,
    // and an option given twice keeps its last value. The first problem ends the reading with a
    // usage error, and what had been gathered in the request is dropped.
    OrdenLinea leerLote (const juce::StringArray& a)
    {
        OrdenLinea o;
        o.tipo = OrdenLinea::Tipo::lote;
        auto& p = o.pedido;
        bool soloArchivos = false;

        // Starts at 1 because a[0] is the word that asked for the batch.
        for (int i = 1; i < a.size(); ++i)
        {
            const auto arg = a[i];
            // A lone "-" counts as a file name. A value such as "-16" does not come through here
            // when it follows its option, because the option's own step has already consumed it.
            if (soloArchivos || ! arg.startsWith ("-") || arg == "-")
            {
                p.archivos.add (arg);
                continue;
            }
            // From here on a name that starts with a dash is a file: in "mejorar -- -toma.wav" the
            // clip is "-toma.wav".
            if (arg == "--")
            {
                soloArchivos = true;
                continue;
            }
            // Help and version end the reading at once, so order matters: "mejorar --help --nada"
            // shows the help, while "mejorar --nada --help" is a usage error.
            if (esAyuda (arg))
            {
                o.tipo = OrdenLinea::Tipo::ayuda;
                return o;
            }
            if (arg == "--version")
            {
                o.tipo = OrdenLinea::Tipo::version;
                return o;
            }
            if (arg == "--quiet" || arg == "-q" || arg == "--silencio")
            {
                p.callado = true;
                continue;
            }
            if (arg == "--incluir-resultados" || arg == "--include-results")
            {
                p.incluirResultados = true;
                continue;
            }

            // "--opcion valor" or "--opcion=valor". Messages name the option as it was typed.
            auto escrita = arg;
            juce::String valor;
            bool conValor = false;
            // Only the first "=" splits, so "--salida=/a=b" gives the folder "/a=b". A single-dash
            // argument is not split and is looked up whole.
            if (arg.startsWith ("--") && arg.containsChar ('='))
            {
                escrita = arg.upToFirstOccurrenceOf ("=", false, false);
                valor = arg.fromFirstOccurrenceOf ("=", false, false);
                // Recorded apart from the value because "--salida=" has a value, though an empty
                // one: it must reach its own check below instead of taking the next argument.
                conValor = true;
            }

            const auto nombre = opcionDe (escrita);
            if (nombre.isEmpty())
                return errorDeUso (texto ("opción desconocida: ", "unknown option: ") + escrita);

            if (! conValor)
            {
                if (i + 1 >= a.size())
                    return errorDeUso (texto ("falta el valor de ", "missing value for ") + escrita);
                // The next argument is taken whatever it looks like, which is what lets
                // "--sonoridad -16" work although "-16" starts with a dash. Moving i forward keeps
                // the loop from reading it again as a file or an option.
                valor = a[++i];
            }

            // Stores the Spanish word and returns true, or leaves the target untouched and returns
            // false. It captures valor by reference, so it reads the value settled just above.
            auto palabra = [&] (Palabras palabras, std::optional<juce::String>& destino)
            {
                const auto leida = palabraDe (valor, palabras);
                if (leida.isNotEmpty())
                    destino = leida;
                return leida.isNotEmpty();
            };

            if (nombre == "--modo")
            {
                if (! palabra (palabrasModo, p.modo))
                    return errorDeUso (admite (escrita, listaDe (palabrasModo), valor));
            }
            else if (nombre == "--limpiador")
            {
                if (! palabra (palabrasLimpiador, p.limpiador))
                    return errorDeUso (admite (escrita, listaDe (palabrasLimpiador), valor));
            }
            else if (nombre == "--sonoridad")
            {
                if (! palabra (palabrasSonoridad, p.sonoridad))
                    return errorDeUso (admite (escrita, listaDe (palabrasSonoridad) + texto (" (LUFS)", " (LUFS)"), valor));
            }
            else if (nombre == "--formato")
            {
                // The helper writes into an optional, so the word passes through this local one;
                // it is read only after the helper has returned true.
                std::optional<juce::String> formato;
                if (! palabra (palabrasFormato, formato))
                    return errorDeUso (admite (escrita, listaDe (palabrasFormato), valor));
                p.formato = *formato;
            }
            else if (nombre == "--intensidad" || nombre == "--fondo")
            {
                // The test below asks whether there is a number, not whether it is nonzero, so "0"
                // is a valid setting for both options.
                const auto v = leerPorcentaje (valor);
                if (! v)
                    return errorDeUso (admite (escrita, texto ("un número de 0 a 100", "a number from 0 to 100"), valor));
                (nombre == "--fondo" ? p.fondo : p.intensidad) = *v;
            }
            else if (nombre == "--nucleos")
            {
                const auto n = leerNucleos (valor);
                if (! n)
                    return errorDeUso (admite (escrita, texto ("un número entero de 1 a 1024", "a whole number from 1 to 1024"), valor));
                p.nucleos = *n;
            }
            else if (nombre == "--salida")
            {
                // An empty value gets this far from "--salida=" or from an empty quoted argument;
                // it is refused here rather than kept as a path.
                if (valor.isEmpty())
                    return errorDeUso (escrita + texto (" necesita una carpeta", " needs a folder"));
                p.salida = valor;
            }
            else if (nombre == "--informe")
            {
                if (valor.isEmpty())
                    return errorDeUso (escrita + texto (" necesita un archivo", " needs a file"));
                p.informe = valor;
            }
        }

        // Checked only after the loop, since files may come after the options. It catches
        // "mejorar" alone as well as "mejorar" followed by nothing but options.
        if (p.archivos.isEmpty())
            return errorDeUso (texto ("falta al menos un archivo", "at least one file is needed"));
        return o;
    }

    // Flushed on every call, so the text does not wait in the buffer when the stream is a pipe or
    // a file.
    void escribir (std::FILE* destino, const juce::String& t)
    {
        std::fputs (t.toRawUTF8(), destino);
        std::fflush (destino);
    }
}

// Only the first argument decides, so "CLIP --help" is not a request for help. A first word that
// is neither a batch order nor starts with a dash leaves the order as it was built, the same as an
// empty command line, and ejecutarLineaComandos then checks for clips typed at a terminal.
OrdenLinea leerLineaComandos (const juce::StringArray& a)
{
    if (a.isEmpty())
        return {};

    const auto primero = a[0];
    OrdenLinea o;
    if (esAyuda (primero))
        o.tipo = OrdenLinea::Tipo::ayuda;
    else if (primero == "--version")
        o.tipo = OrdenLinea::Tipo::version;
    else if (esOrdenLote (primero))
        return leerLote (a);
    else if (primero.startsWith ("-"))
        return errorDeUso (texto ("opción desconocida: ", "unknown option: ") + primero);
    return o;
}

// The first line is shared by both languages; only the legal text goes through texto.
juce::String textoVersion()
{
    // As the GNU coding standards lay it out: program and package with the version, then copyright, licence
    // and warranty.
    return juce::String ("velora-voice-studio (Velora Voice Studio) " JUCE_APPLICATION_VERSION_STRING "\n")
         + texto ("Copyright (C) 2024-2026 Los desarrolladores de Velora Voice Studio.\n"
                  "Licencia GPLv3+: GNU GPL versión 3 o posterior <https://gnu.org/licenses/gpl.html>.\n"
                  "Esto es software libre: usted es libre de modificarlo y redistribuirlo.\n"
                  "No hay NINGUNA GARANTÍA, hasta donde permite la ley.\n",
                  "Copyright (C) 2024-2026 The Velora Voice Studio developers.\n"
                  "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                  "This is free software: you are free to change and redistribute it.\n"
                  "There is NO WARRANTY, to the extent permitted by law.\n");
}

// Two complete texts, one per language, that have to change together. The options, their accepted
// words and the exit codes are written out by hand, so a word added to one of the lists above, or
// a new option in leerLote, does not show up here by itself.
juce::String textoAyuda()
{
    return texto (
        "Uso: velora-voice-studio [mejorar [OPCIÓN]... ARCHIVO...]\n"
        "Mejora la voz grabada en clips completos de audio y vídeo, en este equipo y sin red.\n"
        "\n"
        "  velora-voice-studio                      abre la ventana principal\n"
        "  velora-voice-studio mejorar [OPCIÓN]... ARCHIVO...\n"
        "                                           mejora cada archivo sin ventana; el resultado es un\n"
        "                                           archivo nuevo, «<clip> (Velora Voice).wav», y nunca\n"
        "                                           reemplaza un archivo que ya existe («enhance» también vale)\n"
        "  velora-voice-studio CLIP                 como lo arranca el lanzador del editor de vídeo: sirve\n"
        "                                           CLIP (una ruta absoluta) y lo reemplaza; escrito en una\n"
        "                                           terminal, se mejora en un archivo nuevo en su lugar\n"
        "\n"
        "Opciones de mejorar (sin ellas valen las preferencias guardadas; cada opción y cada valor\n"
        "tiene también su nombre en inglés, entre paréntesis):\n"
        "  --modo (--mode) estudio|natural\n"
        "                             voz de estudio, o solo quitar el ruido (studio, natural)\n"
        "  --limpiador (--cleaner) rapido|v1|v2\n"
        "                             el limpiador de ruido (fast, v1, v2)\n"
        "  --intensidad (--strength) N\n"
        "                             0 a 100: cuánto sustituye la voz de estudio a la natural\n"
        "  --fondo (--background) N   0 a 100: cuánto del fondo quitado se devuelve\n"
        "  --sonoridad (--loudness) -16|-14|-23|-24|mantener\n"
        "                             la sonoridad del resultado en LUFS, con los picos a -1 dBTP como\n"
        "                             mucho: -16 pódcast (por defecto en estudio), -14 vídeo en línea,\n"
        "                             -23 emisión EBU R128, -24 ATSC A/85; mantener (keep) no cambia el\n"
        "                             nivel (por defecto en natural)\n"
        "  --salida (--output) CARPETA\n"
        "                             dónde dejar los resultados (por defecto, junto a cada clip)\n"
        "  --formato (--format) wav|flac|original\n"
        "                             el formato del resultado (por defecto wav; original conserva\n"
        "                             WAV, AIFF o FLAC, y da WAV para vídeo y audio comprimido)\n"
        "  --informe (--report) ARCHIVO\n"
        "                             escribe en ARCHIVO lo medido en cada clip, en JSON\n"
        "  --nucleos (--cores) N      cuántos núcleos puede usar el motor (por defecto, todos los que\n"
        "                             tiene este proceso)\n"
        "  --incluir-resultados, --include-results\n"
        "                             mejora también los resultados anteriores de esta aplicación que\n"
        "                             vengan entre los archivos (sin ella se omiten, y se dice cuántos)\n"
        "  -q, --silencio, --quiet    no escribe nada salvo los fallos (en la salida de errores)\n"
        "  -h, --ayuda, --help        muestra esta ayuda y termina\n"
        "      --version              muestra la versión y termina\n"
        "\n"
        "Códigos de salida: 0 todo listo, 1 algún archivo falló, 2 uso incorrecto, 130 interrumpido.\n"
        "\n"
        "Documentación completa: man velora-voice-studio\n"
        "Informe de los errores a: <velora-voice-studio@example.org>\n",
        "Usage: velora-voice-studio [enhance [OPTION]... FILE...]\n"
        "Improve recorded speech in whole audio and video clips, on this computer, without any network.\n"
        "\n"
        "  velora-voice-studio                      open the main window\n"
        "  velora-voice-studio enhance [OPTION]... FILE...\n"
        "                                           enhance each file without a window; the result is a\n"
        "                                           new file, \"<clip> (Velora Voice).wav\", that never\n"
        "                                           replaces a file that exists (\"mejorar\" works too)\n"
        "  velora-voice-studio CLIP                 as the video editor's launcher starts it: serve CLIP\n"
        "                                           (an absolute path) and replace it; typed at a terminal,\n"
        "                                           it is enhanced into a new file instead\n"
        "\n"
        "Options of enhance (without them the saved preferences apply; every option and every value\n"
        "also has its Spanish name, in brackets):\n"
        "  --mode (--modo) studio|natural\n"
        "                             studio voice, or only remove the noise (estudio, natural)\n"
        "  --cleaner (--limpiador) fast|v1|v2\n"
        "                             the noise cleaner (rapido, v1, v2)\n"
        "  --strength (--intensidad) N\n"
        "                             0 to 100: how far the studio voice replaces the natural one\n"
        "  --background (--fondo) N   0 to 100: how much of the removed background is put back\n"
        "  --loudness (--sonoridad) -16|-14|-23|-24|keep\n"
        "                             the result's loudness in LUFS, with peaks at -1 dBTP at most:\n"
        "                             -16 podcast (default for studio), -14 streaming video, -23\n"
        "                             broadcast EBU R128, -24 ATSC A/85; keep (mantener) leaves the\n"
        "                             level alone (default for natural)\n"
        "  --output (--salida) FOLDER\n"
        "                             where the results go (default: beside each clip)\n"
        "  --format (--formato) wav|flac|original\n"
        "                             the result's format (default wav; original keeps WAV, AIFF or\n"
        "                             FLAC, and gives WAV for video and compressed audio)\n"
        "  --report (--informe) FILE  write what was measured on each clip into FILE, as JSON\n"
        "  --cores (--nucleos) N      how many cores the engine may use (default: all this process has)\n"
        "  --include-results, --incluir-resultados\n"
        "                             enhance this app's earlier results that come among the files too\n"
        "                             (without it they are skipped, and how many is said)\n"
        "  -q, --quiet, --silencio    print nothing but failures (on standard error)\n"
        "  -h, --help, --ayuda        display this help and exit\n"
        "      --version              output version information and exit\n"
        "\n"
        "Exit status: 0 all done, 1 a file failed, 2 usage error, 130 interrupted.\n"
        "\n"
        "Full documentation: man velora-voice-studio\n"
        "Report bugs to: <velora-voice-studio@example.org>\n");
}

// Returns the exit code when the process has nothing more to do, or nothing when the application
// should start. All arguments are converted and the line is parsed before anything is printed or
// run.
std::optional<int> ejecutarLineaComandos (int argc, char* argv[])
{
    juce::StringArray argumentos;
    bool todosUtf8 = true;
    for (int i = 1; i < argc; ++i)
    {
        // Bytes from outside are checked before they become text (JUCE's UTF-8 code assumes valid input);
        // a broken name could only name a wrong file.
        const std::string_view bytes (argv[i]);
        // Once one argument fails, the flag stays false and the rest are not tested. Each argument
        // is still added, so positions hold and the line can be parsed as a whole.
        todosUtf8 = todosUtf8 && esUtf8Valido (bytes);
        argumentos.add (textoDeBytes (bytes));
    }

    // The encoding test comes after parsing so that it stops only the orders that would open
    // files: "--help" followed by a broken name still shows the help, and an earlier usage error
    // keeps its own message.
    auto orden = leerLineaComandos (argumentos);
    // The application's own start decodes the arguments with JUCE's code: a path that is not UTF-8 would
    // reach it cut short, and the app would serve or wait for a clip that is not there.
    if ((orden.tipo == OrdenLinea::Tipo::lote || orden.tipo == OrdenLinea::Tipo::ninguna) && ! todosUtf8)
        orden = errorDeUso (texto ("un argumento no es texto UTF-8 válido (¿el nombre de un archivo en otra codificación?); cámbiale el nombre",
                                   "an argument is not valid UTF-8 text (a file name in another encoding?); rename the file"));
    switch (orden.tipo)
    {
        case OrdenLinea::Tipo::ninguna:
            // A clip typed at a terminal goes to the batch, never to the hand-over that replaces it.
            return mejorarDesdeTerminal (argumentos, arrancadoDesdeTerminal());
        case OrdenLinea::Tipo::ayuda:
            // Requested text goes to standard output with code 0, while a usage error below goes
            // to standard error with code 2, so a program reading the output does not take a
            // complaint for a result.
            escribir (stdout, textoAyuda());
            return 0;
        case OrdenLinea::Tipo::version:
            escribir (stdout, textoVersion());
            return 0;
        case OrdenLinea::Tipo::errorUso:
            escribir (stderr, "velora-voice-studio: " + orden.error + "\n"
                              + texto ("Prueba «velora-voice-studio --help».\n", "Try 'velora-voice-studio --help'.\n"));
            return 2;
        case OrdenLinea::Tipo::lote:
            // The batch's own exit code becomes the result, so the application's start does not
            // follow.
            return ejecutarLote (orden.pedido);
    }
    // Every case above returns, so this is reached only with a value outside the enumeration; it
    // would let the start go on.
    return {};
}

// Called by EstudioApp::initialise except during a capture. It only writes the notice and changes
// nothing about the start. This is also where arguments typed at a terminal end up when none of
// them was a clip, because mejorarDesdeTerminal then returns without a word.
void avisarArranque (const juce::StringArray& parametros, const juce::File& clip)
{
    if (clip != juce::File())
        return;

    // Empty arguments do not count: a launch whose only parameter is "" opens the main window
    // without a notice.
    bool alguno = false;
    for (const auto& p : parametros)
        alguno = alguno || p.isNotEmpty();
    if (alguno)
        escribir (stderr, texto ("velora-voice-studio: ningún argumento es la ruta absoluta de un clip WAV, AIFF o FLAC; se abre la ventana principal.\n",
                                 "velora-voice-studio: no argument is the absolute path of a WAV, AIFF or FLAC clip; the main window opens.\n")
                          + texto ("Para mejorar archivos desde la terminal, en archivos nuevos: velora-voice-studio mejorar ARCHIVO…\n",
                                   "To enhance files from a terminal, into new files: velora-voice-studio enhance FILE…\n"));
}
