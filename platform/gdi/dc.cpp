// GDI device contexts: memory, screen and window contexts, their
// capabilities and stretch mode, and the pixels each one draws into.
//
// The screen DC of the headless desktop has no pixels: drawing to it
// succeeds and changes nothing. A window's DC draws into pixels kept here
// per window at its client size (see winport/test_gdi.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "gdi/objects.h"
#include "winport/test_gdi.h"
#include "backend/backend.h"
#include "winport/user.h"

namespace winport::gdi {
namespace {

// A new context of the given type with the default objects selected; the
// caller holds the table's lock.
Dc* NewDc(DcType type) {
  auto* dc = new (std::nothrow) Dc;
  if (!dc) return nullptr;
  dc->type = type;
  dc->brush = static_cast<Brush*>(Handles().stock[WHITE_BRUSH]);
  dc->pen = static_cast<Pen*>(Handles().stock[BLACK_PEN]);
  dc->font = static_cast<Font*>(Handles().stock[SYSTEM_FONT]);
  if (type == DcType::Memory) dc->bitmap = Handles().defaultBitmap;
  Register(dc);
  return dc;
}

void FreeDc(Dc* dc) {
  if (dc->bitmap && !dc->bitmap->stock) dc->bitmap->selectedIn = nullptr;
  Handles().live.erase(dc);
  delete dc;
}

int DesktopMetric(int index, int fallback) {
  const int v = GetSystemMetrics(index);
  return v > 0 ? v : fallback;
}

// Pixels of the window, at its current client size (content kept where the
// old and new sizes overlap); null for a handle that is not a window. The
// caller holds the table's lock.
std::shared_ptr<Bitmap> WindowPixels(HWND hwnd) {
  RECT rc{0, 0, 0, 0};
  if (!GetClientRect(hwnd, &rc)) return nullptr;
  int w = std::max<LONG>(0, rc.right - rc.left), h = std::max<LONG>(0, rc.bottom - rc.top);
  auto& slot = Handles().windows[hwnd];
  if (slot && slot->width == w && slot->height == h) return slot;
  auto bm = std::make_shared<Bitmap>();
  bm->width = w;
  bm->height = h;
  if (w > 0 && h > 0) {
    bm->allocation = std::calloc(size_t(w) * size_t(h), 4);
    if (!bm->allocation) {
      bm->width = bm->height = 0;
    } else {
      bm->top = static_cast<uint8_t*>(bm->allocation);
      bm->stride = ptrdiff_t(w) * 4;
      if (slot && slot->top) {
        int cw = std::min(w, slot->width), ch = std::min(h, slot->height);
        for (int y = 0; y < ch; ++y)
          std::memcpy(bm->top + y * bm->stride, slot->top + y * slot->stride, size_t(cw) * 4);
      }
    }
  }
  slot = bm;
  return bm;
}

}  // namespace

bool GetDcPixels(HDC hdc, PixelTarget* target) {
  Checked<Dc> dc(hdc, 0);
  if (!dc) return false;
  *target = dc->Target();
  return true;
}

}  // namespace winport::gdi

using namespace winport::gdi;

HDC WINAPI GetDC(HWND hWnd) {
  std::lock_guard lock(Handles().mutex);
  std::shared_ptr<Bitmap> pixels;
  if (hWnd) {
    pixels = WindowPixels(hWnd);
    if (!pixels) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  Dc* dc = NewDc(hWnd ? DcType::Window : DcType::Screen);
  if (!dc) return nullptr;
  dc->window = hWnd;
  dc->windowPixels = std::move(pixels);
  return AsHandle<HDC>(dc);
}

int WINAPI ReleaseDC(HWND, HDC hDC) {
  HWND window = nullptr;
  std::shared_ptr<Bitmap> shown;
  {
    Checked<Dc> dc(hDC, 0);
    if (!dc || dc->type == DcType::Memory) return 0;
    // What was drawn on a window appears on it now: its pixels go the way
    // every frame of the window goes (WinportPresent), after the lock.
    if (dc->drawn && dc->windowPixels && dc->windowPixels->top) {
      window = dc->window;
      shown = dc->windowPixels;
    }
    FreeDc(dc.get());
  }
  if (shown) WinportPresent(window, shown->top, shown->width, shown->height, int(shown->stride));
  return 1;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  if (hdc) {
    Checked<Dc> compatible(hdc);
    if (!compatible) return nullptr;
  }
  std::lock_guard lock(Handles().mutex);
  return AsHandle<HDC>(NewDc(DcType::Memory));
}

BOOL WINAPI DeleteDC(HDC hdc) {
  Checked<Dc> dc(hdc);
  if (!dc) return FALSE;
  FreeDc(dc.get());
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  if (!Checked<Dc>(hdc, 0)) return 0;
  // Every device context here is a display or compatible with it.
  int width = DesktopMetric(SM_CXSCREEN, 1024);
  int height = DesktopMetric(SM_CYSCREEN, 768);
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES:
    case DESKTOPHORZRES: return width;
    case VERTRES:
    case DESKTOPVERTRES: return height;
    case HORZSIZE: return width * 254 / 960;  // millimetres at 96 dpi
    case VERTSIZE: return height * 254 / 960;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case VREFRESH: return 60;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
  }
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  Checked<Dc> dc(hdc, 0);
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->stretchMode;
  dc->stretchMode = mode;
  return old;
}

int WINAPI GetStretchBltMode(HDC hdc) {
  Checked<Dc> dc(hdc, 0);
  return dc ? dc->stretchMode : 0;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
  Checked<Dc> dc(hdc, ERROR_INVALID_PARAMETER);
  if (!dc) return 0;
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->bkMode, mode);
}

int WINAPI GetBkMode(HDC hdc) {
  Checked<Dc> dc(hdc, ERROR_INVALID_PARAMETER);
  return dc ? dc->bkMode : 0;
}

BOOL WINAPI WinportGetWindowSurface(HWND hWnd, WINPORT_WINDOW_SURFACE* surface) {
  if (!surface) return FALSE;
  std::lock_guard lock(Handles().mutex);
  auto it = Handles().windows.find(hWnd);
  if (it == Handles().windows.end() || !it->second) return FALSE;
  const Bitmap& bm = *it->second;
  surface->bits = reinterpret_cast<const uint32_t*>(bm.top);
  surface->width = bm.width;
  surface->height = bm.height;
  surface->pitch = int(bm.stride);
  return TRUE;
}

void WINAPI WinportReleaseWindowSurface(HWND hWnd) {
  std::lock_guard lock(Handles().mutex);
  Handles().windows.erase(hWnd);
}
