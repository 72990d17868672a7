#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A clip path typed at a terminal is never replaced. The hand-over that replaces a clip is what the video
// editor's launcher asks for, and the editor runs it without a terminal (the launcher itself detaches it); a
// person who types `velora-voice-studio ~/clips/toma.wav` gets the batch's behaviour instead: a new file
// beside the clip, said on standard error before the work starts.

// Whether this process was started from an interactive terminal: its standard input or its standard error
// is one.
bool arrancadoDesdeTerminal();

// The clips among `argumentos` that the hand-over would take (absolute paths of WAV, AIFF or FLAC files that
// exist), in order, as absolute paths; `descartados` gets the other non-empty arguments.
juce::StringArray clipsDeArgumentos (const juce::StringArray& argumentos, juce::StringArray& descartados);

// The notice written before the batch starts for `clips` clips, with the arguments left out; ends in a line feed.
juce::String avisoDesdeTerminal (int clips, const juce::StringArray& descartados);

// When `terminal` is true and some argument names a clip, runs the batch on those clips (results as new files
// beside them) and returns its exit code; otherwise returns nothing and the start goes on as usual.
std::optional<int> mejorarDesdeTerminal (const juce::StringArray& argumentos, bool terminal);
