// Fast span routines for the draw every layer makes: a 32-bit texture
// modulated by a white diffuse colour of one alpha, blended source-over (or
// copied) onto a 32-bit target, without alpha test, depth or stencil.
//
// Two loops serve it: texels landing one-to-one on pixel centres (a plain
// copy of texels, eight pixels at a time with AVX2 or four with SSE2), and
// the 2×2 filter at any scale.
// Pixels whose texels lie outside the texture (where the address mode
// decides) go through the general pipeline; both give the same bytes, which
// the tests check by drawing scenes both ways.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fast_wide.h"
#include "filter.h"
#include "pipeline.h"
#include "stencil_runs.h"

namespace winport::raster::detail {
namespace {

constexpr int64_t kHalf = int64_t(1) << 31;
constexpr int64_t kOne = int64_t(1) << 32;
// How many rows ahead the one-to-one copy asks for texels.
constexpr int kPrefetchRows = 4;

#if defined(__SSE2__)
// x / 255 rounded to nearest in every 16-bit lane, for x + 128 given (up
// to 255 * 255 + 128): (v + (v >> 8)) >> 8 is exactly the high half of
// v * 257.
inline __m128i Div255Biased(__m128i v) { return _mm_mulhi_epu16(v, _mm_set1_epi16(257)); }
#endif

inline uint32_t BlendPixel(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24, ia = 255 - a;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= Div255(((s >> sh) & 255) * a + ((d >> sh) & 255) * ia) << sh;
  return out;
}

// Texels (already 0xAARRGGBB) onto n target pixels. `da` scales their alpha,
// `force` is ORed into each texel (0xFF000000 for an X8 texture) and
// `fill` into each result (0xFF000000 for an X8 target).
void Apply(uint32_t* dst, const uint32_t* tex, int n, uint32_t da, bool blend, uint32_t force, uint32_t fill) {
  if (WideLoops()) {  // the wide loop draws every pixel
    ApplyWide(dst, tex, n, da, blend, force, fill);
    return;
  }
  int k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i forceV = _mm_set1_epi32(int32_t(force)), fillV = _mm_set1_epi32(int32_t(fill));
  const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF), c255_32 = _mm_set1_epi32(255);
  const __m128i c128 = _mm_set1_epi16(128), c255 = _mm_set1_epi16(255);
  const __m128i daV = _mm_set1_epi32(int32_t(da));
  for (; k + 4 <= n; k += 4) {
    __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + k)), forceV);
    if (da != 255) {
      __m128i x = _mm_add_epi32(_mm_mullo_epi16(_mm_srli_epi32(s, 24), daV), _mm_set1_epi32(128));
      x = Div255Biased(x);
      s = _mm_or_si128(_mm_and_si128(s, rgbMask), _mm_slli_epi32(x, 24));
    }
    __m128i* out = reinterpret_cast<__m128i*>(dst + k);
    if (!blend) {
      _mm_storeu_si128(out, _mm_or_si128(s, fillV));
      continue;
    }
    const __m128i sa = _mm_srli_epi32(s, 24);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, c255_32)) == 0xFFFF) {
      _mm_storeu_si128(out, _mm_or_si128(s, fillV));
      continue;
    }
    const __m128i d = _mm_loadu_si128(out);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) {
      if (fill) _mm_storeu_si128(out, _mm_or_si128(d, fillV));
      continue;
    }
    __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
    __m128i al = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sl, 0xFF), 0xFF);
    __m128i ah = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sh, 0xFF), 0xFF);
    __m128i xl = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sl, al), _mm_mullo_epi16(dl, _mm_sub_epi16(c255, al))), c128);
    __m128i xh = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sh, ah), _mm_mullo_epi16(dh, _mm_sub_epi16(c255, ah))), c128);
    xl = Div255Biased(xl);
    xh = Div255Biased(xh);
    _mm_storeu_si128(out, _mm_or_si128(_mm_packus_epi16(xl, xh), fillV));
  }
#endif
  for (; k < n; ++k) {
    uint32_t s = tex[k] | force;
    if (da != 255) s = (s & 0x00FFFFFFu) | Mul255(s >> 24, da) << 24;
    dst[k] = (blend ? BlendPixel(s, dst[k]) : s) | fill;
  }
}

// The 2×2 filter of n pixels whose texel pairs all lie inside the texture
// (any direction of travel through the texture).
void FilterRow(const Surface& tex, int64_t u, int64_t du, int64_t v, int64_t dv, int n, uint32_t force, uint32_t* out) {
  auto at = [force](const uint8_t* p) { return FmtA8R8G8B8::Read(p) | force; };
  for (int k = 0; k < n; ++k, u += du, v += dv) {
    const int64_t cu = u - kHalf, cv = v - kHalf;
    const uint8_t* r0 = RowOf(tex, int32_t(cv >> 32)) + intptr_t(cu >> 32) * 4;
    const uint8_t* r1 = r0 + tex.pitch;
    out[k] = Bilinear(at(r0), at(r0 + 4), at(r1), at(r1 + 4), uint32_t(cu >> 24) & 255, uint32_t(cv >> 24) & 255);
  }
}

// The 2×2 filter along a row of the texture (v the same for every pixel),
// blended onto the target in one pass: the vertical weight and the two
// texture rows are set up once; transparent results leave the pixel as it
// is and opaque ones replace it.
void FilterAlongRow(uint32_t* dst, const Surface& tex, int64_t u, int64_t du, int64_t v, int n, uint32_t da,
                    bool blend, uint32_t force, uint32_t fill) {
  const int64_t cv = v - kHalf;
  const uint32_t fy = uint32_t(cv >> 24) & 255;
  const uint8_t* row0 = RowOf(tex, int32_t(cv >> 32));
  const uint8_t* row1 = row0 + tex.pitch;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), forceV = _mm_set1_epi32(int32_t(force));
  const __m128i c128 = _mm_set1_epi16(128), c255 = _mm_set1_epi16(255);
  const __m128i wy0 = _mm_set1_epi16(int16_t(256 - fy)), wy1 = _mm_set1_epi16(int16_t(fy));
  const __m128i daMul = _mm_set_epi16(int16_t(da), 255, 255, 255, int16_t(da), 255, 255, 255);
  const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u)), fillV = _mm_set1_epi32(int32_t(fill));
  const bool transparentSkips = blend && force == 0;
  int k = WideLoops() ? FilterAlongRowWide(dst, row0, row1, u - kHalf, du, fy, n, da, blend, force, fill) : 0;
  // Two pixels at a time: [A | B] in 16-bit lanes.
  for (; k + 2 <= n; k += 2) {
    const int64_t cuA = u - kHalf + int64_t(uint64_t(k) * uint64_t(du)), cuB = cuA + du;
    const intptr_t iA = intptr_t(cuA >> 32) * 4, iB = intptr_t(cuB >> 32) * 4;
    const __m128i top = _mm_or_si128(
        _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + iA))),
                                      reinterpret_cast<const double*>(row0 + iB))), forceV);
    const __m128i bottom = _mm_or_si128(
        _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + iA))),
                                      reinterpret_cast<const double*>(row1 + iB))), forceV);
    if (transparentSkips &&
        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(top, bottom), alphaMask), zero)) == 0xFFFF) {
      if (fill) dst[k] |= fill, dst[k + 1] |= fill;
      continue;  // every texel of both pixels transparent: the target stays
    }
    // Columns of each pixel: (top * (256 - fy) + bottom * fy + 128) >> 8.
    auto column = [&](__m128i t, __m128i b) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, wy0), _mm_mullo_epi16(b, wy1)), c128), 8);
    };
    const __m128i colA = column(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));  // [left A | right A]
    const __m128i colB = column(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    const __m128i left = _mm_unpacklo_epi64(colA, colB), right = _mm_unpackhi_epi64(colA, colB);
    __m128i fx = _mm_insert_epi16(_mm_cvtsi32_si128(int32_t((cuA >> 24) & 255)), int32_t((cuB >> 24) & 255), 4);
    fx = _mm_shufflehi_epi16(_mm_shufflelo_epi16(fx, 0), 0);
    const __m128i ifx = _mm_sub_epi16(_mm_set1_epi16(256), fx);
    __m128i h = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, ifx), _mm_mullo_epi16(right, fx)), c128);
    h = _mm_srli_epi16(h, 8);
    if (da != 255) {  // alpha times the diffuse alpha, colour times 255 / 255
      const __m128i x = _mm_add_epi16(_mm_mullo_epi16(h, daMul), c128);
      h = Div255Biased(x);
    }
    __m128i* out = reinterpret_cast<__m128i*>(dst + k);
    // Every texel of both pixels opaque (and no diffuse alpha): the
    // filtered colours are opaque and replace the target as they are.
    const bool opaque = da == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(
                                         _mm_and_si128(_mm_and_si128(top, bottom), alphaMask), alphaMask)) == 0xFFFF;
    if (blend && !opaque) {
      const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(out), zero);
      const __m128i al = _mm_shufflehi_epi16(_mm_shufflelo_epi16(h, 0xFF), 0xFF);
      const __m128i x =
          _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(h, al), _mm_mullo_epi16(d, _mm_sub_epi16(c255, al))), c128);
      h = Div255Biased(x);
    }
    _mm_storel_epi64(out, _mm_or_si128(_mm_packus_epi16(h, h), fillV));
  }
  for (; k < n; ++k) {
    const int64_t cu = u - kHalf + int64_t(uint64_t(k) * uint64_t(du)), cv2 = cv;
    const uint8_t* r0 = row0 + intptr_t(cu >> 32) * 4;
    const uint8_t* r1 = row1 + intptr_t(cu >> 32) * 4;
    uint32_t c = Bilinear(FmtA8R8G8B8::Read(r0) | force, FmtA8R8G8B8::Read(r0 + 4) | force,
                          FmtA8R8G8B8::Read(r1) | force, FmtA8R8G8B8::Read(r1 + 4) | force,
                          uint32_t(cu >> 24) & 255, uint32_t(cv2 >> 24) & 255);
    if (da != 255) c = (c & 0x00FFFFFFu) | Mul255(c >> 24, da) << 24;
    dst[k] = (blend ? BlendPixel(c, dst[k]) : c) | fill;
  }
#else
  alignas(16) uint32_t texels[kChunk];
  for (int k = 0; k < n; k += kChunk) {
    const int m = std::min(kChunk, n - k);
    FilterRow(tex, int64_t(uint64_t(u) + uint64_t(k) * uint64_t(du)), du, v, 0, m, force, texels);
    Apply(dst + k, texels, m, da, blend, 0, fill);
  }
  (void)row1;
  (void)fy;
#endif
}

// Whether pixel k of the span has all its texels inside the texture.
struct Footprint {
  int64_t u, du, v, dv, w, h;
  bool linear;
  bool Inside(int64_t k) const {
    const int64_t off = linear ? kHalf : 0, last = linear ? 1 : 0;
    const int64_t i = int64_t(uint64_t(u) + uint64_t(k) * uint64_t(du) - uint64_t(off)) >> 32;
    const int64_t j = int64_t(uint64_t(v) + uint64_t(k) * uint64_t(dv) - uint64_t(off)) >> 32;
    return i >= 0 && i + last < w && j >= 0 && j + last < h;
  }
};

}  // namespace

namespace {

// Pixels [xa, xb) of the span that starts at x0 (values s at x0).
void CopyRange(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, const SpanStart& s, int32_t xa,
               int32_t xb) {
  const int ka = xa - x0, kb = xb - x0;
  const Surface& tex = ctx.texture;
  const uint32_t da = ctx.fastDiffuseAlpha ? t.diffuse >> 24 : 255;
  const uint32_t force = ctx.textureX8 ? 0xFF000000u : 0, fill = ctx.targetX8 ? 0xFF000000u : 0;
  uint32_t* row = reinterpret_cast<uint32_t*>(RowOf(ctx.target, y));

  // Texels one-to-one with pixels: point sampling at a step of one texel,
  // or the filter exactly on texel centres (where it gives the texel).
  const bool oneToOne = t.dU == kOne && t.dV == 0 &&
                        (!t.linear || (((s.u - kHalf) & (kOne - 1)) == 0 && ((s.v - kHalf) & (kOne - 1)) == 0));
  if (!oneToOne && !t.linear) {
    GeneralPart(ctx, t, y, x0, xa, xb, s);
    return;
  }
  int lo = ka, hi = kb;
  if (oneToOne) {
    const int64_t i = (t.linear ? s.u - kHalf : s.u) >> 32, j = (t.linear ? s.v - kHalf : s.v) >> 32;
    if (j < 0 || j >= tex.height) hi = ka;
    lo = int(std::clamp<int64_t>(-i, ka, kb));
    hi = int(std::clamp<int64_t>(tex.width - i, ka, hi));
    if (lo < hi) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(RowOf(tex, int32_t(j))) + (i + lo);
      // Ask for the same texels some rows further down ahead of time: a
      // layer's texels are read once per frame, usually from memory, and
      // the rows of a triangle are too short for the processor to see the
      // stream by itself.
      if (j + kPrefetchRows < tex.height) {
        const uint8_t* ahead = reinterpret_cast<const uint8_t*>(src) + intptr_t(kPrefetchRows) * tex.pitch;
        for (intptr_t off = 0; off < intptr_t(hi - lo) * 4 + 63; off += 64) __builtin_prefetch(ahead + off);
      }
      Apply(row + x0 + lo, src, hi - lo, da, ctx.fastBlend, force, fill);
    }
  } else {
    const Footprint fp{s.u, t.dU, s.v, t.dV, tex.width, tex.height, true};
    while (lo < kb && !fp.Inside(lo)) ++lo;
    while (hi > lo && !fp.Inside(hi - 1)) --hi;
    if (t.dV == 0 && lo < hi) {
      FilterAlongRow(row + x0 + lo, tex, int64_t(uint64_t(s.u) + uint64_t(lo) * uint64_t(t.dU)), t.dU, s.v, hi - lo,
                     da, ctx.fastBlend, force, fill);
    }
    alignas(16) uint32_t texels[kChunk];
    for (int k = lo; t.dV != 0 && k < hi; k += kChunk) {
      const int m = std::min(kChunk, hi - k);
      FilterRow(tex, int64_t(uint64_t(s.u) + uint64_t(k) * uint64_t(t.dU)), t.dU,
                int64_t(uint64_t(s.v) + uint64_t(k) * uint64_t(t.dV)), t.dV, m, force, texels);
      Apply(row + x0 + k, texels, m, da, ctx.fastBlend, 0, fill);
    }
  }
  if (lo >= hi) {
    GeneralPart(ctx, t, y, x0, xa, xb, s);
    return;
  }
  if (lo > ka) GeneralPart(ctx, t, y, x0, xa, x0 + lo, s);
  if (hi < kb) GeneralPart(ctx, t, y, x0, x0 + hi, xb, s);
}

// The pixels of a span whose texels land one-to-one inside the texture, set
// up once for the span: offsets [lo, hi) from its first pixel, and where
// those pixels and their texels start. Empty when the texels of the span are
// not one-to-one with its pixels.
struct DirectPart {
  int lo = 0, hi = 0;
  uint32_t* dst = nullptr;
  const uint32_t* src = nullptr;
  intptr_t prefetch = 0;  // bytes from a texel to the one some rows further down, 0 past the last rows
};

DirectPart DirectPartOf(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t x1,
                        const SpanStart& s) {
  DirectPart d;
  const Surface& tex = ctx.texture;
  const bool oneToOne = t.dU == kOne && t.dV == 0 &&
                        (!t.linear || (((s.u - kHalf) & (kOne - 1)) == 0 && ((s.v - kHalf) & (kOne - 1)) == 0));
  if (!oneToOne) return d;
  const int64_t i = (t.linear ? s.u - kHalf : s.u) >> 32, j = (t.linear ? s.v - kHalf : s.v) >> 32;
  if (j < 0 || j >= tex.height) return d;
  const int n = x1 - x0;
  const int lo = int(std::clamp<int64_t>(-i, 0, n)), hi = int(std::clamp<int64_t>(tex.width - i, lo, n));
  if (lo >= hi) return d;
  d.lo = lo;
  d.hi = hi;
  d.dst = reinterpret_cast<uint32_t*>(RowOf(ctx.target, y)) + x0 + lo;
  d.src = reinterpret_cast<const uint32_t*>(RowOf(tex, int32_t(j))) + (i + lo);
  d.prefetch = j + kPrefetchRows < tex.height ? intptr_t(kPrefetchRows) * tex.pitch : 0;
  return d;
}

}  // namespace

void CopySpan(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t x1) {
  CopySpanFrom(ctx, t, y, x0, x1, StartOf(t, y, x0));
}

void CopySpanFrom(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t x1, const SpanStart& s) {
  if (t.perspective || !t.flatDiffuse || (ctx.fastNeedsWhite && (t.diffuse & 0xFFFFFFu) != 0xFFFFFFu)) {
    GeneralPart(ctx, t, y, x0, x0, x1, s);
    return;
  }
  if (!ctx.stencilReadOnly) {
    CopyRange(ctx, t, y, x0, s, x0, x1);
    return;
  }
  // A stencil test that changes no stencil value: the runs of pixels that
  // pass it are drawn, the others left alone. Runs whose texels all land
  // one-to-one inside the texture are copied straight away; the others go
  // through CopyRange, which gives the same bytes for those.
  const uint8_t* st = ctx.depthStencil->stencil + intptr_t(y) * ctx.depthStencil->stencilPitch;
  const DirectPart direct = DirectPartOf(ctx, t, y, x0, x1, s);
  const uint32_t da = ctx.fastDiffuseAlpha ? t.diffuse >> 24 : 255;
  const uint32_t force = ctx.textureX8 ? 0xFF000000u : 0, fill = ctx.targetX8 ? 0xFF000000u : 0;
  const bool wide = WideLoops();  // what Apply would ask for every run
  const auto draw = [&](int32_t a, int32_t b) {
    const int ka = a - x0, kb = b - x0;
    if (ka >= direct.lo && kb <= direct.hi) {
      // The texels of the run some rows further down, asked for ahead as
      // CopyRange does.
      if (direct.prefetch != 0) {
        const uint8_t* ahead = reinterpret_cast<const uint8_t*>(direct.src + (ka - direct.lo)) + direct.prefetch;
        for (intptr_t off = 0; off < intptr_t(kb - ka) * 4 + 63; off += 64) __builtin_prefetch(ahead + off);
      }
      uint32_t* to = direct.dst + (ka - direct.lo);
      const uint32_t* from = direct.src + (ka - direct.lo);
      if (wide) ApplyWide(to, from, kb - ka, da, ctx.fastBlend, force, fill);
      else Apply(to, from, kb - ka, da, ctx.fastBlend, force, fill);
    } else {
      CopyRange(ctx, t, y, x0, s, a, b);
    }
  };
  if (ctx.stencilSplitValue >= 0) {
    const uint8_t value = uint8_t(ctx.stencilSplitValue);
    const bool passes = ctx.stencilSplitPasses;
    if (wide && direct.lo == 0 && direct.hi == x1 - x0) {
      // Every texel of the span lands one-to-one inside the texture: the
      // span is drawn in one pass, eight pixels at a time, each group
      // written only where the stencil lets it through. However short the
      // runs (a wipe's columns), no run costs a call of its own.
      ApplyWideWhere(direct.dst, direct.src, st + x0, x1 - x0, value, passes, da, ctx.fastBlend, force, fill,
                     direct.prefetch);
      return;
    }
    ForEachRun(
        x0, x1,
        [st, value, passes](int32_t x, int m) {
          const uint64_t equal = StencilEqualBits(st + x, m, value);
          return passes ? equal : ~equal & LowBits(m);
        },
        draw);
    return;
  }
  ForEachRun(
      x0, x1, [st, &ctx](int32_t x, int m) { return StencilTableBits(st + x, m, ctx.stencilPass); }, draw);
}

// The depth test fails everywhere (a mask drawn into the stencil only): each
// pixel's stencil takes the value of its stencil-fail or depth-fail
// operation; no colour is worked out.
static void StencilOnlySpan(const DrawContext& ctx, const Triangle&, int32_t y, int32_t x0, int32_t x1) {
  uint8_t* st = ctx.depthStencil->stencil + intptr_t(y) * ctx.depthStencil->stencilPitch;
  if (ctx.stencilConstant >= 0) {
    std::memset(st + x0, ctx.stencilConstant, size_t(x1 - x0));
    return;
  }
  for (int32_t x = x0; x < x1; ++x) {
    const uint8_t s = st[x];
    st[x] = ctx.stencilPass[s] ? ctx.stencilAfter[1][s] : ctx.stencilAfter[0][s];
  }
}

void FillStencilRows(const DrawContext& ctx, int32_t top, int32_t bottom, int32_t left, int32_t right) {
  const uint8_t value = uint8_t(ctx.stencilConstant);
  const int32_t n = right - left;
  uint8_t* row = ctx.depthStencil->stencil + intptr_t(top) * ctx.depthStencil->stencilPitch + left;
  const intptr_t pitch = ctx.depthStencil->stencilPitch;
  // A mask band's rows: two stores each, overlapping in the middle, for a
  // band up to 32 pixels wide.
  const auto twoStores = [&](auto word) {
    using Word = decltype(word);
    for (int32_t y = top; y < bottom; ++y, row += pitch) {
      std::memcpy(row, &word, sizeof(Word));
      std::memcpy(row + n - int32_t(sizeof(Word)), &word, sizeof(Word));
    }
  };
#if defined(__SSE2__)
  if (n >= 16 && n <= 32) return twoStores(_mm_set1_epi8(char(value)));
#endif
  if (n >= 8 && n <= 16) return twoStores(uint64_t(value) * 0x0101010101010101ull);
  if (n >= 4 && n <= 8) return twoStores(uint32_t(value) * 0x01010101u);
  if (n >= 2 && n <= 4) return twoStores(uint16_t(value * 0x0101u));
  for (int32_t y = top; y < bottom; ++y, row += pitch) std::memset(row, value, size_t(n));
}

// Fills in what the stencil routines may take as given for this draw.
static void ClassifyStencil(DrawContext& ctx) {
  ctx.stencilConstant = -1;
  ctx.stencilSplitValue = -1;
  // Both loops run over every entry without a branch, so they are done a
  // vector of entries at a time.
  if (ctx.stencilOnly) {
    const uint8_t first = ctx.stencilPass[0] ? ctx.stencilAfter[1][0] : ctx.stencilAfter[0][0];
    uint8_t differ = 0;
    for (int s = 0; s < 256; ++s)
      differ |= uint8_t((ctx.stencilPass[s] ? ctx.stencilAfter[1][s] : ctx.stencilAfter[0][s]) ^ first);
    if (differ == 0) ctx.stencilConstant = first;
  }
  if (ctx.stencilReadOnly) {
    int passing = 0;
    for (int s = 0; s < 256; ++s) passing += ctx.stencilPass[s] != 0;
    // The one value that passes, or the one that fails.
    const auto find = [&ctx](bool passes) {
      int s = 0;
      while (s < 255 && (ctx.stencilPass[s] != 0) != passes) ++s;
      return s;
    };
    if (passing == 1) ctx.stencilSplitValue = find(true), ctx.stencilSplitPasses = true;
    if (passing == 255) ctx.stencilSplitValue = find(false), ctx.stencilSplitPasses = false;
  }
}

SpanFn ChooseFastSpan(DrawContext& ctx) {
  ClassifyStencil(ctx);
  if (ctx.stencilOnly) {
    ctx.stencilFill = ctx.stencilConstant >= 0;
    return &StencilOnlySpan;
  }
  const DrawState& st = *ctx.state;
  const bool target32 = st.target.format == Format::A8R8G8B8 || st.target.format == Format::X8R8G8B8;
  const bool texture32 = ctx.haveTexture && (ctx.texture.format == Format::A8R8G8B8 ||
                                             ctx.texture.format == Format::X8R8G8B8);
  if (!target32 || !texture32 || ctx.alphaTest || (ctx.depthStencilTest && !ctx.stencilReadOnly)) return nullptr;
  if ((ctx.texture.width > 0 && (reinterpret_cast<uintptr_t>(ctx.texture.bits) & 3) != 0) ||
      (ctx.texture.pitch & 3) != 0 || (reinterpret_cast<uintptr_t>(ctx.target.bits) & 3) != 0 ||
      (ctx.target.pitch & 3) != 0)
    return nullptr;
  if (ctx.writeMask != 0xFFFFFFFFu && !(ctx.targetX8 && ctx.writeMask == 0x00FFFFFFu)) return nullptr;

  // Colour: the texel, or the texel times a white diffuse colour.
  const TextureStage& ts = st.stage;
  const auto is = [](TextureArg a, TextureArg want) {
    return a == want || (want == TextureArg::Diffuse && a == TextureArg::Current);
  };
  const bool modulate = [&](TextureArg a1, TextureArg a2) {
    return (is(a1, TextureArg::Texture) && is(a2, TextureArg::Diffuse)) ||
           (is(a1, TextureArg::Diffuse) && is(a2, TextureArg::Texture));
  }(ts.colorArg1, ts.colorArg2);
  if (ts.colorOp == TextureOp::Modulate && modulate) ctx.fastNeedsWhite = true;
  else if (ts.colorOp == TextureOp::SelectArg1 && ts.colorArg1 == TextureArg::Texture) ctx.fastNeedsWhite = false;
  else if (ts.colorOp == TextureOp::SelectArg2 && ts.colorArg2 == TextureArg::Texture) ctx.fastNeedsWhite = false;
  else return nullptr;
  // Alpha: the texel's, or the texel's times the diffuse alpha.
  const bool alphaModulate = (is(ts.alphaArg1, TextureArg::Texture) && is(ts.alphaArg2, TextureArg::Diffuse)) ||
                             (is(ts.alphaArg1, TextureArg::Diffuse) && is(ts.alphaArg2, TextureArg::Texture));
  if (ts.alphaOp == TextureOp::Modulate && alphaModulate) ctx.fastDiffuseAlpha = true;
  else if (ts.alphaOp == TextureOp::SelectArg1 && ts.alphaArg1 == TextureArg::Texture) ctx.fastDiffuseAlpha = false;
  else if (ts.alphaOp == TextureOp::SelectArg2 && ts.alphaArg2 == TextureArg::Texture) ctx.fastDiffuseAlpha = false;
  else return nullptr;

  const BlendState& b = st.blend;
  if (b.enable) {
    const bool srcOver = (b.src == Blend::SrcAlpha && b.dest == Blend::InvSrcAlpha && b.op == BlendOp::Add) ||
                         b.src == Blend::BothSrcAlpha;
    if (!srcOver) return nullptr;
    // Alpha blended apart with other factors matters only where alpha is kept.
    if (b.separateAlpha && !ctx.targetX8 &&
        !(b.srcAlpha == Blend::SrcAlpha && b.destAlpha == Blend::InvSrcAlpha && b.opAlpha == BlendOp::Add))
      return nullptr;
    if (b.src == Blend::BothSrcAlpha && b.op != BlendOp::Add) return nullptr;
    ctx.fastBlend = true;
  } else {
    ctx.fastBlend = false;
  }
  ctx.textureX8 = ctx.texture.format == Format::X8R8G8B8;
  return &CopySpan;
}

}  // namespace winport::raster::detail
