// GDI blits and fills: StretchBlt and BitBlt with the raster operations
// used here, AlphaBlend, and FillRect.
//
// Choices where Windows leaves things open, applied consistently:
// - GDI fills (FillRect, BLACKNESS, WHITENESS) write colour bytes and an
//   alpha byte of 0, as GDI does on 32-bit DIBs; blits copy all 32 bits.
// - Stretching samples source pixel floor(i * ws / wd); when shrinking, the
//   stretch mode combines the source pixels a destination pixel covers:
//   AND (BLACKONWHITE, the default), OR (WHITEONBLACK), the first one
//   (COLORONCOLOR) or their rounded average (HALFTONE).
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi/objects.h"

namespace winport::gdi {
namespace {

COLORREF SystemColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(0xF0, 0xF0, 0xF0);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    default: return RGB(0xC0, 0xC0, 0xC0);
  }
}

inline uint32_t GdiPixel(COLORREF c) {
  // COLORREF is 0x00BBGGRR; a pixel is 0xAARRGGBB with alpha 0 from GDI.
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Destination pixels [start, end) of one axis, clipped, with the source
// span each of them covers.
struct AxisMap {
  int start = 0, end = 0;        // destination indexes (relative) inside the target
  std::vector<int> srcFirst;     // per destination index - start
  std::vector<int> srcCount;
};

// Builds the sampling of one axis. d/s: origin and extent in destination and
// source (extents may be negative: mirroring). limitD: destination size.
bool BuildAxis(int64_t d0, int64_t dExt, int64_t s0, int64_t sExt, int limitD, AxisMap* map,
               int64_t* outD0) {
  bool mirror = false;
  if (dExt < 0) { d0 += dExt; dExt = -dExt; mirror = !mirror; }
  if (sExt < 0) { s0 += sExt; sExt = -sExt; mirror = !mirror; }
  *outD0 = d0;
  int64_t first = std::max<int64_t>(0, -d0);
  int64_t last = std::min<int64_t>(dExt, int64_t(limitD) - d0);
  if (last <= first) {
    map->start = map->end = 0;
    return false;
  }
  map->start = int(first);
  map->end = int(last);
  size_t n = size_t(last - first);
  map->srcFirst.resize(n);
  map->srcCount.resize(n);
  for (int64_t i = first; i < last; ++i) {
    int64_t k = mirror ? dExt - 1 - i : i;
    int64_t a = k * sExt / dExt;
    int64_t b = (k + 1) * sExt / dExt;
    if (b <= a) b = a + 1;
    map->srcFirst[size_t(i - first)] = int(std::clamp<int64_t>(s0 + a, INT32_MIN, INT32_MAX));
    map->srcCount[size_t(i - first)] = int(b - a);
  }
  return true;
}

uint32_t ApplyRop(DWORD rop, uint32_t d, uint32_t s) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCPAINT: return d | s;
    case SRCAND: return d & s;
    case SRCINVERT: return d ^ s;
    case NOTSRCCOPY: return ~s;
    default: return d;
  }
}

bool RopNeedsSource(DWORD rop) {
  return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT ||
         rop == NOTSRCCOPY;
}

bool RopKnown(DWORD rop) {
  return RopNeedsSource(rop) || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT;
}

// Combines the source pixels one destination pixel covers.
uint32_t Sample(const PixelTarget& src, int x0, int nx, int y0, int ny, int mode, bool* any) {
  uint32_t andv = 0xFFFFFFFFu, orv = 0;
  uint64_t sum[4] = {0, 0, 0, 0};
  uint32_t firstPixel = 0;
  int count = 0;
  for (int y = y0; y < y0 + ny; ++y) {
    if (y < 0 || y >= src.height) continue;
    const uint32_t* row = src.Row(y);
    for (int x = x0; x < x0 + nx; ++x) {
      if (x < 0 || x >= src.width) continue;
      uint32_t p = row[x];
      if (count == 0) firstPixel = p;
      ++count;
      andv &= p;
      orv |= p;
      for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
    }
  }
  *any = count > 0;
  if (count <= 1) return firstPixel;
  switch (mode) {
    case WHITEONBLACK: return orv;
    case COLORONCOLOR: return firstPixel;
    case HALFTONE: {
      uint32_t r = 0;
      for (int c = 0; c < 4; ++c) r |= uint32_t((sum[c] + count / 2) / count) << (8 * c);
      return r;
    }
    default: return andv;
  }
}

}  // namespace
}  // namespace winport::gdi

using namespace winport::gdi;

namespace {

struct BlitPair {
  PixelTarget dst, src;
  int stretchMode = BLACKONWHITE;
  bool sameBitmap = false;
};

// Resolves both contexts. A null source is accepted only when `needSource` is false.
bool ResolvePair(HDC hdcDest, HDC hdcSrc, bool needSource, BlitPair* pair, bool* srcIs32 = nullptr) {
  Checked<Dc> d(hdcDest);
  if (!d) return false;
  Dc* s = hdcSrc ? Find<Dc>(hdcSrc) : nullptr;
  if (needSource && !s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  pair->dst = d->Target();
  pair->stretchMode = d->stretchMode;
  if (d->type == DcType::Window) d->drawn = true;
  if (s) {
    pair->src = s->Target();
    pair->sameBitmap = pair->src.top && pair->src.top == pair->dst.top;
    if (srcIs32) *srcIs32 = s->type != DcType::Memory || !s->bitmap || s->bitmap->bitsPerPixel == 32;
  }
  return true;
}

}  // namespace

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                       int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
  if (!RopKnown(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool needSource = RopNeedsSource(rop);
  BlitPair p;
  if (!ResolvePair(hdcDest, hdcSrc, needSource, &p)) return FALSE;
  if (wDest == 0 || hDest == 0) return TRUE;
  if (needSource && (wSrc == 0 || hSrc == 0)) return FALSE;
  if (!p.dst.HasPixels()) return TRUE;  // the screen: nothing to draw into
  if (needSource && !p.src.HasPixels()) return TRUE;

  if (!needSource) {  // fills and inversion of the destination rectangle
    int64_t x0 = xDest, x1 = int64_t(xDest) + wDest, y0 = yDest, y1 = int64_t(yDest) + hDest;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    x0 = std::max<int64_t>(x0, 0); y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, p.dst.width); y1 = std::min<int64_t>(y1, p.dst.height);
    for (int64_t y = y0; y < y1; ++y) {
      uint32_t* row = p.dst.Row(int(y));
      for (int64_t x = x0; x < x1; ++x) {
        if (rop == BLACKNESS) row[x] = 0;
        else if (rop == WHITENESS) row[x] = 0x00FFFFFF;
        else row[x] ^= 0x00FFFFFF;
      }
    }
    return TRUE;
  }

  // Unstretched copy, the common case: whole rows, overlap-safe.
  if (rop == SRCCOPY && wDest == wSrc && hDest == hSrc && wDest > 0 && hDest > 0) {
    int64_t x0 = std::max<int64_t>({0, -int64_t(xDest), -int64_t(xSrc)});
    int64_t x1 = std::min<int64_t>({int64_t(wDest), int64_t(p.dst.width) - xDest,
                                    int64_t(p.src.width) - xSrc});
    int64_t y0 = std::max<int64_t>({0, -int64_t(yDest), -int64_t(ySrc)});
    int64_t y1 = std::min<int64_t>({int64_t(hDest), int64_t(p.dst.height) - yDest,
                                    int64_t(p.src.height) - ySrc});
    if (x1 <= x0 || y1 <= y0) return TRUE;
    size_t bytes = size_t(x1 - x0) * 4;
    bool downward = p.sameBitmap && yDest > ySrc;  // copy bottom-up to avoid overwriting
    for (int64_t k = 0; k < y1 - y0; ++k) {
      int64_t j = downward ? y1 - 1 - k : y0 + k;
      std::memmove(p.dst.Row(int(yDest + j)) + xDest + x0, p.src.Row(int(ySrc + j)) + xSrc + x0,
                   bytes);
    }
    return TRUE;
  }

  AxisMap mx, my;
  int64_t dx0, dy0;
  if (!BuildAxis(xDest, wDest, xSrc, wSrc, p.dst.width, &mx, &dx0)) return TRUE;
  if (!BuildAxis(yDest, hDest, ySrc, hSrc, p.dst.height, &my, &dy0)) return TRUE;
  // Reading and writing one bitmap: sample from a copy.
  std::vector<uint32_t> copy;
  PixelTarget src = p.src;
  if (p.sameBitmap) {
    copy.resize(size_t(src.width) * size_t(src.height));
    for (int y = 0; y < src.height; ++y)
      std::memcpy(&copy[size_t(y) * src.width], src.Row(y), size_t(src.width) * 4);
    src = PixelTarget{reinterpret_cast<uint8_t*>(copy.data()), ptrdiff_t(src.width) * 4,
                      src.width, src.height};
  }
  for (int j = my.start; j < my.end; ++j) {
    int sy = my.srcFirst[size_t(j - my.start)], ny = my.srcCount[size_t(j - my.start)];
    uint32_t* drow = p.dst.Row(int(dy0 + j));
    for (int i = mx.start; i < mx.end; ++i) {
      int sx = mx.srcFirst[size_t(i - mx.start)], nx = mx.srcCount[size_t(i - mx.start)];
      bool any;
      uint32_t s;
      if (nx == 1 && ny == 1) {
        any = sx >= 0 && sx < src.width && sy >= 0 && sy < src.height;
        s = any ? src.Row(sy)[sx] : 0;
      } else {
        s = Sample(src, sx, nx, sy, ny, p.stretchMode, &any);
      }
      if (!any) continue;
      uint32_t& d = drow[dx0 + i];
      d = ApplyRop(rop, d, s);
    }
  }
  return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL WINAPI AlphaBlend(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                       int xSrc, int ySrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
  BlitPair p;
  bool srcIs32 = true;
  if (!ResolvePair(hdcDest, hdcSrc, true, &p, &srcIs32)) return FALSE;
  auto invalid = [] {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  };
  if (ftn.BlendOp != AC_SRC_OVER || ftn.BlendFlags != 0 ||
      (ftn.AlphaFormat != 0 && ftn.AlphaFormat != AC_SRC_ALPHA))
    return invalid();
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return invalid();
  if ((ftn.AlphaFormat & AC_SRC_ALPHA) && !srcIs32) return invalid();
  // The source rectangle must lie inside the source surface.
  if (p.src.HasPixels() &&
      (xSrc < 0 || ySrc < 0 || int64_t(xSrc) + wSrc > p.src.width ||
       int64_t(ySrc) + hSrc > p.src.height))
    return invalid();
  // One surface as source and destination: the rectangles must not overlap.
  if (p.sameBitmap && int64_t(xDest) < int64_t(xSrc) + wSrc && int64_t(xSrc) < int64_t(xDest) + wDest &&
      int64_t(yDest) < int64_t(ySrc) + hSrc && int64_t(ySrc) < int64_t(yDest) + hDest)
    return invalid();
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
  if (!p.dst.HasPixels() || !p.src.HasPixels()) return TRUE;

  AxisMap mx, my;
  int64_t dx0, dy0;
  if (!BuildAxis(xDest, wDest, xSrc, wSrc, p.dst.width, &mx, &dx0)) return TRUE;
  if (!BuildAxis(yDest, hDest, ySrc, hSrc, p.dst.height, &my, &dy0)) return TRUE;
  const uint32_t sca = ftn.SourceConstantAlpha;
  const bool perPixel = ftn.AlphaFormat & AC_SRC_ALPHA;
  for (int j = my.start; j < my.end; ++j) {
    const uint32_t* srow = p.src.Row(my.srcFirst[size_t(j - my.start)]);
    uint32_t* drow = p.dst.Row(int(dy0 + j));
    for (int i = mx.start; i < mx.end; ++i) {
      uint32_t s = srow[mx.srcFirst[size_t(i - mx.start)]];
      uint32_t& d = drow[dx0 + i];
      uint32_t out = 0;
      if (perPixel) {
        // Premultiplied source over the destination:
        // s' = s * SCA / 255 (all four channels), d = s' + d * (255 - s'.a) / 255.
        if (sca == 255 && (s >> 24) == 255) {
          d = s;
          continue;
        }
        uint32_t sa = Div255((s >> 24) * sca);
        uint32_t inv = 255 - sa;
        for (int c = 0; c < 32; c += 8) {
          uint32_t sc = Div255(((s >> c) & 0xFF) * sca);
          uint32_t v = sc + Div255(((d >> c) & 0xFF) * inv);
          out |= std::min<uint32_t>(v, 255) << c;
        }
      } else {
        // Constant alpha only: d = (s * SCA + d * (255 - SCA)) / 255.
        for (int c = 0; c < 32; c += 8) {
          uint32_t v = Div255(((s >> c) & 0xFF) * sca) + Div255(((d >> c) & 0xFF) * (255 - sca));
          out |= std::min<uint32_t>(v, 255) << c;
        }
      }
      d = out;
    }
  }
  return TRUE;
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (!lprc || !hbr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  COLORREF color;
  PixelTarget t;
  {
    Checked<Dc> dc(hDC);
    if (!dc) return 0;
    auto value = reinterpret_cast<uintptr_t>(hbr);
    if (value >= 1 && value <= 31) {  // (HBRUSH)(COLOR_xxx + 1)
      color = SystemColor(int(value - 1));
    } else {
      Brush* b = Find<Brush>(hbr);
      if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
      }
      if (b->hollow) return 1;
      color = b->color;
    }
    t = dc->Target();
    if (dc->type == DcType::Window) dc->drawn = true;
  }
  if (!t.HasPixels()) return 1;
  int64_t x0 = std::max<int64_t>(lprc->left, 0), y0 = std::max<int64_t>(lprc->top, 0);
  int64_t x1 = std::min<int64_t>(lprc->right, t.width), y1 = std::min<int64_t>(lprc->bottom, t.height);
  uint32_t px = GdiPixel(color);
  for (int64_t y = y0; y < y1; ++y) std::fill(t.Row(int(y)) + x0, t.Row(int(y)) + x1, px);
  return 1;
}

