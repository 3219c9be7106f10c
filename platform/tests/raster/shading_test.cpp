// What colour a covered pixel gets: texture sampling and addressing, the
// texture stage, diffuse colour and alpha, blending, alpha test, stencil.
// Expected bytes are worked out by hand (x / 255 rounded to nearest).
#include <gtest/gtest.h>

#include "raster_fixture.h"

namespace rastertest {
namespace {

// Checks that a quad shifted by -0.5 lines pixel centres up with texel centres. Pixel 2 lies half
// a pixel inside the left edge at 1.5, so u is 3.5 / 8, which is exactly the centre of texel 3.
// Linear filtering then puts its full weight on one texel and must agree with point sampling.
TEST(RasterShading, TexelsLandOneToOneOnPixelsWithEitherFilter) {
  Image tex(8, 8);
  Noise(tex, 7);
  for (Filter f : {Filter::Point, Filter::Linear}) {
    Image img(8, 8, Format::A8R8G8B8, 0x12345678);
    DrawState s = LayerState(img.view, &tex.view, f);
    // The noise holds clear and half-clear texels, so blending would mix the background into the
    // result. With it off, and white diffuse, the raw texel has to arrive unchanged, alpha
    // included.
    s.blend.enable = false;
    // Texels (3..6, 2..4) onto pixels (2..5, 1..3), as a layer drawn with
    // the screen transform's -0.5 offset.
    DrawQuad(s, LayerQuad(tex.view, 2, 1, 4, 3, 3, 2, 4, 3));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool in = x >= 2 && x < 6 && y >= 1 && y < 4;
        // The source rectangle starts at (3, 2) and the destination at (2, 1), hence the +1 on
        // both axes: pixel (2, 1) must show texel (3, 2). Pixels outside the quad must keep the
        // fill, which catches coverage one pixel too wide.
        ASSERT_EQ(img.At(x, y), in ? tex.At(x + 1, y + 1) : 0x12345678u) << int(f) << " " << x << "," << y;
      }
  }
}

// Pixel x falls at (x + 0.5) / 2 in texels and the fraction is dropped. Pixel 5 gives 2.75 and so
// texel 2, the same as the integer division 5 / 2 in the expectation.
TEST(RasterShading, PointSamplingScalesByWholeTexels) {
  Image tex(4, 4);
  Noise(tex, 3);
  Image img(8, 8);
  DrawState s = LayerState(img.view, &tex.view, Filter::Point);
  s.blend.enable = false;
  DrawQuad(s, MakeQuad(-0.5f, -0.5f, 7.5f, 7.5f));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(img.At(x, y), tex.At(x / 2, y / 2)) << x << "," << y;
}

TEST(RasterShading, LinearFilterBlendsNeighboursAndAddressesTheEdges) {
  // A 4×1 texture of blue values 0, 100, 200, 40 doubled onto 8 pixels:
  // pixel x samples texel position (x + 0.5) / 2 - 0.5.
  Image tex(4, 1);
  const uint32_t blue[4] = {0, 100, 200, 40};
  for (int i = 0; i < 4; ++i) tex.Set(i, 0, 0xFF000000u | blue[i]);
  struct Case {
    Address mode;
    uint32_t first, last;  // blue of pixels 0 and 7
  };
  // Only the end pixels reach past the texture. Pixel 0 samples position -0.25, a quarter of texel
  // -1 and three quarters of texel 0; pixel 7 samples 3.25, three quarters of texel 3 and a
  // quarter of texel 4. The mode decides what texels -1 and 4 are: for Border, pixel 7 is 40 *
  // 0.75 + 240 * 0.25 = 90.
  const Case cases[] = {
      {Address::Clamp, 0, 40},   // (0, 0) and (40, 40)
      {Address::Wrap, 10, 30},   // (40, 0) at 3/4 of the way, (40, 0) at 1/4
      {Address::Mirror, 0, 40},
      {Address::Border, 60, 90},  // the border's 240 at 1/4 and 1/4 of the way
      {Address::MirrorOnce, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Image img(8, 1);
    DrawState s = LayerState(img.view, &tex.view, Filter::Linear);
    s.blend.enable = false;
    s.sampler.addressU = s.sampler.addressV = c.mode;
    s.sampler.borderColor = 0xFF0000F0;
    // The quad is one pixel high, so v is 0.5 at the pixel centre, the middle of the only row. No
    // weight goes to a row above or below, and the border colour can enter through u alone.
    DrawQuad(s, MakeQuad(-0.5f, -0.5f, 7.5f, 0.5f));
    // Inside: 0.25 between 0 and 100 -> 25; 0.75 -> 75; 100..200 at 0.25 -> 125.
    const uint32_t inside[6] = {25, 75, 125, 175, 160, 80};
    EXPECT_EQ(img.At(0, 0), 0xFF000000u | c.first);
    for (int x = 1; x < 7; ++x) EXPECT_EQ(img.At(x, 0), 0xFF000000u | inside[x - 1]) << x;
    EXPECT_EQ(img.At(7, 0), 0xFF000000u | c.last);
  }
}

TEST(RasterShading, SourceOverBlendingOnEachTargetKind) {
  struct Case {
    const char* name;
    Format target;
    uint32_t texel, diffuse, dst, want;
  };
  // The colour factors apply to the alpha channel too, which is why a half-transparent source over
  // an opaque target leaves 0xBF rather than 0xFF.
  const Case cases[] = {
      // alpha 128: red 255*128/255 = 128, blue 255*127/255 = 127,
      // alpha (128*128 + 255*127)/255 = 191.25
      {"half red over blue", Format::A8R8G8B8, 0x80FF0000, 0xFFFFFFFF, 0xFF0000FF, 0xBF80007F},
      // alpha 64: (32*64 + 128*191)/255 = 103.9, (64*64 + 128*191)/255 = 111.9,
      // (96*64 + 128*191)/255 = 119.97, (64*64 + 255*191)/255 = 207.06
      {"quarter over grey", Format::A8R8G8B8, 0x40204060, 0xFFFFFFFF, 0xFF808080, 0xCF687078},
      {"opaque replaces", Format::A8R8G8B8, 0xFF123456, 0xFFFFFFFF, 0x11223344, 0xFF123456},
      {"transparent keeps", Format::A8R8G8B8, 0x00FFFFFF, 0xFFFFFFFF, 0x11223344, 0x11223344},
      // The X8 target's alpha reads as 255 and is written as 255.
      {"X8 target", Format::X8R8G8B8, 0x80FF0000, 0xFFFFFFFF, 0x000000FF, 0xFF80007F},
      // Diffuse alpha 128 scales the texel's 255 to 128:
      // 51*128/255 = 25.6, 102*128/255 = 51.2, 153*128/255 = 76.8.
      {"diffuse alpha", Format::A8R8G8B8, 0xFF336699, 0x80FFFFFF, 0xFF000000, 0xBF1A334D},
      // Diffuse colour modulates: 255 * 128 / 255 = 128.
      {"diffuse colour", Format::A8R8G8B8, 0xFFFFFFFF, 0xFF808040, 0xFF000000, 0xFF808040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image tex(4, 4, Format::A8R8G8B8, c.texel);
    for (Filter f : {Filter::Point, Filter::Linear}) {
      Image img(6, 6, c.target, c.dst);
      const DrawState s = LayerState(img.view, &tex.view, f);
      DrawQuad(s, LayerQuad(tex.view, 1, 1, 4, 4, 0, 0, 4, 4, 1.0f, -0.5f, -0.5f, c.diffuse));
      // The quad spans 0.5 to 4.5 on both axes, so pixel (2, 3) lies exactly on the diagonal
      // shared by its two triangles. It must be drawn once: blending it twice would give a
      // different colour in the translucent cases.
      EXPECT_EQ(img.At(2, 3), c.want);
      // Pixel (0, 0) is outside the quad and must be untouched. On X8 it still reads back with
      // alpha 255, so the expectation forces those bits on.
      EXPECT_EQ(img.At(0, 0), c.target == Format::X8R8G8B8 ? (c.dst | 0xFF000000u) : c.dst);
    }
  }
}

TEST(RasterShading, BlendFactorsAndOperations) {
  // Source 0x80402010 onto 0xC0608040 (channels a, r, g, b).
  struct Case {
    const char* name;
    Blend src, dest;
    BlendOp op;
    uint32_t want;
  };
  // Subtract is source minus destination, and here each channel goes negative and clamps to 0;
  // RevSubtract swaps the operands, so alpha is 0xC0 - 0x80 = 0x40. Min and Max use Zero factors
  // on purpose: they must ignore the factors, or both results would be 0.
  const Case cases[] = {
      {"one one add saturates", Blend::One, Blend::One, BlendOp::Add, 0xFFA0A050},
      {"one one subtract", Blend::One, Blend::One, BlendOp::Subtract, 0x00000000},
      {"one one reverse subtract", Blend::One, Blend::One, BlendOp::RevSubtract, 0x40206030},
      {"min", Blend::Zero, Blend::Zero, BlendOp::Min, 0x80402010},
      {"max", Blend::Zero, Blend::Zero, BlendOp::Max, 0xC0608040},
      // dest colour times source: 0x40*0x60/255 = 24.1, 0x20*0x80/255 = 16.06,
      // 0x10*0x40/255 = 4.02, alpha 0x80*0xC0/255 = 96.4
      {"modulating", Blend::DestColor, Blend::Zero, BlendOp::Add, 0x60181004},
      // inverse dest alpha (0x3F) for the source, source colour for dest,
      // rounded once: a (128*63 + 192*128)/255 = 128, r (64*63 + 96*64)/255
      // = 39.9, g (32*63 + 128*32)/255 = 23.97, b (16*63 + 64*16)/255 = 7.97
      {"inverse dest alpha", Blend::InvDestAlpha, Blend::SrcColor, BlendOp::Add, 0x80281808},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img(2, 2, Format::A8R8G8B8, 0xC0608040);
    DrawState s;
    s.target = img.view;
    s.clip = Rect{0, 0, 2, 2};
    // With the colour stage disabled the diffuse colour passes straight through, alpha included,
    // so the quad's diffuse is the blend source and no texture is needed.
    s.stage.colorOp = TextureOp::Disable;
    s.blend.enable = true;
    s.blend.src = c.src;
    s.blend.dest = c.dest;
    s.blend.op = c.op;
    DrawQuad(s, MakeQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0, 0, 1, 1, 0x80402010));
    EXPECT_EQ(img.At(1, 1), c.want);
  }
}

TEST(RasterShading, GouraudDiffuseIsTakenAtPixelCentres) {
  // Black on the left edge, white on the right, two pixels: their centres
  // lie a quarter and three quarters of the way (63.75 and 191.25).
  Image img(2, 1);
  DrawState s = LayerState(img.view, nullptr);
  s.blend.enable = false;
  Quad q = MakeQuad(-0.5f, -0.5f, 1.5f, 0.5f);
  // Vertices 0 and 2 are the left edge of the strip; the right edge keeps MakeQuad's default
  // white.
  q.v[0].diffuse = q.v[2].diffuse = 0xFF000000;
  DrawQuad(s, q);
  EXPECT_EQ(img.At(0, 0), 0xFF404040u);
  EXPECT_EQ(img.At(1, 0), 0xFFBFBFBFu);
  // Flat: the first vertex of each strip triangle. Pixel 0 lies in the
  // first (from the black top-left vertex), pixel 1 in the second (from
  // the white top-right one).
  s.flatShade = true;
  // Blending is still off, so this second draw replaces the smooth result and the image needs no
  // clearing in between.
  DrawQuad(s, q);
  EXPECT_EQ(img.At(0, 0), 0xFF000000u);
  EXPECT_EQ(img.At(1, 0), 0xFFFFFFFFu);
}

TEST(RasterShading, TextureCoordinatesFollowPerspectiveWhenRhwDiffers) {
  // Left edge 1/w = 1, right edge 1/w = 0.25: at the pixel centres (t = 1/8,
  // 3/8, 5/8, 7/8 of the way) u = 0.25 t / (1 - 0.75 t) = 0.034, 0.130,
  // 0.294, 0.636 of the 4-texel row: texels 0, 0, 1, 2 (affine: 0, 1, 2, 3).
  Image tex(4, 1);
  // Each texel stores its own index in blue, so a pixel's colour tells directly which texel was
  // sampled.
  for (int i = 0; i < 4; ++i) tex.Set(i, 0, 0xFF000000u | uint32_t(i));
  Image img(4, 1);
  DrawState s = LayerState(img.view, &tex.view, Filter::Point);
  s.blend.enable = false;
  Quad q = MakeQuad(-0.5f, -0.5f, 3.5f, 0.5f);
  // Both right-hand vertices change together, so 1/w varies only along x and the two triangles of
  // the strip agree on it along their shared edge.
  q.v[1].rhw = q.v[3].rhw = 0.25f;
  DrawQuad(s, q);
  const uint32_t want[4] = {0, 0, 1, 2};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(img.At(x, 0), 0xFF000000u | want[x]) << x;
}

TEST(RasterShading, AlphaTestKeepsPixelsWhoseAlphaPasses) {
  Image tex(8, 1);
  for (int i = 0; i < 8; ++i) tex.Set(i, 0, uint32_t(i * 32) << 24 | 0xFFFFFF);  // alpha 0, 32, ..., 224
  struct Case {
    Compare func;
    uint8_t ref;
    const char* drawn;  // per pixel
  };
  // Each string has one character per pixel, and the fragment's alpha is the left operand. Pixel 4
  // has alpha 128, equal to 0x80, so Greater rejects it and GreaterEqual draws it; Equal with 0x60
  // (96) picks pixel 3 alone.
  const Case cases[] = {
      {Compare::Greater, 0x80, "00000111"},  {Compare::GreaterEqual, 0x80, "00001111"},
      {Compare::Less, 0x40, "11000000"},     {Compare::Equal, 0x60, "00010000"},
      {Compare::NotEqual, 0x00, "01111111"}, {Compare::Never, 0x00, "00000000"},
      {Compare::Always, 0xFF, "11111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.func) << " " << int(c.ref));
    Image img(8, 1, Format::A8R8G8B8, 0x00000000);
    DrawState s = LayerState(img.view, &tex.view, Filter::Point);
    s.blend.enable = false;
    s.alphaTest.enable = true;
    s.alphaTest.func = c.func;
    s.alphaTest.ref = c.ref;
    DrawQuad(s, MakeQuad(-0.5f, -0.5f, 7.5f, 0.5f));
    // A drawn pixel is never 0, because even the texel with alpha 0 has white colour bits and
    // blending is off. Non-zero therefore means the alpha test let the pixel through.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.At(x, 0) != 0, c.drawn[x] == '1') << x;
  }
}

// The screen transitions' stencil clip: a mask drawn with the depth test
// failing writes only the stencil (REPLACE on depth fail), then the
// snapshot is drawn where the stencil differs from the test reference.
TEST(RasterShading, StencilMaskThenTestDrawsTheSnapshotOnlyOutsideTheMask) {
  struct Case {
    const char* name;
    uint32_t clearValue, writeRef, testRef;
    bool snapshotInBand;
  };
  // In the wipe the stencil is cleared to 0 and the band becomes 1, so "not equal to 1" holds
  // outside the band. In the split the clear is 1 and the band becomes 0, so the same test holds
  // inside it.
  const Case cases[] = {
      {"wipe: snapshot kept where not yet wiped", 0, 1, 1, false},
      {"split: snapshot kept in the bands", 1, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img(8, 8, Format::X8R8G8B8, 0xFF000000);
    // The stencil starts at 0x55, a value neither case uses, so the check after the mask pass also
    // proves that Clear reached the pixels outside the band.
    Depth ds(8, 8, 0x00FFFFFF | 0x55000000);
    Image mask(32, 32, Format::A8R8G8B8, 0x80808080);
    Image snapshot(8, 8, Format::A8R8G8B8, 0xFF00FF00);

    // Only the stencil flag is passed, so the depth plane must keep 0xFFFFFF even though a depth
    // value is given; the loop after the mask draw checks this.
    Clear(nullptr, &ds.view, Rect{0, 0, 8, 8}, nullptr, 0, kClearStencil, 0, 1.0f, c.clearValue);
    DrawState s = LayerState(img.view, &mask.view);
    s.depthStencil = &ds.view;
    s.depth.enable = true;
    s.depth.write = false;
    // Each covered pixel passes the stencil test and then fails the depth test, so it takes the
    // depthFail operation and its colour is dropped. A function that let pixels pass would paint
    // the mask's grey onto the screen.
    s.depth.func = Compare::Never;
    s.stencil.enable = true;
    s.stencil.func = Compare::Always;
    s.stencil.pass = s.stencil.depthFail = StencilOp::Replace;
    s.stencil.fail = StencilOp::Keep;
    s.stencil.ref = uint8_t(c.writeRef);
    s.stencil.mask = 255;
    DrawQuad(s, LayerQuad(mask.view, 2, 0, 3, 8, 0, 0, 32, 32));  // band x 2..4
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(img.At(x, y), 0xFF000000u) << "the mask writes no colour";
        ASSERT_EQ(ds.Stencil(x, y), (x >= 2 && x < 5) ? c.writeRef : c.clearValue) << x << "," << y;
        ASSERT_EQ(ds.Word(size_t(y) * 8 + x) & 0xFFFFFF, 0xFFFFFFu) << "depth is left alone";
      }

    // Building the state afresh discards the mask pass's settings. If the Never depth test stayed
    // in force, the snapshot could not appear anywhere.
    s = LayerState(img.view, &snapshot.view);
    s.depthStencil = &ds.view;
    s.stencil.enable = true;
    s.stencil.func = Compare::NotEqual;
    s.stencil.ref = uint8_t(c.testRef);
    DrawQuad(s, LayerQuad(snapshot.view, 0, 0, 8, 8, 0, 0, 8, 8));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool band = x >= 2 && x < 5;
        // The two flags are compared for equality so one line serves both cases: green is expected
        // in the band when the snapshot belongs there, and outside the band when it does not. The
        // snapshot is opaque, so blending replaces the black.
        EXPECT_EQ(img.At(x, y), band == c.snapshotInBand ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
      }
  }
}

TEST(RasterShading, StencilOpsHonourTheMasks) {
  struct Case {
    StencilOp op;
    uint8_t before, ref, writeMask, after;
  };
  // Bits outside the write mask keep their old value. Replace gives (0x30 & 0xF0) | (7 & 0x0F) =
  // 0x37; Invert turns 0x0F into 0xF0, of which 0x3C lets 0x30 through, and the kept 0x03 makes
  // 0x33. The Sat operations stop at 255 and 0, while Incr and Decr wrap round.
  const Case cases[] = {
      {StencilOp::Keep, 7, 1, 0xFF, 7},       {StencilOp::Zero, 7, 1, 0xFF, 0},
      {StencilOp::Replace, 7, 0x30, 0xF0, 0x37}, {StencilOp::IncrSat, 255, 0, 0xFF, 255},
      {StencilOp::DecrSat, 0, 0, 0xFF, 0},    {StencilOp::Incr, 255, 0, 0xFF, 0},
      {StencilOp::Decr, 0, 0, 0xFF, 255},     {StencilOp::Invert, 0x0F, 0, 0x3C, 0x33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.op));
    Image img(2, 2);
    Depth ds(2, 2, uint32_t(c.before) << 24 | 0xFFFFFF);
    DrawState s = LayerState(img.view, nullptr);
    s.depthStencil = &ds.view;
    s.stencil.enable = true;
    // Only the pass operation and its inputs are set, so the expected values depend on the default
    // stencil and depth settings letting the quad through.
    s.stencil.pass = c.op;
    s.stencil.ref = c.ref;
    s.stencil.writeMask = c.writeMask;
    DrawQuad(s, MakeQuad(-0.5f, -0.5f, 1.5f, 1.5f));
    // Pixel (1, 1) lies wholly in the second triangle, so the operation is applied to it once.
    EXPECT_EQ(ds.Stencil(1, 1), c.after);
  }
}

// The stencil test compares the reference with the stored value, both
// masked: (ref & mask) FUNC (stencil & mask).
TEST(RasterShading, StencilFunctionsCompareMaskedReferenceWithStoredValue) {
  struct Case {
    Compare func;
    uint8_t ref, mask, stored;
    bool drawn;
  };
  // Operand order matters: Less draws when the reference is below the stored value. The mask
  // applies to both sides: 0x15 and 0x25 are both 5 under 0x0F and so equal, while 0x80 under 0x7F
  // becomes 0 and is no longer greater than 1.
  const Case cases[] = {
      {Compare::Never, 2, 0xFF, 2, false},        {Compare::Always, 2, 0xFF, 9, true},
      {Compare::Less, 1, 0xFF, 2, true},          {Compare::Less, 2, 0xFF, 2, false},
      {Compare::LessEqual, 2, 0xFF, 2, true},     {Compare::LessEqual, 3, 0xFF, 2, false},
      {Compare::Greater, 3, 0xFF, 2, true},       {Compare::Greater, 2, 0xFF, 2, false},
      {Compare::GreaterEqual, 2, 0xFF, 2, true},  {Compare::GreaterEqual, 1, 0xFF, 2, false},
      {Compare::Equal, 0x15, 0x0F, 0x25, true},   {Compare::Equal, 0x15, 0xFF, 0x25, false},
      {Compare::NotEqual, 0x15, 0x0F, 0x25, false}, {Compare::NotEqual, 0x15, 0xFF, 0x25, true},
      {Compare::Less, 0x31, 0xF0, 0x3F, false},   {Compare::Less, 0x31, 0xFF, 0x3F, true},
      {Compare::Greater, 0x80, 0x7F, 0x01, false}, {Compare::Greater, 0x80, 0xFF, 0x01, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.func) << " ref " << int(c.ref) << " mask " << int(c.mask) << " stored "
                                    << int(c.stored));
    Image img(2, 2, Format::X8R8G8B8, 0xFF000000);
    Depth ds(2, 2, uint32_t(c.stored) << 24 | 0xFFFFFF);
    DrawState s = LayerState(img.view, nullptr);
    s.depthStencil = &ds.view;
    s.stencil.enable = true;
    s.stencil.func = c.func;
    s.stencil.ref = c.ref;
    s.stencil.mask = c.mask;
    DrawQuad(s, MakeQuad(-0.5f, -0.5f, 1.5f, 1.5f));
    EXPECT_EQ(img.At(1, 1), c.drawn ? 0xFFFFFFFFu : 0xFF000000u);
    // No stencil operation is set here, so the default operations must leave the stored value
    // alone whether the test passes or fails.
    EXPECT_EQ(ds.Stencil(1, 1), c.stored) << "the stencil is only read";
  }
}

// Depth is interpolated to pixel centres, giving 0.125, 0.375, 0.625 and 0.875. Against a stored
// 0.5 with Less, the first two pixels are drawn and the last two rejected.
TEST(RasterShading, DepthTestAndWrite) {
  Image img(4, 1);
  Depth ds(4, 1, 0x00800000);  // depth 0.5
  DrawState s = LayerState(img.view, nullptr);
  s.blend.enable = false;
  s.depthStencil = &ds.view;
  s.depth.enable = true;
  s.depth.func = Compare::Less;
  Quad q = MakeQuad(-0.5f, -0.5f, 3.5f, 0.5f);
  q.v[0].z = q.v[2].z = 0.0f;  // z from 0.125 at pixel 0 to 0.875 at pixel 3
  q.v[1].z = q.v[3].z = 1.0f;
  DrawQuad(s, q);
  EXPECT_EQ(img.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(img.At(1, 0), 0xFFFFFFFFu);
  // Zero is the image's initial fill, so this shows that a rejected pixel writes no colour.
  EXPECT_EQ(img.At(2, 0), 0u);
  EXPECT_EQ(img.At(3, 0), 0u);
  // The test never sets depth.write, so this new value also relies on depth writes being on by
  // default. Pixel 3 failed the test and must keep the old depth.
  EXPECT_EQ(ds.Word(0), 0x00200000u);  // 0.125 * 0xFFFFFF rounded
  EXPECT_EQ(ds.Word(3), 0x00800000u);
}

TEST(RasterShading, StageOperationsAndWriteMask) {
  // Texel 0x80C04020, diffuse 0x40FF8010, texture factor 0x20102030.
  struct Case {
    const char* name;
    TextureOp colorOp;
    TextureArg arg1, arg2;
    TextureOp alphaOp;
    uint8_t writeMask;
    uint32_t want;
  };
  // Results saturate per channel. Modulate 2x doubles before clamping: red 0xC0 * 0xFF / 255 * 2 =
  // 384 becomes 0xFF, green comes to 64.25 and so 0x40. A disabled colour stage switches off the
  // alpha operation too, so the first case gives the diffuse alpha 0x40 and not the texel's 0x80.
  const Case cases[] = {
      {"disable passes diffuse", TextureOp::Disable, TextureArg::Texture, TextureArg::Diffuse, TextureOp::SelectArg1,
       0x0F, 0x40FF8010},
      {"select texture", TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse, TextureOp::SelectArg1, 0x0F,
       0x80C04020},
      {"select factor", TextureOp::SelectArg2, TextureArg::Texture, TextureArg::TFactor, TextureOp::SelectArg1, 0x0F,
       0x80102030},
      // 0xC0*0xFF/255 = 0xC0, 0x40*0x80/255 = 32.1, 0x20*0x10/255 = 2.0; alpha 0x80*0x40/255 = 32.1
      {"modulate", TextureOp::Modulate, TextureArg::Texture, TextureArg::Diffuse, TextureOp::Modulate, 0x0F,
       0x20C02002},
      {"modulate 2x", TextureOp::Modulate2X, TextureArg::Texture, TextureArg::Diffuse, TextureOp::SelectArg1, 0x0F,
       0x80FF4004},
      {"add saturates", TextureOp::Add, TextureArg::Texture, TextureArg::Diffuse, TextureOp::SelectArg1, 0x0F,
       0x80FFC030},
      {"write red and alpha only", TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse,
       TextureOp::SelectArg1, 0x09, 0x80C05566},
  };
  Image tex(2, 2, Format::A8R8G8B8, 0x80C04020);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting colour differs from the results in each channel, so a masked channel shows up:
    // with mask 0x09 green and blue stay at 0x55 and 0x66 while alpha and red take the texel's
    // 0x80 and 0xC0.
    Image img(2, 2, Format::A8R8G8B8, 0x11445566);
    DrawState s = LayerState(img.view, &tex.view, Filter::Point);
    s.blend.enable = false;
    s.stage.colorOp = c.colorOp;
    s.stage.colorArg1 = c.arg1;
    s.stage.colorArg2 = c.arg2;
    s.stage.alphaOp = c.alphaOp;
    s.stage.alphaArg1 = TextureArg::Texture;
    s.stage.alphaArg2 = TextureArg::Diffuse;
    s.textureFactor = 0x20102030;
    s.colorWriteMask = c.writeMask;
    DrawQuad(s, MakeQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0, 0, 1, 1, 0x40FF8010));
    EXPECT_EQ(img.At(1, 1), c.want);
  }
}

// White is the neutral value for Modulate, so a layer without a texture comes out in its plain
// diffuse colour. Alpha 0xC0 must survive as well, which it would not if the missing texture read
// as transparent.
TEST(RasterShading, MissingTextureReadsOpaqueWhite) {
  Image img(2, 2);
  DrawState s = LayerState(img.view, nullptr);
  s.blend.enable = false;
  DrawQuad(s, MakeQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0, 0, 1, 1, 0xC0123456));
  EXPECT_EQ(img.At(0, 0), 0xC0123456u);
}

}  // namespace
}  // namespace rastertest
