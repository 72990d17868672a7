#pragma once

#include <juce_core/juce_core.h>

// A FLAC file's first metadata block checked before any reader sees the file. Readers trust the stream's
// declared length: a file of a few hundred bytes could claim minutes of samples, which would become the
// clip's length on screen and the span of its picture (and, with JUCE's seeking reader, minutes of failing
// seeks; the app's own reader, LectorFlac.h, does not seek).
//
// Accepted: "fLaC" (after an ID3v2 tag, if any) and a STREAMINFO block of 34 bytes inside the file, with a
// maximum block size of at least 16, a sample rate above 0 and at least 4 bits per sample; then metadata
// blocks that each lie inside the file, none of them a second STREAMINFO (`flac -t` refuses those, and a
// decoder would take the second one's word for the stream) or of the invalid type 127; and, when the
// length is declared, audio after them large enough for that many frames (each frame takes at least 8
// bytes, however compressible its samples). A length of 0 (unknown) is accepted: the reader counts it.
// Reads the first tag header, STREAMINFO and the metadata blocks' 4-byte headers. Any input is safe to
// give it; any thread.
bool flacVerosimil (juce::InputStream& entrada);
