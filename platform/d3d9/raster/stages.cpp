// Stage routines of the general pipeline: texture addressing and fetch,
// stage operations, depth and stencil, blend factors and operations.
#include "stages.h"

#include <algorithm>

#include "filter.h"

namespace winport::raster::detail {
namespace {

// ---- comparisons

template <Compare C>
inline bool Cmp(uint32_t a, uint32_t b) {
  // Operand order matters: the depth test passes the new depth as a and the stored one as b, so
  // Less lets nearer pixels through. The choice is made at compile time and costs the pixel loops
  // no branch.
  if constexpr (C == Compare::Never) return false;
  else if constexpr (C == Compare::Less) return a < b;
  else if constexpr (C == Compare::Equal) return a == b;
  else if constexpr (C == Compare::LessEqual) return a <= b;
  else if constexpr (C == Compare::Greater) return a > b;
  else if constexpr (C == Compare::NotEqual) return a != b;
  else if constexpr (C == Compare::GreaterEqual) return a >= b;
  else return true;
}

// ---- texture addressing: texel indices (-1: the border colour) and the
// 8-bit fraction toward the second texel of a linear pair.

template <Address M>
inline int32_t Wrapped(int64_t i, int32_t size) {
  if constexpr (M == Address::Mirror) {
    // The unsigned compare rejects negative indices too, as they turn into huge values, so one
    // test covers both ends and spares the division.
    if (uint64_t(i) < uint64_t(size)) return int32_t(i);
    // The pattern repeats every 2 * size texels, its second half reversed. With size 4, index 5
    // gives 8 - 1 - 5 = 2, and index -1 becomes 7 and then 0, so the edge texel appears twice in a
    // row.
    int64_t p = i % (2 * int64_t(size));
    if (p < 0) p += 2 * int64_t(size);
    return int32_t(p < size ? p : 2 * int64_t(size) - 1 - p);
  } else if constexpr (M == Address::Clamp) {
    return int32_t(std::clamp<int64_t>(i, 0, size - 1));
  } else if constexpr (M == Address::Border) {
    // Texel turns the -1 into the border colour instead of reading the surface.
    return (i < 0 || i >= size) ? -1 : int32_t(i);
  } else if constexpr (M == Address::MirrorOnce) {
    // One reflection about the left edge, then a clamp: -1 gives 0 and -3 gives 2, while anything
    // past the far end stays on the last texel.
    const int64_t j = i < 0 ? -1 - i : i;
    return int32_t(std::min<int64_t>(j, size - 1));
  } else {
    if (uint64_t(i) < uint64_t(size)) return int32_t(i);  // inside: no division
    // The remainder keeps the sign of i, so a negative one is moved up by size: with size 4, -1
    // becomes 3.
    int64_t p = i % size;
    if (p < 0) p += size;
    return int32_t(p);
  }
}

template <Address M>
void AddressOf(const int64_t* coord, int n, int32_t size, bool linear, int32_t* i0, int32_t* i1, uint8_t* frac) {
  if (linear) {
    for (int k = 0; k < n; ++k) {
      // Half a texel is taken off so that the whole part names the left or upper texel of the
      // pair. Coordinate 2.25 becomes 1.75: texel 1 with fraction 192 of 256. The shift rounds
      // down, so 0.25 gives texel -1, also with fraction 192, and the address mode then decides
      // what -1 means.
      const int64_t c = coord[k] - (int64_t(1) << 31);  // texel centres at .5
      const int64_t i = c >> 32;
      frac[k] = uint8_t(c >> 24);
      // Each neighbour is wrapped by itself, because a pair may straddle the edge: in Wrap mode
      // with size 4, index 3 pairs with 0.
      i0[k] = Wrapped<M>(i, size);
      i1[k] = Wrapped<M>(i + 1, size);
    }
  } else {
    for (int k = 0; k < n; ++k) {
      i0[k] = Wrapped<M>(coord[k] >> 32, size);
      // Point sampling has no second texel; the outputs are filled all the same, so the arrays
      // hold defined values whichever fetch follows.
      i1[k] = i0[k];
      frac[k] = 0;
    }
  }
}

template <typename Fmt>
inline uint32_t Texel(const DrawContext& ctx, int32_t i, int32_t j) {
  // One index outside is enough for the border colour, and the test has to come before the address
  // is formed from a -1.
  if (i < 0 || j < 0) return ctx.borderColor;
  return Fmt::Read(RowOf(ctx.texture, j) + intptr_t(i) * Fmt::kBytes);
}

template <typename Fmt, bool kLinear>
void FetchOf(const DrawContext& ctx, int n, const int32_t* i0, const int32_t* i1, const uint8_t* fx, const int32_t* j0,
             const int32_t* j1, const uint8_t* fy, uint32_t* out) {
  for (int k = 0; k < n; ++k) {
    if constexpr (kLinear) {
      // The order is upper left, upper right, lower left, lower right, to match fx across and fy
      // down.
      out[k] = Bilinear(Texel<Fmt>(ctx, i0[k], j0[k]), Texel<Fmt>(ctx, i1[k], j0[k]), Texel<Fmt>(ctx, i0[k], j1[k]),
                        Texel<Fmt>(ctx, i1[k], j1[k]), fx[k], fy[k]);
    } else {
      out[k] = Texel<Fmt>(ctx, i0[k], j0[k]);
    }
  }
}

// ---- texture stage operations, on all four channels

template <TextureOp Op>
inline uint32_t Channel(uint32_t a, uint32_t b) {
  // Modulate2X and 4X round the product first and shift afterwards, then saturate: 200 and 200
  // give 157, doubled to 314 and held at 255. The limit also keeps a channel from spilling into
  // its neighbour when CombineOf packs the bytes.
  if constexpr (Op == TextureOp::SelectArg1) return a;
  else if constexpr (Op == TextureOp::SelectArg2) return b;
  else if constexpr (Op == TextureOp::Modulate2X) return std::min<uint32_t>(255, Mul255(a, b) << 1);
  else if constexpr (Op == TextureOp::Modulate4X) return std::min<uint32_t>(255, Mul255(a, b) << 2);
  else if constexpr (Op == TextureOp::Add) return std::min<uint32_t>(255, a + b);
  else return Mul255(a, b);
}

template <TextureOp Op>
void CombineOf(const uint32_t* arg1, const uint32_t* arg2, int n, uint32_t* out) {
  for (int k = 0; k < n; ++k) {
    uint32_t c = 0;
    for (int s = 0; s < 32; s += 8) c |= Channel<Op>((arg1[k] >> s) & 255, (arg2[k] >> s) & 255) << s;
    out[k] = c;
  }
}

// ---- depth and stencil. The stencil test and the new stencil values come
// from tables the context fills per draw (all passing and unchanged when
// the stencil is off).

template <Compare DF, bool kWrite>
void DepthStencilOf(const DrawContext& ctx, uint32_t* depth, uint8_t* stencil, const uint32_t* z, int n,
                    uint8_t* mask) {
  for (int k = 0; k < n; ++k) {
    // A pixel stopped earlier keeps its stencil as well as its depth.
    if (!mask[k]) continue;
    const uint32_t s = stencil[k];
    // The stencil is tested before the depth, and the old value s indexes exactly one of the three
    // result tables: stencil failed, depth failed, or both passed. Failing pixels still store a
    // new stencil, which is why the store stands in every branch.
    if (!ctx.stencilPass[s]) {
      stencil[k] = ctx.stencilAfter[0][s];
      mask[k] = 0;
    } else if (!Cmp<DF>(z[k], depth[k] & 0xFFFFFFu)) {
      stencil[k] = ctx.stencilAfter[1][s];
      mask[k] = 0;
    } else {
      stencil[k] = ctx.stencilAfter[2][s];
      // The word's top byte is carried over. z is OR-ed in unmasked, so it must fit 24 bits;
      // GeneralPart clamps it to that.
      if constexpr (kWrite) depth[k] = (depth[k] & 0xFF000000u) | z[k];
    }
  }
}

// ---- blend factors, one byte per channel (the alpha byte is the factor
// alpha blends with when the colour factors also blend alpha)

inline uint32_t Broadcast(uint32_t v) { return v * 0x01010101u; }

template <Blend F>
inline uint32_t FactorFor(const DrawContext& ctx, uint32_t s, uint32_t d) {
  // Inverting the whole word gives 255 minus each channel, as 0x40 becomes 0xBF. SrcAlphaSat
  // limits the colour factor to the room left in the destination: source alpha 200 over
  // destination alpha 100 gives min(200, 155) = 155, with 255 for alpha.
  if constexpr (F == Blend::Zero) return 0;
  else if constexpr (F == Blend::One) return 0xFFFFFFFFu;
  else if constexpr (F == Blend::SrcColor) return s;
  else if constexpr (F == Blend::InvSrcColor) return ~s;
  else if constexpr (F == Blend::SrcAlpha) return Broadcast(s >> 24);
  else if constexpr (F == Blend::InvSrcAlpha) return Broadcast(255 - (s >> 24));
  else if constexpr (F == Blend::DestAlpha) return Broadcast(d >> 24);
  else if constexpr (F == Blend::InvDestAlpha) return Broadcast(255 - (d >> 24));
  else if constexpr (F == Blend::DestColor) return d;
  else if constexpr (F == Blend::InvDestColor) return ~d;
  else if constexpr (F == Blend::SrcAlphaSat) return 0xFF000000u | (Broadcast(std::min(s >> 24, 255 - (d >> 24))) & 0xFFFFFFu);
  else if constexpr (F == Blend::BlendFactor) return ctx.blendFactor;
  else return ~ctx.blendFactor;  // InvBlendFactor
}

template <Blend F>
void FactorOf(const DrawContext& ctx, const uint32_t* src, const uint32_t* dst, int n, uint32_t* out) {
  for (int k = 0; k < n; ++k) out[k] = FactorFor<F>(ctx, src[k], dst[k]);
}

template <BlendOp O>
inline uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t fs, uint32_t fd) {
  if constexpr (O == BlendOp::Subtract) {
    // The products reach at most 65025 and fit a signed word. A negative difference is cut to 0
    // before Div255, which takes unsigned values: 100 - 200 at full factors gives 0.
    const int32_t x = int32_t(s * fs) - int32_t(d * fd);
    return x > 0 ? Div255(uint32_t(x)) : 0;
  } else if constexpr (O == BlendOp::RevSubtract) {
    const int32_t x = int32_t(d * fd) - int32_t(s * fs);
    return x > 0 ? Div255(uint32_t(x)) : 0;
  } else if constexpr (O == BlendOp::Min) {
    // Min and Max compare the plain channels; the factors take no part.
    return std::min(s, d);
  } else if constexpr (O == BlendOp::Max) {
    return std::max(s, d);
  } else {
    // The sum can reach twice 255 * 255, beyond what Div255 is meant for, so it saturates first.
    // Dividing once also rounds once: 200 * 128 + 100 * 127 = 38300 gives 150.
    return Div255(std::min<uint32_t>(s * fs + d * fd, 255 * 255));
  }
}

template <BlendOp O>
void BlendOpOf(const uint32_t* src, const uint32_t* dst, const uint32_t* fs, const uint32_t* fd, int n,
               uint32_t channelMask, uint32_t* out) {
  for (int k = 0; k < n; ++k) {
    uint32_t c = 0;
    for (int sh = 0; sh < 32; sh += 8)
      c |= BlendChannel<O>((src[k] >> sh) & 255, (dst[k] >> sh) & 255, (fs[k] >> sh) & 255, (fd[k] >> sh) & 255) << sh;
    // Bytes outside channelMask keep what out already held, which lets two calls with different
    // operations build one pixel, colour first and alpha second.
    out[k] = (c & channelMask) | (out[k] & ~channelMask);
  }
}

}  // namespace

// Serves callers that know the comparison only at run time. Always, and any value outside the
// enumeration, passes.
bool Passes(Compare func, uint32_t a, uint32_t b) {
  switch (func) {
    case Compare::Never: return Cmp<Compare::Never>(a, b);
    case Compare::Less: return Cmp<Compare::Less>(a, b);
    case Compare::Equal: return Cmp<Compare::Equal>(a, b);
    case Compare::LessEqual: return Cmp<Compare::LessEqual>(a, b);
    case Compare::Greater: return Cmp<Compare::Greater>(a, b);
    case Compare::NotEqual: return Cmp<Compare::NotEqual>(a, b);
    case Compare::GreaterEqual: return Cmp<Compare::GreaterEqual>(a, b);
    default: return true;
  }
}

AddressFn SelectAddress(Address mode) {
  switch (mode) {
    case Address::Mirror: return &AddressOf<Address::Mirror>;
    case Address::Clamp: return &AddressOf<Address::Clamp>;
    case Address::Border: return &AddressOf<Address::Border>;
    case Address::MirrorOnce: return &AddressOf<Address::MirrorOnce>;
    default: return &AddressOf<Address::Wrap>;
  }
}

// Both fetchers are set together, because the filter is decided for each triangle while the format
// holds for the whole draw.
bool SelectFetch(Format format, FetchFn& point, FetchFn& linear) {
  return WithFormat(format, [&](auto fmt) {
    using Fmt = decltype(fmt);
    point = &FetchOf<Fmt, false>;
    linear = &FetchOf<Fmt, true>;
  });
}

// Disable has no case of its own and comes out as Modulate.
CombineFn SelectCombine(TextureOp op) {
  switch (op) {
    case TextureOp::SelectArg1: return &CombineOf<TextureOp::SelectArg1>;
    case TextureOp::SelectArg2: return &CombineOf<TextureOp::SelectArg2>;
    case TextureOp::Modulate2X: return &CombineOf<TextureOp::Modulate2X>;
    case TextureOp::Modulate4X: return &CombineOf<TextureOp::Modulate4X>;
    case TextureOp::Add: return &CombineOf<TextureOp::Add>;
    default: return &CombineOf<TextureOp::Modulate>;
  }
}

CombineFn SelectArg1() { return &CombineOf<TextureOp::SelectArg1>; }

// Comparison and depth writing are both fixed in the chosen instance, so its loop tests neither.
// With w false the depth words stay as they are, but the stencil is still updated.
DepthStencilFn SelectDepthStencil(Compare f, bool w) {
#define WINPORT_DS_CASE(C) \
  case Compare::C: return w ? &DepthStencilOf<Compare::C, true> : &DepthStencilOf<Compare::C, false>;
  switch (f) {
    WINPORT_DS_CASE(Never)
    WINPORT_DS_CASE(Less)
    WINPORT_DS_CASE(Equal)
    WINPORT_DS_CASE(LessEqual)
    WINPORT_DS_CASE(Greater)
    WINPORT_DS_CASE(NotEqual)
    WINPORT_DS_CASE(GreaterEqual)
    default: return w ? &DepthStencilOf<Compare::Always, true> : &DepthStencilOf<Compare::Always, false>;
  }
#undef WINPORT_DS_CASE
}

// The source flag matters only for factors without a case, such as BothSrcAlpha: One for the
// source and Zero for the destination, which under Add leaves the source colour unchanged.
FactorFn SelectFactor(Blend factor, bool source) {
  switch (factor) {
    case Blend::Zero: return &FactorOf<Blend::Zero>;
    case Blend::One: return &FactorOf<Blend::One>;
    case Blend::SrcColor: return &FactorOf<Blend::SrcColor>;
    case Blend::InvSrcColor: return &FactorOf<Blend::InvSrcColor>;
    case Blend::SrcAlpha: return &FactorOf<Blend::SrcAlpha>;
    case Blend::InvSrcAlpha: return &FactorOf<Blend::InvSrcAlpha>;
    case Blend::DestAlpha: return &FactorOf<Blend::DestAlpha>;
    case Blend::InvDestAlpha: return &FactorOf<Blend::InvDestAlpha>;
    case Blend::DestColor: return &FactorOf<Blend::DestColor>;
    case Blend::InvDestColor: return &FactorOf<Blend::InvDestColor>;
    case Blend::SrcAlphaSat: return &FactorOf<Blend::SrcAlphaSat>;
    case Blend::BlendFactor: return &FactorOf<Blend::BlendFactor>;
    case Blend::InvBlendFactor: return &FactorOf<Blend::InvBlendFactor>;
    default: return source ? &FactorOf<Blend::One> : &FactorOf<Blend::Zero>;
  }
}

BlendOpFn SelectBlendOp(BlendOp op) {
  switch (op) {
    case BlendOp::Subtract: return &BlendOpOf<BlendOp::Subtract>;
    case BlendOp::RevSubtract: return &BlendOpOf<BlendOp::RevSubtract>;
    case BlendOp::Min: return &BlendOpOf<BlendOp::Min>;
    case BlendOp::Max: return &BlendOpOf<BlendOp::Max>;
    default: return &BlendOpOf<BlendOp::Add>;
  }
}

}  // namespace winport::raster::detail
