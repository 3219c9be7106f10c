// The last-error value of GDI and global memory calls: each call runs after
// SetLastError(0xdeadbeef); a failure must set its code, a success must
// leave the sentinel alone.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <windows.h>

namespace {

// Runs GDI and global memory calls from tables and checks both the reported result and the
// thread's last-error value. RunCases sets the sentinel, invokes a row's lambda and reads the
// error straight afterwards. Rows run in table order and share their test's objects, and several
// depend on what an earlier row left behind, such as a lock count, a created handle or a
// background mode. Moving or removing a row can therefore change what later rows should expect.
constexpr DWORD kSentinel = 0xdeadbeef;
// The same value as the sentinel under a second name, so that a row can state that the call wrote
// no error at all. That is different from writing ERROR_SUCCESS.
constexpr DWORD kLeftAlone = kSentinel;
// Expected when a block with no lock left is unlocked again, as opposed to the NO_ERROR reported
// by the unlock that releases the last lock.
constexpr DWORD kErrorNotLocked = 158;

struct Case {
  const char* what;
  std::function<bool()> call;  // true when the call reported success
  // Kept apart from the error value because the two do not always go together: the last
  // GlobalUnlock returns FALSE and yet sets ERROR_SUCCESS.
  bool succeeds;
  DWORD lastError;  // after the call
};

// Mismatches are reported with EXPECT, so the remaining rows still run and the state they build on
// is still produced.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SetLastError(kSentinel);
    const bool succeeded = c.call();
    // Read before the checks below, because building and printing a gtest message may itself make
    // calls that change the last error.
    const DWORD error = GetLastError();
    EXPECT_EQ(succeeded, c.succeeds) << c.what;
    EXPECT_EQ(error, c.lastError) << c.what << ": 0x" << std::hex << error;
  }
}

// Describes an uncompressed 32-bit bitmap, which needs no colour table; the remaining fields stay
// zero. A negative height makes the rows run from the top down.
BITMAPINFO Dib32(LONG w, LONG h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

// Memory contexts holding 4 × 4 DIB sections, and handles that are not GDI's.
struct Objects {
  // Builds two equal pairs so that the blit rows have a target in dc[0] and a separate source in
  // dc[1]. The bitmaps previously selected are kept for the destructor.
  Objects() {
    BITMAPINFO bi = Dib32(4, -4);
    for (int i = 0; i < 2; ++i) {
      dc[i] = CreateCompatibleDC(nullptr);
      bitmap[i] = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
      old[i] = SelectObject(dc[i], bitmap[i]);
    }
  }
  ~Objects() {
    for (int i = 0; i < 2; ++i) {
      // The original bitmap goes back first, so that the test's own bitmap is no longer selected
      // anywhere when it is deleted.
      SelectObject(dc[i], old[i]);
      DeleteDC(dc[i]);
      DeleteObject(bitmap[i]);
    }
  }
  HDC dc[2];
  HBITMAP bitmap[2];
  HGDIOBJ old[2];
  // Its address gives a non-null pointer that GDI did not hand out. The bad handles below are all
  // this one address under different types.
  int notAHandle = 0;
  HDC badDc = reinterpret_cast<HDC>(&notAHandle);
  HGDIOBJ badObject = reinterpret_cast<HGDIOBJ>(&notAHandle);
  HBRUSH badBrush = reinterpret_cast<HBRUSH>(&notAHandle);
};

TEST(GdiLastError, FailuresSetTheirCodeAndSuccessesLeaveItAlone) {
  // dc[1] has to survive the row that passes it to DeleteObject, as the blit rows after it read
  // from that context. Its 4 × 4 size also matters: the row that blends from outside the source
  // starts at 3 and takes 2 pixels, which reaches 5.
  Objects o;
  const RECT r{0, 0, 2, 2};
  const BLENDFUNCTION over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Differs from `over` in the operation alone, so a refusal can be put down to that field.
  const BLENDFUNCTION badOp{1, 0, 255, AC_SRC_ALPHA};
  // The two bad headers are each wrong in one respect, 24 bits per pixel or a width of 0, and
  // otherwise match the good one.
  BITMAPINFO good = Dib32(2, 2), bad24 = Dib32(2, 2), empty = Dib32(0, 2);
  bad24.bmiHeader.biBitCount = 24;
  // Collects the objects that rows create. Two bitmaps and then a brush are added; the
  // DeleteObject row removes the brush, and the two bitmaps are left for the loop at the end.
  std::vector<HGDIOBJ> made;
  RunCases({
      {"CreateDIBSection",
       [&] {
         HBITMAP b = CreateDIBSection(o.dc[0], &good, DIB_RGB_COLORS, nullptr, nullptr, 0);
         made.push_back(b);
         return b != nullptr;
       },
       true, kLeftAlone},
      {"CreateDIBSection without a header",
       [&] { return CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0) != nullptr; },
       false, ERROR_INVALID_PARAMETER},
      {"CreateDIBSection of 24 bits",
       [&] { return CreateDIBSection(nullptr, &bad24, DIB_RGB_COLORS, nullptr, nullptr, 0) != nullptr; },
       false, ERROR_INVALID_PARAMETER},
      {"CreateDIBSection of width 0",
       [&] { return CreateDIBSection(nullptr, &empty, DIB_RGB_COLORS, nullptr, nullptr, 0) != nullptr; },
       false, ERROR_INVALID_PARAMETER},
      {"CreateDIBSection on a bad context",
       [&] { return CreateDIBSection(o.badDc, &good, DIB_RGB_COLORS, nullptr, nullptr, 0) != nullptr; },
       false, ERROR_INVALID_HANDLE},
      {"CreateCompatibleBitmap",
       [&] {
         HBITMAP b = CreateCompatibleBitmap(o.dc[0], 3, 3);
         made.push_back(b);
         return b != nullptr;
       },
       true, kLeftAlone},
      {"CreateCompatibleBitmap on a bad context",
       [&] { return CreateCompatibleBitmap(o.badDc, 3, 3) != nullptr; }, false, ERROR_INVALID_HANDLE},
      {"CreateSolidBrush",
       [&] {
         HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
         made.push_back(b);
         return b != nullptr;
       },
       true, kLeftAlone},
      {"GetStockObject", [&] { return GetStockObject(GRAY_BRUSH) != nullptr; }, true, kLeftAlone},
      {"SelectObject",
       [&] { return SelectObject(o.dc[0], GetStockObject(GRAY_BRUSH)) != nullptr; }, true, kLeftAlone},
      {"SelectObject into a bad context",
       [&] { return SelectObject(o.badDc, GetStockObject(GRAY_BRUSH)) != nullptr; }, false,
       ERROR_INVALID_HANDLE},
      {"SelectObject of a bad object", [&] { return SelectObject(o.dc[0], o.badObject) != nullptr; },
       false, ERROR_INVALID_HANDLE},
      {"DeleteObject",
       [&] {
         // Takes the newest entry, the brush from the CreateSolidBrush row, so that row has to
         // come earlier. Popping it keeps the final loop from deleting it twice.
         HGDIOBJ h = made.back();
         made.pop_back();
         return DeleteObject(h) != FALSE;
       },
       true, kLeftAlone},
      {"DeleteObject of a stock object", [&] { return DeleteObject(GetStockObject(GRAY_BRUSH)) != FALSE; },
       true, kLeftAlone},
      {"DeleteObject of a bad object", [&] { return DeleteObject(o.badObject) != FALSE; }, false,
       ERROR_INVALID_PARAMETER},
      {"DeleteObject of a device context", [&] { return DeleteObject(o.dc[1]) != FALSE; }, false,
       ERROR_INVALID_PARAMETER},
      {"GetDC of the screen",
       [&] {
         // The context is released in the same row, so the sentinel must survive both calls. If
         // GetDC fails, the && skips the release.
         HDC screen = GetDC(nullptr);
         return screen != nullptr && ReleaseDC(nullptr, screen) == 1;
       },
       true, kLeftAlone},
      {"GetDC of a bad window", [&] { return GetDC(reinterpret_cast<HWND>(&o.notAHandle)) != nullptr; },
       false, ERROR_INVALID_WINDOW_HANDLE},
      {"CreateCompatibleDC and DeleteDC",
       [&] {
         // Creation and deletion share a row, which leaves no context behind and requires both
         // calls to keep the sentinel.
         HDC dc = CreateCompatibleDC(o.dc[0]);
         return dc != nullptr && DeleteDC(dc) != FALSE;
       },
       true, kLeftAlone},
      {"CreateCompatibleDC of a bad context", [&] { return CreateCompatibleDC(o.badDc) != nullptr; },
       false, ERROR_INVALID_HANDLE},
      {"DeleteDC of a bad context", [&] { return DeleteDC(o.badDc) != FALSE; }, false,
       ERROR_INVALID_HANDLE},
      {"BitBlt", [&] { return BitBlt(o.dc[0], 0, 0, 2, 2, o.dc[1], 0, 0, SRCCOPY) != FALSE; }, true,
       kLeftAlone},
      {"BitBlt onto a bad context",
       [&] { return BitBlt(o.badDc, 0, 0, 2, 2, o.dc[1], 0, 0, SRCCOPY) != FALSE; }, false,
       ERROR_INVALID_HANDLE},
      {"BitBlt from a bad context",
       [&] { return BitBlt(o.dc[0], 0, 0, 2, 2, o.badDc, 0, 0, SRCCOPY) != FALSE; }, false,
       ERROR_INVALID_HANDLE},
      {"StretchBlt", [&] { return StretchBlt(o.dc[0], 0, 0, 4, 4, o.dc[1], 0, 0, 2, 2, SRCCOPY) != FALSE; },
       true, kLeftAlone},
      {"StretchBlt with an unknown operation",
       [&] { return StretchBlt(o.dc[0], 0, 0, 4, 4, o.dc[1], 0, 0, 2, 2, 0x00123456) != FALSE; }, false,
       ERROR_INVALID_PARAMETER},
      {"AlphaBlend", [&] { return AlphaBlend(o.dc[0], 0, 0, 2, 2, o.dc[1], 0, 0, 2, 2, over) != FALSE; },
       true, kLeftAlone},
      {"AlphaBlend with an unknown operation",
       [&] { return AlphaBlend(o.dc[0], 0, 0, 2, 2, o.dc[1], 0, 0, 2, 2, badOp) != FALSE; }, false,
       ERROR_INVALID_PARAMETER},
      {"AlphaBlend from outside the source",
       [&] { return AlphaBlend(o.dc[0], 0, 0, 2, 2, o.dc[1], 3, 3, 2, 2, over) != FALSE; }, false,
       ERROR_INVALID_PARAMETER},
      {"AlphaBlend from a bad context",
       [&] { return AlphaBlend(o.dc[0], 0, 0, 2, 2, o.badDc, 0, 0, 2, 2, over) != FALSE; }, false,
       ERROR_INVALID_HANDLE},
      {"FillRect",
       [&] { return FillRect(o.dc[0], &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) != 0; },
       true, kLeftAlone},
      {"FillRect without a rectangle",
       [&] { return FillRect(o.dc[0], nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) != 0; },
       false, ERROR_INVALID_PARAMETER},
      {"FillRect on a bad context",
       [&] { return FillRect(o.badDc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) != 0; },
       false, ERROR_INVALID_HANDLE},
      {"FillRect with a bad brush", [&] { return FillRect(o.dc[0], &r, o.badBrush) != 0; }, false,
       ERROR_INVALID_HANDLE},
  });
  // Runs after the whole table, so the bitmaps stay alive while rows are still executing.
  for (HGDIOBJ h : made) DeleteObject(h);
}

TEST(GlobalMemoryLastError, FailuresSetTheirCodeAndSuccessesLeaveItAlone) {
  // The rows below lock, resize and finally free this one block, so the test stops here if it
  // could not be allocated.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(block, nullptr);
  int notAHandle = 0;
  // The address of a local variable, which GlobalAlloc did not return.
  HGLOBAL bad = reinterpret_cast<HGLOBAL>(&notAHandle);
  RunCases({
      {"GlobalLock", [&] { return GlobalLock(block) != nullptr; }, true, kLeftAlone},
      {"GlobalUnlock of a block still locked once more",
       [&] {
         // The row before left the lock count at 1. This lock raises it to 2 and the unlock brings
         // it back to 1, so the call returns TRUE. The next row takes it to 0, which returns FALSE
         // with NO_ERROR, and the one after finds nothing to unlock and gets 158.
         GlobalLock(block);
         return GlobalUnlock(block) != FALSE;
       },
       true, kLeftAlone},
      // The last unlock returns FALSE and says so with NO_ERROR.
      {"GlobalUnlock to no lock", [&] { return GlobalUnlock(block) != FALSE; }, false, ERROR_SUCCESS},
      {"GlobalUnlock of a block not locked", [&] { return GlobalUnlock(block) != FALSE; }, false,
       kErrorNotLocked},
      {"GlobalSize", [&] { return GlobalSize(block) == 16; }, true, kLeftAlone},
      {"GlobalReAlloc", [&] { return GlobalReAlloc(block, 32, GMEM_MOVEABLE) != nullptr; }, true,
       kLeftAlone},
      {"GlobalLock of a bad handle", [&] { return GlobalLock(bad) != nullptr; }, false,
       ERROR_INVALID_HANDLE},
      {"GlobalUnlock of a bad handle", [&] { return GlobalUnlock(bad) != FALSE; }, false,
       ERROR_INVALID_HANDLE},
      {"GlobalSize of a bad handle", [&] { return GlobalSize(bad) != 0; }, false, ERROR_INVALID_HANDLE},
      {"GlobalReAlloc of a bad handle", [&] { return GlobalReAlloc(bad, 8, GMEM_MOVEABLE) != nullptr; },
       false, ERROR_INVALID_HANDLE},
      {"GlobalFree of a bad handle", [&] { return GlobalFree(bad) == nullptr; }, false,
       ERROR_INVALID_HANDLE},
      {"GlobalFree", [&] { return GlobalFree(block) == nullptr; }, true, kLeftAlone},
  });
}

TEST(GdiLastError, BackgroundMode) {
  // Fresh contexts are needed because the first row expects the initial mode, OPAQUE. SetBkMode
  // returns the previous mode, so the rows form a chain: the first set returns OPAQUE, the invalid
  // mode 3 returns 0, and the next set still returns TRANSPARENT, which shows that the refused
  // call changed nothing. dc[1] stays OPAQUE throughout, since the mode belongs to one context. A
  // bad context is expected to give ERROR_INVALID_PARAMETER here, not the ERROR_INVALID_HANDLE of
  // the blit calls.
  Objects o;
  RunCases({
      {"GetBkMode, first", [&] { return GetBkMode(o.dc[0]) == OPAQUE; }, true, kLeftAlone},
      {"SetBkMode TRANSPARENT", [&] { return SetBkMode(o.dc[0], TRANSPARENT) == OPAQUE; }, true,
       kLeftAlone},
      {"GetBkMode, set", [&] { return GetBkMode(o.dc[0]) == TRANSPARENT; }, true, kLeftAlone},
      {"GetBkMode, other context", [&] { return GetBkMode(o.dc[1]) == OPAQUE; }, true, kLeftAlone},
      {"SetBkMode bad mode", [&] { return SetBkMode(o.dc[0], 3) != 0; }, false,
       ERROR_INVALID_PARAMETER},
      {"SetBkMode kept", [&] { return SetBkMode(o.dc[0], OPAQUE) == TRANSPARENT; }, true,
       kLeftAlone},
      {"SetBkMode not a context", [&] { return SetBkMode(o.badDc, OPAQUE) != 0; }, false,
       ERROR_INVALID_PARAMETER},
      {"GetBkMode not a context", [&] { return GetBkMode(o.badDc) != 0; }, false,
       ERROR_INVALID_PARAMETER},
  });
}

}  // namespace
