#pragma once
// The 2×2 texel filter shared by texture sampling and StretchCopy: 8-bit
// fractions, a vertical blend of each column rounded to 8 bits, then the
// horizontal blend, rounded. A fraction of 0 gives the first texel exactly.
// (Vertical first: along a row of pixels the vertical weight stays the
// same, so the fast loops set it up once per row.)
#include <cstdint>

namespace winport::raster::detail {

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) { return (a * (256 - f) + b * f + 128) >> 8; }

inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t left = Lerp8((c00 >> shift) & 255, (c01 >> shift) & 255, fy);
    const uint32_t right = Lerp8((c10 >> shift) & 255, (c11 >> shift) & 255, fy);
    out |= Lerp8(left, right, fx) << shift;
  }
  return out;
}

}  // namespace winport::raster::detail
