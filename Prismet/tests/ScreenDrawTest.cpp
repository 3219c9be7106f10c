// Texture layers drawn onto the Direct3D screen layer: the device calls, the
// quad through the screen transform, blending with the layer's alpha, and
// frames that survive a device reset.
#include <cstdint>
#include <string>
#include <vector>

#include "PrismetFixture.h"

namespace prismettest {
namespace {

struct LayerHolder {
  LayerHolder(int x, int y, int w, int h) : layer(prismet::Instantiate(x, y, w, h)) {}
  ~LayerHolder() {
    if (layer) layer->Release(layer);
  }
  intptr_t operator()(const WCHAR* command, intptr_t p1 = 0, intptr_t p2 = 0) const {
    return layer->Invoke(layer, command, p1, p2);
  }
  Layer* operator->() const { return layer; }
  Layer* layer;
};

class ScreenDrawTest : public PrismetTest {
 protected:
  void SetUp() override {
    PrismetTest::SetUp();
    screen = prismet::Instantiate(0, 0, kWidth, kHeight);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->Invoke(screen, u"SetSurfaceType", SurfaceRenderTarget, 0), 1);
    manager.screenLayer = screen;
  }
  void TearDown() override {
    manager.screenLayer = nullptr;
    if (screen) screen->Release(screen);
    PrismetTest::TearDown();
  }

  // One frame: clear to grey, draw each layer at its position at its size.
  std::vector<uint32_t> Frame(const std::vector<Layer*>& layers) {
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    for (Layer* l : layers) {
      const int w = l->GetWidth(l), h = l->GetHeight(l);
      EXPECT_EQ(l->Draw(l, screen, l->head.x, l->head.y, w, h, 0, 0, w, h), 1);
    }
    device->EndScene();
    return BackBuffer(device);
  }

  Layer* screen = nullptr;
};

TEST_F(ScreenDrawTest, AQuadIsOneDrawCallWithTheStatesAndFormatOfTheLayer) {
  LayerHolder layer(10, 20, 30, 40);
  ASSERT_EQ(layer(u"FillRect", 0, 0xFFFFFFFF), 1);
  WinportTestD3d9EnableCallLog(true);
  WinportTestD3d9ClearCallLog();
  EXPECT_EQ(layer->Draw(layer.layer, screen, 10, 20, 30, 40, 0, 0, 30, 40), 1);
  const std::vector<std::string> log = WinportTestD3d9CallLog();
  WinportTestD3d9EnableCallLog(false);
  const std::vector<std::string> expected = {
      "SetRenderState(27, 1)",          // ALPHABLENDENABLE
      "SetRenderState(19, 5)",          // SRCBLEND SRCALPHA
      "SetRenderState(20, 6)",          // DESTBLEND INVSRCALPHA
      "SetFVF(0x1c4)",                  // XYZRHW | DIFFUSE | SPECULAR | TEX1
      "SetTexture(0, texture)",
      "SetTextureStageState(0, 2, 2)",  // COLORARG1 TEXTURE
      "SetTextureStageState(0, 1, 4)",  // COLOROP MODULATE
      "SetTextureStageState(0, 3, 0)",  // COLORARG2 DIFFUSE
      "SetTextureStageState(0, 5, 2)",  // ALPHAARG1 TEXTURE
      "SetTextureStageState(0, 4, 4)",  // ALPHAOP MODULATE
      "SetTextureStageState(0, 6, 0)",  // ALPHAARG2 DIFFUSE
      "DrawPrimitiveUP(5, 2, 32)",
  };
  ASSERT_EQ(log.size(), expected.size()) << ::testing::PrintToString(log);
  for (size_t i = 0; i < log.size(); ++i) {
    if (expected[i] == "SetTexture(0, texture)") {
      EXPECT_EQ(log[i].rfind("SetTexture(0, ", 0), 0u) << log[i];
      EXPECT_NE(log[i], "SetTexture(0, 0)");
    } else {
      EXPECT_EQ(log[i], expected[i]);
    }
  }
}

TEST_F(ScreenDrawTest, TheQuadCoversItsRectangleThroughTheScreenTransform) {
  struct Case {
    float scale, offsetX, offsetY;
    int dx, dy, dw, dh;
    RECT covered;  // back-buffer pixels of the layer's colour
  } cases[] = {
      {1.0f, 0, 0, 10, 20, 30, 40, {10, 20, 40, 60}},
      {0.5f, 4, 6, 10, 20, 30, 40, {9, 16, 24, 36}},
      {1.0f, 0, 0, -100, 5, 120, 10, {0, 5, 20, 15}},
      {1.0f, 0, 0, 150, 110, 40, 40, {150, 110, kWidth, kHeight}},
  };
  LayerHolder layer(0, 0, 64, 64);
  ASSERT_EQ(layer(u"FillRect", 0, 0xFF00FF00), 1);
  for (const Case& c : cases) {
    D3DXMatrixIdentity(&manager.transform);
    manager.transform._11 = manager.transform._22 = c.scale;
    manager.transform._41 = c.offsetX;
    manager.transform._42 = c.offsetY;
    layer->SetPosition(layer.layer, c.dx, c.dy);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    layer->Draw(layer.layer, screen, c.dx, c.dy, c.dw, c.dh, 0, 0, c.dw, c.dh);
    device->EndScene();
    const std::vector<uint32_t> frame = BackBuffer(device);
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= c.covered.left && x < c.covered.right && y >= c.covered.top && y < c.covered.bottom;
        ASSERT_EQ(frame[size_t(y) * kWidth + x], inside ? 0xFF00FF00u : 0xFF000000u)
            << "scale " << c.scale << " dx " << c.dx << " at " << x << "," << y;
      }
  }
}

TEST_F(ScreenDrawTest, TheLayerAlphaAndTexelAlphaBlendSourceOver) {
  struct Case {
    D3DCOLOR fill;
    uint8_t alpha;
    int blendMode;
    uint32_t expected;  // over grey 0x808080
  } cases[] = {
      {0xFFFF0000, 255, BlendAlpha, 0xFFFF0000},
      {0xFFFF0000, 0, BlendAlpha, 0xFF808080},
      {0x80FF0000, 255, BlendAlpha, 0xFFBF4040},
      {0xFFFF0000, 128, BlendCopy, 0xFFBF4040},   // the blend mode does not matter on the screen
      {0xFFFF0000, 128, BlendMasked, 0xFFBF4040},
  };
  LayerHolder layer(0, 0, 16, 16);
  for (const Case& c : cases) {
    ASSERT_EQ(layer(u"FillRect", 0, c.fill), 1);
    layer->SetAlpha(layer.layer, c.alpha);
    layer->SetBlendMode(layer.layer, c.blendMode);
    const std::vector<uint32_t> frame = Frame({layer.layer});
    ASSERT_FALSE(frame.empty());
    const uint32_t got = frame[size_t(8) * kWidth + 8];
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int(got >> shift & 255), int(c.expected >> shift & 255), 1)
          << std::hex << c.fill << " alpha " << std::dec << int(c.alpha) << " got " << std::hex << got;
  }
}

TEST_F(ScreenDrawTest, WithoutATextureOrDeviceNothingIsDrawn) {
  LayerHolder layer(0, 0, 16, 16);
  layer(u"SetSurfaceType", 2);  // a texture object without a Direct3D texture
  const std::vector<uint32_t> before = Frame({});
  device->BeginScene();
  EXPECT_EQ(layer->Draw(layer.layer, screen, 0, 0, 16, 16, 0, 0, 16, 16), 0);
  device->EndScene();
  EXPECT_EQ(BackBuffer(device), before) << "no quad of an empty stage";
  prismet::DataOf(layer.layer)->texture->Destroy();
  prismet::DataOf(layer.layer)->texture = nullptr;
  EXPECT_EQ(layer->Draw(layer.layer, screen, 0, 0, 16, 16, 0, 0, 16, 16), 0);
  LayerHolder other(0, 0, 4, 4);
  manager.device = nullptr;
  EXPECT_EQ(other->Draw(other.layer, screen, 0, 0, 4, 4, 0, 0, 4, 4), 0);
  manager.device = device;
}

TEST_F(ScreenDrawTest, AfterResetAndRestoreTheFrameIsTheSame) {
  LayerHolder plain(5, 5, 60, 40), target(40, 30, 64, 64), copy(0, 0, 8, 8);
  ASSERT_EQ(plain(u"FillRect", 0, 0xC0336699), 1);
  ASSERT_EQ(target(u"SetSurfaceType", SurfaceRenderTarget), 1);
  ASSERT_EQ(target(u"FillRect", 0, 0x80FFCC00), 1);
  // A layer drawn through its DC after the fill: the change is uploaded.
  const intptr_t dc = target(u"GetDC");
  ASSERT_NE(dc, 0);
  const RECT box{0, 0, 10, 10};
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(reinterpret_cast<HDC>(dc), &box, brush);
  DeleteObject(brush);
  target(u"DeleteDC", dc);
  std::vector<Layer*> layers = {plain.layer, target.layer};
  Frame(layers);
  ASSERT_EQ(copy(u"SetSurfaceType", SurfaceBackBufferCopy), 1);
  copy->SetPosition(copy.layer, 90, 0);
  layers.push_back(copy.layer);
  const std::vector<uint32_t> before = Frame(layers);
  ASSERT_FALSE(before.empty());

  WinportTestD3d9LoseDevice(device);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  WinportTestD3d9MakeResettable(device);
  for (Layer* l : {screen, plain.layer, target.layer, copy.layer}) l->Invoke(l, u"Reset", 0, 0);
  ASSERT_EQ(device->Reset(&params), D3D_OK) << "every default-pool texture was dropped";
  for (Layer* l : {screen, plain.layer, target.layer, copy.layer}) l->Invoke(l, u"Restore", 0, 0);
  const std::vector<uint32_t> after = Frame(layers);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace prismettest
