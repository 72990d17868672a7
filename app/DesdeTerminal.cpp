/*
 * Decides whether this process was started by hand at a terminal and, if so, turns the clip paths
 * on its command line into a batch run. mejorarDesdeTerminal sorts the arguments with
 * clipsDeArgumentos, writes the notice built by avisoDesdeTerminal to standard error and hands the
 * clips to ejecutarLote, whose exit code it returns. An empty result tells the caller to go on
 * with the normal start.
 */
#include "app/DesdeTerminal.h"

#include "ajustes/Idioma.h"
#include "app/EstudioApp.h"
#include "app/LineaComandos.h"
#include "app/ModoLote.h"

#include <cstdio>
#include <unistd.h>

bool arrancadoDesdeTerminal()
{
    // Standard output is left out of the test, so redirecting it to a file or a pipe does not
    // change the answer.
    return ::isatty (STDIN_FILENO) == 1 || ::isatty (STDERR_FILENO) == 1;
}

juce::StringArray clipsDeArgumentos (const juce::StringArray& argumentos, juce::StringArray& descartados)
{
    juce::StringArray clips;
    for (const auto& a : argumentos)
    {
        // The same test as the application's own start, so both agree on what counts as a clip.
        const auto clip = EstudioApp::clipDeParametro (a);
        if (clip != juce::File())
            clips.add (clip.getFullPathName());
        else if (a.isNotEmpty())
            descartados.add (a);
    }
    return clips;
}

juce::String avisoDesdeTerminal (int clips, const juce::StringArray& descartados)
{
    auto aviso = juce::String ("velora-voice-studio: ")
               + (clips == 1 ? texto ("arrancado desde una terminal, así que el clip no se reemplaza: se mejora en un archivo nuevo a su lado, como con «velora-voice-studio mejorar».",
                                      "started from a terminal, so the clip is not replaced: it is enhanced into a new file beside it, as 'velora-voice-studio enhance' does.")
                             : texto ("arrancado desde una terminal, así que ningún clip se reemplaza: cada uno se mejora en un archivo nuevo a su lado, como con «velora-voice-studio mejorar».",
                                      "started from a terminal, so no clip is replaced: each is enhanced into a new file beside it, as 'velora-voice-studio enhance' does."));
    aviso << "\n";
    if (! descartados.isEmpty())
        aviso << "velora-voice-studio: "
              << (descartados.size() == 1 ? texto ("se deja fuera un argumento que no es la ruta absoluta de un clip WAV, AIFF o FLAC: ",
                                                   "left out one argument that is not the absolute path of a WAV, AIFF or FLAC clip: ")
                                          : texto ("se dejan fuera argumentos que no son la ruta absoluta de un clip WAV, AIFF o FLAC: ",
                                                   "left out arguments that are not the absolute path of a WAV, AIFF or FLAC clip: "))
              << descartados.joinIntoString (", ") << "\n";
    return aviso;
}

std::optional<int> mejorarDesdeTerminal (const juce::StringArray& argumentos, bool terminal)
{
    if (! terminal)
        return {};

    juce::StringArray descartados;
    const auto clips = clipsDeArgumentos (argumentos, descartados);
    // The discarded arguments go unreported here; the application's start then has its own notice,
    // avisarArranque.
    if (clips.isEmpty())
        return {};

    std::fputs (avisoDesdeTerminal (clips.size(), descartados).toRawUTF8(), stderr);
    std::fflush (stderr);

    // Just the files are set; every option keeps the default that PedidoLote gives it.
    PedidoLote pedido;
    pedido.archivos = clips;
    return ejecutarLote (pedido);
}
