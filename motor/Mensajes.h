#pragma once

#include <juce_core/juce_core.h>

// The one message a user sees when an engine run fails (not cancelled, no "LISTO"). Only the last error text
// the engine printed is examined, by fixed fragments of its libraries' and the system's wording; that wording
// itself never reaches the user. Stateless, any thread.
juce::String mensajeDeError (const juce::String& error);
juce::String mensajeDeError (const juce::String& error, bool espanol);

// What to run to install the missing engine, as a sentence to follow "the Studio package is missing": the
// installer's path quoted for a shell when one is found (`instaladorMotor`), else the checkout's installer.
juce::String comoInstalarMotor();
juce::String comoInstalarMotor (const juce::File& instalador, bool espanol);
