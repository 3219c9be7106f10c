// The draw context: every choice that depends on a draw's state, made once
// per draw, so no pixel loop tests a state value.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "stages.h"

namespace winport::raster {
namespace internal {
namespace {
std::atomic<bool> generalOnly{false};
}
void UseGeneralPathOnly(bool on) { generalOnly.store(on, std::memory_order_relaxed); }
}  // namespace internal

namespace detail {
namespace {

// Stands in for a missing texture: reads opaque white.
const uint32_t kWhiteTexel = 0xFFFFFFFFu;

// The stencil table that changes no value: entry s is s.
constexpr struct Identity {
  uint8_t values[256];
  constexpr Identity() : values{} {
    for (int s = 0; s < 256; ++s) values[s] = uint8_t(s);
  }
} kIdentityTable;
const uint8_t* const kIdentity = kIdentityTable.values;

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Current is the diffuse colour at stage 0; specular is not carried by the
// vertices and reads as 0.
ArgSource SourceOf(TextureArg arg) {
  switch (arg) {
    case TextureArg::Texture: return ArgSource::Texture;
    case TextureArg::TFactor: return ArgSource::Factor;
    case TextureArg::Specular: return ArgSource::Zero;
    default: return ArgSource::Diffuse;
  }
}

uint8_t StencilAfter(StencilOp op, uint32_t s, uint32_t ref, uint32_t writeMask) {
  uint32_t v;
  switch (op) {
    case StencilOp::Zero: v = 0; break;
    case StencilOp::Replace: v = ref; break;
    case StencilOp::IncrSat: v = std::min<uint32_t>(s + 1, 255); break;
    case StencilOp::DecrSat: v = s ? s - 1 : 0; break;
    case StencilOp::Invert: v = ~s; break;
    case StencilOp::Incr: v = s + 1; break;
    case StencilOp::Decr: v = s - 1; break;
    default: v = s; break;
  }
  return uint8_t(((s & ~writeMask) | (v & writeMask)) & 255);
}

// The tables of a draw's stencil, 256 entries each, with the choice of
// operation made once per table rather than once per entry.
template <StencilOp Op>
void FillAfterOf(uint32_t ref, uint32_t writeMask, uint8_t* out) {
  for (uint32_t s = 0; s < 256; ++s) out[s] = StencilAfter(Op, s, ref, writeMask);
}
void FillAfter(StencilOp op, uint32_t ref, uint32_t writeMask, uint8_t* out) {
  switch (op) {
    case StencilOp::Zero: return FillAfterOf<StencilOp::Zero>(ref, writeMask, out);
    case StencilOp::Replace: return FillAfterOf<StencilOp::Replace>(ref, writeMask, out);
    case StencilOp::IncrSat: return FillAfterOf<StencilOp::IncrSat>(ref, writeMask, out);
    case StencilOp::DecrSat: return FillAfterOf<StencilOp::DecrSat>(ref, writeMask, out);
    case StencilOp::Invert: return FillAfterOf<StencilOp::Invert>(ref, writeMask, out);
    case StencilOp::Incr: return FillAfterOf<StencilOp::Incr>(ref, writeMask, out);
    case StencilOp::Decr: return FillAfterOf<StencilOp::Decr>(ref, writeMask, out);
    default: return FillAfterOf<StencilOp::Keep>(ref, writeMask, out);
  }
}

// Whether (ref & mask) FUNC (s & mask) for every stencil value s.
void FillPasses(Compare func, uint32_t ref, uint32_t mask, uint8_t* out) {
  const uint32_t a = ref & mask;
  const auto fill = [out, mask](auto passes) {
    for (uint32_t s = 0; s < 256; ++s) out[s] = passes(s & mask) ? 1 : 0;
  };
  switch (func) {
    case Compare::Never: return fill([](uint32_t) { return false; });
    case Compare::Less: return fill([a](uint32_t b) { return a < b; });
    case Compare::Equal: return fill([a](uint32_t b) { return a == b; });
    case Compare::LessEqual: return fill([a](uint32_t b) { return a <= b; });
    case Compare::Greater: return fill([a](uint32_t b) { return a > b; });
    case Compare::NotEqual: return fill([a](uint32_t b) { return a != b; });
    case Compare::GreaterEqual: return fill([a](uint32_t b) { return a >= b; });
    default: return fill([](uint32_t) { return true; });
  }
}

bool UsableDepthStencil(const DepthStencil* ds) {
  return ds && ds->bits && ds->stencil && ds->width > 0 && ds->height > 0 &&
         std::llabs(int64_t(ds->pitch)) >= int64_t(ds->width) * 4 &&
         std::llabs(int64_t(ds->stencilPitch)) >= int64_t(ds->width);
}

}  // namespace

bool PrepareContext(const DrawState& state, DrawContext& ctx) {
  if (!UsableSurface(state.target)) return false;
  ctx.state = &state;
  ctx.target = state.target;
  ctx.targetOps = FindFormat(state.target.format);
  ctx.targetX8 = state.target.format == Format::X8R8G8B8;
  ctx.clip = Intersect(state.clip, Rect{0, 0, state.target.width, state.target.height});
  const bool haveDs = UsableDepthStencil(state.depthStencil);
  if (haveDs) ctx.clip = Intersect(ctx.clip, Rect{0, 0, state.depthStencil->width, state.depthStencil->height});
  if (ctx.clip.left >= ctx.clip.right || ctx.clip.top >= ctx.clip.bottom) return false;

  // Texture stage 0. A disabled colour operation disables the stage: the
  // diffuse colour passes through, alpha included.
  const TextureStage& st = state.stage;
  if (st.colorOp == TextureOp::Disable) {
    ctx.colorOp = ctx.alphaOp = SelectArg1();
    ctx.colorArg1 = ctx.alphaArg1 = ctx.colorArg2 = ctx.alphaArg2 = ArgSource::Diffuse;
  } else {
    ctx.colorOp = SelectCombine(st.colorOp);
    ctx.colorArg1 = SourceOf(st.colorArg1);
    ctx.colorArg2 = SourceOf(st.colorArg2);
    if (st.alphaOp == TextureOp::Disable) {
      ctx.alphaOp = SelectArg1();
      ctx.alphaArg1 = ctx.alphaArg2 = ArgSource::Diffuse;
    } else {
      ctx.alphaOp = SelectCombine(st.alphaOp);
      ctx.alphaArg1 = SourceOf(st.alphaArg1);
      ctx.alphaArg2 = SourceOf(st.alphaArg2);
    }
  }
  auto reads = [](TextureOp op, ArgSource a1, ArgSource a2) {
    return (op != TextureOp::SelectArg2 && a1 == ArgSource::Texture) ||
           (op != TextureOp::SelectArg1 && a2 == ArgSource::Texture);
  };
  const TextureOp colorOp = st.colorOp == TextureOp::Disable ? TextureOp::SelectArg1 : st.colorOp;
  const TextureOp alphaOp = (st.colorOp == TextureOp::Disable || st.alphaOp == TextureOp::Disable)
                                ? TextureOp::SelectArg1 : st.alphaOp;
  ctx.needTexture = reads(colorOp, ctx.colorArg1, ctx.colorArg2) || reads(alphaOp, ctx.alphaArg1, ctx.alphaArg2);
  ctx.textureFactor = state.textureFactor;

  ctx.haveTexture = state.texture && UsableSurface(*state.texture);
  if (ctx.haveTexture) {
    ctx.texture = *state.texture;
  } else {
    ctx.texture = Surface{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(&kWhiteTexel)), 4, 1, 1, Format::A8R8G8B8};
  }
  ctx.addressU = SelectAddress(state.sampler.addressU);
  ctx.addressV = SelectAddress(state.sampler.addressV);
  SelectFetch(ctx.texture.format, ctx.fetchPoint, ctx.fetchLinear);
  ctx.borderColor = state.sampler.borderColor;

  ctx.alphaTest = state.alphaTest.enable;
  if (ctx.alphaTest)  // the table is read only while the test is on
    for (uint32_t a = 0; a < 256; ++a) ctx.alphaPass[a] = Passes(state.alphaTest.func, a, state.alphaTest.ref);

  // Depth and stencil. Without a depth-stencil surface both pass and
  // nothing is written. Depth is written only while the depth test is on.
  const bool depthOn = haveDs && state.depth.enable;
  const bool stencilOn = haveDs && state.stencil.enable;
  if (depthOn || stencilOn) {
    ctx.depthStencil = state.depthStencil;
    ctx.depthStencilTest = SelectDepthStencil(depthOn ? state.depth.func : Compare::Always, depthOn && state.depth.write);
    const StencilState& ss = state.stencil;
    if (stencilOn) {
      FillPasses(ss.func, ss.ref, ss.mask, ctx.stencilPass);
      FillAfter(ss.fail, ss.ref, ss.writeMask, ctx.stencilAfter[0]);
      FillAfter(ss.depthFail, ss.ref, ss.writeMask, ctx.stencilAfter[1]);
      FillAfter(ss.pass, ss.ref, ss.writeMask, ctx.stencilAfter[2]);
    } else {
      for (uint32_t s = 0; s < 256; ++s) {
        ctx.stencilPass[s] = 1;
        ctx.stencilAfter[0][s] = ctx.stencilAfter[1][s] = ctx.stencilAfter[2][s] = uint8_t(s);
      }
    }
    bool unchanged = true;
    for (int k = 0; k < 3; ++k) unchanged = unchanged && std::memcmp(ctx.stencilAfter[k], kIdentity, 256) == 0;
    ctx.stencilReadOnly = stencilOn && !depthOn && unchanged;
    ctx.stencilOnly = depthOn && state.depth.func == Compare::Never && !state.alphaTest.enable;
  }

  // Blending. BOTHSRCALPHA and BOTHINVSRCALPHA as the source factor set
  // both factors and override the destination factor.
  const BlendState& b = state.blend;
  ctx.blend = b.enable;
  ctx.blendFactor = b.blendFactor;
  auto factors = [](Blend src, Blend dest, FactorFn& fs, FactorFn& fd) {
    if (src == Blend::BothSrcAlpha) src = Blend::SrcAlpha, dest = Blend::InvSrcAlpha;
    else if (src == Blend::BothInvSrcAlpha) src = Blend::InvSrcAlpha, dest = Blend::SrcAlpha;
    fs = SelectFactor(src, true);
    fd = SelectFactor(dest, false);
  };
  factors(b.src, b.dest, ctx.srcFactor, ctx.destFactor);
  ctx.blendOp = SelectBlendOp(b.op);
  ctx.separateAlpha = b.separateAlpha;
  factors(b.srcAlpha, b.destAlpha, ctx.srcAlphaFactor, ctx.destAlphaFactor);
  ctx.blendOpAlpha = SelectBlendOp(b.opAlpha);

  ctx.writeMask = ((state.colorWriteMask & 1) ? 0x00FF0000u : 0) | ((state.colorWriteMask & 2) ? 0x0000FF00u : 0) |
                  ((state.colorWriteMask & 4) ? 0x000000FFu : 0) | ((state.colorWriteMask & 8) ? 0xFF000000u : 0);

  ctx.span = nullptr;
  if (!internal::generalOnly.load(std::memory_order_relaxed)) ctx.span = ChooseFastSpan(ctx);
  if (!ctx.span) ctx.span = &GeneralSpan;
  return true;
}

}  // namespace detail
}  // namespace winport::raster
