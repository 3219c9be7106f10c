#pragma once
// The 2×2 texel filter shared by texture sampling and StretchCopy: 8-bit
// fractions, a horizontal blend of each row rounded to 8 bits, then the
// vertical blend, rounded. A fraction of 0 gives the first texel exactly.
#include <cstdint>

namespace winport::raster::detail {

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) { return (a * (256 - f) + b * f + 128) >> 8; }

inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t top = Lerp8((c00 >> shift) & 255, (c10 >> shift) & 255, fx);
    const uint32_t bottom = Lerp8((c01 >> shift) & 255, (c11 >> shift) & 255, fx);
    out |= Lerp8(top, bottom, fy) << shift;
  }
  return out;
}

}  // namespace winport::raster::detail
