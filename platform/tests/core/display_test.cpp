// Display settings, cursor, message boxes and presented frames.
#include <gtest/gtest.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TempFolder.h>
#include <winport_test.h>


#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The present hook of the platform layer's renderers (win32/backend.h).
extern "C" BOOL WinportPresent(HWND hwnd, const void* pixels, int width, int height, int pitch);

namespace {

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { WinportTestReset(); }
  void TearDown() override { WinportTestReset(); }
  HWND MakeWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"display";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"display", u"", WS_VISIBLE | WS_CAPTION, 100, 100, 806, 629, nullptr, nullptr,
                           nullptr, nullptr);
  }
};

std::vector<WinportTestDisplayMode> EnumModes() {
  std::vector<WinportTestDisplayMode> out;
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &dm); ++i)
    out.push_back({static_cast<int>(dm.dmPelsWidth), static_cast<int>(dm.dmPelsHeight),
                   static_cast<int>(dm.dmBitsPerPel)});
  return out;
}

TEST_F(DisplayTest, DesktopAndModeList) {
  EXPECT_STREQ(WinportTestBackendName(), "headless");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmPelsWidth, 1920u);
  EXPECT_EQ(dm.dmBitsPerPel, 32u);
  EXPECT_TRUE(dm.dmFields & DM_PELSWIDTH);
  auto modes = EnumModes();
  auto has = [&](int w, int h, int b) {
    for (auto& m : modes)
      if (m.width == w && m.height == h && m.bitsPerPixel == b) return true;
    return false;
  };
  EXPECT_TRUE(has(800, 600, 32));
  EXPECT_TRUE(has(1024, 768, 32));
  EXPECT_TRUE(has(1280, 1024, 32));
  EXPECT_TRUE(has(1920, 1080, 32));
  EXPECT_FALSE(EnumDisplaySettingsW(nullptr, static_cast<DWORD>(modes.size()), &dm));

  WinportTestSetDesktop(1366, 768, 32);
  WinportTestSetDisplayModes({{640, 480, 32}});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
  modes = EnumModes();
  ASSERT_EQ(modes.size(), 2u);  // the desktop's own mode is always listed
  EXPECT_EQ(modes[0].width, 640);
  EXPECT_EQ(modes[1].width, 1366);
}

TEST_F(DisplayTest, ChangeDisplaySettings) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  dm.dmPelsWidth = 800;
  dm.dmPelsHeight = 600;
  dm.dmBitsPerPel = 32;
  EXPECT_EQ(ChangeDisplaySettingsW(&dm, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);  // a test changes nothing
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &dm, nullptr, CDS_FULLSCREEN, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(WinportTestCurrentDisplayMode().height, 600);
  dm.dmPelsWidth = 801;
  EXPECT_EQ(ChangeDisplaySettingsW(&dm, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  WinportTestFailNext("ChangeDisplaySettingsExW");
  dm.dmPelsWidth = 800;
  EXPECT_EQ(ChangeDisplaySettingsW(&dm, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}

TEST_F(DisplayTest, ShowCursorCounter) {
  CURSORINFO ci{};
  ci.cbSize = sizeof ci;
  ASSERT_TRUE(GetCursorInfo(&ci));
  EXPECT_EQ(ci.flags, static_cast<DWORD>(CURSOR_SHOWING));
  EXPECT_EQ(ShowCursor(FALSE), -1);
  GetCursorInfo(&ci);
  EXPECT_EQ(ci.flags, 0u);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  GetCursorInfo(&ci);
  EXPECT_EQ(ci.flags, 0u);  // still hidden: the counter is below 0
  EXPECT_EQ(ShowCursor(TRUE), 0);
  GetCursorInfo(&ci);
  EXPECT_EQ(ci.flags, static_cast<DWORD>(CURSOR_SHOWING));
  EXPECT_EQ(WinportTestGetCursorState().showCounter, 0);
  ci.cbSize = 3;
  EXPECT_FALSE(GetCursorInfo(&ci));
}

TEST_F(DisplayTest, CursorPositionAndClip) {
  ASSERT_TRUE(SetCursorPos(100, 200));
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 200);
  SetCursorPos(5000, -5);  // kept on the desktop
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 1919);
  EXPECT_EQ(p.y, 0);
  RECT clip{10, 20, 110, 220};
  ASSERT_TRUE(ClipCursor(&clip));
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 109);  // moved inside the clip
  EXPECT_EQ(p.y, 20);
  SetCursorPos(0, 0);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  RECT got;
  GetClipCursor(&got);
  EXPECT_TRUE(EqualRect(&got, &clip));
  auto st = WinportTestGetCursorState();
  EXPECT_TRUE(st.clipped);
  ClipCursor(nullptr);
  GetClipCursor(&got);
  RECT desk{0, 0, 1920, 1080};
  EXPECT_TRUE(EqualRect(&got, &desk));
  EXPECT_FALSE(WinportTestGetCursorState().clipped);
}

TEST_F(DisplayTest, SetCursorPosOverWindowMovesTheMouse) {
  HWND h = MakeWindow();
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  POINT c{40, 50};
  ClientToScreen(h, &c);
  SetCursorPos(c.x, c.y);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(m.lParam, MAKELPARAM(40, 50));
}

TEST_F(DisplayTest, MessageBoxesAreCapturedAndAnswered) {
  EXPECT_EQ(MessageBoxW(nullptr, u"ウィンドウの生成に失敗しました。", nullptr, MB_ICONWARNING), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"Quit?", u"DAWN LACE", MB_YESNO | MB_DEFBUTTON2), IDNO);
  WinportTestSetMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"Quit?", u"DAWN LACE", MB_YESNO), IDYES);
  auto boxes = WinportTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].text, u"ウィンドウの生成に失敗しました。");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(boxes[1].caption, u"DAWN LACE");
  WinportTestClearMessageBoxes();
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

TEST_F(DisplayTest, PresentedFrameIsKept) {
  HWND h = MakeWindow();
  std::vector<uint32_t> pixels(4 * 3 + 2, 0);  // pitch of 5 pixels, 3 rows of 2
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) pixels[y * 5 + x] = 0xFF000000u | (y << 8) | x;
  WinportTestFrame f;
  EXPECT_FALSE(WinportTestGetLastFrame(&f));
  ASSERT_TRUE(WinportPresent(h, pixels.data(), 2, 3, 20));
  ASSERT_TRUE(WinportTestGetLastFrame(&f));
  EXPECT_EQ(f.width, 2);
  EXPECT_EQ(f.height, 3);
  EXPECT_EQ(f.serial, 1u);
  EXPECT_EQ(f.pixels, (std::vector<uint32_t>{0xFF000000u, 0xFF000001u, 0xFF000100u, 0xFF000101u, 0xFF000200u,
                                             0xFF000201u}));
  EXPECT_FALSE(WinportPresent(h, pixels.data(), 2, 3, 4));  // pitch too small
  EXPECT_FALSE(WinportPresent(reinterpret_cast<HWND>(0x999), pixels.data(), 2, 3, 20));
  EXPECT_EQ(WinportTestPresentCount(), 1u);
  const testsupport::TempFolder folder("winport-frame");
  const std::string png = folder.Path("frame.png");
  ASSERT_TRUE(WinportTestSaveLastFramePng(png.c_str()));
  FILE* file = std::fopen(png.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, file), 8u);
  std::fclose(file);
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_FALSE(WinportTestSaveLastFramePng("/nonexistent-dir/x.png"));
}

}  // namespace

namespace {

struct HelperRun {
  std::optional<int> status;  // the exit code (a signal: 1000 + its number); none: hung
  std::string out;
};

// Runs the headless-run helper with `env` changed in its environment, and
// gives its output (stdout, and stderr when `withErrors`) and exit code. A
// run that does not end within 30 s is killed (a hang fails fast).
HelperRun RunHeadlessHelper(const std::map<std::string, std::optional<std::string>>& env, bool withErrors) {
  testsupport::ChildOptions options;
  options.env = env;
  options.errorToOutput = withErrors;
  testsupport::ChildProcess helper(WINPORT_TEST_RUN_HELPER, options);
  HelperRun run;
  run.out = helper.ReadAll(30000);
  run.status = helper.Wait(30000);
  return run;
}

TEST(HeadlessRun, WatchdogClosesTheWindowAndRepeatsEverySecond) {
  const HelperRun run = RunHeadlessHelper({{"WINPORT_BACKEND", "headless"}, {"WINPORT_HEADLESS_SECONDS", "0"}}, false);
  EXPECT_EQ(run.out, "close 1\nclose 2\n");
  ASSERT_TRUE(run.status && *run.status < 1000) << "did not end by itself";
  EXPECT_EQ(*run.status, 5);
}

// Debugger output is for a developer who asks for it: a player's terminal
// sees it only with WINPORT_DEBUG_OUTPUT=1.
TEST(HeadlessRun, DebuggerOutputReachesStderrOnlyWhenAskedFor) {
  const std::optional<std::string> unset;
  const struct {
    std::optional<std::string> value;
    bool shown;
  } cases[] = {{unset, false}, {"0", false}, {"", false}, {"1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? "WINPORT_DEBUG_OUTPUT=" + *c.value : "WINPORT_DEBUG_OUTPUT unset");
    const HelperRun run = RunHeadlessHelper(
        {{"WINPORT_BACKEND", "headless"}, {"WINPORT_HEADLESS_SECONDS", "0"}, {"WINPORT_DEBUG_OUTPUT", c.value}}, true);
    ASSERT_TRUE(run.status && *run.status < 1000) << "did not end by itself";
    EXPECT_EQ(*run.status, 5) << run.out;
    EXPECT_EQ(run.out.find("debugger line\n") != std::string::npos, c.shown) << run.out;
    EXPECT_NE(run.out.find("close 2\n"), std::string::npos) << run.out;
  }
}

}  // namespace

namespace {

// A display that was asked for (by DISPLAY or by WINPORT_BACKEND=sdl) and
// cannot be opened: the window is refused with a message naming the
// display, and the program ends with its failure instead of running
// unseen and without end. Only an explicit WINPORT_BACKEND=headless runs
// without a display. Each run is bounded (a hang fails fast).
TEST(HeadlessRun, AnUnopenableDisplayRefusesWindowsAndSaysSo) {
  // SDL's failed start leaves libdbus's buffers behind in the helper; a
  // sanitizer build must not turn that into the helper's exit status.
  const char* const asan = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck = std::string(asan ? asan : "") + ":detect_leaks=0";
  const std::optional<std::string> unset;
  const struct {
    const char* what;
    std::map<std::string, std::optional<std::string>> env;
    int status;
    const char* said;  // in stderr or stdout
  } cases[] = {
      // Left to itself, SDL falls back to a video driver that shows nothing.
      {"no backend, an X display that is not there, no driver named",
       {{"WINPORT_BACKEND", unset}, {"WAYLAND_DISPLAY", unset}, {"SDL_VIDEODRIVER", unset}, {"DISPLAY", ":59999"}},
       3, "DISPLAY=:59999"},
      {"the SDL backend, no display, no driver named",
       {{"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"WINPORT_BACKEND", "sdl"}, {"SDL_VIDEODRIVER", unset}},
       3, "cannot open the display"},
      {"no backend, an X display that is not there",
       {{"WINPORT_BACKEND", unset}, {"WAYLAND_DISPLAY", unset}, {"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":59999"}},
       3, "DISPLAY=:59999"},
      {"the SDL backend, no display",
       {{"DISPLAY", unset}, {"WAYLAND_DISPLAY", unset}, {"WINPORT_BACKEND", "sdl"}, {"SDL_VIDEODRIVER", "x11"}},
       3, "cannot open the display"},
      {"the headless backend, an X display that is not there",
       {{"WINPORT_BACKEND", "headless"}, {"WINPORT_HEADLESS_SECONDS", "0"}, {"SDL_VIDEODRIVER", "x11"},
        {"DISPLAY", ":59999"}},
       5, "close 2"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto env = c.env;
    env["ASAN_OPTIONS"] = noLeakCheck;
    env["WINPORT_DEBUG_OUTPUT"] = unset;  // what a player sees
    const HelperRun run = RunHeadlessHelper(env, true);
    const std::string& out = run.out;
    ASSERT_TRUE(run.status && *run.status < 1000) << "did not end by itself";
    EXPECT_EQ(*run.status, c.status) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    if (c.status == 3) {
      EXPECT_NE(out.find("no window can be shown"), std::string::npos) << out;
      EXPECT_NE(out.find("CreateWindowExW failed: 21\n"), std::string::npos) << out;  // ERROR_NOT_READY
    } else {
      EXPECT_EQ(out.find("cannot open the display"), std::string::npos) << out;
    }
  }
}

}  // namespace
