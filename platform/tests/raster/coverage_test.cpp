// Which pixels a draw covers: pixel centres at integer coordinates, the
// top-left fill rule, clipping, culling and strip winding.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "raster_fixture.h"

namespace rastertest {
namespace {

// Solid colour, no texture: the stage passes the diffuse colour through.
DrawState SolidState(const Surface& target) {
  DrawState s;
  s.target = target;
  s.clip = Rect{0, 0, target.width, target.height};
  s.stage.colorOp = TextureOp::Disable;
  return s;
}

// Additive blending of a small colour: a pixel drawn twice shows 2.
DrawState CountingState(const Surface& target) {
  DrawState s = SolidState(target);
  s.blend.enable = true;
  s.blend.src = Blend::One;
  s.blend.dest = Blend::One;
  s.cull = Cull::None;
  return s;
}

std::string Picture(const Image& img) {
  std::string out;
  for (int y = 0; y < img.view.height; ++y) {
    for (int x = 0; x < img.view.width; ++x) out += char('0' + (img.At(x, y) & 0xFF));
    out += '\n';
  }
  return out;
}

struct QuadCase {
  const char* name;
  float x0, y0, x1, y1;
  Rect clip;
  Rect covered;  // expected pixels, half-open
};

TEST(RasterCoverage, AxisAlignedQuadsCoverExactlyThePixelsWhoseCentresTheyHold) {
  const Rect all{0, 0, 8, 8};
  const QuadCase cases[] = {
      {"whole surface at half-pixel offsets", -0.5f, -0.5f, 7.5f, 7.5f, all, {0, 0, 8, 8}},
      {"edges through centres: left and top drawn, right and bottom not", 1, 2, 5, 6, all, {1, 2, 5, 6}},
      {"fractional corners", 0.25f, 0.75f, 3.25f, 2.5f, all, {1, 1, 4, 3}},
      {"one pixel", 2.5f, 2.5f, 3.5f, 3.5f, all, {3, 3, 4, 4}},
      {"thinner than a pixel between centres", 2.1f, 0, 2.9f, 8, all, {0, 0, 0, 0}},
      {"sticking out on every side", -20, -3, 100, 7.2f, all, {0, 0, 8, 8}},
      {"clipped by the clip rectangle", -0.5f, -0.5f, 7.5f, 7.5f, {2, 1, 6, 5}, {2, 1, 6, 5}},
      {"wholly outside", 9, 9, 12, 12, all, {0, 0, 0, 0}},
      {"a quarter of a pixel short of a centre", 0.75f, 0.75f, 3.75f, 3.75f, all, {1, 1, 4, 4}},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image img(8, 8);
    DrawState s = CountingState(img.view);
    s.clip = c.clip;
    DrawQuad(s, MakeQuad(c.x0, c.y0, c.x1, c.y1, 0, 0, 1, 1, 0x01010101));
    Image want(8, 8);
    for (int y = c.covered.top; y < c.covered.bottom; ++y)
      for (int x = c.covered.left; x < c.covered.right; ++x) want.Set(x, y, 0x01010101);
    EXPECT_EQ(Picture(img), Picture(want));
  }
}

TEST(RasterCoverage, SharedEdgesDrawEachPixelOnce) {
  // A grid of quads meeting at pixel centres and between them, and a fan of
  // slanted triangles around an off-grid centre: with additive blending no
  // pixel of the covered area may show 0 or 2.
  Image img(16, 16);
  const DrawState s = CountingState(img.view);
  const float cuts[] = {-0.5f, 3.0f, 5.5f, 8.25f, 12.0f, 15.5f};
  for (int i = 0; i + 1 < 6; ++i)
    for (int j = 0; j + 1 < 6; ++j) DrawQuad(s, MakeQuad(cuts[i], cuts[j], cuts[i + 1], cuts[j + 1], 0, 0, 1, 1, 0x01010101));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(img.At(x, y), 0x01010101u) << x << "," << y;

  Image fan(16, 16);
  const DrawState f = CountingState(fan.view);
  Vertex v[10];
  v[0] = Vertex{7.3f, 6.6f, 0, 1, 0x01010101};
  // A square from (1, 1) to (14, 14) walked around its border (rim points
  // on pixel centres and off them), the first point repeated at the end.
  const float rim[][2] = {{1, 1}, {8.5f, 1}, {14, 1}, {14, 9.25f}, {14, 14}, {4.4f, 14}, {1, 14}, {1, 5}, {1, 1}};
  for (int i = 0; i < 9; ++i) v[i + 1] = Vertex{rim[i][0], rim[i][1], 0, 1, 0x01010101};
  DrawPrimitive(f, Primitive::TriangleFan, v, 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(fan.At(x, y), (x >= 1 && x < 14 && y >= 1 && y < 14) ? 0x01010101u : 0u) << x << "," << y;
}

TEST(RasterCoverage, SlantedEdgesFollowTheTopLeftRule) {
  // Triangle (0,0) (8,0) (0,8): the hypotenuse x + y = 8 is a right edge,
  // so centres on it stay out; the top and left edges through the centres
  // of row 0 and column 0 are drawn.
  Image img(8, 8);
  const DrawState s = CountingState(img.view);
  const Vertex v[3] = {{0, 0, 0, 1, 0x01010101}, {8, 0, 0, 1, 0x01010101}, {0, 8, 0, 1, 0x01010101}};
  DrawPrimitive(s, Primitive::TriangleList, v, 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.At(x, y), x + y < 8 ? 0x01010101u : 0u) << x << "," << y;
}

TEST(RasterCoverage, ClippingCutsPixelsOutWithoutMovingTheRest) {
  // A textured quad scaled by 1.8 and filtered, drawn whole and then with
  // clip rectangles: inside each clip the bytes match the whole drawing,
  // outside nothing is written.
  Image tex(16, 16);
  Noise(tex, 5);
  Image whole(32, 32, Format::A8R8G8B8, 0xFF102030);
  DrawState s = LayerState(whole.view, &tex.view);
  const Quad q = LayerQuad(tex.view, 1, 2, 14, 13, 1, 1, 14, 13, 1.8f, 3.5f, -0.5f);
  DrawQuad(s, q);
  const Rect clips[] = {{0, 0, 32, 32}, {5, 7, 20, 11}, {30, 0, 32, 32}, {10, 10, 11, 11}, {-4, -4, 3, 40}};
  for (const Rect& c : clips) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    Image part(32, 32, Format::A8R8G8B8, 0xFF102030);
    DrawState p = LayerState(part.view, &tex.view);
    p.clip = c;
    DrawQuad(p, q);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        ASSERT_EQ(part.At(x, y), in ? whole.At(x, y) : 0xFF102030u) << x << "," << y;
      }
  }
}

TEST(RasterCoverage, CullingByWinding) {
  struct Case {
    Cull cull;
    bool clockwise;
    bool drawn;
  };
  const Case cases[] = {
      {Cull::CounterClockwise, true, true}, {Cull::CounterClockwise, false, false},
      {Cull::Clockwise, true, false},       {Cull::Clockwise, false, true},
      {Cull::None, true, true},             {Cull::None, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cull " << int(c.cull) << (c.clockwise ? " clockwise" : " counter-clockwise"));
    Image img(8, 8);
    DrawState s = SolidState(img.view);
    s.cull = c.cull;
    // On screen, y down: (0,0) -> (8,0) -> (0,8) turns clockwise.
    Vertex v[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {8, 0, 0, 1, 0xFFFFFFFF}, {0, 8, 0, 1, 0xFFFFFFFF}};
    if (!c.clockwise) std::swap(v[1], v[2]);
    DrawPrimitive(s, Primitive::TriangleList, v, 1);
    EXPECT_EQ(img.At(1, 1), c.drawn ? 0xFFFFFFFFu : 0u);
  }
}

TEST(RasterCoverage, StripTrianglesAlternateWindingSoAQuadIsKeptOrCulledWhole) {
  for (bool reversed : {false, true}) {
    Image img(8, 8);
    const DrawState s = SolidState(img.view);  // default: counter-clockwise culled
    Quad q = MakeQuad(-0.5f, -0.5f, 7.5f, 7.5f);
    if (reversed) std::swap(q.v[1], q.v[2]);  // the same quad wound the other way
    DrawQuad(s, q);
    int drawn = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) drawn += img.At(x, y) != 0;
    EXPECT_EQ(drawn, reversed ? 0 : 64);
  }
}

TEST(RasterCoverage, BadVerticesDrawNothing) {
  Image img(8, 8);
  const DrawState s = CountingState(img.view);
  const float bad[] = {NAN, INFINITY, -INFINITY, 3e9f};
  for (float b : bad) {
    Quad q = MakeQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0, 0, 1, 1, 0x01010101);
    q.v[3].x = b;  // only the second triangle touches it
    DrawQuad(s, q);
  }
  // The first triangle (top-left half) is drawn each time; the second never.
  EXPECT_EQ(img.At(0, 0), 0x04040404u);
  EXPECT_EQ(img.At(7, 7), 0u);
  DrawPrimitive(s, Primitive::TriangleStrip, nullptr, 2);
}

}  // namespace
}  // namespace rastertest
