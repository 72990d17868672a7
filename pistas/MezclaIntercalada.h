#pragma once

#include <cstddef>

// The export's inner loop for stereo stems read straight from their maps: each output sample is the sum of
// the stems' samples times steady gains (fused multiply-adds from 0, in stem order, samples that are not
// finite counting as 0), clipped to -1..1 and scaled unless the volume is exactly 1: the same operations
// as the mixer's render, so the same bits, in one pass that also lays the frames side by side.
//
// `fuentes` are `numPistas` (1 to 4) interleaved stereo sample runs (2-byte aligned is enough); `n` is the
// number of floats (twice the frames).
void mezclarIntercalado (float* destino, const unsigned char* const* fuentes, const float* ganancias, int numPistas,
                         size_t n, float volumen) noexcept;
