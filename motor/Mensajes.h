#pragma once

#include <juce_core/juce_core.h>

// The one message a user sees when an engine run fails (not cancelled, no "LISTO"). Only the last error text
// the engine printed is examined, by fixed fragments of its libraries' and the system's wording; that wording
// itself never reaches the user. Stateless, any thread.
juce::String mensajeDeError (const juce::String& error);
juce::String mensajeDeError (const juce::String& error, bool espanol);

// The same for the run of `clip`: advice that would not fit the clip is left out (a WAV that cannot be read
// is not told to be exported as WAV, but to be exported again).
juce::String mensajeDeError (const juce::String& error, const juce::File& clip);
juce::String mensajeDeError (const juce::String& error, bool espanol, const juce::File& clip);

// What to run to install the missing engine, as a sentence to follow "the Studio package is missing": the
// installer's path quoted for a shell when one is found (`instaladorMotor`), else the checkout's installer.
juce::String comoInstalarMotor();
juce::String comoInstalarMotor (const juce::File& instalador, bool espanol);
