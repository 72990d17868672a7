#pragma once

#include "tests/EscribirWav.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

// An isolated user for process-level tests: a fresh HOME with its own XDG folders, and a way to run the
// built application (or any program) in it with a chosen environment, as DaVinci Resolve or a user would.
struct Entorno
{
    Entorno();
    ~Entorno();

    juce::File home() const                 { return raiz.getChildFile ("home"); }
    juce::File datos() const                { return home().getChildFile (".local/share/Velora Voz"); }
    juce::File trabajo() const              { return home().getChildFile (".cache/VeloraVozEstudio"); }
    juce::File registro() const             { return home().getChildFile (".config/Velora Voice Studio.log"); }
    juce::File carpeta (const juce::String& nombre) const;

    // The variables every run gets (HOME, XDG_*, PATH, DISPLAY when set); tests add or override more.
    std::map<std::string, std::string> variables;

    struct Resultado
    {
        int codigo = -1;            // exit status, or -1 when the process had to be killed
        bool agotado = false;       // the time ran out
        juce::String salida;        // stdout and stderr together
    };

    // Runs `programa` with `argumentos`; kills it after `limiteMs`. `hasta`, when given, is polled every
    // 20 ms and ends the run early (with a kill) once it returns true; such a run is not "agotado".
    Resultado ejecutar (const juce::String& programa, const juce::StringArray& argumentos, int limiteMs,
                        std::function<bool()> hasta = {}) const;

    Resultado ejecutarApp (const juce::StringArray& argumentos, int limiteMs, std::function<bool()> hasta = {}) const;

    juce::String textoRegistro() const      { return registro().loadFileAsString(); }

private:
    juce::File raiz;
};

juce::File aplicacion();                    // the built executable
juce::File carpetaDePruebas();              // tests/ in the source tree
juce::File hostil (const char* relativo);    // a file or folder of tests/hostiles (inputs that once broke the app)

// Sets a file's or folder's modification time to `horas` hours ago.
bool envejecer (const juce::File& f, double horas);

// Waits, pumping the message loop, until `condicion` holds or `limiteMs` passes. Returns the condition.
bool esperarHasta (const std::function<bool()>& condicion, int limiteMs);
