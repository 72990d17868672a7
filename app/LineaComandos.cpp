#include "app/LineaComandos.h"

#include "ajustes/Idioma.h"
#include "ajustes/Utf8.h"
#include "app/ModoLote.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <limits>

namespace
{
    bool esOrdenLote (const juce::String& a)    { return a == "mejorar" || a == "enhance"; }
    bool esAyuda (const juce::String& a)        { return a == "--help" || a == "-h" || a == "--ayuda"; }

    // A number 0 to 100 written in full ("50", "37.5"); anything else is refused rather than read as 0.
    std::optional<double> leerPorcentaje (const juce::String& texto)
    {
        const auto t = texto.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
            return {};
        const double v = t.getDoubleValue();
        if (! std::isfinite (v) || v < 0.0 || v > 100.0)
            return {};
        return v;
    }

    // A whole number of cores, 1 to 1024, digits only.
    std::optional<int> leerNucleos (const juce::String& texto)
    {
        const auto t = texto.trim();
        if (t.isEmpty() || t.length() > 4 || ! t.containsOnly ("0123456789"))
            return {};
        const int n = t.getIntValue();
        if (n < 1 || n > 1024)
            return {};
        return n;
    }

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

    const Palabras palabrasModo { { "estudio", "studio" }, { "natural", "natural" } };
    const Palabras palabrasLimpiador { { "rapido", "fast" }, { "v1", "v1" }, { "v2", "v2" } };
    const Palabras palabrasFormato { { "wav", "wav" }, { "flac", "flac" }, { "original", "original" } };
    const Palabras palabrasSonoridad { { "-16", "-16" }, { "-14", "-14" }, { "-23", "-23" }, { "-24", "-24" },
                                       { "mantener", "keep" } };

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
        for (const auto& o : opcionesLote)
            if (nombre == o.es || nombre == o.en)
                return o.es;
        return {};
    }

    juce::String admite (const juce::String& escrita, const juce::String& lista, const juce::String& valor)
    {
        return escrita + texto (" admite ", " takes ") + lista + texto (", no ", ", not ") + valor;
    }

    OrdenLinea leerLote (const juce::StringArray& a)
    {
        OrdenLinea o;
        o.tipo = OrdenLinea::Tipo::lote;
        auto& p = o.pedido;
        bool soloArchivos = false;

        for (int i = 1; i < a.size(); ++i)
        {
            const auto arg = a[i];
            if (soloArchivos || ! arg.startsWith ("-") || arg == "-")
            {
                p.archivos.add (arg);
                continue;
            }
            if (arg == "--")
            {
                soloArchivos = true;
                continue;
            }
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

            // "--opcion valor" or "--opcion=valor". Messages name the option as it was typed.
            auto escrita = arg;
            juce::String valor;
            bool conValor = false;
            if (arg.startsWith ("--") && arg.containsChar ('='))
            {
                escrita = arg.upToFirstOccurrenceOf ("=", false, false);
                valor = arg.fromFirstOccurrenceOf ("=", false, false);
                conValor = true;
            }

            const auto nombre = opcionDe (escrita);
            if (nombre.isEmpty())
                return errorDeUso (texto ("opción desconocida: ", "unknown option: ") + escrita);

            if (! conValor)
            {
                if (i + 1 >= a.size())
                    return errorDeUso (texto ("falta el valor de ", "missing value for ") + escrita);
                valor = a[++i];
            }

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
                std::optional<juce::String> formato;
                if (! palabra (palabrasFormato, formato))
                    return errorDeUso (admite (escrita, listaDe (palabrasFormato), valor));
                p.formato = *formato;
            }
            else if (nombre == "--intensidad" || nombre == "--fondo")
            {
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

        if (p.archivos.isEmpty())
            return errorDeUso (texto ("falta al menos un archivo", "at least one file is needed"));
        return o;
    }

    void escribir (std::FILE* destino, const juce::String& t)
    {
        std::fputs (t.toRawUTF8(), destino);
        std::fflush (destino);
    }
}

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

juce::String textoVersion()
{
    return "Velora Voice Studio 1.3.0";
}

juce::String textoAyuda()
{
    return texto (
        "Uso:\n"
        "  velora-voice-studio                      abre la ventana principal\n"
        "  velora-voice-studio mejorar [opciones] ARCHIVO…\n"
        "                                           mejora cada archivo sin ventana; el resultado es un\n"
        "                                           archivo nuevo, «<clip> (Velora Voice).wav», y nunca\n"
        "                                           reemplaza un archivo que ya existe («enhance» también vale)\n"
        "  velora-voice-studio --help | --version\n"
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
        "\n"
        "Códigos de salida: 0 todo listo, 1 algún archivo falló, 2 uso incorrecto, 130 interrumpido.\n",
        "Usage:\n"
        "  velora-voice-studio                      opens the main window\n"
        "  velora-voice-studio enhance [options] FILE…\n"
        "                                           enhances each file without a window; the result is a\n"
        "                                           new file, \"<clip> (Velora Voice).wav\", and never\n"
        "                                           replaces a file that exists (\"mejorar\" works too)\n"
        "  velora-voice-studio --help | --version\n"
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
        "  --report (--informe) FILE  writes what was measured on each clip into FILE, as JSON\n"
        "  --cores (--nucleos) N      how many cores the engine may use (default: all this process has)\n"
        "\n"
        "Exit codes: 0 all done, 1 a file failed, 2 usage error, 130 interrupted.\n");
}

std::optional<int> ejecutarLineaComandos (int argc, char* argv[])
{
    juce::StringArray argumentos;
    bool todosUtf8 = true;
    for (int i = 1; i < argc; ++i)
    {
        // Bytes from outside are checked before they become text (JUCE's UTF-8 code assumes valid input);
        // a broken name could only name a wrong file.
        const std::string_view bytes (argv[i]);
        todosUtf8 = todosUtf8 && esUtf8Valido (bytes);
        argumentos.add (textoDeBytes (bytes));
    }

    auto orden = leerLineaComandos (argumentos);
    // The application's own start decodes the arguments with JUCE's code: a path that is not UTF-8 would
    // reach it cut short, and the app would serve or wait for a clip that is not there.
    if ((orden.tipo == OrdenLinea::Tipo::lote || orden.tipo == OrdenLinea::Tipo::ninguna) && ! todosUtf8)
        orden = errorDeUso (texto ("un argumento no es texto UTF-8 válido (¿el nombre de un archivo en otra codificación?); cámbiale el nombre",
                                   "an argument is not valid UTF-8 text (a file name in another encoding?); rename the file"));
    switch (orden.tipo)
    {
        case OrdenLinea::Tipo::ninguna:
            return {};
        case OrdenLinea::Tipo::ayuda:
            escribir (stdout, textoAyuda());
            return 0;
        case OrdenLinea::Tipo::version:
            escribir (stdout, textoVersion() + "\n");
            return 0;
        case OrdenLinea::Tipo::errorUso:
            escribir (stderr, "velora-voice-studio: " + orden.error + "\n"
                              + texto ("Prueba «velora-voice-studio --help».\n", "Try 'velora-voice-studio --help'.\n"));
            return 2;
        case OrdenLinea::Tipo::lote:
            return ejecutarLote (orden.pedido);
    }
    return {};
}

void avisarArranque (const juce::StringArray& parametros, const juce::File& clip, int sinLeer)
{
    const auto consejo = texto ("Para mejorar archivos desde la terminal, en archivos nuevos: velora-voice-studio mejorar ARCHIVO…\n",
                                "To enhance files from a terminal, into new files: velora-voice-studio enhance FILE…\n");
    if (clip == juce::File())
    {
        bool alguno = false;
        for (const auto& p : parametros)
            alguno = alguno || p.isNotEmpty();
        if (alguno)
            escribir (stderr, texto ("velora-voice-studio: ningún argumento es la ruta absoluta de un clip WAV, AIFF o FLAC; se abre la ventana principal.\n",
                                     "velora-voice-studio: no argument is the absolute path of a WAV, AIFF or FLAC clip; the main window opens.\n")
                              + consejo);
        return;
    }

    if (::isatty (STDERR_FILENO) != 1)
        return;
    auto aviso = "velora-voice-studio: " + clip.getFullPathName()
               + texto (" se sirve como para DaVinci Resolve: el resultado lo reemplazará.",
                        " is served as for DaVinci Resolve: the result will replace it.");
    if (sinLeer > 0)
        aviso << texto (" Argumentos sin leer: ", " Arguments left unread: ") << juce::String (sinLeer) << ".";
    escribir (stderr, aviso + "\n" + consejo);
}
