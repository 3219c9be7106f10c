// The Direct3D frame buffer on the platform's CPU device, headless:
// start-up, what the layer plug-ins see of it, window-mode switches and
// presenting. The layer module is a stand-in for the texture plug-in that
// holds a default-pool texture while its device lives.
#include <gtest/gtest.h>

#include "Direct3DFixture.h"

namespace {

using namespace d3dtest;

// ---------------------------------------------------------------------------
// Start-up

TEST_F(Direct3DFrameBuffer, StartsWindowedWithOneResetRightAfterTheDeviceIsMade) {
  StartUp();
  EXPECT_EQ(TakeTrace({"CreateDevice(", "Reset(", "layer "}),
            (Lines{"CreateDevice(1, 0x44)", "layer Initialize", "layer SetSurfaceType(1)", "layer Reset",
                   "Reset(800x600, 1)", "layer Restore"}));
  EXPECT_TRUE(FrameBufferReports().empty());

  // The device: a hardware one, multithreaded, with the windowed parameters.
  ASSERT_EQ(WinportTestD3d9Devices(), (std::vector<IDirect3DDevice9*>{frameBuffer_->device}));
  EXPECT_EQ(frameBuffer_->deviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(frameBuffer_->behaviorFlags, static_cast<uint32_t>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
  D3DDEVICE_CREATION_PARAMETERS creation{};
  ASSERT_EQ(frameBuffer_->device->GetCreationParameters(&creation), D3D_OK);
  EXPECT_EQ(creation.BehaviorFlags, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED));
  EXPECT_EQ(creation.hFocusWindow, window_);
  EXPECT_EQ(frameBuffer_->deviceCreated, 1);
  EXPECT_EQ(frameBuffer_->displayFormat, frameBuffer_->adapterDisplayMode.Format);
  d3d9::DeviceInfo info{};
  EXPECT_TRUE(frameBuffer_->Manager()->CopyDeviceInfo(&info));
  EXPECT_GE(info.maxTextureWidth, 2048u);

  // Present parameters of both modes.
  const D3DPRESENT_PARAMETERS& windowed = frameBuffer_->windowedParams;
  const D3DPRESENT_PARAMETERS& fullScreen = frameBuffer_->fullScreenParams;
  EXPECT_EQ(frameBuffer_->currentParams, &frameBuffer_->windowedParams);
  EXPECT_EQ(windowed.Windowed, TRUE);
  EXPECT_EQ(windowed.hDeviceWindow, nullptr);
  EXPECT_EQ(fullScreen.Windowed, FALSE);
  EXPECT_EQ(fullScreen.hDeviceWindow, window_);
  EXPECT_EQ(fullScreen.BackBufferWidth, 1920u);
  EXPECT_EQ(fullScreen.BackBufferHeight, 1080u);
  for (const D3DPRESENT_PARAMETERS* params : {&windowed, &fullScreen}) {
    EXPECT_EQ(params->BackBufferFormat, frameBuffer_->adapterDisplayMode.Format);
    EXPECT_EQ(params->BackBufferCount, 1u);
    EXPECT_EQ(params->SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(params->EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(params->AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(params->Flags, static_cast<DWORD>(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
    EXPECT_EQ(params->FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(params->PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_DEFAULT));
  }

  // The window: an 800x600 client area centred on the desktop.
  const WinportTestWindowState window = WinportTestGetWindowState(window_);
  EXPECT_EQ(window.clientRect.right - window.clientRect.left, 800);
  EXPECT_EQ(window.clientRect.bottom - window.clientRect.top, 600);
  EXPECT_EQ(window.windowRect.left, (1920 - (window.windowRect.right - window.windowRect.left)) / 2);
  EXPECT_EQ(window.windowRect.top, (1080 - (window.windowRect.bottom - window.windowRect.top)) / 2);
  EXPECT_EQ(window.style & WS_POPUP, 0u);
  const WinportTestD3d9Image backBuffer = BackBuffer();
  EXPECT_EQ(backBuffer.width, 800);
  EXPECT_EQ(backBuffer.height, 600);

  // The first frame: 1:1, moved by half a pixel, black clear, 2D states.
  ASSERT_TRUE(frameBuffer_->BeginDraw());
  const D3DXMATRIX transform = ScreenTransform();
  EXPECT_EQ(transform(0, 0), 1.0f);
  EXPECT_EQ(transform(1, 1), 1.0f);
  EXPECT_EQ(transform(3, 0), -0.5f);
  EXPECT_EQ(transform(3, 1), -0.5f);
  EXPECT_EQ(TakeTrace({"Clear(", "BeginScene", "SetRenderState(", "SetSamplerState("}),
            (Lines{"Clear(0, 1, 0xff000000, 1, 0)", "BeginScene()", "SetRenderState(7, 0)", "SetRenderState(14, 0)",
                   "SetRenderState(137, 0)", "SetSamplerState(0, 6, 2)", "SetSamplerState(0, 5, 2)",
                   "SetSamplerState(0, 7, 0)"}));
  ASSERT_TRUE(frameBuffer_->EndDraw());
  EXPECT_EQ(UpdateFrameBuffer(), 1);
}

TEST_F(Direct3DFrameBuffer, PlugInsGetTheManagerAndReachTheScreenLayerThroughIt) {
  StartUp();
  d3d9::ID3d9Manager* manager = frameBuffer_->Manager();
  EXPECT_EQ(GetLayerModuleManager(), manager);
  // The plug-in keeps the engine's forwarder to the frame buffer's manager.
  d3d9::ID3d9Manager* kept = Plugin()->manager;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept, GetPluginManager());
  EXPECT_EQ(Plugin()->initializeCalls, 1);
  Layer* screen = frameBuffer_->GetScreenLayer();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(manager->GetScreenLayer(), screen);
  EXPECT_EQ(kept->GetScreenLayer(), screen);
  EXPECT_EQ(kept->GetDevice(), frameBuffer_->device);
  EXPECT_EQ(static_cast<FrameBuffer*>(frameBuffer_)->GetScreenLayer(), screen);
  EXPECT_EQ(GetRootLayerInternal(), screen);
  EXPECT_EQ(manager->GetDevice(), frameBuffer_->device);
  EXPECT_EQ(screen->GetWidth(screen), 2048);
  EXPECT_EQ(screen->GetHeight(screen), 2048);
  EXPECT_EQ(Plugin()->liveTextures, 1) << "the screen layer holds its render target";

  // Gone with the frame buffer: the screen layer, the device and the
  // manager handed to later plug-ins.
  TerminateDesplay();
  EXPECT_TRUE(WinportTestD3d9Devices().empty());
  EXPECT_EQ(Plugin()->liveTextures, 0);
  EXPECT_EQ(GetLayerModuleManager(), nullptr);
  EXPECT_EQ(kept->GetDevice(), nullptr) << "what the plug-in kept no longer reaches the released frame buffer";
  EXPECT_EQ(kept->GetScreenLayer(), nullptr);
}

// ---------------------------------------------------------------------------
// Window modes

TEST_F(Direct3DFrameBuffer, FullScreenAndBackResetTheDeviceBetweenResetAndRestore) {
  StartUp();
  Layer* sprite = CreateLayer(nullptr, 0, 0, 800, 600);
  ASSERT_NE(sprite, nullptr);
  ASSERT_EQ(FillRectLayer(sprite, nullptr, 0xFFFF0000), 1);
  TakeResets();

  EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
  EXPECT_EQ(GetWindowMode(), kFullScreen);
  // Every live layer is told: the screen layer and the sprite (and the
  // margin layer).
  EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset", "layer Reset", "Reset(1920x1080, 0)", "layer Restore",
                                 "layer Restore", "layer Restore"}));
  EXPECT_EQ(frameBuffer_->currentParams, &frameBuffer_->fullScreenParams);
  const WinportTestWindowState window = WinportTestGetWindowState(window_);
  EXPECT_NE(window.style & WS_POPUP, 0u);
  EXPECT_TRUE(window.topmost);
  EXPECT_EQ(BackBuffer().width, 1920);
  EXPECT_EQ(BackBuffer().height, 1080);

  // The next frame is scaled 1.8 times onto the display, between bars.
  ASSERT_EQ(Frame(sprite), 1);
  const D3DXMATRIX transform = ScreenTransform();
  EXPECT_FLOAT_EQ(transform(0, 0), 1.8f);
  EXPECT_FLOAT_EQ(transform(1, 1), 1.8f);
  EXPECT_EQ(transform(3, 0), 239.5f);
  EXPECT_EQ(transform(3, 1), -0.5f);
  WinportTestFrame frame;
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  ASSERT_EQ(frame.width, 1920);
  ASSERT_EQ(frame.height, 1080);
  for (int y : {0, 540, 1079}) {
    EXPECT_EQ(Pixel(frame, 239, y) & 0xFFFFFF, 0x000000u) << y;
    EXPECT_EQ(Pixel(frame, 240, y) & 0xFFFFFF, 0xFF0000u) << y;
    EXPECT_EQ(Pixel(frame, 1679, y) & 0xFFFFFF, 0xFF0000u) << y;
    EXPECT_EQ(Pixel(frame, 1680, y) & 0xFFFFFF, 0x000000u) << y;
  }
  // The same scene gives the same frame, bit for bit.
  ASSERT_EQ(Frame(sprite), 1);
  WinportTestFrame again;
  ASSERT_TRUE(WinportTestGetLastFrame(&again));
  EXPECT_EQ(again.serial, frame.serial + 1);
  EXPECT_TRUE(again.pixels == frame.pixels);

  TakeResets();
  EXPECT_EQ(ChangeWindowMode(kWindowed), 1);
  EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset", "layer Reset", "Reset(800x600, 1)", "layer Restore",
                                 "layer Restore", "layer Restore"}));
  ASSERT_EQ(Frame(sprite), 1);
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  EXPECT_EQ(frame.width, 800);
  EXPECT_EQ(frame.height, 600);
  EXPECT_EQ(Pixel(frame, 0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(frame, 799, 599) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(ScreenTransform()(3, 0), -0.5f);
  EXPECT_TRUE(FrameBufferReports().empty());
  DestroyLayer(sprite);
}

TEST_F(Direct3DFrameBuffer, PresentingHeadlessWaitsForNoVerticalBlank) {
  WinportTestSetVirtualClock(true, 5000);
  StartUp();
  const uint64_t presentsBefore = WinportTestPresentCount();
  const DWORD before = timeGetTime();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(timeGetTime(), before) << "no present waited on the platform clock";
  EXPECT_EQ(WinportTestPresentCount(), presentsBefore + 10);
}

}  // namespace
