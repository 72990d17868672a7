#pragma once

#include <juce_core/juce_core.h>

// A FLAC file's first metadata block checked before JUCE's FLAC reader sees the file. That reader trusts the
// stream's declared length: a file of a few hundred bytes that claims minutes of samples sends every window
// of the clip picture into a failing seek that scans the file again, minutes of a busy core for nothing.
//
// Accepted: "fLaC" (after an ID3v2 tag, if any) and a STREAMINFO block of 34 bytes inside the file, with a
// maximum block size of at least 16, a sample rate above 0, and, when the length is declared, a file large
// enough for that many frames (each frame takes at least 8 bytes, however compressible its samples).
// Reads at most the first tag header and STREAMINFO. Any input is safe to give it; any thread.
bool flacVerosimil (juce::InputStream& entrada);
