// The filtered row of the fast span routine, four pixels at a time with
// AVX2 when the processor has it (chosen at run time; the arithmetic is the
// same integer arithmetic as the two-pixel SSE2 loop, so the bytes agree).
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
      const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(h, daMul), c128);
      h = _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
    }
    __m128i* out = reinterpret_cast<__m128i*>(dst + k);
    const bool opaque = da == 255 && _mm256_testc_si256(_mm256_and_si256(top, bottom), alphaMask);
    if (blend && !opaque) {
      const __m256i d = _mm256_cvtepu8_epi16(_mm_loadu_si128(out));
      const __m256i al = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(h, 0xFF), 0xFF);
      const __m256i x = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(h, al), _mm256_mullo_epi16(d, _mm256_sub_epi16(c255, al))), c128);
      h = _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
    }
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(h, h), 0x08);  // [A B C D]
    _mm_storeu_si128(out, _mm_or_si128(_mm256_castsi256_si128(packed), _mm256_castsi256_si128(fillV)));
  }
  return k;
}

__attribute__((target("avx2"))) int ApplyWide(uint32_t* dst, const uint32_t* tex, int n, uint32_t da, bool blend,
                                              uint32_t force, uint32_t fill) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i forceV = _mm256_set1_epi32(int32_t(force)), fillV = _mm256_set1_epi32(int32_t(fill));
  const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF), c255_32 = _mm256_set1_epi32(255);
  const __m256i c128_32 = _mm256_set1_epi32(128), c128 = _mm256_set1_epi16(128), c255 = _mm256_set1_epi16(255);
  const __m256i daV = _mm256_set1_epi32(int32_t(da));
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex + k)), forceV);
    if (da != 255) {
      __m256i x = _mm256_add_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(s, 24), daV), c128_32);
      x = _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 8)), 8);
      s = _mm256_or_si256(_mm256_and_si256(s, rgbMask), _mm256_slli_epi32(x, 24));
    }
    __m256i* out = reinterpret_cast<__m256i*>(dst + k);
    const __m256i sa = _mm256_srli_epi32(s, 24);
    if (!blend || _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, c255_32)) == -1) {
      _mm256_storeu_si256(out, _mm256_or_si256(s, fillV));
      continue;
    }
    const __m256i d = _mm256_loadu_si256(out);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero)) == -1) {
      if (fill) _mm256_storeu_si256(out, _mm256_or_si256(d, fillV));
      continue;
    }
    const __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    const __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    const __m256i al = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sl, 0xFF), 0xFF);
    const __m256i ah = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sh, 0xFF), 0xFF);
    __m256i xl = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(sl, al), _mm256_mullo_epi16(dl, _mm256_sub_epi16(c255, al))), c128);
    __m256i xh = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(sh, ah), _mm256_mullo_epi16(dh, _mm256_sub_epi16(c255, ah))), c128);
    xl = _mm256_srli_epi16(_mm256_add_epi16(xl, _mm256_srli_epi16(xl, 8)), 8);
    xh = _mm256_srli_epi16(_mm256_add_epi16(xh, _mm256_srli_epi16(xh, 8)), 8);
    _mm256_storeu_si256(out, _mm256_or_si256(_mm256_packus_epi16(xl, xh), fillV));
  }
  return k;
}

#else

bool WideLoops() { return false; }
int FilterAlongRowWide(uint32_t*, const uint8_t*, const uint8_t*, int64_t, int64_t, uint32_t, int, uint32_t, bool,
                       uint32_t, uint32_t) {
  return 0;
}
int ApplyWide(uint32_t*, const uint32_t*, int, uint32_t, bool, uint32_t, uint32_t) { return 0; }

#endif

}  // namespace detail
}  // namespace winport::raster
