// The wide loops of the fast span routine with AVX2 when the processor has
// it (chosen at run time): the filtered row four pixels at a time, texels
// one-to-one eight at a time. The arithmetic gives the same integers as the
// SSE2 loops (products rounded the same way), so the bytes agree.
#include "fast_wide.h"

#include <atomic>

#include "internal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace winport::raster {
namespace internal {
namespace {
std::atomic<bool> wideOff{false};
}
void UseWideVectorLoops(bool on) { wideOff.store(!on, std::memory_order_relaxed); }
}  // namespace internal

namespace detail {

#if defined(__x86_64__)

bool WideLoops() {
  static const bool cpu = __builtin_cpu_supports("avx2");
  return cpu && !internal::wideOff.load(std::memory_order_relaxed);
}

namespace {

__attribute__((target("avx2"))) inline __m256i Pair(const uint8_t* row, intptr_t a, intptr_t b, intptr_t c,
                                                    intptr_t d) {
  const __m128i lo = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + a))), reinterpret_cast<const double*>(row + b)));
  const __m128i hi = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c))), reinterpret_cast<const double*>(row + d)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// x / 255 rounded to nearest in every 16-bit lane, for x + 128 given (up
// to 255 * 255 + 128): (v + (v >> 8)) >> 8 is exactly the high half of
// v * 257, one multiply instead of three steps.
__attribute__((target("avx2"))) inline __m256i Div255Biased(__m256i v) {
  return _mm256_mulhi_epu16(v, _mm256_set1_epi16(257));
}

// (top * (256 - fy) + bottom * fy + 128) >> 8 in every 16-bit lane.
__attribute__((target("avx2"))) inline __m256i Column(__m256i t, __m256i b, __m256i wy0, __m256i wy1) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, wy0), _mm256_mullo_epi16(b, wy1)),
                       _mm256_set1_epi16(128)),
      8);
}

}  // namespace

__attribute__((target("avx2"))) int FilterAlongRowWide(uint32_t* dst, const uint8_t* row0, const uint8_t* row1,
                                                       int64_t cu, int64_t du, uint32_t fy, int n, uint32_t da,
                                                       bool blend, uint32_t force, uint32_t fill) {
  const __m256i zero = _mm256_setzero_si256(), forceV = _mm256_set1_epi32(int32_t(force));
  const __m256i c128 = _mm256_set1_epi16(128), c255 = _mm256_set1_epi16(255), c256 = _mm256_set1_epi16(256);
  const __m256i wy0 = _mm256_set1_epi16(int16_t(256 - fy)), wy1 = _mm256_set1_epi16(int16_t(fy));
  const __m256i daMul = _mm256_set_epi16(int16_t(da), 255, 255, 255, int16_t(da), 255, 255, 255, int16_t(da), 255,
                                         255, 255, int16_t(da), 255, 255, 255);
  const __m256i alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u)), fillV = _mm256_set1_epi32(int32_t(fill));
  const bool transparentSkips = blend && force == 0;
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    // Pixels A B C D; texel pairs [A B | C D] of the top and bottom rows.
    const int64_t cA = cu + int64_t(uint64_t(k) * uint64_t(du)), cB = cA + du, cC = cB + du, cD = cC + du;
    const intptr_t iA = intptr_t(cA >> 32) * 4, iB = intptr_t(cB >> 32) * 4, iC = intptr_t(cC >> 32) * 4,
                   iD = intptr_t(cD >> 32) * 4;
    const __m256i top = _mm256_or_si256(Pair(row0, iA, iB, iC, iD), forceV);
    const __m256i bottom = _mm256_or_si256(Pair(row1, iA, iB, iC, iD), forceV);
    if (transparentSkips && _mm256_testz_si256(_mm256_or_si256(top, bottom), alphaMask)) {
      if (fill)
        for (int j = 0; j < 4; ++j) dst[k + j] |= fill;
      continue;
    }
    const __m256i colAC = Column(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero), wy0, wy1);
    const __m256i colBD = Column(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero), wy0, wy1);
    const __m256i left = _mm256_unpacklo_epi64(colAC, colBD), right = _mm256_unpackhi_epi64(colAC, colBD);
    constexpr uint64_t kSpread = 0x0001000100010001ull;
    const __m256i fx = _mm256_set_epi64x(int64_t(uint64_t((cD >> 24) & 255) * kSpread),
                                         int64_t(uint64_t((cC >> 24) & 255) * kSpread),
                                         int64_t(uint64_t((cB >> 24) & 255) * kSpread),
                                         int64_t(uint64_t((cA >> 24) & 255) * kSpread));
    __m256i h = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(left, _mm256_sub_epi16(c256, fx)), _mm256_mullo_epi16(right, fx)), c128);
    h = _mm256_srli_epi16(h, 8);
    if (da != 255) {
      h = Div255Biased(_mm256_add_epi16(_mm256_mullo_epi16(h, daMul), c128));
    }
    __m128i* out = reinterpret_cast<__m128i*>(dst + k);
    const bool opaque = da == 255 && _mm256_testc_si256(_mm256_and_si256(top, bottom), alphaMask);
    if (blend && !opaque) {
      const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(out));
      const __m256i al = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(h, 0xFF), 0xFF);
      h = Div255Biased(_mm256_add_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(h, al), _mm256_mullo_epi16(d, _mm256_sub_epi16(c255, al))), c128));
    }
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(h, h), 0x08);  // [A B C D]
    _mm_storeu_si128(out, _mm_or_si128(_mm256_castsi256_si128(packed), _mm256_castsi256_si128(fillV)));
  }
  return k;
}

namespace {

// Source-over of eight pixels: (s * a + d * (255 - a)) / 255 in every
// channel, alpha included, with `alpha` the source alpha in all four bytes
// of its pixel. The channels are taken as signed (c - 128) so one
// multiply-add of byte pairs forms a * (s - 128) + (255 - a) * (d - 128),
// which is s * a + d * (255 - a) - 255 * 128 and within 16 signed bits;
// adding 255 * 128 + 128 back gives the same biased sum as before.
__attribute__((target("avx2"))) inline __m256i Over(__m256i s, __m256i alpha, __m256i d) {
  const __m256i flip = _mm256_set1_epi8(char(0x80));
  const __m256i sb = _mm256_xor_si256(s, flip), db = _mm256_xor_si256(d, flip);
  const __m256i inv = _mm256_xor_si256(alpha, _mm256_set1_epi8(char(0xFF)));
  const __m256i back = _mm256_set1_epi16(int16_t(-32768));  // 255 * 128 + 128, modulo 2^16
  const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(alpha, inv), _mm256_unpacklo_epi8(sb, db));
  const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(alpha, inv), _mm256_unpackhi_epi8(sb, db));
  return _mm256_packus_epi16(Div255Biased(_mm256_add_epi16(lo, back)), Div255Biased(_mm256_add_epi16(hi, back)));
}

// The same with one alpha for every pixel, its pair (a, 255 - a) already in
// every other byte of `pair`: the texels of an X8 texture under a diffuse
// alpha below 255. The same products and sums, so the same bytes.
__attribute__((target("avx2"))) inline __m256i OverPair(__m256i s, __m256i pair, __m256i d) {
  const __m256i flip = _mm256_set1_epi8(char(0x80));
  const __m256i sb = _mm256_xor_si256(s, flip), db = _mm256_xor_si256(d, flip);
  const __m256i back = _mm256_set1_epi16(int16_t(-32768));
  const __m256i lo = _mm256_maddubs_epi16(pair, _mm256_unpacklo_epi8(sb, db));
  const __m256i hi = _mm256_maddubs_epi16(pair, _mm256_unpackhi_epi8(sb, db));
  return _mm256_packus_epi16(Div255Biased(_mm256_add_epi16(lo, back)), Div255Biased(_mm256_add_epi16(hi, back)));
}

// Constants of the Apply loops.
struct ApplyConstants {
  __m256i force, fill, alphaMask, da, c128, spread3, spread0;
  __m256i daHigh, daPair;  // the diffuse alpha as a texel's alpha byte; (da, 255 - da) in byte pairs
};

__attribute__((target("avx2"))) inline ApplyConstants MakeApplyConstants(uint32_t da, uint32_t force, uint32_t fill) {
  ApplyConstants c;
  c.force = _mm256_set1_epi32(int32_t(force));
  c.fill = _mm256_set1_epi32(int32_t(fill));
  c.alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u));
  c.da = _mm256_set1_epi32(int32_t(da));
  c.c128 = _mm256_set1_epi32(128);
  // Byte 3 (the texel's alpha) or byte 0 (a scaled alpha) into all four bytes of its pixel.
  c.spread3 = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7, 7, 11,
                               11, 11, 11, 15, 15, 15, 15);
  c.spread0 = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8,
                               8, 12, 12, 12, 12);
  c.daHigh = _mm256_set1_epi32(int32_t(da << 24));
  c.daPair = _mm256_set1_epi16(int16_t((255 - da) << 8 | da));
  return c;
}

// How the new pixels are worked out: kScale when the diffuse alpha (below
// 255) scales the texels' alpha, kBlend for source-over (else a copy), and
// kOpaque when every texel is opaque (an X8 texture), so with kScale every
// pixel's alpha is the diffuse alpha itself: 255 * da / 255, rounded, is da.
template <bool kScale, bool kBlend, bool kOpaque>
struct ApplyKind {
  static constexpr bool scale = kScale, blend = kBlend, opaque = kOpaque;
};

// The new pixels for texels s (the texture's forced bits already in) over
// target pixels d (d unused for a copy). Every lane is worked out alone, so
// a lane gets the same bytes whatever its neighbours are, and the shortcuts
// of the loops below (clear texels keep the target, opaque unscaled ones
// replace it) give the bytes this arithmetic gives.
template <typename K>
__attribute__((target("avx2"))) inline __m256i ApplyPixels(const ApplyConstants& c, __m256i s, __m256i d) {
  if (K::scale && K::opaque) {
    s = _mm256_or_si256(_mm256_andnot_si256(c.alphaMask, s), c.daHigh);
    if (K::blend) s = OverPair(s, c.daPair, d);
    return _mm256_or_si256(s, c.fill);
  }
  __m256i alpha;
  if (K::scale) {
    // Alpha times the diffuse alpha, rounded: (a * da + 128) / 255 as above.
    const __m256i x = _mm256_add_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(s, 24), c.da), c.c128);
    alpha = _mm256_shuffle_epi8(Div255Biased(x), c.spread0);
    s = _mm256_blendv_epi8(s, alpha, c.alphaMask);
  } else {
    alpha = _mm256_shuffle_epi8(s, c.spread3);
  }
  if (K::blend) s = Over(s, alpha, d);
  return _mm256_or_si256(s, c.fill);
}

// One whole group of eight pixels as Apply draws it.
template <typename K>
__attribute__((target("avx2"))) inline void ApplyGroup(const ApplyConstants& c, bool mayBeClear, uint32_t fill,
                                                       uint32_t* dst, const uint32_t* tex) {
  const __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex)), c.force);
  __m256i* out = reinterpret_cast<__m256i*>(dst);
  // Eight transparent texels (transparent after any scaling too) leave
  // the target as it is; eight opaque ones unscaled, or a copy, replace
  // it: the bytes the arithmetic gives.
  if (K::blend && mayBeClear && _mm256_testz_si256(s, c.alphaMask)) {
    if (fill) _mm256_storeu_si256(out, _mm256_or_si256(_mm256_loadu_si256(out), c.fill));
    return;
  }
  if (!K::scale && (!K::blend || _mm256_testc_si256(s, c.alphaMask))) {
    _mm256_storeu_si256(out, _mm256_or_si256(s, c.fill));
    return;
  }
  const __m256i d = K::blend ? _mm256_loadu_si256(out) : _mm256_setzero_si256();
  _mm256_storeu_si256(out, ApplyPixels<K>(c, s, d));
}

// Apply in groups of eight pixels, the last group partial (masked loads
// and stores).
template <typename K>
__attribute__((target("avx2"))) void ApplyGroups(uint32_t* dst, const uint32_t* tex, int n, uint32_t da,
                                                 uint32_t force, uint32_t fill) {
  const ApplyConstants c = MakeApplyConstants(da, force, fill);
  const bool mayBeClear = force == 0;
  int k = 0;
  for (; k + 8 <= n; k += 8) ApplyGroup<K>(c, mayBeClear, fill, dst + k, tex + k);
  if (k < n && n >= 8 && !K::scale) {
    // The last eight pixels, overlapping ones already drawn: when all their
    // texels are opaque (or it is a copy) those get the same bytes again.
    const __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex + n - 8)), c.force);
    if (!K::blend || _mm256_testc_si256(s, c.alphaMask)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), _mm256_or_si256(s, c.fill));
      return;
    }
  }
  if (k < n) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int* out = reinterpret_cast<int*>(dst + k);
    const __m256i s = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(tex + k), mask), c.force);
    // As above, over the pixels of the group only: transparent ones (the
    // lanes past the end read as 0) leave the target, opaque ones replace it.
    if (K::blend && mayBeClear && _mm256_testz_si256(s, c.alphaMask)) {
      if (fill) _mm256_maskstore_epi32(out, mask, _mm256_or_si256(_mm256_maskload_epi32(out, mask), c.fill));
      return;
    }
    const __m256i past = _mm256_andnot_si256(mask, c.alphaMask);
    if (!K::scale && K::blend && _mm256_testc_si256(_mm256_or_si256(s, past), c.alphaMask)) {
      _mm256_maskstore_epi32(out, mask, _mm256_or_si256(s, c.fill));
      return;
    }
    const __m256i d = K::blend ? _mm256_maskload_epi32(out, mask) : _mm256_setzero_si256();
    _mm256_maskstore_epi32(out, mask, ApplyPixels<K>(c, s, d));
  }
}

// A group of eight pixels whose pass bytes (0xFF where the pixel is drawn)
// are the low 8 of `pass`: every lane worked out, only the passing ones
// written, the others written back as they were.
template <typename K>
__attribute__((target("avx2"))) inline void MixedGroup(const ApplyConstants& c, uint32_t* dst, const uint32_t* tex,
                                                       __m128i pass) {
  const __m256i mask = _mm256_cvtepi8_epi32(pass);
  __m256i* out = reinterpret_cast<__m256i*>(dst);
  const __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex)), c.force);
  const __m256i d = _mm256_loadu_si256(out);
  // Opaque texels unscaled, or a copy, replace the target as in a whole
  // group.
  const __m256i drawn = !K::scale && (!K::blend || _mm256_testc_si256(s, c.alphaMask)) ? _mm256_or_si256(s, c.fill)
                                                                                       : ApplyPixels<K>(c, s, d);
  _mm256_storeu_si256(out, _mm256_blendv_epi8(d, drawn, mask));
}

// Apply over the pixels whose stencil byte is `value` (passes) or is not
// (!passes), eight at a time: a group that all pass is drawn as Apply
// draws it, one that none pass is not touched, and in a mixed one every
// lane is worked out and only the passing ones are written. The stencil is
// read 32 bytes at a time, so a block of 32 pixels that all pass or all
// fail is decided at once.
template <typename K>
__attribute__((target("avx2"))) void ApplyGroupsWhere(uint32_t* dst, const uint32_t* tex, const uint8_t* st, int n,
                                                      uint8_t value, bool passes, uint32_t da, uint32_t force,
                                                      uint32_t fill, intptr_t prefetch) {
  const ApplyConstants c = MakeApplyConstants(da, force, fill);
  const bool mayBeClear = force == 0;
  const __m128i v = _mm_set1_epi8(char(value)), flip = _mm_set1_epi8(char(passes ? 0 : 0xFF));
  // The pass bytes of 8 stencil bytes: 0xFF where the pixel is drawn.
  const auto passBytes = [&](__m128i bytes) { return _mm_xor_si128(_mm_cmpeq_epi8(bytes, v), flip); };
  const auto mixed = [&](int at, __m128i pass) { MixedGroup<K>(c, dst + at, tex + at, pass); };
  const auto ahead = [&](int at) {
    if (prefetch != 0) __builtin_prefetch(reinterpret_cast<const uint8_t*>(tex + at) + prefetch);
  };
  const __m256i v32 = _mm256_set1_epi8(char(value)), flip32 = _mm256_set1_epi8(char(passes ? 0 : 0xFF));
  int k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i pass =
        _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(st + k)), v32), flip32);
    const uint32_t bits = uint32_t(_mm256_movemask_epi8(pass));
    if (bits == 0) continue;
    ahead(k);
    ahead(k + 16);
    if (bits == 0xFFFFFFFFu) {
      for (int g = 0; g < 32; g += 8) ApplyGroup<K>(c, mayBeClear, fill, dst + k + g, tex + k + g);
      continue;
    }
    const __m128i lo = _mm256_castsi256_si128(pass), hi = _mm256_extracti128_si256(pass, 1);
    const __m128i groups[4] = {lo, _mm_srli_si128(lo, 8), hi, _mm_srli_si128(hi, 8)};
    for (int g = 0; g < 4; ++g) {
      const uint32_t groupBits = (bits >> (8 * g)) & 0xFFu;
      if (groupBits == 0xFFu) ApplyGroup<K>(c, mayBeClear, fill, dst + k + 8 * g, tex + k + 8 * g);
      else if (groupBits != 0) mixed(k + 8 * g, groups[g]);
    }
  }
  for (; k + 8 <= n; k += 8) {
    const __m128i pass = passBytes(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(st + k)));
    const int bits = _mm_movemask_epi8(pass) & 0xFF;
    if (bits == 0) continue;
    ahead(k);
    if (bits == 0xFF) ApplyGroup<K>(c, mayBeClear, fill, dst + k, tex + k);
    else mixed(k, pass);
  }
  if (k < n) {
    // The last partial group: only its stencil bytes, texels and pixels are read.
    uint64_t bytes = 0;
    for (int i = 0; i < n - k; ++i) bytes |= uint64_t(st[k + i]) << (8 * i);
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i mask =
        _mm256_and_si256(_mm256_cvtepi8_epi32(passBytes(_mm_cvtsi64_si128(int64_t(bytes)))), inside);
    if (_mm256_testz_si256(mask, mask)) return;
    int* out = reinterpret_cast<int*>(dst + k);
    const __m256i s = _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(tex + k), mask), c.force);
    const __m256i d = _mm256_maskload_epi32(out, mask);
    _mm256_maskstore_epi32(out, mask, ApplyPixels<K>(c, s, d));
  }
}

// Calls fn with the ApplyKind of a draw.
template <typename Fn>
void WithApplyKind(uint32_t da, bool blend, uint32_t force, Fn fn) {
  const bool opaque = (force & 0xFF000000u) == 0xFF000000u;
  if (da != 255) {
    if (opaque) {
      if (blend) fn(ApplyKind<true, true, true>{});
      else fn(ApplyKind<true, false, true>{});
    } else {
      if (blend) fn(ApplyKind<true, true, false>{});
      else fn(ApplyKind<true, false, false>{});
    }
  } else {
    if (blend) fn(ApplyKind<false, true, false>{});
    else fn(ApplyKind<false, false, false>{});
  }
}

}  // namespace

int ApplyWide(uint32_t* dst, const uint32_t* tex, int n, uint32_t da, bool blend, uint32_t force, uint32_t fill) {
  if (n <= 0) return 0;
  WithApplyKind(da, blend, force, [&](auto kind) { ApplyGroups<decltype(kind)>(dst, tex, n, da, force, fill); });
  return n;
}

int ApplyWideWhere(uint32_t* dst, const uint32_t* tex, const uint8_t* stencil, int n, uint8_t value, bool passes,
                   uint32_t da, bool blend, uint32_t force, uint32_t fill, intptr_t prefetch) {
  if (n <= 0) return 0;
  WithApplyKind(da, blend, force, [&](auto kind) {
    ApplyGroupsWhere<decltype(kind)>(dst, tex, stencil, n, value, passes, da, force, fill, prefetch);
  });
  return n;
}

#else

bool WideLoops() { return false; }
int FilterAlongRowWide(uint32_t*, const uint8_t*, const uint8_t*, int64_t, int64_t, uint32_t, int, uint32_t, bool,
                       uint32_t, uint32_t) {
  return 0;
}
int ApplyWide(uint32_t*, const uint32_t*, int, uint32_t, bool, uint32_t, uint32_t) { return 0; }
int ApplyWideWhere(uint32_t*, const uint32_t*, const uint8_t*, int, uint8_t, bool, uint32_t, bool, uint32_t,
                   uint32_t, intptr_t) {
  return 0;
}

#endif

}  // namespace detail
}  // namespace winport::raster
