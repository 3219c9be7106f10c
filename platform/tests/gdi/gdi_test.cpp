/*
 * Checks bitmaps, device contexts, brushes, fills, blits and alpha blending by drawing into tiny
 * bitmaps and comparing exact 32-bit pixels. Surface objects supply a memory DC together with
 * direct access to its pixels, so a test writes source values, makes a GDI call and reads the
 * result without another API between. Expected blends are computed with RoundDiv255. Selected
 * objects and the stretch mode live in the DC from one call to the next, so the steps inside a
 * test depend on their order. The final test draws to a real window and reads its pixels back
 * through WinportGetWindowSurface.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <windows.h>
#include <winport/test_gdi.h>

#include "Surface.h"

namespace {

// Rounds to the nearest whole number instead of cutting off: 128 * 127 / 255 is 63.75 and gives
// 64. An exact half cannot occur because 255 is odd.
uint32_t RoundDiv255(uint32_t x) { return uint32_t(std::lround(x / 255.0)); }

TEST(GdiDib, CreateDibSectionValidatesAndZeroes) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 4;
  // A negative height asks for top-down rows, the first row in memory being the top one.
  bi.bmiHeader.biHeight = -3;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = reinterpret_cast<void*>(1);
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  ASSERT_NE(bits, nullptr);
  // 4 x 3 pixels; at 32 bits each, the rows need no padding.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(static_cast<uint32_t*>(bits)[i], 0u);
  EXPECT_TRUE(DeleteObject(bm));

  // Each row breaks the valid header above in its size, depth or compression. The last two test
  // the size arithmetic: 70000 x 70000 pixels already exceed 32 bits before the multiplication by
  // 4, and the final pair comes to nearly 2^64 bytes.
  struct Bad { LONG w, h; WORD bpp; DWORD compression; } cases[] = {
      {0, 3, 32, BI_RGB}, {4, 0, 32, BI_RGB}, {-4, 3, 32, BI_RGB}, {4, 3, 24, BI_RGB},
      {4, 3, 32, 1 /* RLE8 */}, {70000, 70000, 32, BI_RGB}, {0x7FFFFFFF, -0x7FFFFFFF, 32, BI_RGB}};
  for (const Bad& c : cases) {
    bi.bmiHeader.biWidth = c.w;
    bi.bmiHeader.biHeight = c.h;
    bi.bmiHeader.biBitCount = c.bpp;
    bi.bmiHeader.biCompression = c.compression;
    // Starts out non-null, so the null expected afterwards must have been written by the failing
    // call.
    bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
        << c.w << "x" << c.h << " bpp " << c.bpp;
    EXPECT_EQ(bits, nullptr);
  }
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(GdiObjects, SelectObjectRules) {
  Surface a(2, 2);
  // A bitmap is in one memory DC at a time.
  HDC other = CreateCompatibleDC(nullptr);
  // The bitmap is already selected into a.dc, so the second DC is refused and null comes back.
  EXPECT_EQ(SelectObject(other, a.bitmap), nullptr);
  // Selecting it again into its own DC gives itself back.
  EXPECT_EQ(SelectObject(a.dc, a.bitmap), a.bitmap);
  // A selected bitmap cannot be deleted.
  EXPECT_FALSE(DeleteObject(a.bitmap));
  // Not into a window or screen DC.
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(SelectObject(screen, a.bitmap), nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // Brushes: the previous one comes back; the default is the white stock brush.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Select returns what it replaces, which makes the DC's initial brush visible. Putting the stock
  // brush back below returns red and makes it deletable.
  EXPECT_EQ(SelectObject(other, red), GetStockObject(WHITE_BRUSH));
  EXPECT_FALSE(DeleteObject(red));  // still selected
  EXPECT_EQ(SelectObject(other, GetStockObject(WHITE_BRUSH)), red);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_FALSE(DeleteObject(red));  // gone
  // Stock objects survive DeleteObject.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
  EXPECT_EQ(GetStockObject(-1), nullptr);
  // Deleting the DC releases its bitmap for another one.
  HDC third = CreateCompatibleDC(nullptr);
  // a.dc still holds the bitmap, so this DC is refused it as well.
  HGDIOBJ def = SelectObject(third, a.bitmap);
  EXPECT_EQ(def, nullptr);
  EXPECT_TRUE(DeleteDC(other));
  // The first call ended the handle, so using it again has to fail.
  EXPECT_FALSE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(third));
  // Bad handles are refused, not dereferenced.
  int junk = 0;
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(&junk), GetStockObject(WHITE_BRUSH)), nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, a.dc), 0);  // a memory DC is not released, it is deleted
}

TEST(GdiFill, StockBrushesWriteColourWithZeroAlpha) {
  Surface s(4, 4);
  // Every pixel starts with alpha 0xFF, so a fill that leaves alpha alone can be told from one
  // that writes 0.
  std::fill(s.bits, s.bits + 16, 0xFF123456u);
  // Right and bottom are exclusive: columns 1 and 2 are painted, from row 1 down to the last row,
  // 3.
  RECT r{1, 1, 3, 10};  // clipped at the bottom
  EXPECT_NE(FillRect(s.dc, &r, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH))), 0);
  EXPECT_EQ(s.At(1, 1), 0x00404040u);
  EXPECT_EQ(s.At(2, 3), 0x00404040u);
  EXPECT_EQ(s.At(0, 1), 0xFF123456u);
  EXPECT_EQ(s.At(1, 0), 0xFF123456u);
  // RGB() keeps red in the lowest byte while a pixel keeps it in bits 16 to 23. Three different
  // values show that the fill swaps them: 0x00332211 becomes 0x00112233.
  HBRUSH b = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
  RECT all{-5, -5, 50, 50};
  EXPECT_NE(FillRect(s.dc, &all, b), 0);
  EXPECT_EQ(s.At(3, 3), 0x00112233u);
  // The null brush reports success but paints nothing.
  EXPECT_NE(FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 0);
  EXPECT_EQ(s.At(3, 3), 0x00112233u);
  // Right and bottom lie before left and top. Swapping them would cover pixel (2, 2), so its old
  // colour shows that the rectangle is taken as empty, which still counts as success.
  RECT empty{3, 3, 1, 1};
  EXPECT_NE(FillRect(s.dc, &empty, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  EXPECT_EQ(s.At(2, 2), 0x00112233u);
  EXPECT_EQ(FillRect(s.dc, nullptr, b), 0);
  DeleteObject(b);
}

TEST(GdiStretchBlt, DefaultModeIsBlackOnWhiteAndShrinkAnds) {
  Surface src(4, 1), dst(2, 1);
  EXPECT_EQ(GetStretchBltMode(dst.dc), BLACKONWHITE);
  src.bits[0] = 0xFF00FF0Fu; src.bits[1] = 0xFFFF00F0u;
  src.bits[2] = 0x80FFFFFFu; src.bits[3] = 0xFF0000FFu;
  // Two source pixels fall on each destination pixel and are combined bit by bit with AND: the
  // first pair gives 0xFF000000. With WHITEONBLACK, which uses OR, the same pair gives 0xFFFFFFFF.
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(dst.bits[0], 0xFF00FF0Fu & 0xFFFF00F0u);
  EXPECT_EQ(dst.bits[1], 0x80FFFFFFu & 0xFF0000FFu);
  // The setter returns the mode it replaces, or 0 for a mode it does not accept, as the last line
  // of this test checks.
  EXPECT_EQ(SetStretchBltMode(dst.dc, WHITEONBLACK), BLACKONWHITE);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(dst.bits[0], 0xFF00FF0Fu | 0xFFFF00F0u);
  // This mode drops the surplus pixels, so the first of each pair survives.
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(dst.bits[0], 0xFF00FF0Fu);
  EXPECT_EQ(dst.bits[1], 0x80FFFFFFu);
  SetStretchBltMode(dst.dc, HALFTONE);
  // The sum is odd on purpose: 49 / 2 is 24.5, which rounds to 0x19, while cutting off would give
  // 0x18.
  src.bits[0] = 0x00000010u; src.bits[1] = 0x00000021u;
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(dst.bits[0], 0x00000019u);  // (16 + 33) / 2 rounded
  EXPECT_EQ(SetStretchBltMode(dst.dc, 0), 0);
}

TEST(GdiStretchBlt, EnlargeReplicatesMirrorsAndClips) {
  Surface src(2, 2), dst(5, 4);
  src.At(0, 0) = 1; src.At(1, 0) = 2; src.At(0, 1) = 3; src.At(1, 1) = 4;
  std::fill(dst.bits, dst.bits + 20, 0xEEEEEEEEu);
  // Twice the width and height, one column off the right edge.
  ASSERT_TRUE(StretchBlt(dst.dc, 1, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  // Each source pixel covers a 2 x 2 block, and column 0 keeps the filler because the destination
  // starts at x = 1.
  const uint32_t expect[4][5] = {{0xEEEEEEEE, 1, 1, 2, 2},
                                 {0xEEEEEEEE, 1, 1, 2, 2},
                                 {0xEEEEEEEE, 3, 3, 4, 4},
                                 {0xEEEEEEEE, 3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.At(x, y), expect[y][x]) << x << "," << y;
  // A negative destination width mirrors.
  ASSERT_TRUE(StretchBlt(dst.dc, 2, 0, -2, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
  // A width of -2 from x = 2 covers columns 1 and 0, so the first source pixel lands on the right.
  EXPECT_EQ(dst.At(0, 0), 2u);
  EXPECT_EQ(dst.At(1, 0), 1u);
  // Raster operations and a bottom-up source.
  Surface up(1, 2, false);
  up.At(0, 0) = 0x0F; up.At(0, 1) = 0xF0;
  ASSERT_TRUE(BitBlt(dst.dc, 0, 2, 1, 2, up.dc, 0, 0, SRCPAINT));
  // SRCPAINT is OR, and these cells still hold the filler: 0xEE | 0x0F is 0xEF, and 0xEE | 0xF0 is
  // 0xFE.
  EXPECT_EQ(dst.At(0, 2), 0xEEEEEEEEu | 0x0F);
  EXPECT_EQ(dst.At(0, 3), 0xEEEEEEEEu | 0xF0);
  // BLACKNESS reads no source, so a null source DC is accepted here, whereas SRCCOPY below has to
  // fail with one.
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 5, 4, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(dst.At(4, 3), 0u);
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 0x00BB0226 /* MERGEPAINT-ish, unknown */));
}

TEST(GdiStretchBlt, OverlappingCopyWithinOneBitmap) {
  Surface s(4, 1);
  for (int i = 0; i < 4; ++i) s.bits[i] = uint32_t(i + 1);
  // Source and destination share columns 1 and 2. Copying left to right in place would spread the
  // 1 over the whole row; the expected result is 1, 1, 2, 3.
  ASSERT_TRUE(BitBlt(s.dc, 1, 0, 3, 1, s.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(s.bits[1], 1u);
  EXPECT_EQ(s.bits[2], 2u);
  EXPECT_EQ(s.bits[3], 3u);
}

TEST(GdiAlphaBlend, PremultipliedSourceOverHandComputed) {
  Surface src(2, 1), dst(2, 1);
  src.bits[0] = 0x80402010u;  // premultiplied: a=128 r=64 g=32 b=16
  src.bits[1] = 0xFFFFFFFFu;
  dst.bits[0] = 0xFF0080FFu;
  dst.bits[1] = 0x00000000u;
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1,
                         BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // d = s + d * (255 - 128) / 255, rounded.
  uint32_t b = 16 + RoundDiv255(255 * 127), g = 32 + RoundDiv255(128 * 127),
           r = 64 + RoundDiv255(0), a = 128 + RoundDiv255(255 * 127);
  // Worked out: blue 16 + 127 = 143, green 32 + 64 = 96, red 64 + 0 and alpha 128 + 127 = 255, so
  // the pixel is 0xFF40608F.
  EXPECT_EQ(dst.bits[0], (a << 24) | (r << 16) | (g << 8) | b);
  EXPECT_EQ(dst.bits[1], 0xFFFFFFFFu);

  // Constant alpha 100 with per-pixel alpha: s' = s * 100 / 255 first.
  dst.bits[0] = 0xFF204060u;
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1,
                         BLENDFUNCTION{AC_SRC_OVER, 0, 100, AC_SRC_ALPHA}));
  // 128 * 100 / 255 rounds to 50, which leaves the destination a weight of 205.
  uint32_t sa = RoundDiv255(128 * 100);
  // Source and destination parts are rounded separately before adding. For alpha that is 50 + 205
  // = 255.
  auto ch = [&](uint32_t s, uint32_t d) { return RoundDiv255(s * 100) + RoundDiv255(d * (255 - sa)); };
  EXPECT_EQ(dst.bits[0], (ch(0x80, 0xFF) << 24) | (ch(0x40, 0x20) << 16) | (ch(0x20, 0x40) << 8) |
                             ch(0x10, 0x60));

  // Constant alpha only: d = (s * 64 + d * 191) / 255, every channel.
  dst.bits[0] = 0x00000000u;
  src.bits[0] = 0xFFFFFFFFu;
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1,
                         BLENDFUNCTION{AC_SRC_OVER, 0, 64, 0}));
  // With alpha format 0 the source's own alpha does not control the blend; it is mixed like a
  // colour. 255 * 64 / 255 is 64, so every byte becomes 0x40.
  uint32_t v = RoundDiv255(255 * 64);
  EXPECT_EQ(dst.bits[0], v * 0x01010101u);
}

TEST(GdiAlphaBlend, StretchesAndClipsTheDestination) {
  Surface src(1, 1), dst(3, 2);
  src.bits[0] = 0xFF112233u;
  // One source pixel is stretched over columns -1 to 2. The column left of the surface is cut off
  // and the remaining three are filled, in row 0 only.
  ASSERT_TRUE(AlphaBlend(dst.dc, -1, 0, 4, 1, src.dc, 0, 0, 1, 1,
                         BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  EXPECT_EQ(dst.At(0, 0), 0xFF112233u);
  EXPECT_EQ(dst.At(2, 0), 0xFF112233u);
  EXPECT_EQ(dst.At(0, 1), 0u);
}

TEST(GdiAlphaBlend, FailureCases) {
  Surface src(4, 4), dst(4, 4);
  BLENDFUNCTION ok{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // xs, ys, ws and hs give the source rectangle, xd and wd the destination's x and width; its y of
  // 0 and height of 2 are fixed in the loop. In the first row 1 + 4 passes the 4-pixel edge, and
  // in the overlap row source columns 0-1 meet destination columns 1-2.
  struct Case { const char* what; int xs, ys, ws, hs, wd; BLENDFUNCTION f; HDC d; HDC s; int xd; };
  Case cases[] = {
      {"source beyond the right edge", 1, 0, 4, 4, 4, ok, dst.dc, src.dc, 0},
      {"negative source origin", -1, 0, 2, 2, 2, ok, dst.dc, src.dc, 0},
      {"negative width", 0, 0, -2, 2, 2, ok, dst.dc, src.dc, 0},
      {"negative destination width", 0, 0, 2, 2, -2, ok, dst.dc, src.dc, 0},
      {"blend op", 0, 0, 2, 2, 2, BLENDFUNCTION{1, 0, 255, AC_SRC_ALPHA}, dst.dc, src.dc, 0},
      {"blend flags", 0, 0, 2, 2, 2, BLENDFUNCTION{0, 1, 255, AC_SRC_ALPHA}, dst.dc, src.dc, 0},
      {"alpha format", 0, 0, 2, 2, 2, BLENDFUNCTION{0, 0, 255, 2}, dst.dc, src.dc, 0},
      {"overlap on one surface", 0, 0, 2, 2, 2, ok, src.dc, src.dc, 1},
      {"no source", 0, 0, 2, 2, 2, ok, dst.dc, nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(AlphaBlend(c.d, c.xd, 0, c.wd, 2, c.s, c.xs, c.ys, c.ws, c.hs, c.f)) << c.what;
  // Disjoint rectangles of one surface are fine.
  EXPECT_TRUE(AlphaBlend(src.dc, 2, 2, 2, 2, src.dc, 0, 0, 2, 2, ok));
}

TEST(GdiDeviceContexts, ScreenAndWindowContexts) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_GT(GetDeviceCaps(screen, HORZRES), 0);
  EXPECT_GT(GetDeviceCaps(screen, VERTRES), 0);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 0);
  // Drawing to the headless screen succeeds and has nowhere to go.
  RECT r{0, 0, 10, 10};
  EXPECT_NE(FillRect(screen, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  // A memory DC compatible with the screen.
  HDC mem = CreateCompatibleDC(screen);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 32);
  EXPECT_TRUE(DeleteDC(mem));
  // A DC from GetDC is released, while the memory DC above is deleted. The second release must
  // return 0 because the handle is already given back.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
}

}  // namespace

namespace {

// Leaves every message to the default handling; the window class only needs a valid procedure.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(GdiDeviceContexts, WindowContextDrawsIntoTheWindowsPixels) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"gdi-test-window";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, u"gdi-test-window", u"", WS_POPUP, 0, 0, 64, 48, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT client;
  ASSERT_TRUE(GetClientRect(window, &client));
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  // A window's DC reports the size of the screen, not of the 64 x 48 window.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  RECT r{2, 3, 4, 5};
  EXPECT_NE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH))), 0);
  // A blit from a memory DC lands in the window's pixels too.
  Surface src(1, 1);
  src.bits[0] = 0xFF0000FFu;
  EXPECT_TRUE(BitBlt(dc, 0, 0, 1, 1, src.dc, 0, 0, SRCCOPY));
  WINPORT_WINDOW_SURFACE surface{};
  ASSERT_TRUE(WinportGetWindowSurface(window, &surface));
  EXPECT_EQ(surface.width, client.right - client.left);
  EXPECT_EQ(surface.height, client.bottom - client.top);
  ASSERT_NE(surface.bits, nullptr);
  // pitch counts bytes, so the step to row 3 is made on a byte pointer before going back to 32-bit
  // pixels.
  const uint32_t* row3 = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(surface.bits) + 3 * surface.pitch);
  EXPECT_EQ(row3[2], 0x00404040u);
  // The rectangle's right edge of 4 is exclusive, so this pixel must still be 0.
  EXPECT_EQ(row3[4], 0u);
  EXPECT_EQ(surface.bits[0], 0xFF0000FFu);
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  DestroyWindow(window);
  // From here on the surface lookup fails for this window, which is why the pixel checks come
  // earlier.
  WinportReleaseWindowSurface(window);
  EXPECT_FALSE(WinportGetWindowSurface(window, &surface));
  EXPECT_EQ(GetDC(window), nullptr);  // no longer a window
}

}  // namespace
