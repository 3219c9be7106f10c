// The general span pipeline: any texture format, filter and address mode,
// any stage operation, alpha test, depth and stencil, blending and write
// mask. A span is worked in chunks, one stage at a time over the chunk's
// pixels; each stage is a routine chosen once per draw (state.cpp).
#include <algorithm>

#include "filter.h"
#include "pipeline.h"

namespace winport::raster::detail {
namespace {

// Colours pixels [xa, xb) of one triangle row: diffuse colours and texture coordinates come from
// the triangle, the context's routines turn them into a stage result, and a byte mask carries each
// pixel's fate through the alpha, depth and stencil tests to the final write. GeneralSpan takes a
// whole row; GeneralPart does the work and can also take a piece of one. Steps count from the
// row's first pixel x0, so a row cut at other places gives the same values. PrepareContext has to
// have filled the context first.
uint32_t Clamp255(int64_t fixed16) { return uint32_t(std::clamp<int64_t>((fixed16 + 0x8000) >> 16, 0, 255)); }

// Diffuse colours of a chunk.
void Diffuse(const Triangle& t, int32_t y, int32_t x0, int32_t xc, int n, const SpanStart& s, uint32_t* out) {
  if (t.flatDiffuse) {
    std::fill_n(out, n, t.diffuse);
    return;
  }
  if (!t.perspective) {
    // Counting from x0 rather than from the chunk keeps the values independent of where chunks
    // begin: x0 = 10 and xc = 138 give k0 = 128. The products are unsigned because those wrap on
    // overflow, where signed overflow is undefined.
    const uint64_t k0 = uint64_t(xc - x0);
    for (int k = 0; k < n; ++k) {
      uint32_t c = 0;
      for (int ch = 0; ch < 4; ++ch)
        c |= Clamp255(int64_t(uint64_t(s.color[ch]) + (k0 + k) * uint64_t(t.dColor[ch]))) << (8 * ch);
      out[k] = c;
    }
    return;
  }
  // The planes hold colour times q, so each pixel divides by its own q: 50 / 0.25 gives 200. The
  // quotient is not linear along the row, hence no fixed step.
  for (int k = 0; k < n; ++k) {
    const double x = xc + k, q = t.q.At(x, y);
    uint32_t c = 0;
    for (int ch = 0; ch < 4; ++ch) c |= Clamp255(Fixed16(t.color[ch].At(x, y) / q)) << (8 * ch);
    out[k] = c;
  }
}

// Texture coordinates of a chunk, in texels with 32 fraction bits.
void Coordinates(const Triangle& t, int32_t y, int32_t x0, int32_t xc, int n, const SpanStart& s, int64_t* u,
                 int64_t* v) {
  if (!t.perspective) {
    const uint64_t k0 = uint64_t(xc - x0);
    for (int k = 0; k < n; ++k) {
      u[k] = int64_t(uint64_t(s.u) + (k0 + k) * uint64_t(t.dU));
      v[k] = int64_t(uint64_t(s.v) + (k0 + k) * uint64_t(t.dV));
    }
    return;
  }
  for (int k = 0; k < n; ++k) {
    const double x = xc + k, q = t.q.At(x, y);
    u[k] = TexelFixed(t.u.At(x, y) / q);
    v[k] = TexelFixed(t.v.At(x, y) / q);
  }
}

// The pitch counts bytes, so the row offset is added to a byte pointer before the cast back to
// 32-bit words.
uint32_t* DepthRow(const DrawContext& ctx, int32_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(ctx.depthStencil->bits) +
                                     intptr_t(y) * ctx.depthStencil->pitch);
}
uint8_t* StencilRow(const DrawContext& ctx, int32_t y) {
  return ctx.depthStencil->stencil + intptr_t(y) * ctx.depthStencil->stencilPitch;
}

const uint32_t* ArgArray(ArgSource src, const uint32_t* diffuse, const uint32_t* texel, const uint32_t* factor,
                         const uint32_t* zero) {
  switch (src) {
    case ArgSource::Diffuse: return diffuse;
    case ArgSource::Texture: return texel;
    case ArgSource::Factor: return factor;
    case ArgSource::Zero: return zero;
  }
  return diffuse;
}

}  // namespace

void GeneralPart(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t xa, int32_t xb,
                 const SpanStart& s) {
  alignas(16) uint32_t diffuse[kChunk], texel[kChunk], factor[kChunk], zero[kChunk];
  alignas(16) uint32_t color[kChunk], alpha[kChunk], dst[kChunk], out[kChunk], fs[kChunk], fd[kChunk];
  alignas(16) uint8_t mask[kChunk];
  std::fill_n(factor, kChunk, ctx.textureFactor);
  std::fill_n(zero, kChunk, 0u);
  if (!ctx.needTexture) std::fill_n(texel, kChunk, 0xFFFFFFFFu);  // read by no operation's result
  const int bpp = ctx.targetOps->bytes;
  uint8_t* row = RowOf(ctx.target, y);

  for (int32_t xc = xa; xc < xb; xc += kChunk) {
    const int n = std::min<int32_t>(kChunk, xb - xc);
    if (ctx.stencilOnly) {  // the depth test fails everywhere: only stencil operations
      // Zero depths serve as filler, because the test fails whatever they are.
      alignas(16) uint32_t z[kChunk] = {};
      std::fill_n(mask, n, uint8_t(1));
      ctx.depthStencilTest(ctx, DepthRow(ctx, y) + xc, StencilRow(ctx, y) + xc, z, n, mask);
      continue;
    }
    Diffuse(t, y, x0, xc, n, s, diffuse);
    if (ctx.needTexture) {
      alignas(16) int64_t u[kChunk], v[kChunk];
      alignas(16) int32_t i0[kChunk], i1[kChunk], j0[kChunk], j1[kChunk];
      alignas(16) uint8_t fx[kChunk], fy[kChunk];
      Coordinates(t, y, x0, xc, n, s, u, v);
      ctx.addressU(u, n, ctx.texture.width, t.linear, i0, i1, fx);
      ctx.addressV(v, n, ctx.texture.height, t.linear, j0, j1, fy);
      (t.linear ? ctx.fetchLinear : ctx.fetchPoint)(ctx, n, i0, i1, fx, j0, j1, fy, texel);
    }

    // Texture stage: colour from one operation, alpha from the other.
    ctx.colorOp(ArgArray(ctx.colorArg1, diffuse, texel, factor, zero),
                ArgArray(ctx.colorArg2, diffuse, texel, factor, zero), n, color);
    ctx.alphaOp(ArgArray(ctx.alphaArg1, diffuse, texel, factor, zero),
                ArgArray(ctx.alphaArg2, diffuse, texel, factor, zero), n, alpha);
    // Both operations work out four channels; colour 0x80112233 and alpha 0x40FFFFFF join to
    // 0x40112233.
    for (int k = 0; k < n; ++k) color[k] = (color[k] & 0x00FFFFFFu) | (alpha[k] & 0xFF000000u);

    bool any = true;
    std::fill_n(mask, n, uint8_t(1));
    if (ctx.alphaTest)
      for (int k = 0; k < n; ++k) mask[k] = ctx.alphaPass[color[k] >> 24];
    // Pixels the alpha test stopped arrive with mask 0 and are skipped, so they change neither
    // depth nor stencil.
    if (ctx.depthStencilTest) {
      alignas(16) uint32_t z[kChunk];
      const uint64_t k0 = uint64_t(xc - x0);
      for (int k = 0; k < n; ++k)
        z[k] = uint32_t(std::clamp<int64_t>((int64_t(uint64_t(s.z) + (k0 + k) * uint64_t(t.dZ)) + 0x8000) >> 16, 0,
                                            0xFFFFFF));
      ctx.depthStencilTest(ctx, DepthRow(ctx, y) + xc, StencilRow(ctx, y) + xc, z, n, mask);
    }
    if (ctx.alphaTest || ctx.depthStencilTest) {
      any = false;
      for (int k = 0; k < n; ++k) any |= mask[k] != 0;
    }
    // Stencil changes are already stored by now; only the blend and the target's read and write
    // are saved.
    if (!any) continue;

    uint8_t* p = row + intptr_t(xc) * bpp;
    // Needed even without blending, since the write mask below merges in the old pixel's bits.
    ctx.targetOps->readRow(p, dst, n);
    if (ctx.blend) {
      ctx.srcFactor(ctx, color, dst, n, fs);
      ctx.destFactor(ctx, color, dst, n, fd);
      if (!ctx.separateAlpha) {
        ctx.blendOp(color, dst, fs, fd, n, 0xFFFFFFFFu, out);
      } else {
        // Colour goes first: fs and fd are then refilled for alpha, and the second call replaces
        // only the alpha byte of out.
        ctx.blendOp(color, dst, fs, fd, n, 0x00FFFFFFu, out);
        ctx.srcAlphaFactor(ctx, color, dst, n, fs);
        ctx.destAlphaFactor(ctx, color, dst, n, fd);
        ctx.blendOpAlpha(color, dst, fs, fd, n, 0xFF000000u, out);
      }
    } else {
      std::copy_n(color, n, out);
    }
    // A mask of 0x00FFFFFF, for example, takes the colour from out and the alpha from dst.
    if (ctx.writeMask != 0xFFFFFFFFu)
      for (int k = 0; k < n; ++k) out[k] = (out[k] & ctx.writeMask) | (dst[k] & ~ctx.writeMask);
    ctx.targetOps->writeRowMasked(p, out, mask, n);
  }
}

void GeneralSpan(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t x1) {
  GeneralPart(ctx, t, y, x0, x0, x1, StartOf(t, y, x0));
}

}  // namespace winport::raster::detail
