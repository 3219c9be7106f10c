#pragma once
// Runs of pixels that pass a stencil test which changes no stencil value:
// the test of up to 64 pixels at a time is worked out as a bit mask (with
// vector compares of the stencil bytes where it is decided by one value),
// and the runs
// are read off the masks, so a row costs a few instructions per run rather
// than per pixel.
#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace winport::raster::detail {

// Bits [0, n) set where the stencil byte st[i] is `value`; n <= 64.
inline uint64_t StencilEqualBits(const uint8_t* st, int n, uint8_t value) {
  uint64_t bits = 0;
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(char(value));
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st + i));
    bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, v))) & 0xFFFFu) << i;
  }
#endif
  for (; i < n; ++i) bits |= uint64_t(st[i] == value) << i;
  return bits;
}

// Bits [0, n) set where the stencil byte st[i] passes by the table; n <= 64.
inline uint64_t StencilTableBits(const uint8_t* st, int n, const uint8_t* pass) {
  uint64_t bits = 0;
  for (int i = 0; i < n; ++i) bits |= uint64_t(pass[st[i]] != 0) << i;
  return bits;
}

// The n low bits set (n <= 64).
inline uint64_t LowBits(int n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

// Calls draw(a, b) for every run [a, b) of pixels of [x0, x1) whose bits
// bitsOf(x, m) gives set (bit i for pixel x + i of the m <= 64 from x; no
// bit at or above m set), in order from left to right, each run whole.
template <typename BitsOf, typename Draw>
inline void ForEachRun(int32_t x0, int32_t x1, BitsOf bitsOf, Draw draw) {
  int32_t start = -1;  // start of a run still open at the end of a block
  for (int32_t x = x0; x < x1; x += 64) {
    const int m = int(std::min<int64_t>(64, int64_t(x1) - x));
    const uint64_t bits = bitsOf(x, m);
    int i = 0;
    while (i < m) {
      if (start < 0) {
        const uint64_t rest = bits >> i;
        if (rest == 0) break;
        i += __builtin_ctzll(rest);
        start = x + i;
      }
      const uint64_t gaps = ~bits >> i;
      if (gaps == 0) break;  // the run goes on into the next block
      i += __builtin_ctzll(gaps);
      if (i >= m) break;  // it ends with the span
      draw(start, x + i);
      start = -1;
    }
  }
  if (start >= 0) draw(start, x1);
}

}  // namespace winport::raster::detail
