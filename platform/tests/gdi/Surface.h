#pragma once
// A memory DC holding a 32-bit DIB of w × h, rows top-down (the default) or
// bottom-up; At reads or writes one pixel by its place on the picture.
#include <cstddef>
#include <cstdint>

#include <windows.h>

struct Surface {
  Surface(int w, int h, bool topDown = true) : width(w), height(h), topDown(topDown) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = topDown ? -h : h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  uint32_t& At(int x, int y) { return bits[size_t(topDown ? y : height - 1 - y) * width + x]; }
  uint32_t At(int x, int y) const { return bits[size_t(topDown ? y : height - 1 - y) * width + x]; }

  int width, height;
  bool topDown;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  uint32_t* bits = nullptr;
};
