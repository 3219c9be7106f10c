// The texture and font plug-ins stay loaded while the engine's Direct3D
// frame buffer is released and made again (as TerminateScripter and then
// InitializeScripter, or a change of buffering mode, do): the layers made
// afterwards draw with the new frame buffer's device and onto its screen
// layer, and nothing reaches the released one (the sanitizer build catches
// any read of its memory).
#include <gtest/gtest.h>

#include <string>

#include <d3d9.h>
#include <windows.h>
#include <winport/test_core.h>
#include <winport/test_d3d9.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>

#include "display/DisplayState.h"
#include "display/FrameBuffer.h"
#include "testsupport/ClientWindow.h"

namespace {

int IgnoreLog(const WCHAR*, const WCHAR*) { return 0; }

uint32_t PixelAt(const WinportTestFrame& frame, int x, int y) {
  return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
}

TEST(PluginsAcrossFrameBuffers, LayersDrawWithTheFrameBufferMadeAfterTheFirstWasReleased) {
  WinportTestReset();
  WinportTestD3d9Reset();
  const ErrorCatcher savedCatcher = SetErrorCatcher(&IgnoreLog);
  testsupport::RegisterWindowClass(u"GlyphonFrameBuffers");
  SetPluginPath(PLUGIN_FOLDER u"/");
  ASSERT_EQ(std::u16string(GetPluginPath()), PLUGIN_FOLDER u"/");

  const uint32_t kColours[] = {0xFF2080C0u, 0xFFC08020u};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first frame buffer" : "the frame buffer made after it");
    HWND window = testsupport::CreateClientWindow(u"GlyphonFrameBuffers", u"frame buffers",
                                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(InitializeDesplay(window, 3), 1);
    SetWindowMode(0);
    ASSERT_EQ(CreateFrameBuffer(), 1);
    FrameBuffer* frameBuffer = GetActiveFrameBufferInternal();
    Layer* root = GetRootLayerInternal();
    ASSERT_TRUE(frameBuffer != nullptr && root != nullptr);

    // A texture layer of the current module and a font layer on it.
    Layer* box = CreateLayer(nullptr, 0, 0, 40, 30);
    ASSERT_NE(box, nullptr);
    const RECT whole{0, 0, 40, 30};
    EXPECT_EQ(FillRectLayer(box, &whole, kColours[round]), 1);
    Layer* text = CreateLayer(u"Glyphon", 0, 0, 256, 64);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Invoke(text, u"AddText", reinterpret_cast<intptr_t>(u"Cat 1"), 0), 1) << "the font layer drew";

    RecursiveLock* rootLock = GetRootLayerLock();
    rootLock->Enter();
    ASSERT_TRUE(frameBuffer->BeginDraw());
    DrawLayerXY(root, box, 100, 50);
    DrawLayerXY(root, text, 300, 200);
    EndDrawFrameBuffer();
    rootLock->Leave();
    ASSERT_EQ(UpdateFrameBuffer(), 1);

    WinportTestFrame frame;
    ASSERT_TRUE(WinportTestGetLastFrame(&frame));
    ASSERT_EQ(frame.width, 800);
    EXPECT_EQ(PixelAt(frame, 120, 65), kColours[round]) << "the texture layer reached this frame buffer's screen";
    EXPECT_EQ(PixelAt(frame, 99, 65), 0xFF000000u);
    int inked = 0;
    for (int y = 200; y < 264; ++y)
      for (int x = 300; x < 556; ++x) inked += (PixelAt(frame, x, y) & 0xFF) > 0xC0;
    EXPECT_GT(inked, 40) << "the font layer's text reached this frame buffer's screen";

    EXPECT_EQ(DestroyLayer(text), 1);
    EXPECT_EQ(DestroyLayer(box), 1);
    TerminateDesplay();
    EXPECT_TRUE(WinportTestD3d9Devices().empty()) << "the frame buffer's device is gone with it";
    DestroyWindow(window);
  }
  SetErrorCatcher(savedCatcher);
}

}  // namespace
