#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A FLAC file read front to back by libFLAC's stream decoder, never seeking. JUCE's FLAC reader seeks for
// every read that is not contiguous, and libFLAC's seek can loop for ever on a damaged file (a few hundred
// bytes kept the clip picture busy for minutes). Here every call either decodes forward, which consumes the
// file's bytes, or stops: the work for any file is bounded by decoding it once per backward jump.
//
// Made for readers that move forward (the clip picture, the clip's length): it keeps the last 64 Ki frames
// decoded, so reads a little behind the newest are served from memory; a read from further back starts
// the decoding again from the file's start. Samples past the end of what decodes are silence, and so are
// samples past the declared length, whatever the stream holds beyond it. A declared length of 0 (unknown,
// as streaming encoders write it) is found by decoding the file once when the reader is made, counting the
// frames without keeping them. So the samples held never exceed twice the 64 Ki frames of history (it is
// let go in steps of that size), one FLAC block (at most 64 Ki frames) and the frames of the read in
// progress: for 8 channels, with the vectors' room to grow, under 12 MiB plus 64 bytes per frame read,
// whatever the stream's length. A stream with more than one STREAMINFO block, or whose STREAMINFO cannot
// be used, is not read.
// One thread at a time, like any reader.

// Null when `entrada` is not a FLAC stream with a usable STREAMINFO (1–8 channels, 4–32 bits, a rate). Its
// format name is JUCE's FLAC reader's, so code that tells formats by name sees a FLAC file.
std::unique_ptr<juce::AudioFormatReader> abrirLectorFlac (std::unique_ptr<juce::InputStream> entrada);

// True for a reader made by abrirLectorFlac: reads far behind the last one decode the file again.
bool leeSoloHaciaDelante (const juce::AudioFormatReader&) noexcept;
