// Painting a window: the update rectangle, BeginPaint and EndPaint (also
// from a thread other than the window's), and what a window's device
// context shows when it is given back.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <windows.h>
#include <winport_test.h>

#include "Surface.h"

namespace {

LRESULT CALLBACK PaintTestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PaintTestProc;
    wc.lpszClassName = u"paint-test-window";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    window_ = CreateWindowExW(0, u"paint-test-window", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { WinportTestReset(); }

  HWND window_ = nullptr;
};

TEST_F(Painting, UpdateRectangleGrowsByInvalidateAndIsTakenByBeginPaint) {
  RECT update{1, 1, 1, 1};
  EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE));
  EXPECT_TRUE(IsRectEmpty(&update));

  struct Case {
    bool whole;
    RECT added;
    RECT expected;  // the update rectangle after it
  } cases[] = {
      {false, {2, 3, 10, 8}, {2, 3, 10, 8}},
      {false, {20, 1, 25, 4}, {2, 1, 25, 8}},    // the union of both
      {false, {35, 25, 90, 90}, {2, 1, 40, 30}},  // cut to the client area
      {false, {50, 50, 60, 60}, {2, 1, 40, 30}},  // wholly outside: nothing added
      {true, {}, {0, 0, 40, 30}},                 // null: the whole client area
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(InvalidateRect(window_, c.whole ? nullptr : &c.added, FALSE));
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    ASSERT_TRUE(GetUpdateRect(window_, &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &c.expected))
        << update.left << "," << update.top << "," << update.right << "," << update.bottom;
  }

  PAINTSTRUCT paint{};
  SetLastError(0xdeadbeef);
  HDC dc = BeginPaint(window_, &paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  EXPECT_EQ(paint.hdc, dc);
  const RECT whole{0, 0, 40, 30};
  EXPECT_TRUE(EqualRect(&paint.rcPaint, &whole));
  EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE)) << "BeginPaint validates";
  EXPECT_TRUE(EndPaint(window_, &paint));

  // ValidateRect takes the rectangle away only when it covers it.
  const RECT part{5, 5, 10, 10};
  InvalidateRect(window_, &part, FALSE);
  const RECT inside{6, 6, 8, 8};
  EXPECT_TRUE(ValidateRect(window_, &inside));
  EXPECT_TRUE(GetUpdateRect(window_, &update, FALSE)) << "the rest must still be painted";
  EXPECT_TRUE(ValidateRect(window_, &whole));
  EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE));
}

TEST_F(Painting, CallsOnAWindowThatIsNotOneFailWithItsCode) {
  HWND gone = window_;
  ASSERT_TRUE(DestroyWindow(gone));
  PAINTSTRUCT paint{};
  RECT r{0, 0, 1, 1};
  struct Case {
    const char* call;
    bool (*run)(HWND, PAINTSTRUCT*, RECT*);
    DWORD error;
  } cases[] = {
      {"InvalidateRect", [](HWND w, PAINTSTRUCT*, RECT* r) { return InvalidateRect(w, r, FALSE) != FALSE; },
       ERROR_INVALID_WINDOW_HANDLE},
      {"ValidateRect", [](HWND w, PAINTSTRUCT*, RECT* r) { return ValidateRect(w, r) != FALSE; },
       ERROR_INVALID_WINDOW_HANDLE},
      {"GetUpdateRect", [](HWND w, PAINTSTRUCT*, RECT* r) { return GetUpdateRect(w, r, FALSE) != FALSE; },
       ERROR_INVALID_WINDOW_HANDLE},
      {"BeginPaint", [](HWND w, PAINTSTRUCT* p, RECT*) { return BeginPaint(w, p) != nullptr; },
       ERROR_INVALID_WINDOW_HANDLE},
      {"BeginPaint without a PAINTSTRUCT", [](HWND w, PAINTSTRUCT*, RECT*) { return BeginPaint(w, nullptr) != nullptr; },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(c.run(gone, &paint, &r)) << c.call;
    EXPECT_EQ(GetLastError(), c.error) << c.call;
  }
}

TEST_F(Painting, WhatIsPaintedFromAnotherThreadIsShownAtEndPaint) {
  Surface frame(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) frame.At(x, y) = uint32_t(0xFF000000u | (x << 16) | (y << 8) | 7);

  const uint64_t before = WinportTestPresentCount();
  bool blitted = false;
  std::thread painter([&] {
    InvalidateRect(window_, nullptr, FALSE);
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window_, &paint);
    blitted = dc != nullptr && BitBlt(dc, 0, 0, 40, 30, frame.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(WinportTestPresentCount(), before) << "nothing is shown before EndPaint";
    EndPaint(window_, &paint);
  });
  painter.join();
  ASSERT_TRUE(blitted);
  ASSERT_EQ(WinportTestPresentCount(), before + 1);
  WinportTestFrame shown;
  ASSERT_TRUE(WinportTestGetLastFrame(&shown));
  EXPECT_EQ(shown.hwnd, window_);
  ASSERT_EQ(shown.width, 40);
  ASSERT_EQ(shown.height, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(shown.pixels[size_t(y) * 40 + x], frame.At(x, y)) << x << "," << y;

  // A context given back without drawing shows nothing.
  HDC untouched = GetDC(window_);
  ASSERT_NE(untouched, nullptr);
  EXPECT_EQ(ReleaseDC(window_, untouched), 1);
  EXPECT_EQ(WinportTestPresentCount(), before + 1);
}

TEST_F(Painting, StretchedColourOnColourAndStockBrushFillsOnAWindow) {
  // A 2x2 source stretched to the whole 40x30 client area by the nearest
  // pixel, over a background first filled black, then dark grey.
  Surface source(2, 2);
  source.At(0, 0) = 0xFF110000u;
  source.At(1, 0) = 0xFF002200u;
  source.At(0, 1) = 0xFF000033u;
  source.At(1, 1) = 0xFF444444u;
  HDC dc = GetDC(window_);
  ASSERT_NE(dc, nullptr);
  const RECT all{0, 0, 40, 30};
  ASSERT_NE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  ASSERT_NE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH))), 0);
  EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
  ASSERT_TRUE(StretchBlt(dc, 10, 5, 20, 20, source.dc, 0, 0, 2, 2, SRCCOPY));
  ASSERT_EQ(ReleaseDC(window_, dc), 1);

  WinportTestFrame shown;
  ASSERT_TRUE(WinportTestGetLastFrame(&shown));
  auto at = [&](int x, int y) { return shown.pixels[size_t(y) * 40 + x]; };
  struct Probe {
    int x, y;
    uint32_t pixel;
  } probes[] = {{0, 0, 0x00404040u},   {39, 29, 0x00404040u}, {9, 5, 0x00404040u}, {10, 5, 0xFF110000u},
                {19, 14, 0xFF110000u}, {20, 14, 0xFF002200u}, {10, 15, 0xFF000033u}, {29, 24, 0xFF444444u},
                {30, 24, 0x00404040u}, {29, 25, 0x00404040u}};
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.pixel) << p.x << "," << p.y;
}

}  // namespace
