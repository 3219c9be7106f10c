// The debug overlay in the frame loop: the scripter thread with the test
// script module, a test frame buffer whose screen layer is a built-in one,
// and built-in layers for the overlay, on the platform's virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>
#include <winport_test.h>

#include "ScriptFixture.h"
#include "TestFrameBuffer.h"
#include "OverlayReference.h"
#include "Velmoria.h"
#include "scripter/OverlayHooks.h"
#include "velmoria/Services.h"

namespace {

constexpr uint32_t kBack = 0x80808080u;
using overlaytest::kText;
constexpr uint32_t kBlack = 0xFF000000u;

// A test frame buffer whose built-in screen layer starts black (the test
// script draws nothing: what changes is the overlay's doing).
class BlackScreenFrameBuffer : public TestFrameBuffer {
 public:
  using TestFrameBuffer::TestFrameBuffer;
  bool Create(HWND newWindow, int newWidth, int newHeight) override {
    const bool result = TestFrameBuffer::Create(newWindow, newWidth, newHeight);
    if (screenLayer != nullptr) FillRectLayer(screenLayer, nullptr, kBlack);
    return result;
  }
};

TestFrameBuffer* LastMade = nullptr;
FrameBuffer* MakeTestFrameBuffer(int bufferingMode) {
  LastMade = new BlackScreenFrameBuffer(bufferingMode);
  LastMade->screenModule = u"";
  return LastMade;
}

struct LayerDeleter {
  void operator()(Layer* layer) const { DestroyLayer(layer); }
};
using OwnedLayer = std::unique_ptr<Layer, LayerDeleter>;

uint32_t Pixel(Layer* layer, int x, int y) {
  auto** rows = reinterpret_cast<uint8_t**>(layer->Invoke(layer, u"GetLineBuffer", 0, 0));
  return reinterpret_cast<const uint32_t*>(rows[y])[x];
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class OverlayFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestSetVirtualClock(true, 1000);
    fixture_ = LoadLibraryW(u"./plugin/ScriptFixture.dll");
    ASSERT_NE(fixture_, nullptr);
    configure_ = EntryPointCast<FixtureConfigureProc>(GetProcAddress(fixture_, "FixtureConfigure"));
    waitTerminated_ =
        EntryPointCast<FixtureWaitTerminatedProc>(GetProcAddress(fixture_, "FixtureWaitTerminated"));
    ASSERT_TRUE(configure_ && waitTerminated_);
    sound_ = LoadLibraryW(u"./plugin/SoundFixture.dll");
    ASSERT_NE(sound_, nullptr);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.lpszClassName = u"OverlayFrameWindow";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    window_ = CreateWindowExW(0, u"OverlayFrameWindow", u"overlay", WS_CAPTION, 0, 0, 800, 600,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    MSG peeked;
    PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);

    ASSERT_EQ(SetScripterModule(u"ScriptFixture.dll"), 0);
    ASSERT_EQ(SetSoundModule(u"SoundFixture.dll"), 0);
    SetFrameBufferFactory(&MakeTestFrameBuffer);
    ASSERT_EQ(SetLayerModule(u""), 0);  // the overlay is a built-in layer
    LastMade = nullptr;
    InitializeDesplay(window_, kBufferingGDI);

    for (unsigned i = 0; i < 7; ++i) SetDebugInfoFlag(i, 0);
    SetDebugInfoColor(kText, kBack);
  }

  void TearDown() override {
    TerminateScripter();
    TerminateDesplay();
    SetFrameBufferFactory(nullptr);
    WinportTestSetVirtualClock(false);
    if (sound_) FreeLibrary(sound_);
    if (fixture_) FreeLibrary(fixture_);
  }

  // Runs the scripter thread for `frames` frames and waits for its end;
  // the frame buffer and its screen layer stay until TerminateScripter.
  void RunFrames(int frames) {
    const ScriptFixtureConfig config = {1, frames, 0, 0};
    configure_(&config);
    ASSERT_EQ(InitializeScripter(0), 1);
    ASSERT_EQ(waitTerminated_(30000), 1);
    ASSERT_NE(LastMade, nullptr);
    root_ = LastMade->GetScreenLayer();
    ASSERT_NE(root_, nullptr);
  }

  HMODULE fixture_ = nullptr;
  HMODULE sound_ = nullptr;
  HWND window_ = nullptr;
  Layer* root_ = nullptr;
  FixtureConfigureProc configure_ = nullptr;
  FixtureWaitTerminatedProc waitTerminated_ = nullptr;
};

TEST_F(OverlayFrame, PanelAtItsLocationAndSizeWithTheFrameRateLine) {
  struct Case {
    int x, y, width, height;
  } cases[] = {{30, 40, 400, 200}, {500, 0, 250, 120}};
  for (const Case& c : cases) {
    SetDebugInfoLocation(c.x, c.y);
    SetDebugInfoSize(c.width, c.height);
    SetDebugInfoFlag(0, 1);
    SetDebugInfoFlag(1, 1);
    RunFrames(1);

    // What an empty panel of the background colour looks like on black.
    OwnedLayer expectedBack(CreateLayer(u"", 0, 0, 800, 600));
    OwnedLayer back(CreateLayer(u"", c.x, c.y, c.width, c.height));
    ASSERT_EQ(FillRectLayer(expectedBack.get(), nullptr, kBlack), 1);
    ASSERT_EQ(FillRectLayer(back.get(), nullptr, kBack), 1);
    DrawLayer(expectedBack.get(), back.get());
    const uint32_t panelBack = Pixel(expectedBack.get(), c.x + 1, c.y + 1);
    ASSERT_NE(panelBack, kBlack);

    const int width = root_->GetWidth(root_), height = root_->GetHeight(root_);
    ASSERT_GE(width, c.x + c.width);
    ASSERT_GE(height, c.y + c.height);
    std::vector<int> textRows;
    for (int y = 0; y < height; ++y) {
      bool text = false;
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        const uint32_t pixel = Pixel(root_, x, y);
        if (!inside) {
          ASSERT_EQ(pixel, kBlack) << "outside the panel at " << x << "," << y;
        } else if (pixel != panelBack) {
          text = true;
          ASSERT_GE(x, c.x + 10) << "text left of the panel's margin at " << y;
        }
      }
      if (text) textRows.push_back(y - c.y);
    }
    // "計測中です" in the first line, from y 10 on, and nothing else.
    ASSERT_FALSE(textRows.empty());
    EXPECT_GE(textRows.front(), 10);
    EXPECT_LT(textRows.back(), 10 + 22);
    TerminateScripter();
  }
}

TEST_F(OverlayFrame, NoPanelWhileFlagZeroIsOff) {
  SetDebugInfoFlag(1, 1);
  SetDebugInfoFlag(3, 1);
  RunFrames(3);
  for (int y = 0; y < root_->GetHeight(root_); y += 7)
    for (int x = 0; x < root_->GetWidth(root_); x += 5) ASSERT_EQ(Pixel(root_, x, y), kBlack) << x << "," << y;
}

// After frames were measured, the frame-rate line shows the pacer's figures
// (on the virtual clock every frame is on time and nothing is busy).
TEST_F(OverlayFrame, MeasuredFrameRateReplacesTheMeasuringText) {
  SetDebugInfoFlag(0, 1);
  SetDebugInfoFlag(1, 1);
  SetMaxFPS(30);
  RunFrames(40);
  TerminateScripter();

  auto panelWith = [](const std::u16string* line) {
    OwnedLayer layer(CreateLayer(u"", 0, 0, 400, 40));
    EXPECT_EQ(FillRectLayer(layer.get(), nullptr, kBack), 1);
    if (line == nullptr) {
      EXPECT_TRUE(DrawDebugInfo(layer.get()));
      return layer;
    }
    // The same line drawn directly with GDI+.
    overlaytest::DrawLines(layer.get(), {{10.0f, *line}});
    return layer;
  };
  const std::u16string measured = u"FPS= 30/ 30 : CPU=  0%";
  OwnedLayer actual = panelWith(nullptr);
  OwnedLayer expected = panelWith(&measured);
  int differences = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 400; ++x) differences += Pixel(actual.get(), x, y) != Pixel(expected.get(), x, y);
  EXPECT_EQ(differences, 0);
}

}  // namespace
