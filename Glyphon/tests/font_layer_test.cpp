// Font layers made by the engine from the built plug-in, on the texture
// plug-in's template, drawing with the real fonts on the platform's CPU device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <d3d9.h>
#include <windows.h>
#include <winport/test_core.h>
#include <winport/test_d3d9.h>

#include <velmoria/D3d9Manager.h>
#include <velmoria/DebugInfo.h>
#include <velmoria/Layers.h>

#include "FontLayer.h"
#include "LayerEnvironment.h"

namespace {

using glyphontest::Manager;

int IgnoreLog(const WCHAR*, const WCHAR*) { return 0; }

class FontLayerTest : public testing::Test {
 protected:
  static constexpr int kWidth = 256, kHeight = 128;

  void SetUp() override {
    WinportTestReset();
    WinportTestD3d9Reset();
    savedCatcher_ = SetErrorCatcher(&IgnoreLog);
    env = std::make_unique<glyphontest::LayerEnvironment>(PLUGIN_FOLDER u"/");
    ASSERT_TRUE(env->ok);
    device = env->device;
    layer = CreateLayer(u"Glyphon", 0, 0, kWidth, kHeight);
    ASSERT_NE(layer, nullptr);
  }

  void TearDown() override {
    if (layer) {
      EXPECT_EQ(DestroyLayer(layer), 1);
    }
    env.reset();
    SetErrorCatcher(savedCatcher_);
  }

  intptr_t Invoke(const char16_t* command, intptr_t p1 = 0, intptr_t p2 = 0) {
    return layer->Invoke(layer, command, p1, p2);
  }
  intptr_t Text(const char16_t* command, const char16_t* text) {
    return Invoke(command, reinterpret_cast<intptr_t>(text));
  }
  std::pair<int, int> Pen() {
    int x = -1, y = -1;
    EXPECT_EQ(Invoke(u"GetTextPos", reinterpret_cast<intptr_t>(&x), reinterpret_cast<intptr_t>(&y)), 1);
    return {x, y};
  }
  std::u16string GetText() {
    auto* t = reinterpret_cast<const char16_t*>(Invoke(u"GetText"));
    return t ? std::u16string(t) : u"(null)";
  }
  // The layer's pixels, rows of the lock's width.
  std::vector<uint32_t> Pixels(int* width = nullptr) {
    int pitch = 0, format = 0, w = 0, h = 0;
    auto* bits = reinterpret_cast<uint8_t*>(
        Invoke(u"Lock", reinterpret_cast<intptr_t>(&pitch), reinterpret_cast<intptr_t>(&format)));
    if (!bits) return {};
    Invoke(u"GetLockSize", reinterpret_cast<intptr_t>(&w), reinterpret_cast<intptr_t>(&h));
    std::vector<uint32_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y) std::memcpy(&out[size_t(y) * w], bits + size_t(y) * pitch, size_t(w) * 4);
    Invoke(u"Unlock");
    if (width) *width = w;
    return out;
  }
  static int Opaque(const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels) n += (p >> 24) > 0x80;
    return n;
  }

  std::unique_ptr<glyphontest::LayerEnvironment> env;
  IDirect3DDevice9* device = nullptr;
  Layer* layer = nullptr;

 private:
  ErrorCatcher savedCatcher_ = nullptr;
};

TEST_F(FontLayerTest, NewLayerDefaults) {
  EXPECT_EQ(std::u16string(layer->GetClassId()), u"Obrenta.Quellwater.GlyphonLayer");
  EXPECT_EQ(Invoke(u"GetText"), 0);
  EXPECT_EQ(uint32_t(Invoke(u"GetTextColor")), 0xFFFFFFFFu);
  EXPECT_EQ(uint32_t(Invoke(u"GetShadowColor")), 0xFF000000u);
  EXPECT_EQ(Pen(), std::make_pair(0, 0));
  EXPECT_EQ(Invoke(u"GetMarginX"), 0);
  EXPECT_EQ(Invoke(u"GetMarginY"), 0);
  auto* lf = reinterpret_cast<const LOGFONTW*>(Invoke(u"GetFont"));
  ASSERT_NE(lf, nullptr);
  EXPECT_EQ(lf->lfHeight, -32);
  EXPECT_EQ(lf->lfWeight, 400);
  EXPECT_EQ(lf->lfCharSet, 128);
  EXPECT_EQ(lf->lfOutPrecision, 4);
  EXPECT_EQ(std::u16string(lf->lfFaceName), u"ＭＳ ゴシック");
  EXPECT_EQ(layer->GetWidth(layer), kWidth);
}

TEST_F(FontLayerTest, AddTextAccumulatesAndDrawsAfterThePreviousText) {
  EXPECT_EQ(Invoke(u"TextClear"), 1);
  EXPECT_EQ(Text(u"AddText", u"ab漢"), 1);
  const auto afterFirst = Pen();
  EXPECT_GT(afterFirst.first, 0);
  EXPECT_EQ(Text(u"AddText", u"字cd"), 1);
  EXPECT_EQ(GetText(), u"ab漢字cd");
  const auto afterSecond = Pen();
  const std::vector<uint32_t> twoParts = Pixels();
  // The same text at once: same pen, same pixels.
  EXPECT_EQ(Text(u"SetText", u"ab漢字cd"), 0);
  EXPECT_EQ(Pen(), afterSecond);
  EXPECT_EQ(Pixels(), twoParts);
  EXPECT_GT(Opaque(twoParts), 100);
  EXPECT_EQ(afterSecond.second, 0);
}

TEST_F(FontLayerTest, SetTextKeeps259CharactersButDrawsAll) {
  Text(u"AddText", u"a");
  const int one = Pen().first;
  ASSERT_GT(one, 0);
  std::u16string text(300, u'a');
  EXPECT_EQ(Text(u"SetText", text.c_str()), 80);
  EXPECT_EQ(GetText(), std::u16string(259, u'a'));
  EXPECT_EQ(Pen(), std::make_pair(300 * one, 0));
  EXPECT_EQ(Text(u"SetText", u"short"), 0);
  EXPECT_EQ(GetText(), u"short");
}

TEST_F(FontLayerTest, TextClearEmptiesTextPenAndTexture) {
  Invoke(u"SetTextColor", 0xFF336699);
  Text(u"AddText", u"テキスト");
  Invoke(u"SetTextPos", 40, 50);
  EXPECT_EQ(Invoke(u"TextClear"), 1);
  EXPECT_EQ(Invoke(u"GetText"), 0);
  EXPECT_EQ(Pen(), std::make_pair(0, 0));
  for (uint32_t p : Pixels()) ASSERT_EQ(p, 0x00336699u);
}

TEST_F(FontLayerTest, AtFaceRunsDownward) {
  LOGFONTW lf = *reinterpret_cast<const LOGFONTW*>(Invoke(u"GetFont"));
  std::u16string face = u"@ＭＳ ゴシック";
  std::memcpy(lf.lfFaceName, face.c_str(), (face.size() + 1) * 2);
  EXPECT_EQ(Invoke(u"SetFont", reinterpret_cast<intptr_t>(&lf)), 1);
  Invoke(u"SetTextPos", 200, 0);
  Text(u"AddText", u"縦書き");
  EXPECT_EQ(Pen(), std::make_pair(200, 3 * 32));
  // A line break starts the next column to the left, at the text's start y.
  Invoke(u"SetTextPos", 200, 10);
  Text(u"AddText", u"縦\n書き");
  const auto pen = Pen();
  EXPECT_LT(pen.first, 200 - 32);
  EXPECT_GT(pen.first, 200 - 40);
  EXPECT_EQ(pen.second, 10 + 2 * 32);
}

TEST_F(FontLayerTest, SetFontKeepsTheFaceNameTerminated) {
  LOGFONTW lf{};
  lf.lfHeight = -20;
  for (WCHAR& c : lf.lfFaceName) c = u'X';  // no terminator
  EXPECT_EQ(Invoke(u"SetFont", reinterpret_cast<intptr_t>(&lf)), 1);
  auto* kept = reinterpret_cast<const LOGFONTW*>(Invoke(u"GetFont"));
  EXPECT_EQ(kept->lfHeight, -20);
  EXPECT_EQ(std::u16string(kept->lfFaceName), std::u16string(31, u'X'));
  EXPECT_EQ(Text(u"AddText", u"still draws"), 1);
  EXPECT_EQ(Invoke(u"SetFont", 0), 0);
}

// The layer draws regular glyphs whatever weight a "SetFont" record asks
// for: the weight is kept in the record and not passed on.
TEST_F(FontLayerTest, SetFontKeepsGlyphsRegularWhateverTheWeight) {
  LOGFONTW lf = *reinterpret_cast<const LOGFONTW*>(Invoke(u"GetFont"));
  std::vector<uint32_t> regular;
  for (const LONG weight : {FW_NORMAL, FW_BOLD, FW_HEAVY, FW_THIN}) {
    lf.lfWeight = weight;
    ASSERT_EQ(Invoke(u"SetFont", reinterpret_cast<intptr_t>(&lf)), 1) << weight;
    EXPECT_EQ(reinterpret_cast<const LOGFONTW*>(Invoke(u"GetFont"))->lfWeight, weight);
    ASSERT_EQ(Invoke(u"TextClear"), 1);
    ASSERT_EQ(Text(u"AddText", u"猫です Bold?"), 1) << weight;
    const std::vector<uint32_t> pixels = Pixels();
    ASSERT_GT(Opaque(pixels), 100) << weight;
    if (weight == FW_NORMAL) regular = pixels;
    else EXPECT_TRUE(pixels == regular) << "weight " << weight << " drew other glyphs";
  }
}

TEST_F(FontLayerTest, LongUnclearedTextGrowsInFewSteps) {
  // One character per call, as a message is typed: the buffer grows
  // geometrically, not by one copy of the whole text per call.
  int moves = 0;
  intptr_t last = 0;
  for (int i = 0; i < 4000; ++i) {
    Text(u"AddText", u"あ");
    const intptr_t now = Invoke(u"GetText");
    moves += now != last;
    last = now;
  }
  EXPECT_EQ(GetText(), std::u16string(4000, u'あ'));
  EXPECT_LE(moves, 16);
}

TEST_F(FontLayerTest, OtherCommandsReachTheTexture) {
  int pitch = 0, format = 0;
  auto bits = Invoke(u"Lock", reinterpret_cast<intptr_t>(&pitch), reinterpret_cast<intptr_t>(&format));
  EXPECT_NE(bits, 0);
  EXPECT_EQ(format, D3DFMT_A8R8G8B8);
  EXPECT_GE(pitch, kWidth * 4);
  int rowPitch = 0;
  EXPECT_NE(Invoke(u"GetLineBuffer", reinterpret_cast<intptr_t>(&rowPitch)), 0);
  EXPECT_EQ(rowPitch, pitch);
  EXPECT_EQ(Invoke(u"Unlock"), 1);
  EXPECT_EQ(Invoke(u"NoSuchCommand"), 0);
}

// A line of Japanese and ASCII text drawn by the font layer onto the screen
// layer and presented: it shows in the captured frame, white over grey,
// where the layer is. GLYPHON_FRAME_PNG=path keeps the frame to look at.
TEST_F(FontLayerTest, TextShowsInTheCapturedFrame) {
  Layer* screen = CreateLayer(u"Prismet", 0, 0, 320, 240);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->Invoke(screen, u"SetSurfaceType", SurfaceRenderTarget, 0), 1);
  Manager.screenLayer = screen;
  EXPECT_EQ(Invoke(u"TextClear"), 1);
  Invoke(u"SetTextPos", 4, 4);
  EXPECT_EQ(Text(u"AddText", u"猫です。Cat 1"), 1);
  layer->SetPosition(layer, 20, 100);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
  EXPECT_EQ(layer->Draw(layer, screen, 20, 100, kWidth, kHeight, 0, 0, kWidth, kHeight), 1);
  device->EndScene();
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  WinportTestFrame frame;
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  if (const char* path = std::getenv("GLYPHON_FRAME_PNG")) WinportTestSaveLastFramePng(path);
  ASSERT_EQ(frame.width, 320);
  // Text pixels only inside the layer's rows of text: 100 + 4 .. 100 + 4 + 32.
  int textRows = 0, stray = 0, inked = 0;
  for (int y = 0; y < frame.height; ++y) {
    int bright = 0;
    for (int x = 0; x < frame.width; ++x) bright += (frame.pixels[size_t(y) * frame.width + x] & 0xFF) > 0xC0;
    if (y >= 104 && y < 104 + 34) {
      textRows += bright > 0;
      inked += bright;
    } else {
      stray += bright;
    }
  }
  EXPECT_GT(textRows, 20);
  EXPECT_GT(inked, 800);
  EXPECT_EQ(stray, 0);
  Manager.screenLayer = nullptr;
  DestroyLayer(screen);
}

TEST_F(FontLayerTest, NothingToDrawGivesZero) {
  EXPECT_EQ(Text(u"AddText", u""), 0);
  EXPECT_EQ(Text(u"AddText", nullptr), 0);
  EXPECT_EQ(Text(u"SetText", nullptr), 0);
  EXPECT_EQ(GetText(), u"");
  // Without a device nothing is drawn, but the text is kept.
  Manager.device = nullptr;
  EXPECT_EQ(Text(u"AddText", u"x"), 0);
  EXPECT_EQ(GetText(), u"x");
  Manager.device = device;
}

}  // namespace
