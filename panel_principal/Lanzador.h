#pragma once

#include <juce_core/juce_core.h>

// The launcher script that DaVinci Resolve runs as an External Audio Process (Type: Command Line). It execs
// this executable with the editor's arguments, so refreshing it at each start keeps the registered path
// valid after the application has moved. It gives the app no terminal (standard input and error from and to
// /dev/null; the app keeps its own log): a clip is replaced only when no terminal is attached, so an editor
// started from a terminal still gets its clip back. Message thread.

// The path escaped for use inside double quotes in a POSIX shell: \ " $ ` each get a backslash.
juce::String escaparParaComillas (const juce::String& ruta);

// The script for an executable at `ejecutable`.
juce::String textoLanzador (const juce::String& ejecutable);

// Rewrites the launcher (and the older launcher name when it exists) for the running executable and makes it
// executable. Returns whether the current launcher is in place and executable; logs when it is not.
bool refrescarLanzador();
