// The same scene gives the same bytes: drawn twice, drawn through the fast
// span routines or forced through the general pipeline, and drawn whole on
// one thread or in bands of rows on the draw threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "bands.h"
#include "internal.h"
#include "raster_fixture.h"

namespace rastertest {
namespace {

// Draws once through the general pipeline only on one thread, then through
// the fast routines with their widest vector loops and with SSE2 only, then
// cut into bands of 1 and of 5 rows shared out among four draw threads, and
// expects the same bytes each time; gives the general pipeline's bytes. A
// `width` names a difference by its pixel and row (4 bytes a pixel), else
// by byte.
template <typename Draw>
std::vector<uint8_t> ExpectFastRoutinesAgree(const Draw& draw, int width = 0) {
  winport::raster::SetDrawThreads(1);
  winport::raster::internal::UseGeneralPathOnly(true);
  const std::vector<uint8_t> general = draw();
  winport::raster::internal::UseGeneralPathOnly(false);
  const auto expectSame = [&](const std::vector<uint8_t>& other, const char* way) {
    EXPECT_EQ(other.size(), general.size()) << way;
    if (other.size() != general.size()) return;
    size_t differ = 0, first = other.size();
    for (size_t i = 0; i < other.size(); ++i)
      if (other[i] != general[i]) ++differ, first = std::min(first, i);
    if (width > 0) {
      EXPECT_EQ(differ, 0u) << way << ", first at pixel " << first / 4 % width << ", row " << first / 4 / width;
    } else {
      EXPECT_EQ(differ, 0u) << way << ", first at byte " << first;
    }
  };
  for (bool wide : {true, false}) {
    winport::raster::internal::UseWideVectorLoops(wide);
    const std::vector<uint8_t> fast = draw();
    winport::raster::internal::UseWideVectorLoops(true);
    expectSame(fast, wide ? "wide loops" : "SSE2 loops");
  }
  winport::raster::SetDrawThreads(4);
  for (int rows : {1, 5}) {
    winport::raster::internal::UseBandRows(rows);
    const std::vector<uint8_t> banded = draw();
    winport::raster::internal::UseBandRows(0);
    expectSame(banded, rows == 1 ? "bands of 1 row on four threads" : "bands of 5 rows on four threads");
  }
  winport::raster::SetDrawThreads(0);
  return general;
}

struct SceneOptions {
  const char* name;
  int width, height;
  float scale, tx, ty;
  Format target = Format::X8R8G8B8;
  Format spriteFormat = Format::A8R8G8B8;
  bool blend = true;
  Filter filter = Filter::Linear;
  Address address = Address::Clamp;
  bool stencil = false;  // layers clipped by a stencil mask of bands, as the wipes draw them
  // With the stencil: overlapping bands that count up, and layers drawn only
  // where exactly one band lies.
  bool countingStencil = false;
};

// A typical frame in small: an opaque background, three alpha sprites (one
// partly off the frame), a half-transparent message window and glyphs,
// laid out on a 64×48 frame and mapped by the screen transform.
std::vector<uint8_t> DrawScene(const SceneOptions& o) {
  Image target(o.width, o.height, o.target, 0xFF000000);
  Image background(64, 64, Format::X8R8G8B8);
  Noise(background, 1, false);
  Image sprite(32, 64, o.spriteFormat);
  Noise(sprite, 2);
  Image window(64, 16);
  Noise(window, 3);
  Image glyphs(64, 8);
  Noise(glyphs, 4);

  Depth ds(o.width, o.height);
  Image mask(32, 32, Format::A8R8G8B8, 0x80808080);
  if (o.stencil) {
    DrawState s = LayerState(target.view, &mask.view, o.filter);
    s.depthStencil = &ds.view;
    s.depth.enable = true;
    s.depth.func = Compare::Never;
    s.stencil.enable = true;
    s.stencil.pass = s.stencil.depthFail = o.countingStencil ? StencilOp::IncrSat : StencilOp::Replace;
    s.stencil.ref = 1;
    for (int i = 0; i < 5; ++i)
      DrawQuad(s, LayerQuad(mask.view, i * 13, 0, 4 + i, 48, 0, 0, 32, 32, o.scale, o.tx, o.ty));
    if (o.countingStencil)
      for (int i = 0; i < 4; ++i)
        DrawQuad(s, LayerQuad(mask.view, i * 13 + 3, 5, 8, 30, 0, 0, 32, 32, o.scale, o.tx, o.ty));
  }
  auto layer = [&](const Image& tex, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, uint32_t alpha) {
    DrawState s = LayerState(target.view, &tex.view, o.filter);
    s.blend.enable = o.blend;
    s.sampler.addressU = s.sampler.addressV = o.address;
    if (o.stencil) {
      s.depthStencil = &ds.view;
      s.stencil.enable = true;
      s.stencil.func = o.countingStencil ? Compare::Equal : Compare::NotEqual;
      s.stencil.ref = 1;
    }
    DrawQuad(s, LayerQuad(tex.view, dx, dy, dw, dh, sx, sy, sw, sh, o.scale, o.tx, o.ty, alpha << 24 | 0xFFFFFF));
  };
  layer(background, 0, 0, 64, 48, 0, 0, 64, 48, 255);
  layer(sprite, -7, 0, 32, 48, 0, 0, 32, 48, 255);
  layer(sprite, 16, 2, 32, 48, 0, 0, 32, 48, 200);
  layer(sprite, 40, 0, 32, 48, 0, 8, 32, 48, 255);  // runs off the right and the texture's bottom
  layer(window, 0, 34, 64, 14, 0, 0, 64, 14, 128);
  for (int i = 0; i < 9; ++i) layer(glyphs, 3 + i * 6, 36, 6, 6, (i % 8) * 8, 1, 6, 6, 255);
  layer(glyphs, 2, 30, 40, 3, 0, 0, 80, 6, 255);  // squeezed and wider than the texture
  return target.bytes;
}

TEST(RasterDeterminism, FastRoutinesAgreeWithTheGeneralPipeline) {
  const SceneOptions scenes[] = {
      {"window 1:1", 64, 48, 1.0f, -0.5f, -0.5f},
      {"window 1:1, A8R8G8B8 target", 64, 48, 1.0f, -0.5f, -0.5f, Format::A8R8G8B8},
      {"window 1:1, X8 sprites", 64, 48, 1.0f, -0.5f, -0.5f, Format::X8R8G8B8, Format::X8R8G8B8},
      {"window 1:1, no blending", 64, 48, 1.0f, -0.5f, -0.5f, Format::A8R8G8B8, Format::A8R8G8B8, false},
      {"window 1:1, point", 64, 48, 1.0f, -0.5f, -0.5f, Format::X8R8G8B8, Format::A8R8G8B8, true, Filter::Point},
      {"shifted by a fraction", 64, 48, 1.0f, -0.25f, -0.5f},
      {"full screen fit 1.8", 160, 90, 1.8f, 23.5f, -0.5f},
      {"fit, A8R8G8B8 target, wrap", 160, 90, 1.8f, 23.5f, -0.5f, Format::A8R8G8B8, Format::A8R8G8B8, true,
       Filter::Linear, Address::Wrap},
      {"fit, border", 160, 90, 1.8f, 23.5f, -0.5f, Format::X8R8G8B8, Format::A8R8G8B8, true, Filter::Linear,
       Address::Border},
      {"shrunk 0.7", 48, 40, 0.7f, 1.5f, -0.5f, Format::X8R8G8B8, Format::A8R8G8B8, true, Filter::Linear,
       Address::Mirror},
      {"fit, no blending", 160, 90, 1.8f, 23.5f, -0.5f, Format::X8R8G8B8, Format::A8R8G8B8, false},
      {"window 1:1 through a stencil mask", 64, 48, 1.0f, -0.5f, -0.5f, Format::X8R8G8B8, Format::A8R8G8B8, true,
       Filter::Linear, Address::Clamp, true},
      {"fit through a stencil mask", 160, 90, 1.8f, 23.5f, -0.5f, Format::A8R8G8B8, Format::A8R8G8B8, true,
       Filter::Linear, Address::Clamp, true},
      {"window 1:1 where one counted band lies", 64, 48, 1.0f, -0.5f, -0.5f, Format::X8R8G8B8, Format::A8R8G8B8,
       true, Filter::Linear, Address::Clamp, true, true},
      {"fit where one counted band lies", 160, 90, 1.8f, 23.5f, -0.5f, Format::A8R8G8B8, Format::A8R8G8B8, true,
       Filter::Linear, Address::Clamp, true, true},
  };
  for (const SceneOptions& o : scenes) {
    SCOPED_TRACE(o.name);
    ExpectFastRoutinesAgree([&] { return DrawScene(o); });
  }
}

// Soft-edged discs as the texture layers draw them: whole runs of
// transparent texels round the disc and of opaque ones in its middle (the
// fast loops pass such runs over or copy them), partial alpha between, at
// odd widths and sizes so rows end part-way through a group of pixels.
std::vector<uint8_t> DrawDiscs(Format target, Format spriteFormat, bool blend, uint32_t alpha) {
  Image frame(77, 53, target);
  uint32_t x = 12345;  // raw bytes: an X8 target's unused byte holds anything
  for (uint8_t& b : frame.bytes) x ^= x << 13, x ^= x >> 17, x ^= x << 5, b = uint8_t(x >> 11);
  Image disc(45, 37, spriteFormat);
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 45; ++x) {
      const int dx = x - 22, dy = y - 18, d2 = dx * dx + dy * dy;
      const uint32_t a = d2 >= 18 * 18 ? 0 : d2 < 6 * 6 ? 255 : uint32_t(255 - d2 * 255 / (18 * 18));
      disc.Set(x, y, a << 24 | (0x3377AAu * uint32_t(x + 3 * y + 1) & 0xFFFFFFu));
    }
  DrawState s = LayerState(frame.view, &disc.view);
  s.blend.enable = blend;
  const int at[][2] = {{0, 0}, {20, 9}, {-11, 30}, {50, 25}, {31, -7}, {3, 21}};
  for (const auto& p : at)
    DrawQuad(s, LayerQuad(disc.view, p[0], p[1], 45, 37, 0, 0, 45, 37, 1.0f, -0.5f, -0.5f, alpha << 24 | 0xFFFFFF));
  return frame.bytes;
}

TEST(RasterDeterminism, RunsOfClearAndOpaqueTexelsAgreeWithTheGeneralPipeline) {
  struct Case {
    const char* name;
    Format target, sprite;
    bool blend;
    uint32_t alpha;
  };
  const Case cases[] = {
      {"opaque diffuse", Format::X8R8G8B8, Format::A8R8G8B8, true, 255},
      {"diffuse alpha 200", Format::X8R8G8B8, Format::A8R8G8B8, true, 200},
      {"diffuse alpha 1", Format::X8R8G8B8, Format::A8R8G8B8, true, 1},
      {"A8R8G8B8 target, opaque diffuse", Format::A8R8G8B8, Format::A8R8G8B8, true, 255},
      {"A8R8G8B8 target, diffuse alpha 130", Format::A8R8G8B8, Format::A8R8G8B8, true, 130},
      {"X8 sprite, diffuse alpha 77", Format::A8R8G8B8, Format::X8R8G8B8, true, 77},
      {"no blending, diffuse alpha 99", Format::A8R8G8B8, Format::A8R8G8B8, false, 99},
      {"no blending, X8 target", Format::X8R8G8B8, Format::A8R8G8B8, false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFastRoutinesAgree([&] { return DrawDiscs(c.target, c.sprite, c.blend, c.alpha); });
  }
}

// A layer drawn through a stencil laid out row by row: runs of pixels that
// pass, single pixels, runs across groups of 16 and blocks of 64 pixels and
// runs at either end of the span, over a texture narrower than the layer
// (the texels of its first 16 and last 13 pixels lie outside it) or, with
// `wholeTexture`, one that holds the texels of every pixel, one-to-one (the
// span, 285 pixels, ends part-way through a group of eight). The depth words are
// noise, which the stencil test must not read.
struct StencilRows {
  std::vector<uint8_t> bytes;
  size_t drawn = 0;  // pixels the layer changed
};

struct StencilLayer {
  bool blend = true;
  Filter filter = Filter::Point;
  float shift = 0.0f;  // of the layer, in pixels: off texel centres the filter is no copy
  bool wholeTexture = false;
  Format texture = Format::A8R8G8B8;
  uint32_t alpha = 255;  // the diffuse alpha
  Format target = Format::X8R8G8B8;
};

StencilRows DrawThroughStencilRows(Compare func, uint8_t ref, uint8_t inside, uint8_t outside,
                                   const StencilLayer& layer) {
  constexpr int kW = 300, kH = 12, kX0 = 5, kX1 = 290;  // the layer's span is [5, 290)
  Image target(kW, kH, layer.target, 0xFF102030);
  Image tex(layer.wholeTexture ? 512 : 256, kH, layer.texture);
  Noise(tex, 7);
  Depth ds(kW, kH);
  uint32_t noise = 99;
  for (uint32_t& w : ds.depth) noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5, w = noise >> 8;
  const auto mark = [&](int y, int a, int b, uint8_t s) {
    for (int x = a; x < b; ++x) ds.stencil[size_t(y) * kW + x] = s;
  };
  struct Runs {
    int y;
    std::vector<std::pair<int, int>> runs;
  };
  const Runs rows[] = {
      {0, {{0, kW}}},                                    // the whole span
      {1, {}},                                           // none of it
      {3, {{kX0, kX0 + 16}, {kX0 + 63, kX0 + 65}, {kX0 + 127, kX0 + 129}, {kX0 + 200, kX0 + 264}}},
      {4, {{60, 75}, {120, 201}, {kX1 - 1, kX1}}},       // across blocks; the span's last pixel
      {5, {{kX0, kX0 + 1}, {kX1 - 70, kX1}}},            // the span's first pixel; a run to its end
      {6, {{kX0 + 64, kX0 + 128}, {kX0 + 192, kX0 + 256}}},
      {7, {{kX0 + 1, kX1 - 1}}},
  };
  for (int y = 0; y < kH; ++y) mark(y, 0, kW, outside);
  for (const Runs& r : rows)
    for (const auto& run : r.runs) mark(r.y, run.first, run.second, inside);
  for (int x = 0; x < kW; x += 2) mark(2, x, x + 1, inside);  // every other pixel
  uint32_t pick = 5;  // rows 8..11: a mix of values, some of them the reference's neighbours
  const uint8_t values[] = {inside, outside, uint8_t(ref + 1), uint8_t(ref - 1), 0, 255};
  for (int y = 8; y < kH; ++y)
    for (int x = 0; x < kW;) {
      pick ^= pick << 13, pick ^= pick >> 17, pick ^= pick << 5;
      const int len = 1 + int(pick % 40);
      mark(y, x, std::min(kW, x + len), values[(pick >> 8) % 6]);
      x += len;
    }

  DrawState s = LayerState(target.view, &tex.view, layer.filter);
  s.blend.enable = layer.blend;
  s.sampler.addressU = s.sampler.addressV = Address::Clamp;
  s.depthStencil = &ds.view;
  s.stencil.enable = true;
  s.stencil.func = func;
  s.stencil.ref = ref;
  const std::vector<uint8_t> before = target.bytes;
  DrawQuad(s, LayerQuad(tex.view, kX0, 0, kX1 - kX0, kH, layer.wholeTexture ? 3 : -16, 0, kX1 - kX0, kH, 1.0f,
                        -0.5f + layer.shift, -0.5f, layer.alpha << 24 | 0xFFFFFF));
  StencilRows out;
  out.bytes = target.bytes;
  for (size_t i = 0; i < before.size(); i += 4)
    out.drawn += std::memcmp(&before[i], &target.bytes[i], 3) != 0;
  return out;
}

TEST(RasterDeterminism, RunsThroughAStencilAgreeWithTheGeneralPipeline) {
  struct Case {
    const char* name;
    Compare func;
    uint8_t ref, inside, outside;
    StencilLayer layer;
  };
  const auto whole = [](bool blend, Format texture, uint32_t alpha, Format target = Format::X8R8G8B8) {
    return StencilLayer{blend, Filter::Point, 0.0f, true, texture, alpha, target};
  };
  const Case cases[] = {
      {"not equal: the runs outside the mask", Compare::NotEqual, 1, 1, 0, {true}},
      {"not equal, mask cleared to 1", Compare::NotEqual, 0, 0, 1, {false}},
      {"equal: the runs inside", Compare::Equal, 1, 1, 0, {false}},
      {"equal to 255", Compare::Equal, 255, 255, 128, {true}},
      {"equal to 128", Compare::Equal, 128, 128, 127, {false}},
      {"less: a table of values", Compare::Less, 1, 2, 0, {false}},
      {"greater equal: a table of values", Compare::GreaterEqual, 129, 200, 3, {true}},
      {"not equal, filtered on texel centres", Compare::NotEqual, 1, 1, 0, {true, Filter::Linear}},
      {"not equal, filtered off texel centres", Compare::NotEqual, 1, 1, 0, {false, Filter::Linear, 0.25f}},
      {"less, filtered off texel centres", Compare::Less, 1, 2, 0, {true, Filter::Linear, 0.5f}},
      // Every texel inside the texture: the span is drawn in one pass where
      // the stencil lets it through.
      {"not equal, whole texture", Compare::NotEqual, 1, 1, 0, whole(true, Format::A8R8G8B8, 255)},
      {"equal, whole texture, no blending", Compare::Equal, 1, 1, 0, whole(false, Format::A8R8G8B8, 255)},
      {"not equal, whole X8 texture", Compare::NotEqual, 1, 1, 0, whole(true, Format::X8R8G8B8, 255)},
      {"not equal, whole texture, diffuse alpha 77", Compare::NotEqual, 1, 1, 0,
       whole(true, Format::A8R8G8B8, 77, Format::A8R8G8B8)},
      {"equal, whole X8 texture, diffuse alpha 128", Compare::Equal, 0, 0, 1, whole(true, Format::X8R8G8B8, 128)},
      {"not equal, whole X8 texture, diffuse alpha 200, A8R8G8B8 target", Compare::NotEqual, 1, 1, 0,
       whole(true, Format::X8R8G8B8, 200, Format::A8R8G8B8)},
      {"equal, whole X8 texture, diffuse alpha 99, no blending", Compare::Equal, 1, 1, 0,
       whole(false, Format::X8R8G8B8, 99, Format::A8R8G8B8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t generalDrawn = 0;  // from the first draw, the general pipeline's
    bool first = true;
    ExpectFastRoutinesAgree(
        [&] {
          StencilRows rows = DrawThroughStencilRows(c.func, c.ref, c.inside, c.outside, c.layer);
          if (first) generalDrawn = rows.drawn;
          first = false;
          return rows.bytes;
        },
        300);
    // The layer covers some pixels and leaves others, or the case shows nothing.
    EXPECT_GT(generalDrawn, 300u);
    EXPECT_LT(generalDrawn, 300u * 12u - 300u);
  }
}

// Mask quads drawn into the stencil only (the depth test never passes),
// the stencil and depth words they leave behind.
std::vector<uint32_t> DrawMaskQuads(const std::vector<Quad>& quads, Cull cull, const Rect& clip) {
  Image target(40, 30, Format::X8R8G8B8, 0xFF000000);
  Image mask(32, 32, Format::A8R8G8B8, 0x80808080);
  Depth ds(40, 30);
  uint32_t noise = 3;
  for (size_t i = 0; i < ds.depth.size(); ++i) {  // any depth, any stencil but the one the quads write
    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
    ds.SetWord(i, (noise & 0xFFFFFFu) | ((noise >> 24) % 0xA5u) << 24);
  }
  DrawState s = LayerState(target.view, &mask.view);
  s.clip = clip;
  s.cull = cull;
  s.depthStencil = &ds.view;
  s.depth.enable = true;
  s.depth.write = false;
  s.depth.func = Compare::Never;
  s.stencil.enable = true;
  s.stencil.func = Compare::Always;
  s.stencil.pass = s.stencil.depthFail = StencilOp::Replace;
  s.stencil.ref = 0xA5;
  for (const Quad& q : quads) DrawQuad(s, q);
  return ds.Words();
}

TEST(RasterDeterminism, MaskRectanglesAgreeWithTheGeneralPipeline) {
  const Quad flipped = MakeQuad(20.5f, 3.5f, 9.5f, 12.5f);  // right to left: its own winding
  Quad upsideDown = MakeQuad(3.5f, 20.5f, 12.5f, 9.5f);
  Quad skewed = MakeQuad(4.5f, 4.5f, 14.5f, 14.5f);
  skewed.v[1].x += 3.0f;
  std::vector<Quad> everyWidth;  // bands 1 to 30 pixels wide, one a row
  for (int w = 1; w <= 30; ++w)
    everyWidth.push_back(MakeQuad(1.5f + float(w % 7), float(w) - 1.5f, 1.5f + float(w % 7 + w), float(w) - 0.5f));
  struct Case {
    const char* name;
    std::vector<Quad> quads;
    Cull cull = Cull::CounterClockwise;
    Rect clip{0, 0, 40, 30};
  };
  const Case cases[] = {
      {"layer quads on pixel edges",
       {MakeQuad(1.5f, -0.5f, 5.5f, 29.5f), MakeQuad(9.5f, 2.5f, 10.5f, 3.5f), MakeQuad(1.5f, 20.5f, 37.5f, 25.5f),
        MakeQuad(6.5f, 5.5f, 22.5f, 8.5f), MakeQuad(6.5f, 10.5f, 23.5f, 12.5f), MakeQuad(6.5f, 14.5f, 38.5f, 16.5f),
        MakeQuad(6.5f, 18.5f, 21.5f, 19.5f)}},
      {"bands of every width up to 30", everyWidth},
      {"edges through pixel centres", {MakeQuad(2.0f, 3.0f, 7.0f, 9.0f), MakeQuad(12.0f, 0.0f, 13.0f, 30.0f)}},
      {"fractions and sub-pixel sizes",
       {MakeQuad(3.3f, 4.7f, 8.1f, 11.2f), MakeQuad(20.25f, 5.0f, 20.75f, 9.0f), MakeQuad(25.1f, 6.1f, 25.9f, 6.9f),
        MakeQuad(30.004f, 1.996f, 31.996f, 4.004f)}},
      {"partly off the target", {MakeQuad(-5.5f, -3.5f, 4.5f, 6.5f), MakeQuad(35.5f, 25.5f, 45.5f, 35.5f)}},
      {"inside a clip rectangle", {MakeQuad(-0.5f, -0.5f, 39.5f, 29.5f)}, Cull::CounterClockwise, {7, 5, 31, 22}},
      {"no culling", {MakeQuad(1.5f, 1.5f, 30.5f, 20.5f), flipped, upsideDown}, Cull::None},
      {"clockwise culled", {MakeQuad(1.5f, 1.5f, 30.5f, 20.5f), flipped, upsideDown}, Cull::Clockwise},
      {"not rectangles", {skewed, flipped, upsideDown}, Cull::None},
      {"far away", {MakeQuad(-3e6f, 2.5f, 3e6f, 8.5f), MakeQuad(5.5f, -1e30f, 9.5f, 1e30f)}, Cull::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winport::raster::internal::UseGeneralPathOnly(true);
    const std::vector<uint32_t> general = DrawMaskQuads(c.quads, c.cull, c.clip);
    winport::raster::internal::UseGeneralPathOnly(false);
    const std::vector<uint32_t> fast = DrawMaskQuads(c.quads, c.cull, c.clip);
    ASSERT_EQ(fast.size(), general.size());
    for (size_t i = 0; i < fast.size(); ++i)
      ASSERT_EQ(fast[i], general[i]) << "pixel " << i % 40 << ", row " << i / 40;
  }
  // The cases draw something: the whole-target quad within the clip.
  const std::vector<uint32_t> clipped =
      DrawMaskQuads({MakeQuad(-0.5f, -0.5f, 39.5f, 29.5f)}, Cull::CounterClockwise, Rect{7, 5, 31, 22});
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 7 && x < 31 && y >= 5 && y < 22;
      EXPECT_EQ(clipped[size_t(y) * 40 + x] >> 24 == 0xA5, inside) << x << "," << y;
    }
}

// Textured quads as the layers and the transitions draw them, over a noisy
// frame, optionally through a stencil of column bands (NOTEQUAL, KEEP, as
// the wipes test it): the frame they leave.
struct TexturedQuads {
  const char* name;
  std::vector<Quad> quads;
  bool stencil = false;
  Filter filter = Filter::Linear;
  bool blend = true;
  Cull cull = Cull::CounterClockwise;
  Rect clip{0, 0, 48, 36};
};

std::vector<uint8_t> DrawTexturedQuads(const TexturedQuads& c) {
  Image frame(48, 36, Format::X8R8G8B8);
  Noise(frame, 11, false);
  Image tex(40, 32, Format::A8R8G8B8);
  Noise(tex, 12);
  Depth ds(48, 36);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 48; ++x) ds.stencil[size_t(y) * 48 + x] = (x % 7 < 3 || (x + y) % 11 == 0) ? 1 : 0;
  DrawState s = LayerState(frame.view, &tex.view, c.filter);
  s.blend.enable = c.blend;
  s.cull = c.cull;
  s.clip = c.clip;
  s.sampler.addressU = s.sampler.addressV = Address::Clamp;
  if (c.stencil) {
    s.depthStencil = &ds.view;
    s.stencil.enable = true;
    s.stencil.func = Compare::NotEqual;
    s.stencil.ref = 1;
  }
  for (const Quad& q : c.quads) DrawQuad(s, q);
  return frame.bytes;
}

TEST(RasterDeterminism, TexturedQuadsAgreeWithTheGeneralPipeline) {
  const Surface tex{nullptr, 160, 40, 32, Format::A8R8G8B8};
  // Texels [0, 40) × [0, 32) one to one onto pixels from (dx, dy), shifted by
  // (fx, fy) pixels.
  const auto oneToOne = [&](int dx, int dy, float fx = 0, float fy = 0, uint32_t diffuse = 0xFFFFFFFF) {
    return LayerQuad(tex, dx, dy, 40, 32, 0, 0, 40, 32, 1.0f, -0.5f + fx, -0.5f + fy, diffuse);
  };
  // The fourth corner's texel moved: the two triangles map the texture
  // differently.
  Quad twoMappings = oneToOne(4, 2);
  twoMappings.v[3].u -= 3.0f / 40;
  Quad bothAxesFlipped = oneToOne(4, 2);
  for (Vertex& v : bothAxesFlipped.v) v.u = 1.0f - v.u, v.v = 1.0f - v.v;
  Quad rightToLeft = oneToOne(4, 2);  // the strip from the right: its left triangle is the second
  for (Vertex& v : rightToLeft.v) v.x = 47.0f - v.x;
  const Quad fullFrame = LayerQuad(tex, 0, 0, 48, 36, 0, 0, 40, 32);  // texels a little wider than pixels
  const std::vector<TexturedQuads> cases = {
      {"one to one on texel centres", {oneToOne(4, 2)}},
      {"one to one, point", {oneToOne(4, 2)}, false, Filter::Point},
      {"one to one, no blending", {oneToOne(4, 2)}, false, Filter::Linear, false},
      {"one to one, diffuse alpha", {oneToOne(4, 2, 0, 0, 0x80FFFFFF)}},
      {"one to one through the stencil", {oneToOne(4, 2)}, true},
      {"one to one through the stencil, point, no blending", {oneToOne(4, 2)}, true, Filter::Point, false},
      {"at fractional positions",
       {oneToOne(3, 1, 0.25f, 0.5f), oneToOne(5, 3, 0.4f, 0.1f), oneToOne(6, 2, 0.5f, 0.5f)}},
      {"at fractional positions, point", {oneToOne(3, 1, 0.3f, 0.7f), oneToOne(6, 2, 0.5f, 0.5f)}, false,
       Filter::Point},
      {"at fractional positions through the stencil", {oneToOne(3, 1, 0.25f, 0.5f), oneToOne(5, 3, 0.7f, 0.1f)}, true},
      {"partly off the frame", {oneToOne(-9, -5), oneToOne(20, 15, 0.5f, 0.25f)}, true},
      {"inside a clip rectangle", {oneToOne(2, 1), oneToOne(4, 3, 0.25f, 0.5f)}, false, Filter::Linear, true,
       Cull::CounterClockwise, Rect{5, 4, 37, 29}},
      {"flipped texture coordinates", {bothAxesFlipped}, true},
      {"flipped texture coordinates, point", {bothAxesFlipped}, false, Filter::Point},
      {"drawn from the right", {rightToLeft}, true, Filter::Linear, true, Cull::None},
      {"scaled up", {fullFrame, LayerQuad(tex, 3, 2, 30, 21, 5, 3, 20, 14, 1.0f, -0.5f, -0.5f)}, true},
      {"scaled up, point", {fullFrame, LayerQuad(tex, 3, 2, 30, 21, 5, 3, 20, 14, 1.0f, -0.3f, -0.6f)}, false,
       Filter::Point},
      {"scaled down", {LayerQuad(tex, 3, 2, 25, 19, 0, 0, 40, 32, 1.0f, -0.5f, -0.5f)}, true},
      {"scaled down, point, at a fraction", {LayerQuad(tex, 3, 2, 25, 19, 0, 0, 40, 32, 1.0f, -0.2f, -0.7f)}, false,
       Filter::Point},
      {"two mappings", {twoMappings}},
      {"two mappings, point, through the stencil", {twoMappings}, true, Filter::Point},
  };
  const Image untouched = [] {
    Image frame(48, 36, Format::X8R8G8B8);
    Noise(frame, 11, false);
    return frame;
  }();
  for (const TexturedQuads& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> general = ExpectFastRoutinesAgree([&] { return DrawTexturedQuads(c); }, 48);
    ASSERT_NE(general, untouched.bytes);  // the case draws something
  }
}

TEST(RasterDeterminism, TheSameSceneTwiceGivesTheSameBytes) {
  const SceneOptions o{"fit", 160, 90, 1.8f, 23.5f, -0.5f};
  const std::vector<uint8_t> a = DrawScene(o);
  const std::vector<uint8_t> b = DrawScene(o);
  EXPECT_EQ(a, b);
  // And the scene is not blank: the layers cover the mapped frame
  // (x 24 .. 138, y 0 .. 86 of 160 × 90).
  size_t black = 0;
  for (int y = 0; y < 86; ++y)
    for (int x = 24; x < 138; ++x) {
      const uint8_t* p = &a[size_t(y * 160 + x) * 4];
      black += (p[0] | p[1] | p[2]) == 0;
    }
  EXPECT_LT(black, 86u * 114u / 20);
}

}  // namespace
}  // namespace rastertest
