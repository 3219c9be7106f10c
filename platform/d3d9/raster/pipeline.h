#pragma once
// Inside DrawPrimitive: the set-up triangle, the draw context (every choice
// that depends on the draw's state, made once per draw) and the span
// routines that colour one row of a triangle.
//
// A triangle's attributes are planes over the screen, evaluated in double
// precision at the first pixel of each span and then stepped in fixed
// point: texture coordinates in texels with 32 fraction bits, colours and
// depth with 16. Every span routine (the general one and the fast ones)
// starts from the same values and steps the same way, so they agree to the
// byte.
#include <cstdint>

#include "formats.h"
#include "raster.h"

namespace winport::raster::detail {

// Sub-pixel precision of snapped vertex positions (24.8).
constexpr int kSubBits = 8;
constexpr int64_t kSub = int64_t(1) << kSubBits;

struct Plane {
  double a0 = 0, dx = 0, dy = 0;  // value at (x0, y0) and its gradients per pixel
  double x0 = 0, y0 = 0;
  double At(double x, double y) const { return a0 + dx * (x - x0) + dy * (y - y0); }
};

struct Triangle {
  int32_t yBegin = 0, yEnd = 0;  // rows to scan, already clipped
  // Edge functions in sub-pixel units at pixel centre (x, y):
  // a * x + c * y + d, inside where the value plus bias is >= 0.
  int64_t a[3], c[3], d[3], bias[3];

  bool perspective = false;  // 1/w differs between the vertices
  bool linear = false;       // the sampler's filter for this triangle (minify or magnify)
  bool flatDiffuse = false;  // one diffuse colour for the whole triangle
  uint32_t diffuse = 0;      // that colour
  Plane u, v;                // texels (affine) or texels * q (perspective)
  Plane q;                   // 1/w
  Plane z;                   // depth in 24-bit units
  Plane color[4];            // channels b, g, r, a in 0..255 (times q when perspective)
  // Fixed-point steps per pixel along x (affine).
  int64_t dU = 0, dV = 0, dZ = 0, dColor[4] = {};
};

// Values at the first pixel of a span.
struct SpanStart {
  int64_t u = 0, v = 0, z = 0, color[4] = {};
};
SpanStart StartOf(const Triangle& t, int32_t y, int32_t x);

int64_t TexelFixed(double texels);  // 32 fraction bits, clamped to +-2^28 texels
int64_t Fixed16(double value);      // 16 fraction bits, clamped to +-2^40

struct DrawContext;
using SpanFn = void (*)(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t x1);

// Chunk size of the general pipeline's per-span arrays.
constexpr int kChunk = 128;

// Stage routines of the general pipeline, chosen per draw.
using AddressFn = void (*)(const int64_t* coord, int n, int32_t size, bool linear, int32_t* i0, int32_t* i1,
                           uint8_t* frac);
using FetchFn = void (*)(const DrawContext& ctx, int n, const int32_t* i0, const int32_t* i1, const uint8_t* fx,
                         const int32_t* j0, const int32_t* j1, const uint8_t* fy, uint32_t* out);
using CombineFn = void (*)(const uint32_t* arg1, const uint32_t* arg2, int n, uint32_t* out);
using DepthStencilFn = void (*)(const DrawContext& ctx, uint32_t* depth, uint8_t* stencil, const uint32_t* z, int n,
                                uint8_t* mask);
using FactorFn = void (*)(const DrawContext& ctx, const uint32_t* src, const uint32_t* dst, int n, uint32_t* out);
using BlendOpFn = void (*)(const uint32_t* src, const uint32_t* dst, const uint32_t* fs, const uint32_t* fd, int n,
                           uint32_t channelMask, uint32_t* out);

// Where a texture stage argument reads from.
enum class ArgSource : uint8_t { Diffuse, Texture, Factor, Zero };

struct DrawContext {
  const DrawState* state = nullptr;
  Surface target;
  const FormatOps* targetOps = nullptr;
  bool targetX8 = false;  // 32-bit target whose alpha byte is not kept
  Rect clip;
  DepthStencil* depthStencil = nullptr;  // null when depth and stencil cannot change a pixel

  // Texture (a 1×1 opaque white one stands in for a missing texture).
  Surface texture;
  bool haveTexture = false;
  bool needTexture = false;  // a stage argument reads the texture
  AddressFn addressU = nullptr, addressV = nullptr;
  FetchFn fetchPoint = nullptr, fetchLinear = nullptr;
  uint32_t borderColor = 0;

  // Texture stage 0.
  CombineFn colorOp = nullptr, alphaOp = nullptr;
  ArgSource colorArg1 = ArgSource::Texture, colorArg2 = ArgSource::Diffuse;
  ArgSource alphaArg1 = ArgSource::Texture, alphaArg2 = ArgSource::Diffuse;
  uint32_t textureFactor = 0;

  bool alphaTest = false;
  uint8_t alphaPass[256] = {};

  DepthStencilFn depthStencilTest = nullptr;
  uint8_t stencilPass[256] = {};
  uint8_t stencilAfter[3][256] = {};  // new stencil after fail, depth fail, pass
  // The stencil is tested but never changed (and depth is off): the fast
  // routines draw the runs of pixels that pass.
  bool stencilReadOnly = false;
  // The depth test always fails and nothing else can stop a pixel first:
  // only the stencil changes, no colour is worked out.
  bool stencilOnly = false;
  // Set by ChooseFastSpan. A stencil-only draw that gives every covered pixel
  // the same stencil value: that value, else -1.
  int stencilConstant = -1;
  // Set by ChooseFastSpan: the span routine is the one for a stencil-only
  // draw of one stencil value, which takes nothing from the triangle.
  bool stencilFill = false;
  // A stencil read-only test decided by one stencil value: the value, and
  // whether its pixels are the only ones that pass (else the only ones that
  // fail); -1 when the test is of another kind.
  int stencilSplitValue = -1;
  bool stencilSplitPasses = false;

  bool blend = false;
  FactorFn srcFactor = nullptr, destFactor = nullptr, srcAlphaFactor = nullptr, destAlphaFactor = nullptr;
  BlendOpFn blendOp = nullptr, blendOpAlpha = nullptr;
  bool separateAlpha = false;
  uint32_t blendFactor = 0;
  uint32_t writeMask = 0xFFFFFFFFu;  // channel bits kept from the new colour

  // What the fast span routines need to know (set by ChooseFastSpan).
  bool textureX8 = false;      // the texture's alpha reads as 255
  bool fastBlend = false;      // source-over; otherwise the texel is copied
  bool fastDiffuseAlpha = false;  // the diffuse alpha scales the texel's alpha
  bool fastNeedsWhite = false;    // the diffuse colour modulates the texel's colour

  SpanFn span = nullptr;
};

// Picks every stage routine and the span routine for a draw. False when
// nothing can be drawn (no usable target, empty clip).
bool PrepareContext(const DrawState& state, DrawContext& ctx);

// Span routines.
void GeneralSpan(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t x1);
// The general pipeline over pixels [xa, xb) of the span that starts at x0.
void GeneralPart(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t xa, int32_t xb,
                 const SpanStart& s);
// A 32-bit texture onto a 32-bit target with a white diffuse colour of one
// alpha, blended source-over or copied: texels one-to-one with pixels, or
// filtered (2×2) at any scale. Parts the fast loops cannot serve go through
// GeneralPart.
void CopySpan(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t x1);
// CopySpan given the values at the span's first pixel, StartOf(t, y, x0).
void CopySpanFrom(const DrawContext& ctx, const Triangle& t, int32_t y, int32_t x0, int32_t x1, const SpanStart& s);
// Chooses the fast span routine the draw's state allows, or null.
SpanFn ChooseFastSpan(DrawContext& ctx);
// For a draw with stencilFill: pixels [left, right) of rows [top, bottom)
// given the draw's one stencil value, as its span routine gives them.
void FillStencilRows(const DrawContext& ctx, int32_t top, int32_t bottom, int32_t left, int32_t right);

// 8-bit products and quotients, rounded to nearest: x / 255 for x up to
// 255 * 255, and a * b / 255.
inline uint32_t Div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}
inline uint32_t Mul255(uint32_t a, uint32_t b) { return Div255(a * b); }

}  // namespace winport::raster::detail
