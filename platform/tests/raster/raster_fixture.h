#pragma once
// Small surfaces in memory and the draw states the texture layers use, for
// the rasteriser's tests.
#include <cstdint>
#include <vector>

#include "raster.h"

namespace rastertest {

using namespace winport::raster;

// A colour surface owning its pixels (rows tightly packed unless `pad`
// bytes are added to each).
struct Image {
  Image(int w, int h, Format f = Format::A8R8G8B8, uint32_t fill = 0, int pad = 0)
      : bytes(size_t((w * BytesPerPixel(f) + pad) * h)) {
    view = Surface{bytes.data(), w * BytesPerPixel(f) + pad, w, h, f};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) WritePixel(view, x, y, fill);
  }
  uint32_t At(int x, int y) const { return ReadPixel(view, x, y); }
  void Set(int x, int y, uint32_t c) { WritePixel(view, x, y, c); }
  std::vector<uint8_t> bytes;
  Surface view;
};

// A depth-stencil surface owning its planes. Its pixels are given and read
// as D24S8 words: the depth in the low 24 bits, the stencil in the top 8.
struct Depth {
  Depth(int w, int h, uint32_t fill = 0x00FFFFFF)
      : depth(size_t(w) * h, fill & 0xFFFFFFu), stencil(size_t(w) * h, uint8_t(fill >> 24)) {
    view = DepthStencil{depth.data(), w * 4, w, h, stencil.data(), w};
  }
  uint8_t Stencil(int x, int y) const { return stencil[size_t(y) * view.width + x]; }
  uint32_t Word(size_t i) const { return (depth[i] & 0xFFFFFFu) | uint32_t(stencil[i]) << 24; }
  void SetWord(size_t i, uint32_t w) { depth[i] = w & 0xFFFFFFu, stencil[i] = uint8_t(w >> 24); }
  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> out(depth.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = Word(i);
    return out;
  }
  std::vector<uint32_t> depth;
  std::vector<uint8_t> stencil;
  DepthStencil view;
};

// The state a texture layer draws with onto the screen: source-over
// blending, stage 0 texture × diffuse for colour and alpha.
inline DrawState LayerState(const Surface& target, const Surface* texture, Filter filter = Filter::Linear) {
  DrawState s;
  s.target = target;
  s.clip = Rect{0, 0, target.width, target.height};
  s.texture = texture;
  s.stage.colorOp = TextureOp::Modulate;
  s.stage.colorArg1 = TextureArg::Texture;
  s.stage.colorArg2 = TextureArg::Diffuse;
  s.stage.alphaOp = TextureOp::Modulate;
  s.stage.alphaArg1 = TextureArg::Texture;
  s.stage.alphaArg2 = TextureArg::Diffuse;
  s.sampler.minFilter = s.sampler.magFilter = filter;
  s.blend.enable = true;
  s.blend.src = Blend::SrcAlpha;
  s.blend.dest = Blend::InvSrcAlpha;
  return s;
}

// A quad as a four-vertex strip in the order the texture layers use:
// top-left, top-right, bottom-left, bottom-right.
struct Quad {
  Vertex v[4];
};
inline Quad MakeQuad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
                     uint32_t diffuse = 0xFFFFFFFF) {
  Quad q;
  q.v[0] = Vertex{x0, y0, 0, 1, diffuse, u0, v0};
  q.v[1] = Vertex{x1, y0, 0, 1, diffuse, u1, v0};
  q.v[2] = Vertex{x0, y1, 0, 1, diffuse, u0, v1};
  q.v[3] = Vertex{x1, y1, 0, 1, diffuse, u1, v1};
  return q;
}
inline void DrawQuad(const DrawState& s, const Quad& q) { DrawPrimitive(s, Primitive::TriangleStrip, q.v, 2); }

// Texture coordinates that put texels [sx, sx + sw) of a texture of width
// tw onto the screen pixels [dx, dx + dw): the texture layer's quad.
inline Quad LayerQuad(const Surface& tex, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                      float scale = 1.0f, float tx = -0.5f, float ty = -0.5f, uint32_t diffuse = 0xFFFFFFFF) {
  const float x0 = float(dx) * scale + tx, y0 = float(dy) * scale + ty;
  const float x1 = float(dx + dw) * scale + tx, y1 = float(dy + dh) * scale + ty;
  return MakeQuad(x0, y0, x1, y1, float(double(float(sx)) / tex.width), float(double(float(sy)) / tex.height),
                  float(double(float(sx + sw)) / tex.width), float(double(float(sy + sh)) / tex.height), diffuse);
}

// Deterministic pseudo-random pixels.
inline void Noise(Image& img, uint32_t seed, bool opaqueAndClearToo = true) {
  uint32_t x = seed * 2654435761u + 1;
  for (int y = 0; y < img.view.height; ++y)
    for (int i = 0; i < img.view.width; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      uint32_t c = x;
      if (opaqueAndClearToo && (x >> 8) % 4 == 0) c |= 0xFF000000u;
      if (opaqueAndClearToo && (x >> 8) % 4 == 1) c &= 0x00FFFFFFu;
      img.Set(i, y, c);
    }
}

}  // namespace rastertest
