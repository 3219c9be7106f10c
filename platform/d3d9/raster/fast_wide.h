#pragma once
// Wider vector loops of the fast span routines, used when the processor has
// them (AVX2 on x86-64); each gives the same bytes as the narrower loop.
#include <cstdint>

namespace winport::raster::detail {

// Whether the wider loops run (the processor has them and the test seam
// has not turned them off).
bool WideLoops();

// The filtered row of FilterAlongRow for whole groups of four pixels from
// the start: texel position cu (32 fraction bits, minus half a texel) and
// its step du, the texture rows above and below, the vertical fraction fy.
// Returns how many pixels it drew.
int FilterAlongRowWide(uint32_t* dst, const uint8_t* row0, const uint8_t* row1, int64_t cu, int64_t du, uint32_t fy,
                       int n, uint32_t da, bool blend, uint32_t force, uint32_t fill);

// Apply (texels one-to-one onto the target) for all n pixels, eight at a
// time (the last group partial); returns how many pixels it drew (n).
int ApplyWide(uint32_t* dst, const uint32_t* tex, int n, uint32_t da, bool blend, uint32_t force, uint32_t fill);

// ApplyWide for the pixels i of [0, n) whose stencil byte stencil[i] is
// `value` (passes) or is not (!passes); the others keep their bytes. The
// texels `prefetch` bytes on from those of the pixels drawn are asked for
// ahead (0: none). Returns how many pixels it looked at (n).
int ApplyWideWhere(uint32_t* dst, const uint32_t* tex, const uint8_t* stencil, int n, uint8_t value, bool passes,
                   uint32_t da, bool blend, uint32_t force, uint32_t fill, intptr_t prefetch);

}  // namespace winport::raster::detail
