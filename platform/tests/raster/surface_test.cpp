// Pixel formats, clears and stretch copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "raster_fixture.h"

namespace rastertest {
namespace {

TEST(RasterFormats, BytesPerPixel) {
  const struct {
    Format f;
    int bytes;
  } cases[] = {{Format::A8R8G8B8, 4}, {Format::X8R8G8B8, 4}, {Format::R8G8B8, 3},  {Format::R5G6B5, 2},
               {Format::X1R5G5B5, 2}, {Format::A1R5G5B5, 2}, {Format::A4R4G4B4, 2}, {Format::X4R4G4B4, 2},
               {Format::A8, 1},       {Format::Unknown, 0},  {Format(99), 0}};
  for (const auto& c : cases) EXPECT_EQ(BytesPerPixel(c.f), c.bytes) << int(c.f);
}

TEST(RasterFormats, WriteThenReadEachFormat) {
  // 0x12345678 narrowed: red 0x34 -> 6 of 31, green 0x56 -> 21 of 63 or 10
  // of 31, blue 0x78 -> 15 of 31; four bits: 1, 3, 5, 7.
  struct Case {
    Format f;
    uint32_t raw;   // the stored pixel, little-endian
    uint32_t read;  // read back
  };
  const Case cases[] = {
      {Format::A8R8G8B8, 0x12345678, 0x12345678}, {Format::X8R8G8B8, 0xFF345678, 0xFF345678},
      {Format::R8G8B8, 0x345678, 0xFF345678},     {Format::R5G6B5, 0x32AF, 0xFF31557B},
      {Format::X1R5G5B5, 0x994F, 0xFF31527B},     {Format::A1R5G5B5, 0x194F, 0x0031527B},
      {Format::A4R4G4B4, 0x1357, 0x11335577},     {Format::X4R4G4B4, 0xF357, 0xFF335577},
      {Format::A8, 0x12, 0x12000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.f));
    Image img(2, 2, c.f);
    img.Set(1, 1, 0x12345678);
    uint32_t raw = 0;
    std::memcpy(&raw, img.view.bits + img.view.pitch + BytesPerPixel(c.f), size_t(BytesPerPixel(c.f)));
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(img.At(1, 1), c.read);
    // The extremes survive every format.
    for (uint32_t v : {0x00000000u, 0xFFFFFFFFu}) {
      img.Set(0, 0, v);
      const uint32_t want = c.f == Format::A8 ? (v & 0xFF000000u) : v;
      const bool opaqueFormat = c.read >> 24 == 0xFF && c.f != Format::A8R8G8B8;
      EXPECT_EQ(img.At(0, 0), opaqueFormat ? (want | 0xFF000000u) : want);
    }
  }
}

TEST(RasterFormats, ReadsAndWritesOutsideTheSurfaceAreIgnored) {
  Image img(2, 2, Format::A8R8G8B8, 0x11111111);
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{2, 0}, std::pair{0, 2}}) {
    WritePixel(img.view, x, y, 0xFFFFFFFF);
    EXPECT_EQ(ReadPixel(img.view, x, y), 0u);
  }
  for (uint8_t b : img.bytes) EXPECT_EQ(b, 0x11);
  EXPECT_EQ(ReadPixel(Surface{}, 0, 0), 0u);
}

TEST(RasterFormats, DrawingThroughSixteenBitSurfaces) {
  // Black at alpha 128 over white R5G6B5: 255 * 127 / 255 = 127, narrowed
  // to 15 of 31 and 31 of 63.
  Image tex(2, 2, Format::A8R8G8B8, 0x80000000);
  Image img(2, 2, Format::R5G6B5, 0xFFFFFFFF);
  DrawState s = LayerState(img.view, &tex.view);
  DrawQuad(s, MakeQuad(-0.5f, -0.5f, 1.5f, 1.5f));
  uint16_t raw;
  std::memcpy(&raw, img.view.bits, 2);
  EXPECT_EQ(raw, 0x7BEF);
  EXPECT_EQ(img.At(1, 1), 0xFF7B7D7Bu);

  // An A4R4G4B4 texture: 8 and F widen to 0x88 and 0xFF.
  Image tex16(2, 2, Format::A4R4G4B4, 0x88FF0000);
  Image out(2, 2);
  s = LayerState(out.view, &tex16.view);
  s.blend.enable = false;
  DrawQuad(s, MakeQuad(-0.5f, -0.5f, 1.5f, 1.5f));
  EXPECT_EQ(out.At(0, 1), 0x88FF0000u);
}

TEST(RasterClear, RectanglesAreClippedAndFilledInTheTargetFormat) {
  Image img(8, 8, Format::A8R8G8B8, 0x01020304);
  const Rect rects[2] = {{-5, -5, 3, 3}, {5, 5, 20, 20}};
  Clear(&img.view, nullptr, Rect{1, 1, 7, 7}, rects, 2, kClearTarget, 0xFF112233, 1.0f, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = (x >= 1 && x < 3 && y >= 1 && y < 3) || (x >= 5 && x < 7 && y >= 5 && y < 7);
      EXPECT_EQ(img.At(x, y), in ? 0xFF112233u : 0x01020304u) << x << "," << y;
    }
  Clear(&img.view, nullptr, Rect{0, 0, 100, 100}, nullptr, 0, kClearTarget, 0xFF000000, 1.0f, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.At(x, y), 0xFF000000u);

  Image img16(3, 1, Format::R5G6B5, 0);
  Clear(&img16.view, nullptr, Rect{0, 0, 3, 1}, nullptr, 0, kClearTarget, 0xFFFF0000, 1.0f, 0);
  uint16_t raw;
  std::memcpy(&raw, img16.view.bits + 4, 2);
  EXPECT_EQ(raw, 0xF800);
}

TEST(RasterClear, DepthAndStencilApartOrTogether) {
  struct Case {
    uint32_t flags;
    float z;
    uint32_t want;
  };
  // 0.25 * 0xFFFFFF = 4194303.75 -> 0x400000; the stencil keeps its low 8 bits.
  const Case cases[] = {
      {kClearDepth, 0.25f, 0x12400000},
      {kClearStencil, 0.25f, 0xAB345678},
      {kClearDepth | kClearStencil, 0.25f, 0xAB400000},
      {kClearDepth, NAN, 0x12000000},
      {kClearDepth, 7.0f, 0x12FFFFFF},
      {kClearTarget, 0.25f, 0x12345678},
  };
  for (const Case& c : cases) {
    Depth ds(4, 4, 0x12345678);
    Clear(nullptr, &ds.view, Rect{0, 0, 4, 4}, nullptr, 0, c.flags, 0, c.z, 0x1AB);
    EXPECT_EQ(ds.Word(5), c.want) << c.flags << " " << c.z;
  }
}

// Rectangles of the depth and of the stencil are cleared apart, each
// clipped to the clip rectangle and the surface; every other pixel keeps
// both its depth and its stencil.
TEST(RasterClear, DepthAndStencilRectanglesAreClipped) {
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<Rect> rects;
    Rect clip;
  };
  const Case cases[] = {
      {"stencil, whole surface", kClearStencil, {}, {0, 0, 9, 7}},
      {"stencil, two rectangles", kClearStencil, {{1, 1, 4, 3}, {6, 2, 9, 7}}, {0, 0, 9, 7}},
      {"depth, rectangles past the edges", kClearDepth, {{-3, -2, 2, 9}, {7, 5, 20, 20}}, {0, 0, 9, 7}},
      {"both, inside a clip", kClearDepth | kClearStencil, {{0, 0, 9, 7}}, {2, 1, 7, 6}},
      {"stencil, a clip and a rectangle", kClearStencil, {{3, 0, 9, 4}}, {0, 2, 5, 7}},
      {"both, an empty rectangle", kClearDepth | kClearStencil, {{4, 4, 4, 6}}, {0, 0, 9, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Depth ds(9, 7);
    for (size_t i = 0; i < ds.depth.size(); ++i) ds.SetWord(i, uint32_t(i) * 0x01030507u);
    const std::vector<uint32_t> before = ds.Words();
    Clear(nullptr, &ds.view, c.clip, c.rects.data(), uint32_t(c.rects.size()), c.flags, 0, 0.5f, 0xC3);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) {
        bool inside = c.rects.empty();
        for (const Rect& r : c.rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        inside &= x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
        const size_t i = size_t(y) * 9 + x;
        uint32_t want = before[i];
        if (inside && (c.flags & kClearDepth)) want = (want & 0xFF000000u) | 0x800000u;  // 0.5 rounded
        if (inside && (c.flags & kClearStencil)) want = (want & 0xFFFFFFu) | 0xC3000000u;
        EXPECT_EQ(ds.Word(i), want) << x << "," << y;
      }
  }
}

TEST(RasterStretch, PointCopiesScaleByNearestSourcePixel) {
  Image src(4, 4);
  Noise(src, 11);
  Image up(8, 8);
  ASSERT_TRUE(StretchCopy(src.view, Rect{0, 0, 2, 2}, up.view, Rect{0, 0, 4, 4}, Filter::Point));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(up.At(x, y), src.At(x / 2, y / 2));
  Image down(2, 2);
  ASSERT_TRUE(StretchCopy(src.view, Rect{0, 0, 4, 4}, down.view, Rect{0, 0, 2, 2}, Filter::Point));
  // Destination pixel k maps to source (k + 0.5) * 2: pixels 1 and 3.
  EXPECT_EQ(down.At(0, 0), src.At(1, 1));
  EXPECT_EQ(down.At(1, 0), src.At(3, 1));
  EXPECT_EQ(down.At(1, 1), src.At(3, 3));
}

TEST(RasterStretch, LinearCopiesFilterAtTheMappedCentreClampedToTheSource) {
  // Blue 0 and 200 doubled: positions -0.25, 0.25, 0.75, 1.25 -> 0, 50, 150, 200.
  Image src(3, 1, Format::A8R8G8B8, 0xFF0000FF);
  src.Set(0, 0, 0xFF000000);
  src.Set(1, 0, 0xFF0000C8);
  Image dst(4, 1);
  ASSERT_TRUE(StretchCopy(src.view, Rect{0, 0, 2, 1}, dst.view, Rect{0, 0, 4, 1}, Filter::Linear));
  const uint32_t want[4] = {0xFF000000, 0xFF000032, 0xFF000096, 0xFF0000C8};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, 0), want[x]) << x;
}

TEST(RasterStretch, CopiesConvertFormatsAndPlaceSubRectangles) {
  Image src(4, 4, Format::A8R8G8B8, 0x12345678);
  src.Set(2, 1, 0xFFABCDEF);
  Image wide(8, 4, Format::X8R8G8B8, 0);
  ASSERT_TRUE(StretchCopy(src.view, Rect{1, 1, 3, 3}, wide.view, Rect{4, 0, 6, 2}, Filter::Linear));
  EXPECT_EQ(wide.At(5, 0), 0xFFABCDEFu);
  EXPECT_EQ(wide.At(4, 1), 0xFF345678u);
  EXPECT_EQ(wide.At(3, 0), 0xFF000000u);
  Image narrow(2, 2, Format::R5G6B5, 0);
  ASSERT_TRUE(StretchCopy(src.view, Rect{0, 0, 2, 2}, narrow.view, Rect{0, 0, 2, 2}, Filter::Point));
  uint16_t raw;
  std::memcpy(&raw, narrow.view.bits, 2);
  EXPECT_EQ(raw, 0x32AF);
}

TEST(RasterStretch, OverlappingCopyWithinOneSurfaceReadsTheSourceFirst) {
  Image img(5, 1);
  for (int x = 0; x < 5; ++x) img.Set(x, 0, 0xFF000000u | uint32_t(x + 1));
  ASSERT_TRUE(StretchCopy(img.view, Rect{0, 0, 4, 1}, img.view, Rect{1, 0, 5, 1}, Filter::Point));
  const uint32_t want[5] = {1, 1, 2, 3, 4};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(img.At(x, 0), 0xFF000000u | want[x]) << x;
}

TEST(RasterStretch, BadRectanglesAndSurfacesAreRefused) {
  Image src(4, 4, Format::A8R8G8B8, 0x12345678);
  Image dst(4, 4, Format::A8R8G8B8, 0);
  Surface unknown = dst.view;
  unknown.format = Format::Unknown;
  Surface noBits = dst.view;
  noBits.bits = nullptr;
  const struct {
    const char* name;
    Surface s;
    Rect sr;
    Surface d;
    Rect dr;
  } cases[] = {
      {"source past the right", src.view, {2, 0, 5, 2}, dst.view, {0, 0, 2, 2}},
      {"negative destination", src.view, {0, 0, 2, 2}, dst.view, {-1, 0, 1, 2}},
      {"empty source", src.view, {1, 1, 1, 3}, dst.view, {0, 0, 2, 2}},
      {"reversed destination", src.view, {0, 0, 2, 2}, dst.view, {2, 2, 0, 0}},
      {"unknown format", src.view, {0, 0, 2, 2}, unknown, {0, 0, 2, 2}},
      {"no pixels", noBits, {0, 0, 2, 2}, dst.view, {0, 0, 2, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(StretchCopy(c.s, c.sr, c.d, c.dr, Filter::Point)) << c.name;
  }
  for (uint8_t b : dst.bytes) EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace rastertest
