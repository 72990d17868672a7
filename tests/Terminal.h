#pragma once

#include "tests/Entorno.h"

// Runs a program as a person at a terminal runs it: the chosen standard streams on a pseudo-terminal
// (80 columns), the others on /dev/null (input) or a file (output, error). Everything the terminal showed
// comes back in `salida`; standard error, when it is not on the terminal, in `errores`. With no stream on the
// terminal it is an ordinary run that keeps standard output and standard error apart.
struct EnTerminal
{
    bool entrada = true;
    bool salida = true;
    bool errores = true;
};

struct ResultadoTerminal
{
    int codigo = -1;            // exit status, or -1 when the process had to be killed
    bool agotado = false;
    juce::String salida;        // what the terminal showed (and standard output when it is a file)
    juce::String errores;       // standard error when it went to a file
};

// `hasta`, when given, is asked every 20 ms and ends the run early (killing it) once it says yes; such a run
// is not "agotado".
ResultadoTerminal ejecutarEnTerminal (const Entorno& entorno, const juce::String& programa,
                                      const juce::StringArray& argumentos, EnTerminal flujos, int limiteMs,
                                      std::function<bool()> hasta = {});
