// Our DirectDraw 7 on the headless backend: argument checks with their
// result codes, presenting an off-screen surface through a window (windowed
// with a clipper, and full screen), surface loss and restoring, injected
// failures and the vertical-blank wait on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <ddraw.h>
#include <windows.h>
#include <winport/test_ddraw.h>
#include <winport_test.h>

namespace {

LRESULT CALLBACK DDrawTestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

DDSURFACEDESC2 PrimaryDesc() {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  return desc;
}

DDSURFACEDESC2 OffscreenDesc(DWORD width, DWORD height) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  return desc;
}

class DDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestDDrawReset();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DDrawTestProc;
    wc.lpszClassName = u"ddraw-test-window";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    // A 64x48 client area at (100, 50) on the 1920x1080 desktop.
    window_ = CreateWindowExW(0, u"ddraw-test-window", u"", WS_POPUP | WS_VISIBLE, 100, 50, 64, 48, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    void* made = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &made, IID_IDirectDraw7, nullptr), DD_OK);
    dd_ = static_cast<IDirectDraw7*>(made);
  }

  void TearDown() override {
    for (IUnknown* object : owned_) object->Release();
    if (dd_) dd_->Release();
    EXPECT_EQ(WinportTestDDrawLiveObjects(), 0) << "every object is gone with its last reference";
    WinportTestDDrawReset();
    WinportTestReset();
  }

  IDirectDrawSurface7* Make(DDSURFACEDESC2 desc) {
    IDirectDrawSurface7* surface = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DD_OK);
    if (surface) owned_.push_back(surface);
    return surface;
  }

  // An off-screen surface whose pixel (x, y) is 0x00RRGGBB with R = x, G = y.
  IDirectDrawSurface7* Pattern(int width, int height) {
    IDirectDrawSurface7* surface = Make(OffscreenDesc(DWORD(width), DWORD(height)));
    HDC dc = nullptr;
    EXPECT_EQ(surface->GetDC(&dc), DD_OK);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const RECT one{x, y, x + 1, y + 1};
        HBRUSH brush = CreateSolidBrush(RGB(x, y, 9));
        FillRect(dc, &one, brush);
        DeleteObject(brush);
      }
    }
    EXPECT_EQ(surface->ReleaseDC(dc), DD_OK);
    return surface;
  }

  static uint32_t PatternPixel(int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | 9; }

  IDirectDrawClipper* ClipperOn(HWND window) {
    IDirectDrawClipper* clipper = nullptr;
    EXPECT_EQ(dd_->CreateClipper(0, &clipper, nullptr), DD_OK);
    EXPECT_EQ(clipper->SetHWnd(0, window), DD_OK);
    owned_.push_back(clipper);
    return clipper;
  }

  static WinportTestFrame LastFrame() {
    WinportTestFrame frame{};
    EXPECT_TRUE(WinportTestGetLastFrame(&frame));
    return frame;
  }

  HWND window_ = nullptr;
  IDirectDraw7* dd_ = nullptr;
  std::vector<IUnknown*> owned_;
};

TEST_F(DDraw, CreationChecksItsArguments) {
  void* made = reinterpret_cast<void*>(1);
  GUID someDriver{1, 2, 3, {4}};
  IUnknown* outer = dd_;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  } cases[] = {
      {"no out pointer", [] { return DirectDrawCreateEx(nullptr, nullptr, IID_IDirectDraw7, nullptr); },
       DDERR_INVALIDPARAMS},
      {"another driver", [&] { return DirectDrawCreateEx(&someDriver, &made, IID_IDirectDraw7, nullptr); },
       DDERR_INVALIDPARAMS},
      {"another interface", [&] { return DirectDrawCreateEx(nullptr, &made, IID_IDirectDrawSurface7, nullptr); },
       DDERR_INVALIDPARAMS},
      {"aggregation", [&] { return DirectDrawCreateEx(nullptr, &made, IID_IDirectDraw7, outer); },
       DDERR_INVALIDPARAMS},
  };
  for (const Case& c : cases) {
    made = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(made == nullptr || made == reinterpret_cast<void*>(1), true) << c.what;
  }
  EXPECT_EQ(WinportTestDDrawLiveObjects(), 1);

  void* asked = nullptr;
  EXPECT_EQ(dd_->QueryInterface(IID_IDirectDraw7, &asked), S_OK);
  EXPECT_EQ(asked, static_cast<void*>(dd_));
  dd_->Release();
  EXPECT_EQ(dd_->QueryInterface(IID_IDirectDrawClipper, &asked), E_NOINTERFACE);
  EXPECT_EQ(asked, nullptr);
}

TEST_F(DDraw, CooperativeLevelsAndSurfaceDescriptions) {
  IDirectDrawSurface7* surface = nullptr;
  DDSURFACEDESC2 primary = PrimaryDesc();
  EXPECT_EQ(dd_->CreateSurface(&primary, &surface, nullptr), DDERR_NOCOOPERATIVELEVELSET);

  struct Level {
    HWND window;
    DWORD flags;
    HRESULT expected;
  } levels[] = {
      {window_, 0, DDERR_INVALIDPARAMS},
      {window_, DDSCL_NORMAL | DDSCL_EXCLUSIVE, DDERR_INVALIDPARAMS},
      {window_, DDSCL_EXCLUSIVE, DDERR_INVALIDPARAMS},
      {window_, DDSCL_FULLSCREEN | DDSCL_NORMAL, DDERR_INVALIDPARAMS},
      {nullptr, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE, DDERR_NOHWND},
      {reinterpret_cast<HWND>(0x1234), DDSCL_NORMAL, DDERR_INVALIDPARAMS},
      {window_, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT, DD_OK},
      {window_, DDSCL_NORMAL, DD_OK},
  };
  for (const Level& level : levels)
    EXPECT_EQ(dd_->SetCooperativeLevel(level.window, level.flags), level.expected) << std::hex << level.flags;

  DDSURFACEDESC2 noCaps = PrimaryDesc();
  noCaps.dwFlags = 0;
  DDSURFACEDESC2 wrongSize = PrimaryDesc();
  wrongSize.dwSize = 124;
  DDSURFACEDESC2 sizedPrimary = PrimaryDesc();
  sizedPrimary.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
  sizedPrimary.dwWidth = sizedPrimary.dwHeight = 8;
  DDSURFACEDESC2 unsized = OffscreenDesc(8, 8);
  unsized.dwFlags = DDSD_CAPS;
  DDSURFACEDESC2 flipping = PrimaryDesc();
  flipping.ddsCaps.dwCaps = DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  struct Description {
    const char* what;
    DDSURFACEDESC2 desc;
    HRESULT expected;
  } descriptions[] = {
      {"no caps flag", noCaps, DDERR_INVALIDPARAMS},
      {"size of another layout", wrongSize, DDERR_INVALIDPARAMS},
      {"a sized primary", sizedPrimary, DDERR_INVALIDPARAMS},
      {"an off-screen surface without a size", unsized, DDERR_INVALIDPARAMS},
      {"an empty off-screen surface", OffscreenDesc(0, 8), DDERR_INVALIDPARAMS},
      {"a huge off-screen surface", OffscreenDesc(20000, 8), DDERR_INVALIDPARAMS},
      {"a flipping chain", flipping, DDERR_UNSUPPORTED},
  };
  for (Description& d : descriptions) {
    surface = reinterpret_cast<IDirectDrawSurface7*>(1);
    EXPECT_EQ(dd_->CreateSurface(&d.desc, &surface, nullptr), d.expected) << d.what;
    EXPECT_EQ(surface, nullptr) << d.what;
  }

  // One primary surface at a time.
  IDirectDrawSurface7* first = Make(PrimaryDesc());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(dd_->CreateSurface(&primary, &surface, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
  owned_.pop_back();
  first->Release();
  IDirectDrawSurface7* again = Make(PrimaryDesc());
  ASSERT_NE(again, nullptr) << "made again once the first is released";

  DDSURFACEDESC2 read{};
  read.dwSize = sizeof read;
  ASSERT_EQ(again->GetSurfaceDesc(&read), DD_OK);
  EXPECT_EQ(read.dwWidth, 1920u);
  EXPECT_EQ(read.dwHeight, 1080u);
  IDirectDrawSurface7* back = Make(OffscreenDesc(800, 600));
  ASSERT_EQ(back->GetSurfaceDesc(&read), DD_OK);
  EXPECT_EQ(read.dwWidth, 800u);
  EXPECT_EQ(read.dwHeight, 600u);
  EXPECT_EQ(read.ddpfPixelFormat.dwRGBBitCount, 32u);
  EXPECT_EQ(read.ddsCaps.dwCaps, DWORD(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY));
}

TEST_F(DDraw, WindowedBlitLandsInTheClippersWindowAndIsShown) {
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Make(PrimaryDesc());
  IDirectDrawSurface7* back = Pattern(64, 48);
  ASSERT_EQ(primary->SetClipper(ClipperOn(window_)), DD_OK);
  POINT origin{0, 0};
  ASSERT_TRUE(ClientToScreen(window_, &origin));

  struct Case {
    const char* what;
    RECT to;    // screen coordinates
    RECT from;  // in the back surface
  } cases[] = {
      {"the whole client area 1:1", {origin.x, origin.y, origin.x + 64, origin.y + 48}, {0, 0, 64, 48}},
      {"a part moved by (5, 3)", {origin.x + 5, origin.y + 3, origin.x + 25, origin.y + 13}, {10, 20, 30, 30}},
      {"doubled", {origin.x, origin.y, origin.x + 64, origin.y + 48}, {0, 0, 32, 24}},
      {"reaching past the window: cut to it", {origin.x + 60, origin.y + 40, origin.x + 80, origin.y + 60},
       {0, 0, 20, 20}},
  };
  for (const Case& c : cases) {
    const uint64_t before = WinportTestPresentCount();
    RECT to = c.to;
    RECT from = c.from;
    ASSERT_EQ(primary->Blt(&to, back, &from, DDBLT_WAIT, nullptr), DD_OK) << c.what;
    EXPECT_EQ(WinportTestPresentCount(), before + 1) << c.what;
    const WinportTestFrame frame = LastFrame();
    ASSERT_EQ(frame.hwnd, window_);
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 48);
    const int toWidth = c.to.right - c.to.left, toHeight = c.to.bottom - c.to.top;
    const int fromWidth = c.from.right - c.from.left, fromHeight = c.from.bottom - c.from.top;
    for (int y = c.to.top - origin.y; y < c.to.bottom - origin.y && y < 48; ++y) {
      for (int x = c.to.left - origin.x; x < c.to.right - origin.x && x < 64; ++x) {
        const int sx = c.from.left + (x - (c.to.left - origin.x)) * fromWidth / toWidth;
        const int sy = c.from.top + (y - (c.to.top - origin.y)) * fromHeight / toHeight;
        ASSERT_EQ(frame.pixels[size_t(y) * 64 + x], PatternPixel(sx, sy)) << c.what << " at " << x << "," << y;
      }
    }
  }

  RECT outside{0, 0, 65, 48};
  RECT empty{5, 5, 5, 9};
  RECT whole{origin.x, origin.y, origin.x + 64, origin.y + 48};
  EXPECT_EQ(primary->Blt(&whole, back, &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  EXPECT_EQ(primary->Blt(&empty, back, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  EXPECT_EQ(back->Blt(&whole, back, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT) << "outside the target";
  EXPECT_EQ(back->Blt(nullptr, primary, nullptr, DDBLT_WAIT, nullptr), DDERR_UNSUPPORTED);
  EXPECT_EQ(primary->Blt(&whole, nullptr, nullptr, DDBLT_WAIT, nullptr), DDERR_UNSUPPORTED);
}

TEST_F(DDraw, FullScreenPrimaryDrawsOnTheExclusiveWindow) {
  ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, 1920, 1080, SWP_NOZORDER));
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT), DD_OK);
  IDirectDrawSurface7* primary = Make(PrimaryDesc());
  IDirectDrawSurface7* back = Pattern(16, 8);

  // The primary surface's context: a black background over the display.
  HDC dc = nullptr;
  ASSERT_EQ(primary->GetDC(&dc), DD_OK);
  HDC second = nullptr;
  EXPECT_EQ(primary->GetDC(&second), DDERR_DCALREADYCREATED);
  const RECT display{0, 0, 1920, 1080};
  const RECT grey{0, 0, 1920, 1080};
  FillRect(dc, &grey, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FillRect(dc, &display, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(primary->ReleaseDC(second), DDERR_INVALIDPARAMS);
  ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);
  WinportTestFrame frame = LastFrame();
  ASSERT_EQ(frame.width, 1920);
  ASSERT_EQ(frame.height, 1080);
  EXPECT_EQ(frame.pixels[0], 0u);
  EXPECT_EQ(frame.pixels.back(), 0u);

  // No clipper: the blit goes to the exclusive window, in screen
  // coordinates (its client area starts at the screen's origin).
  RECT to{100, 200, 132, 216};
  ASSERT_EQ(primary->Blt(&to, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  frame = LastFrame();
  EXPECT_EQ(frame.pixels[size_t(200) * 1920 + 100], PatternPixel(0, 0));
  EXPECT_EQ(frame.pixels[size_t(215) * 1920 + 131], PatternPixel(15, 7));
  EXPECT_EQ(frame.pixels[size_t(199) * 1920 + 100], 0u);
}

TEST_F(DDraw, LostSurfacesRefuseWorkUntilRestored) {
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Make(PrimaryDesc());
  IDirectDrawSurface7* back = Pattern(8, 8);
  EXPECT_EQ(back->IsLost(), DD_OK);

  WinportTestDDrawLoseSurfaces();
  HDC dc = reinterpret_cast<HDC>(1);
  for (IDirectDrawSurface7* surface : {primary, back}) {
    EXPECT_EQ(surface->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(surface->GetDC(&dc), DDERR_SURFACELOST);
    EXPECT_EQ(dc, nullptr);
  }
  EXPECT_EQ(primary->Blt(nullptr, back, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(static_cast<uint32_t>(DDERR_SURFACELOST), 0x887601C2u);

  // A restore can fail (injected); the surface stays lost until one works.
  WinportTestDDrawFail("Restore", DDERR_GENERIC, 1);
  EXPECT_EQ(primary->Restore(), DDERR_GENERIC);
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(primary->Restore(), DD_OK);
  EXPECT_EQ(primary->IsLost(), DD_OK);
  EXPECT_EQ(primary->Blt(nullptr, back, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST) << "the source is lost";
  EXPECT_EQ(back->Restore(), DD_OK);
  EXPECT_EQ(back->Restore(), DD_OK) << "restoring a surface that is not lost does nothing";

  // What a lost surface held is gone: restored, it is black.
  ASSERT_EQ(back->GetDC(&dc), DD_OK);
  HDC memory = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 8;
  info.bmiHeader.biHeight = -8;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  uint32_t* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  std::fill(bits, bits + 64, 0xFFFFFFFFu);
  ASSERT_TRUE(BitBlt(memory, 0, 0, 8, 8, dc, 0, 0, SRCCOPY));
  EXPECT_EQ(std::count(bits, bits + 64, 0u), 64);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ASSERT_EQ(back->ReleaseDC(dc), DD_OK);
}

TEST_F(DDraw, InjectedFailuresSkipTheirCountAndCallsAreCounted) {
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Make(PrimaryDesc());
  IDirectDrawSurface7* back = Pattern(4, 4);
  WinportTestDDrawReset();

  WinportTestDDrawFail("Blt", DDERR_WASSTILLDRAWING, 2, 1);
  std::vector<HRESULT> results;
  for (int i = 0; i < 4; ++i) results.push_back(primary->Blt(nullptr, back, nullptr, DDBLT_WAIT, nullptr));
  EXPECT_EQ(results, (std::vector<HRESULT>{DD_OK, DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING, DD_OK}));
  EXPECT_EQ(static_cast<uint32_t>(DDERR_WASSTILLDRAWING), 0x8876021Cu);
  EXPECT_EQ(WinportTestDDrawCalls("Blt"), 4);

  // Until the reset: every call fails.
  WinportTestDDrawFail("CreateClipper", DDERR_OUTOFMEMORY, -1);
  IDirectDrawClipper* clipper = nullptr;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dd_->CreateClipper(0, &clipper, nullptr), DDERR_OUTOFMEMORY);
  WinportTestDDrawReset();
  EXPECT_EQ(WinportTestDDrawCalls("CreateClipper"), 0);
  EXPECT_EQ(dd_->CreateClipper(0, &clipper, nullptr), DD_OK);
  clipper->Release();

  WinportTestDDrawFail("DirectDrawCreateEx", DDERR_GENERIC, 1);
  void* made = reinterpret_cast<void*>(1);
  EXPECT_EQ(DirectDrawCreateEx(nullptr, &made, IID_IDirectDraw7, nullptr), DDERR_GENERIC);
  EXPECT_EQ(made, nullptr);
}

TEST_F(DDraw, VerticalBlankWaitEndsAtTheNextBlankOfTheClock) {
  WinportTestSetVirtualClock(true, 0);
  struct Case {
    DWORD now;
    DWORD blank;
  } cases[] = {{0, 16}, {10, 16}, {16, 33}, {17, 33}, {990, 1000}, {1000, 1016}};
  for (const Case& c : cases) {
    WinportTestSetTime(c.now);
    EXPECT_EQ(dd_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    EXPECT_EQ(timeGetTime(), c.blank) << "from " << c.now;
  }
  EXPECT_EQ(dd_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGINEVENT, nullptr), DDERR_UNSUPPORTED);
  EXPECT_EQ(dd_->WaitForVerticalBlank(0x80, nullptr), DDERR_INVALIDPARAMS);
  WinportTestDDrawFail("WaitForVerticalBlank", DDERR_GENERIC, 1);
  const DWORD before = timeGetTime();
  EXPECT_EQ(dd_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DDERR_GENERIC);
  EXPECT_EQ(timeGetTime(), before) << "a failed wait does not wait";
}

TEST_F(DDraw, SurfacesKeepTheirClipperAndOutliveTheDirectDrawObject) {
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface7* primary = Make(PrimaryDesc());
  IDirectDrawSurface7* back = Pattern(64, 48);
  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(dd_->CreateClipper(0, &clipper, nullptr), DD_OK);
  EXPECT_EQ(clipper->SetHWnd(0, reinterpret_cast<HWND>(0x4321)), DDERR_INVALIDPARAMS);
  ASSERT_EQ(clipper->SetHWnd(0, window_), DD_OK);
  HWND bound = nullptr;
  ASSERT_EQ(clipper->GetHWnd(&bound), DD_OK);
  EXPECT_EQ(bound, window_);
  ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
  clipper->Release();  // the surface holds it
  dd_->Release();
  dd_ = nullptr;
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  RECT to{origin.x, origin.y, origin.x + 64, origin.y + 48};
  ASSERT_EQ(primary->Blt(&to, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(LastFrame().pixels[size_t(47) * 64 + 63], PatternPixel(63, 47));
  EXPECT_EQ(WinportTestDDrawLiveObjects(), 3) << "two surfaces and the clipper";
}

}  // namespace
