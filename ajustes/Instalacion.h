#pragma once

#include <juce_core/juce_core.h>

// Every place outside the executable that the application reads or writes, and the probes that tell what
// the installed engine can do. Stateless: each call looks at the environment and the file system anew, so a
// package installed while the application runs is found at the next call. Safe on any thread.
//
// On Linux the user data folder is $XDG_DATA_HOME/Velora Voz (default ~/.local/share), the system-wide
// package is the first "Velora Voz/Estudio" found in $XDG_DATA_DIRS, and the work folder lives in the
// per-user cache folder ($XDG_CACHE_HOME, default ~/.cache) rather than in a /tmp shared with other users.

juce::File carpetaDatos();
juce::File carpetaEstudio();
juce::File archivoPython();
juce::File archivoScript();
juce::File carpetaModelos();          // handed to the engine unless VELORA_ESTUDIO_MODELOS is already set
juce::File archivoPreferencias();
juce::File lanzadorResolve();
juce::File lanzadorAntiguo();
juce::File carpetaTrabajo();

// The reference engine's installer to offer when the engine is missing: the one beside a system-wide package
// (the $XDG_DATA_DIRS folders, then the "share" folder beside the executable's "bin"), else the one of the
// source checkout the executable was built in. An empty File when there is none.
juce::File instaladorMotor();

bool motorInstalado();
bool limpiadorDisponible (const juce::String& limpiador);
bool motorAdmitePistas();
bool motorAdmiteSonoridad();    // "--sonoridad": a loudness target with a true-peak ceiling
bool motorAdmiteNucleos();      // "--nucleos": told how many cores it may use
bool motorAdmiteServir();       // "--servir": one engine process serves many jobs
bool archivoAdmitido (const juce::File& clip);

// The container extensions (lower case, no dot) the installed engine decodes: those its script lists in its
// "CONTENEDORES = (...)" literal, or `extensionesContenedor` for a decoding engine that lists none. Empty
// when the script does not decode ("def decodificar" absent).
juce::StringArray contenedoresDelMotor();

// Every extension the main window admits now (audio first, then the engine's containers), lower case.
juce::StringArray extensionesAdmitidas();

// Extensions accepted as a clip on the command line and, directly, from the main window.
inline constexpr const char* extensionesAudio = "wav;wave;aif;aiff;flac";
// Containers the main window admits from a decoding engine that does not list its own.
inline constexpr const char* extensionesContenedor = "mp4;mov;m4v;mp3;m4a;aac;caf";

// Deletes the "ajuste-*" folders of the work folder last modified more than 24 hours before `ahora`.
// Symbolic links are never followed: a link is left alone, and so is whatever it points to.
void limpiarAjustesAntiguos (juce::Time ahora = juce::Time::getCurrentTime());
