#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The command line for people: `velora-voice-studio mejorar [options] FILE…` (or `enhance`), `--help`,
// `-h` and `--version`. It is recognised by the first argument alone, before any window or display is
// touched. A clip given from a terminal is enhanced into a new file as the batch does (app/DesdeTerminal.h);
// every other start (no argument, or the clip the editor's launcher passes) goes to the application object.

// What a batch run was asked for. Options left out are taken from the saved preferences when it runs.
struct PedidoLote
{
    std::optional<juce::String> modo;          // "estudio" or "natural"
    std::optional<juce::String> limpiador;     // "rapido", "v1" or "v2"
    std::optional<double> intensidad;          // 0 to 100
    std::optional<double> fondo;               // 0 to 100
    juce::String salida;                       // folder for the results, as given; empty: beside each clip
    juce::String formato = "wav";              // "wav", "flac" or "original"
    std::optional<juce::String> sonoridad;     // "-16", "-14", "-23", "-24" or "mantener"
    std::optional<int> nucleos;                // 1 or more
    juce::String informe;                      // file for every clip's report as JSON, as given; empty: none
    juce::StringArray archivos;                // as given, relative or absolute
    bool callado = false;                      // --quiet: nothing on standard output, failures still on stderr
    bool incluirResultados = false;            // --include-results: earlier results are enhanced too
};

// Each option of the batch has a Spanish and an English name ("--modo" and "--mode"), and so has each word
// it takes ("estudio" and "studio"); either is accepted and the Spanish word is what the request holds.
struct OpcionLinea
{
    const char* es;
    const char* en;
};
inline constexpr OpcionLinea opcionesLote[] = {
    { "--modo", "--mode" },         { "--limpiador", "--cleaner" }, { "--intensidad", "--strength" },
    { "--fondo", "--background" },  { "--salida", "--output" },     { "--formato", "--format" },
    { "--sonoridad", "--loudness" }, { "--informe", "--report" },   { "--nucleos", "--cores" },
};

struct OrdenLinea
{
    enum class Tipo
    {
        ninguna,    // not for the command line: the application starts as usual
        ayuda,
        version,
        lote,
        errorUso
    };

    Tipo tipo = Tipo::ninguna;
    PedidoLote pedido;
    juce::String error;     // for errorUso, in the interface language
};

// Reads the arguments after the program's name. A first argument that starts with "-" is always taken as
// an option (an unknown one is a usage error), so a person's typing never reaches the clip hand-over.
OrdenLinea leerLineaComandos (const juce::StringArray& argumentos);

// The usage text (usage line, description, options, exit status, where to report bugs), in the interface
// language, ending in a line feed.
juce::String textoAyuda();

// The version text as the GNU coding standards describe it ("velora-voice-studio (Velora Voice Studio) <version>",
// copyright, licence, warranty), in the interface language, ending in a line feed.
juce::String textoVersion();

// Runs the command line when `argv` asks for it and returns the process's exit code (0 done, 1 a clip
// failed, 2 usage, 130 interrupted); returns nothing when the application should start as usual.
std::optional<int> ejecutarLineaComandos (int argc, char* argv[]);

// A word on standard error for a person who started the application with arguments when none of them named
// a clip (so the main window opens). The start itself goes on unchanged.
void avisarArranque (const juce::StringArray& parametros, const juce::File& clip);
