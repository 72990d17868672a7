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
        if (t.find_first_not_of ("0123456789.") != std::string::npos || t.find ('.') != t.rfind ('.')
            || t.find_first_of ("0123456789") == std::string::npos)
            return {};
        double v = 0.0;
        const auto r = std::from_chars (t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || ! std::isfinite (v) || v < 0.0 || v > 100.0)
            return {};
        return v;
    }

    OrdenLinea errorDeUso (const juce::String& mensaje)
    {
        OrdenLinea o;
        o.tipo = OrdenLinea::Tipo::errorUso;
        o.error = mensaje;
        return o;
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

            // "--opcion valor" or "--opcion=valor".
            auto nombre = arg;
            juce::String valor;
            bool conValor = false;
            if (arg.startsWith ("--") && arg.containsChar ('='))
            {
                nombre = arg.upToFirstOccurrenceOf ("=", false, false);
                valor = arg.fromFirstOccurrenceOf ("=", false, false);
                conValor = true;
            }

            static const juce::StringArray conocidas { "--modo", "--limpiador", "--intensidad", "--fondo",
                                                       "--salida", "--formato" };
            if (! conocidas.contains (nombre))
                return errorDeUso (texto ("opción desconocida: ", "unknown option: ") + nombre);

            if (! conValor)
            {
                if (i + 1 >= a.size())
                    return errorDeUso (texto ("falta el valor de ", "missing value for ") + nombre);
                valor = a[++i];
            }

            if (nombre == "--modo")
            {
                if (valor != "estudio" && valor != "natural")
                    return errorDeUso (texto ("--modo admite estudio o natural, no ", "--modo takes estudio or natural, not ") + valor);
                p.modo = valor;
            }
            else if (nombre == "--limpiador")
            {
                if (valor != "rapido" && valor != "v1" && valor != "v2")
                    return errorDeUso (texto ("--limpiador admite rapido, v1 o v2, no ", "--limpiador takes rapido, v1 or v2, not ") + valor);
                p.limpiador = valor;
            }
            else if (nombre == "--intensidad" || nombre == "--fondo")
            {
                const auto v = leerPorcentaje (valor);
                if (! v)
                    return errorDeUso (nombre + texto (" admite un número de 0 a 100, no ", " takes a number from 0 to 100, not ") + valor);
                (nombre == "--fondo" ? p.fondo : p.intensidad) = *v;
            }
            else if (nombre == "--salida")
            {
                if (valor.isEmpty())
                    return errorDeUso (texto ("--salida necesita una carpeta", "--salida needs a folder"));
                p.salida = valor;
            }
            else if (nombre == "--formato")
            {
                if (valor != "wav" && valor != "flac" && valor != "original")
                    return errorDeUso (texto ("--formato admite wav, flac u original, no ", "--formato takes wav, flac or original, not ") + valor);
                p.formato = valor;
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
        "Opciones de mejorar (sin ellas valen las preferencias guardadas):\n"
        "  --modo estudio|natural     voz de estudio, o solo quitar el ruido\n"
        "  --limpiador rapido|v1|v2   el limpiador de ruido\n"
        "  --intensidad N             0 a 100: cuánto sustituye la voz de estudio a la natural\n"
        "  --fondo N                  0 a 100: cuánto del fondo quitado se devuelve\n"
        "  --salida CARPETA           dónde dejar los resultados (por defecto, junto a cada clip)\n"
        "  --formato wav|flac|original\n"
        "                             el formato del resultado (por defecto wav; original conserva\n"
        "                             WAV, AIFF o FLAC, y da WAV para vídeo y audio comprimido)\n"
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
        "Options of enhance (without them the saved preferences apply):\n"
        "  --modo estudio|natural     studio voice, or only remove the noise\n"
        "  --limpiador rapido|v1|v2   the noise cleaner\n"
        "  --intensidad N             0 to 100: how far the studio voice replaces the natural one\n"
        "  --fondo N                  0 to 100: how much of the removed background is put back\n"
        "  --salida FOLDER            where the results go (default: beside each clip)\n"
        "  --formato wav|flac|original\n"
        "                             the result's format (default wav; original keeps WAV, AIFF or\n"
        "                             FLAC, and gives WAV for video and compressed audio)\n"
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
            // A clip typed at a terminal goes to the batch, never to the hand-over that replaces it.
            return mejorarDesdeTerminal (argumentos, arrancadoDesdeTerminal());
        case OrdenLinea::Tipo::ayuda:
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
            return ejecutarLote (orden.pedido);
    }
    return {};
}

void avisarArranque (const juce::StringArray& parametros, const juce::File& clip)
{
    if (clip != juce::File())
        return;

    bool alguno = false;
    for (const auto& p : parametros)
        alguno = alguno || p.isNotEmpty();
    if (alguno)
        escribir (stderr, texto ("velora-voice-studio: ningún argumento es la ruta absoluta de un clip WAV, AIFF o FLAC; se abre la ventana principal.\n",
                                 "velora-voice-studio: no argument is the absolute path of a WAV, AIFF or FLAC clip; the main window opens.\n")
                          + texto ("Para mejorar archivos desde la terminal, en archivos nuevos: velora-voice-studio mejorar ARCHIVO…\n",
                                   "To enhance files from a terminal, into new files: velora-voice-studio enhance FILE…\n"));
}
