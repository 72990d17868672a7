#include "app/LineaComandos.h"

#include "ajustes/Idioma.h"
#include "ajustes/Utf8.h"
#include "app/DesdeTerminal.h"
#include "app/ModoLote.h"

#include <cmath>
#include <cstdio>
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
        "                                           reemplaza un archivo que ya existe\n"
        "  velora-voice-studio --help | --version\n"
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
        "Options of enhance (without them the saved preferences apply):\n"
        "  --modo estudio|natural     studio voice, or only remove the noise\n"
        "  --limpiador rapido|v1|v2   the noise cleaner\n"
        "  --intensidad N             0 to 100: how far the studio voice replaces the natural one\n"
        "  --fondo N                  0 to 100: how much of the removed background is put back\n"
        "  --salida FOLDER            where the results go (default: beside each clip)\n"
        "  --formato wav|flac|original\n"
        "                             the result's format (default wav; original keeps WAV, AIFF or\n"
        "                             FLAC, and gives WAV for video and compressed audio)\n"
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
            // A clip typed at a terminal goes to the batch, never to the hand-over that replaces it.
            return mejorarDesdeTerminal (argumentos, arrancadoDesdeTerminal());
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
