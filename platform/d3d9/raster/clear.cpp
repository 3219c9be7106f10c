// Clear: fills rectangles of a colour target and of a depth-stencil surface.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bands.h"
#include "formats.h"

namespace winport::raster {
namespace {

// Clear limits the rows to the clip and the taller surface, then hands them out in bands; each
// band runs ClearRows with the clip narrowed to its own rows, so no two bands write the same row.
// ClearRows cuts that clip to each surface's own size and then to each rectangle, which keeps a
// smaller surface from being written past its edge. Rectangles are half-open: the right column and
// bottom row stay untouched.
Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
// Inverted counts as empty too, since Intersect gives that for rectangles that do not meet:
// columns [0, 4) and [6, 9) give left 6, right 4.
bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// One pixel's bytes repeated along a row: 32- and 16-bit values are stored
// as whole words (the compiler turns these loops into wide stores).
void FillRow(uint8_t* row, int bytes, const uint8_t* pixel, int n) {
  switch (bytes) {
    case 4: {
      uint32_t v;
      std::memcpy(&v, pixel, 4);
      // Word stores need a row start divisible by 4; any other start falls through to the byte
      // copies at the end.
      if ((reinterpret_cast<uintptr_t>(row) & 3) == 0) {
        uint32_t* p = reinterpret_cast<uint32_t*>(row);
        int i = 0;
#if defined(__SSE2__)
        const __m128i vv = _mm_set1_epi32(int32_t(v));
        // _mm_store_si128 faults off a 16-byte boundary, so single words go first: a row at an
        // address ending in hex 4 takes three of them.
        for (; i < n && (reinterpret_cast<uintptr_t>(p + i) & 15) != 0; ++i) p[i] = v;
        for (; i + 4 <= n; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p + i), vv);
#endif
        for (; i < n; ++i) p[i] = v;
        return;
      }
      break;
    }
    case 2: {
      uint16_t v;
      std::memcpy(&v, pixel, 2);
      if ((reinterpret_cast<uintptr_t>(row) & 1) == 0) {
        std::fill_n(reinterpret_cast<uint16_t*>(row), n, v);
        return;
      }
      break;
    }
    case 1:
      std::memset(row, pixel[0], size_t(n));
      return;
  }
  for (int i = 0; i < n; ++i) std::memcpy(row + size_t(i) * bytes, pixel, size_t(bytes));
}

uint32_t DepthValue(float z) {
  if (!(z > 0.0f)) return 0;  // NaN clears to near as well
  if (z >= 1.0f) return 0xFFFFFFu;
  // The product is taken in double to keep its fraction: 0.5 gives 8388607.5, which rounds to the
  // even 8388608 in the default rounding mode.
  return uint32_t(std::nearbyint(double(z) * 16777215.0));
}

void ClearRows(const Surface* target, DepthStencil* depthStencil, const Rect& clip, const Rect* rects,
               uint32_t count, uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  const Rect whole{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // A null list, whatever its count, and an empty list both mean one pass over the whole clip.
  if (!rects) count = 0;
  const uint32_t passes = count ? count : 1;

  if ((flags & kClearTarget) && target && detail::UsableSurface(*target)) {
    const detail::FormatOps* ops = detail::FindFormat(target->format);
    uint8_t pixel[4] = {};
    ops->writePixel(pixel, color);
    const Rect bounds = Intersect(clip, Rect{0, 0, target->width, target->height});
    for (uint32_t i = 0; i < passes; ++i) {
      const Rect r = Intersect(bounds, count ? rects[i] : whole);
      if (Empty(r)) continue;
      for (int32_t y = r.top; y < r.bottom; ++y)
        FillRow(detail::RowOf(*target, y) + intptr_t(r.left) * ops->bytes, ops->bytes, pixel, r.right - r.left);
    }
  }

  const uint32_t dsFlags = flags & (kClearDepth | kClearStencil);
  // Pitches are compared by magnitude, so a negative one passes, and in 64 bits, so INT32_MIN can
  // be negated. Both planes must be present even when only one is cleared.
  if (dsFlags && depthStencil && depthStencil->bits && depthStencil->stencil && depthStencil->width > 0 &&
      depthStencil->height > 0 && std::llabs(int64_t(depthStencil->pitch)) >= int64_t(depthStencil->width) * 4 &&
      std::llabs(int64_t(depthStencil->stencilPitch)) >= int64_t(depthStencil->width)) {
    const uint32_t depth = DepthValue(z);
    const Rect bounds = Intersect(clip, Rect{0, 0, depthStencil->width, depthStencil->height});
    for (uint32_t i = 0; i < passes; ++i) {
      const Rect r = Intersect(bounds, count ? rects[i] : whole);
      if (Empty(r)) continue;
      const int n = r.right - r.left;
      for (int32_t y = r.top; y < r.bottom; ++y) {
        if (dsFlags & kClearDepth) {
          // The pitch counts bytes, so it is applied before the cast; the column is then added in
          // 4-byte words.
          uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(depthStencil->bits) +
                                                      intptr_t(y) * depthStencil->pitch) + r.left;
          std::fill_n(row, n, depth);
        }
        // Just the low 8 bits are stored: 0x1FF writes 0xFF.
        if (dsFlags & kClearStencil)
          std::memset(depthStencil->stencil + intptr_t(y) * depthStencil->stencilPitch + r.left, int(stencil & 0xFFu),
                      size_t(n));
      }
    }
  }
}

}  // namespace

void Clear(const Surface* target, DepthStencil* depthStencil, const Rect& clip, const Rect* rects, uint32_t count,
           uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  // The rows of either surface inside the clip, shared out among the draw
  // threads when large.
  int32_t width = 0, height = 0;
  if (target != nullptr) width = std::max(width, target->width), height = std::max(height, target->height);
  if (depthStencil != nullptr)
    width = std::max(width, depthStencil->width), height = std::max(height, depthStencil->height);
  const int32_t top = std::max(clip.top, 0), bottom = std::min(clip.bottom, height);
  const int32_t left = std::max(clip.left, 0), right = std::min(clip.right, width);
  if (top >= bottom || left >= right) return;
  // The estimate is the clipped area, however little the rectangles cover. Capturing by reference
  // works because ForEachBand returns only once every band is drawn.
  ForEachBand(top, bottom, int64_t(bottom - top) * (right - left), [&](int32_t bandTop, int32_t bandBottom) {
    Rect band = clip;
    band.top = bandTop;
    band.bottom = bandBottom;
    ClearRows(target, depthStencil, band, rects, count, flags, color, z, stencil);
  });
}

}  // namespace winport::raster
