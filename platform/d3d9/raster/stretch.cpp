// StretchCopy: a rectangle of one surface onto a rectangle of another,
// scaled and converted.
//
// Destination pixel k of a span of dw pixels maps to the source position
// (k + 0.5) * sw / dw. Point filtering takes the source pixel holding that
// position; linear filtering blends the 2×2 pixels around it (the 2×2
// filter of texture sampling), clamped to the source rectangle. Equal sizes
// copy pixel for pixel with either filter.
#include <algorithm>
#include <cstring>
#include <vector>

#include "filter.h"
#include "formats.h"

namespace winport::raster {
namespace {

bool ValidRect(const Surface& s, const Rect& r) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= s.width &&
         r.bottom <= s.height;
}

// Source index of destination index k for point filtering.
// (128-bit products: sizes are only bounded by the surfaces' memory.)
int32_t PointIndex(int64_t k, int64_t srcSize, int64_t dstSize) {
  return int32_t((__int128(2 * k + 1) * srcSize) / (2 * dstSize));
}

// Source position of destination index k for linear filtering: the first
// of the two pixels (clamped) and the 8-bit fraction toward the second.
struct LinearTap {
  int32_t i0, i1;
  uint32_t frac;
};
LinearTap LinearIndex(int64_t k, int64_t srcSize, int64_t dstSize) {
  const int64_t pos = int64_t((__int128(2 * k + 1) * srcSize * 65536) / (2 * dstSize)) - 32768;  // 16.16, centres at .0
  const int64_t i = pos >> 16;
  LinearTap t;
  t.frac = uint32_t((pos >> 8) & 255);
  t.i0 = int32_t(std::clamp<int64_t>(i, 0, srcSize - 1));
  t.i1 = int32_t(std::clamp<int64_t>(i + 1, 0, srcSize - 1));
  return t;
}

bool Overlap(const Surface& a, const Surface& b) {
  const uint8_t* a0 = a.bits + std::min<intptr_t>(0, intptr_t(a.pitch) * (a.height - 1));
  const uint8_t* a1 = a.bits + std::max<intptr_t>(0, intptr_t(a.pitch) * (a.height - 1)) + std::abs(a.pitch);
  const uint8_t* b0 = b.bits + std::min<intptr_t>(0, intptr_t(b.pitch) * (b.height - 1));
  const uint8_t* b1 = b.bits + std::max<intptr_t>(0, intptr_t(b.pitch) * (b.height - 1)) + std::abs(b.pitch);
  return a0 < b1 && b0 < a1;
}

}  // namespace

bool StretchCopy(const Surface& src, const Rect& srcRect, const Surface& dst, const Rect& dstRect, Filter filter) {
  if (!detail::UsableSurface(src) || !detail::UsableSurface(dst) || !ValidRect(src, srcRect) ||
      !ValidRect(dst, dstRect))
    return false;
  const detail::FormatOps* in = detail::FindFormat(src.format);
  const detail::FormatOps* out = detail::FindFormat(dst.format);
  const int32_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  const int32_t dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
  const bool overlap = Overlap(src, dst);

  if (sw == dw && sh == dh && src.format == dst.format && !overlap) {
    for (int32_t y = 0; y < sh; ++y)
      std::memcpy(detail::RowOf(dst, dstRect.top + y) + intptr_t(dstRect.left) * out->bytes,
                  detail::RowOf(src, srcRect.top + y) + intptr_t(srcRect.left) * in->bytes, size_t(sw) * in->bytes);
    return true;
  }

  // The source rectangle as 0xAARRGGBB, rows converted once (and taken
  // before any write when both views share memory).
  std::vector<uint32_t> pixels(size_t(sw) * sh);
  for (int32_t y = 0; y < sh; ++y)
    in->readRow(detail::RowOf(src, srcRect.top + y) + intptr_t(srcRect.left) * in->bytes, &pixels[size_t(y) * sw], sw);

  std::vector<uint32_t> row(static_cast<size_t>(dw));
  const bool linear = filter == Filter::Linear;
  std::vector<int32_t> columns(static_cast<size_t>(dw));
  std::vector<LinearTap> taps(linear ? size_t(dw) : 0);
  for (int32_t x = 0; x < dw; ++x) {
    if (linear) taps[size_t(x)] = LinearIndex(x, sw, dw);
    else columns[size_t(x)] = PointIndex(x, sw, dw);
  }
  for (int32_t y = 0; y < dh; ++y) {
    if (linear) {
      const LinearTap ty = LinearIndex(y, sh, dh);
      const uint32_t* r0 = &pixels[size_t(ty.i0) * sw];
      const uint32_t* r1 = &pixels[size_t(ty.i1) * sw];
      for (int32_t x = 0; x < dw; ++x) {
        const LinearTap& tx = taps[size_t(x)];
        row[size_t(x)] = detail::Bilinear(r0[tx.i0], r0[tx.i1], r1[tx.i0], r1[tx.i1], tx.frac, ty.frac);
      }
    } else {
      const uint32_t* r = &pixels[size_t(PointIndex(y, sh, dh)) * sw];
      for (int32_t x = 0; x < dw; ++x) row[size_t(x)] = r[columns[size_t(x)]];
    }
    out->writeRow(detail::RowOf(dst, dstRect.top + y) + intptr_t(dstRect.left) * out->bytes, row.data(), dw);
  }
  return true;
}

}  // namespace winport::raster
