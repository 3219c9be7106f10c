#pragma once
// The 2×2 texel filter shared by texture sampling and StretchCopy: 8-bit
// fractions, a vertical blend of each column rounded to 8 bits, then the
// horizontal blend, rounded. A fraction of 0 gives the first texel exactly.
// (Vertical first: along a row of pixels the vertical weight stays the
// same, so the fast loops set it up once per row.)
#include <cstdint>

namespace winport::raster::detail {

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) { return (a * (256 - f) + b * f + 128) >> 8; }

// Lerp8 of two channels at once, in the 16-bit halves of a word (each
// half's sum stays below 65536, so the halves never carry into each other).
inline uint32_t Lerp8Pair(uint32_t a, uint32_t b, uint32_t f) {
  return ((a * (256 - f) + b * f + 0x00800080u) >> 8) & 0x00FF00FFu;
}

inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
  constexpr uint32_t m = 0x00FF00FFu;
  const uint32_t rb = Lerp8Pair(Lerp8Pair(c00 & m, c01 & m, fy), Lerp8Pair(c10 & m, c11 & m, fy), fx);
  const uint32_t ag =
      Lerp8Pair(Lerp8Pair((c00 >> 8) & m, (c01 >> 8) & m, fy), Lerp8Pair((c10 >> 8) & m, (c11 >> 8) & m, fy), fx);
  return rb | ag << 8;
}

}  // namespace winport::raster::detail
