// Drawing through the device: pre-transformed textured quads as the
// texture layers draw them, blending with diffuse alpha, alpha test,
// culling, the stencil mask of screen transitions, render targets, and the
// same frame twice.
#include <cstdlib>
#include <functional>

#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

// Draws small quads on a real device and compares the pixels read back from the back buffer or the
// presented frame with values worked out on the processor. SetUp leaves an opaque black target,
// depth testing off and the textured vertex format chosen, so a pixel no draw reached reads as 0.
// A test then binds a texture with UseTexture, changes the states it is about, calls DrawQuad and
// looks pixels up with At. The device and the bound texture are shared fixture state, and states
// set by one step stay in force for the next, so the order of the calls matters.
class Drawing : public D3d9Test {
 protected:
  void SetUp() override {
    D3d9Test::SetUp();
    ASSERT_EQ(MakeDevice(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(device->SetFVF(kTexturedFvf), D3D_OK);
  }
  void TearDown() override {
    // Null when the test never called UseTexture, as with the tests that draw from vertex colours
    // alone.
    if (texture) texture->Release();
    D3d9Test::TearDown();
  }

  // A managed w x h texture of the given pixels, bound to stage 0.
  void UseTexture(UINT w, UINT h, const std::vector<uint32_t>& pixels) {
    if (texture) texture->Release();
    // Nulled before the create, so that if it fails TearDown does not release the old texture a
    // second time.
    texture = nullptr;
    ASSERT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Row by row, because the locked pitch may be larger than w * 4 bytes.
    for (UINT y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, &pixels[size_t(y) * w], w * 4);
    texture->UnlockRect(0);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  }

  // The quad of a layer at (x, y, w, h) in frame pixels, moved by the
  // windowed screen transform (-0.5, -0.5), with its diffuse colour.
  HRESULT DrawQuad(float x, float y, float w, float h, D3DCOLOR diffuse = 0xFFFFFFFF, bool reversed = false) {
    // Direct3D 9 puts pixel centres at whole coordinates, so the edges must lie halfway between
    // them. With x = 10 and w = 4 the quad runs from 9.5 to 13.5 and covers the centres 10 to 13;
    // at centre 10, u is 0.5 / 4, the middle of the first texel.
    const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
    TexturedVertex v[4] = {{l, t, 0, 1, diffuse, 0, 0, 0},
                           {r, t, 0, 1, diffuse, 0, 1, 0},
                           {l, b, 0, 1, diffuse, 0, 0, 1},
                           {r, b, 0, 1, diffuse, 0, 1, 1}};
    // Swapping top right with bottom left turns the winding round while the quad still covers the
    // same pixels with the same texture coordinates.
    if (reversed) std::swap(v[1], v[2]);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
  }

  // Colour and alpha both become texture times diffuse, and the result is blended by that alpha.
  // The alpha operation has to be set too: stage 0 starts with the texture's alpha alone, and the
  // diffuse alpha would never reach the blend.
  void LayerStates() {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  }

  // Drops the alpha byte. The row length is kWidth, so this suits only back buffers of that width.
  uint32_t At(const std::vector<uint32_t>& px, int x, int y) const { return px[size_t(y) * kWidth + x] & 0xFFFFFF; }

  IDirect3DTexture9* texture = nullptr;
};

// Opaque texels that all differ: the multiplier is odd, so the products modulo 2^24 do not repeat
// for sizes below 2^24 texels. A misplaced texel therefore shows up as a wrong colour.
std::vector<uint32_t> Pattern(UINT w, UINT h) {
  std::vector<uint32_t> p(size_t(w) * h);
  for (UINT i = 0; i < p.size(); ++i) p[i] = 0xFF000000u | (i * 0x0B1D27u & 0xFFFFFF);
  return p;
}

TEST_F(Drawing, AQuadAtTheHalfPixelOffsetCopiesItsTexelsExactly) {
  const std::vector<uint32_t> tex = Pattern(4, 4);
  UseTexture(4, 4, tex);
  // Sampling falls on texel centres, where linear filtering gives one texel the full weight, so
  // both filters must give the same pixels.
  for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    SCOPED_TRACE(filter);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(DrawQuad(10, 5, 4, 4), D3D_OK);
    const std::vector<uint32_t> px = BackBufferPixels(device);
    // The checked area is one pixel wider than the quad on each side, which catches a quad that
    // spills over its edges.
    for (int y = 4; y < 10; ++y)
      for (int x = 9; x < 15; ++x) {
        const bool inside = x >= 10 && x < 14 && y >= 5 && y < 9;
        ASSERT_EQ(At(px, x, y), inside ? tex[size_t(y - 5) * 4 + (x - 10)] & 0xFFFFFF : 0u) << x << "," << y;
      }
  }
}

TEST_F(Drawing, DiffuseAlphaBlendsTheLayerOver) {
  UseTexture(2, 2, std::vector<uint32_t>(4, 0xFFC08040));
  LayerStates();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(DrawQuad(0, 0, 8, 8, 0x80FFFFFF), D3D_OK);
  const std::vector<uint32_t> px = BackBufferPixels(device);
  // src alpha 128/255 over blue: c = s * a + d * (1 - a).
  const double a = 128.0 / 255.0;
  // With a about 0.502 this gives 96, 64 and 159: 192 * a = 96.4, 128 * a = 64.3, and 64 * a + 255
  // * (1 - a) = 159.1.
  const int want[3] = {int(0xC0 * a + 0.5), int(0x80 * a + 0.5), int(0x40 * a + 0xFF * (1 - a) + 0.5)};
  const uint32_t got = At(px, 3, 3);
  // One step either way is allowed for the rounding of the blend.
  EXPECT_NEAR(int(got >> 16 & 255), want[0], 1);
  EXPECT_NEAR(int(got >> 8 & 255), want[1], 1);
  EXPECT_NEAR(int(got & 255), want[2], 1);
  // Column 8 is the first one right of the quad and must still be the plain clear colour.
  EXPECT_EQ(At(px, 8, 3), 0x0000FFu);
}

TEST_F(Drawing, AlphaTestAndCulling) {
  UseTexture(2, 1, {0x00FFFFFF, 0xFFFFFFFF});
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAREF, 0x80);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // Takes alpha from the texture alone, 0 for the left texel and 255 for the right, on either side
  // of the reference 0x80.
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  ASSERT_EQ(DrawQuad(0, 0, 2, 1), D3D_OK);
  std::vector<uint32_t> px = BackBufferPixels(device);
  // The left texel is white and blending is off, so black here means the alpha test threw the
  // pixel away.
  EXPECT_EQ(At(px, 0, 0), 0u);
  EXPECT_EQ(At(px, 1, 0), 0xFFFFFFu);

  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // The layers' corner order is clockwise on screen: kept by the default
  // counter-clockwise culling; the other order is culled.
  ASSERT_EQ(DrawQuad(0, 4, 2, 2, 0xFFFFFFFF, true), D3D_OK);
  px = BackBufferPixels(device);
  EXPECT_EQ(At(px, 1, 4), 0u);
  // The same quad again with culling off, which shows that its winding alone kept it from being
  // drawn.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(DrawQuad(0, 4, 2, 2, 0xFFFFFFFF, true), D3D_OK);
  px = BackBufferPixels(device);
  EXPECT_EQ(At(px, 1, 4), 0xFFFFFFu);
}

TEST_F(Drawing, TheTransitionStencilMaskLimitsDrawing) {
  UseTexture(1, 1, {0xFFFFFFFF});
  // Mask: no colour (z never passes), stencil 0 written where the band is.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1), D3D_OK);
  // Depth testing must be on for the mask, or the NEVER comparison would not be applied and the
  // quad would write its colour.
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
  device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  // This is the operation that writes the mask: the stencil test passes and the depth test then
  // fails. Reference 0 replaces the cleared 1 in columns 4 to 11.
  device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
  device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILREF, 0);
  device->SetRenderState(D3DRS_STENCILMASK, 255);
  ASSERT_EQ(DrawQuad(4, 0, 8, kHeight), D3D_OK);
  std::vector<uint32_t> px = BackBufferPixels(device);
  EXPECT_EQ(At(px, 6, 6), 0u) << "the mask wrote colour";
  // Test: drawn only where the stencil is not 1.
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
  // KEEP in both places, so that the drawing does not alter the mask it is tested against.
  device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILREF, 1);
  ASSERT_EQ(DrawQuad(0, 0, kWidth, kHeight, 0xFF00FF00), D3D_OK);
  device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  px = BackBufferPixels(device);
  for (int x = 0; x < kWidth; ++x) ASSERT_EQ(At(px, x, 10), x >= 4 && x < 12 ? 0x00FF00u : 0u) << x;
}

// Rectangles of the stencil cleared through the device, on back buffers of
// several sizes (rows of any length, any number of rows): a layer drawn
// where the stencil is not 1 leaves exactly those rectangles alone.
TEST_F(Drawing, StencilClearsOfRectanglesLimitTheTest) {
  const struct {
    UINT width, height;
  } sizes[] = {{64, 48}, {13, 7}, {5, 3}, {1, 1}};
  // Partly or wholly outside the smaller buffers, so clipping is covered as well: at 13 x 7 the
  // second one shrinks to columns 9 to 12 and rows 2 to 6, and at 1 x 1 none touches the pixel.
  const D3DRECT rects[] = {{1, 1, 5, 4}, {9, 2, 20, 9}, {0, 40, 3, 48}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    // Another size means another device here. The texture belongs to the old one and goes first;
    // both pointers are nulled so that nothing releases them again if a later step fails.
    if (texture) texture->Release();
    texture = nullptr;
    device->Release();
    device = nullptr;
    D3DPRESENT_PARAMETERS p = WindowedParams();
    p.BackBufferWidth = size.width;
    p.BackBufferHeight = size.height;
    ASSERT_EQ(MakeDevice(&p), D3D_OK);
    // A new device starts from default states, so what SetUp chose has to be set again.
    ASSERT_EQ(device->SetFVF(kTexturedFvf), D3D_OK);
    UseTexture(1, 1, {0xFFFFFFFF});
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(3, rects, D3DCLEAR_STENCIL, 0, 1.0f, 1), D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    ASSERT_EQ(DrawQuad(0, 0, float(size.width), float(size.height), 0xFF00FF00), D3D_OK);
    const std::vector<uint32_t> px = BackBufferPixels(device);
    ASSERT_EQ(px.size(), size_t(size.width) * size.height);
    for (UINT y = 0; y < size.height; ++y)
      for (UINT x = 0; x < size.width; ++x) {
        // Right and bottom edges are exclusive, and a pixel inside any of the rectangles counts as
        // cleared.
        bool cleared = false;
        for (const D3DRECT& r : rects)
          cleared |= LONG(x) >= r.x1 && LONG(x) < r.x2 && LONG(y) >= r.y1 && LONG(y) < r.y2;
        ASSERT_EQ(px[size_t(y) * size.width + x] & 0xFFFFFFu, cleared ? 0u : 0x00FF00u) << x << "," << y;
      }
  }
}

// The stencil cleared whole to 0, changed in part, then cleared whole to 0
// again: a layer drawn where it is 0 covers the whole frame. (A second clear
// to the value the plane already holds may be left out, but only then.)
TEST_F(Drawing, AWholeStencilClearAfterAChangeClearsItAgain) {
  UseTexture(1, 1, {0xFFFFFFFF});
  // Sets up a draw that changes the stencil without touching colour: the stencil test always
  // passes, depth always fails, so `op` runs as the depth-fail operation. REPLACE writes 1, and
  // INVERT with write mask 0x80 turns 0 into 0x80.
  const auto maskStates = [&](D3DSTENCILOP op, DWORD writeMask) {
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, op);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, writeMask);
  };
  const D3DRECT rect{3, 2, 9, 7};
  // A clear without rectangles is limited to the viewport, here columns 2 to 11 and rows 3 to 8.
  // The whole viewport is put back for the draws that follow.
  const auto clearInViewport = [&](DWORD value) {
    D3DVIEWPORT9 small{2, 3, 10, 6, 0.0f, 1.0f}, whole{};
    device->GetViewport(&whole);
    device->SetViewport(&small);
    device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, value);
    device->SetViewport(&whole);
  };
  // Each entry runs on a plane just cleared to 0; its name labels a failure.
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"nothing", [] {}},
      {"a mask drawn", [&] { maskStates(D3DSTENCILOP_REPLACE, 255), DrawQuad(4, 0, 8, kHeight); }},
      {"a mask that counts up", [&] { maskStates(D3DSTENCILOP_INCR, 255), DrawQuad(0, 5, kWidth, 3); }},
      {"a mask writing one bit", [&] { maskStates(D3DSTENCILOP_INVERT, 0x80), DrawQuad(1, 1, 2, 2); }},
      {"a rectangle cleared to 1", [&] { device->Clear(1, &rect, D3DCLEAR_STENCIL, 0, 1.0f, 1); }},
      {"a smaller viewport cleared to 1", [&] { clearInViewport(1); }},
      // Clears of a part to 0 leave the rest of the mask.
      {"a mask drawn, then a rectangle cleared to 0",
       [&] {
         // The plane is 1 except in columns 3 to 8 and rows 2 to 6. The last clear was to 0, yet
         // the plane is not all 0, so the next whole clear must not be left out.
         maskStates(D3DSTENCILOP_REPLACE, 255), DrawQuad(0, 0, kWidth, kHeight);
         device->Clear(1, &rect, D3DCLEAR_STENCIL, 0, 1.0f, 0);
       }},
      {"a mask drawn, then a smaller viewport cleared to 0",
       [&] { maskStates(D3DSTENCILOP_REPLACE, 255), DrawQuad(0, 0, kWidth, kHeight), clearInViewport(0); }},
      {"the whole plane cleared to 7", [&] { device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 7); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0), D3D_OK);
    c.change();
    // The one-bit case leaves 0x80 as the write mask; this undoes it before the clear being
    // tested.
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 255);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
    // The mask cases leave the depth comparison at NEVER, which would reject the checking quad if
    // depth testing stayed on.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILREF, 0);
    ASSERT_EQ(DrawQuad(0, 0, kWidth, kHeight, 0xFF00FF00), D3D_OK);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    const std::vector<uint32_t> px = BackBufferPixels(device);
    // Counted rather than asserted per pixel, so a bad case gives one failure and the remaining
    // cases still run.
    size_t missed = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) missed += At(px, x, y) != 0x00FF00u;
    EXPECT_EQ(missed, 0u);
  }
}

TEST_F(Drawing, DrawingIntoARenderTargetTexture) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  IDirect3DSurface9* back = nullptr;
  // This and GetBackBuffer each add a reference, released at the end of the test.
  rt->GetSurfaceLevel(0, &level);
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  UseTexture(1, 1, {0xFF336699});
  ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(DrawQuad(2, 2, 4, 4), D3D_OK);
  // The back buffer is the target again before the copy, and it was fetched earlier because
  // SetRenderTarget replaces it on the device.
  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  // The same 8 x 8 size as the texture, so the copy is one to one and the quad must appear in
  // columns and rows 2 to 5.
  RECT to{0, 0, 8, 8};
  ASSERT_EQ(device->StretchRect(level, nullptr, back, &to, D3DTEXF_POINT), D3D_OK);
  const std::vector<uint32_t> px = BackBufferPixels(device);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(At(px, x, y), x >= 2 && x < 6 && y >= 2 && y < 6 ? 0x336699u : 0u) << x << "," << y;
  level->Release();
  back->Release();
  rt->Release();
}

TEST_F(Drawing, TheSameSceneTwiceGivesTheSameFrame) {
  auto scene = [&] {
    // Needed for the comparison: the quads are translucent, and without the clear the second scene
    // would blend over the first.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    LayerStates();
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Fractional position and size with linear filtering give in-between colours. The next quad
    // overlaps this one and starts left of the frame, so blending over a drawn layer and clipping
    // are compared too.
    DrawQuad(3.25f, 1.5f, 37.3f, 29.9f, 0xC0FFFFFF);
    DrawQuad(-5, 20, 30, 40, 0x40FFFFFF);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    WinportTestFrame f;
    // EXPECT, as ASSERT cannot be used in a lambda that returns a value.
    EXPECT_TRUE(WinportTestGetLastFrame(&f));
    return f.pixels;
  };
  UseTexture(8, 8, Pattern(8, 8));
  const std::vector<uint32_t> first = scene();
  const std::vector<uint32_t> second = scene();
  // Checked first, since two empty frames would also compare equal.
  ASSERT_EQ(first.size(), size_t(kWidth * kHeight));
  EXPECT_EQ(first, second);
}

TEST_F(Drawing, OnlyPretransformedTrianglesAreDrawn) {
  TexturedVertex v[4] = {};
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, v, sizeof v[0]), D3DERR_INVALIDCALL);
  // 16 bytes hold the four position floats but not the diffuse colour and texture coordinates the
  // vertex format also asks for.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 16), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, v, sizeof v[0]), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, sizeof v[0]), D3DERR_INVALIDCALL);
  // Positions without rhw would need transforming, and such a format is refused at the draw.
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3DERR_INVALIDCALL);
  // Diffuse only: the colour of the vertices.
  struct Coloured {
    // The members follow the order the vertex format prescribes: position with rhw, then diffuse.
    float x, y, z, rhw;
    D3DCOLOR diffuse;
  } c[3] = {{-0.5f, -0.5f, 0, 1, 0xFFFF00FF}, {3.5f, -0.5f, 0, 1, 0xFFFF00FF}, {-0.5f, 3.5f, 0, 1, 0xFFFF00FF}};
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  device->SetTexture(0, nullptr);
  // Takes the second argument, the diffuse colour, so the result does not depend on a texture;
  // none is bound.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c, sizeof c[0]), D3D_OK);
  const std::vector<uint32_t> px = BackBufferPixels(device);
  // The slanted edge runs along x + y = 3: pixel (0, 0) lies inside it and (3, 3), with the sum 6,
  // outside.
  EXPECT_EQ(At(px, 0, 0), 0xFF00FFu);
  EXPECT_EQ(At(px, 3, 3), 0u);
}

}  // namespace
}  // namespace d3d9test
