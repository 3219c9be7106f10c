// GDI on 32-bit pixels: handle table, device contexts (memory, screen,
// window), DIB sections, stock objects and brushes, blits and fills.
//
// Choices where Windows leaves things open, applied consistently:
// - GDI fills (FillRect, BLACKNESS, WHITENESS) write colour bytes and an
//   alpha byte of 0, as GDI does on 32-bit DIBs; blits copy all 32 bits.
// - The screen DC of the headless desktop has no pixels: drawing to it
//   succeeds and changes nothing. A window's DC draws into pixels kept here
//   per window at its client size (see winport/test_gdi.h).
// - Stretching samples source pixel floor(i * ws / wd); when shrinking, the
//   stretch mode combines the source pixels a destination pixel covers:
//   AND (BLACKONWHITE, the default), OR (WHITEONBLACK), the first one
//   (COLORONCOLOR) or their rounded average (HALFTONE).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gdi/gdi_internal.h"
#include "gdi/platform_links.h"
#include "winport/test_gdi.h"

namespace winport::gdi {
namespace {

enum class Kind { Dc, Bitmap, Brush, Pen };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  ~Bitmap() override { std::free(allocation); }
  int width = 0, height = 0;
  int bitsPerPixel = 32;
  uint8_t* top = nullptr;  // null for the 1×1 monochrome default bitmap
  ptrdiff_t stride = 0;
  void* allocation = nullptr;  // owned pixels, if any
  Object* selectedIn = nullptr;

  PixelTarget Target() const {
    if (!top) return {};
    return PixelTarget{top, stride, width, height};
  }
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  COLORREF color = 0;
  bool hollow = false;
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  COLORREF color = 0;
};

enum class DcType { Memory, Screen, Window };

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  DcType type = DcType::Memory;
  HWND window = nullptr;
  Bitmap* bitmap = nullptr;                // memory DCs
  std::shared_ptr<Bitmap> windowPixels;    // window DCs
  Brush* brush = nullptr;
  Pen* pen = nullptr;
  int stretchMode = BLACKONWHITE;

  PixelTarget Target() const {
    if (type == DcType::Memory) return bitmap ? bitmap->Target() : PixelTarget{};
    if (type == DcType::Window && windowPixels) return windowPixels->Target();
    return {};
  }
};

struct State {
  std::mutex mutex;
  std::unordered_set<Object*> live;
  Object* stock[DC_PEN + 1] = {};
  Bitmap* defaultBitmap = nullptr;
  std::unordered_map<HWND, std::shared_ptr<Bitmap>> windows;
};

State& S() {
  // Never destroyed: handles may be used from exit handlers of any module.
  static State* s = [] {
    auto* st = new State;
    auto brush = [&](int i, COLORREF c, bool hollow = false) {
      auto* b = new Brush;
      b->stock = true;
      b->color = c;
      b->hollow = hollow;
      st->stock[i] = b;
      st->live.insert(b);
    };
    brush(WHITE_BRUSH, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, RGB(0xC0, 0xC0, 0xC0));
    brush(GRAY_BRUSH, RGB(0x80, 0x80, 0x80));
    brush(DKGRAY_BRUSH, RGB(0x40, 0x40, 0x40));
    brush(BLACK_BRUSH, RGB(0, 0, 0));
    brush(NULL_BRUSH, 0, true);
    brush(DC_BRUSH, RGB(255, 255, 255));
    auto pen = [&](int i, COLORREF c) {
      auto* p = new Pen;
      p->stock = true;
      p->color = c;
      st->stock[i] = p;
      st->live.insert(p);
    };
    pen(WHITE_PEN, RGB(255, 255, 255));
    pen(BLACK_PEN, 0);
    pen(NULL_PEN, 0);
    pen(DC_PEN, 0);
    st->defaultBitmap = new Bitmap;
    st->defaultBitmap->stock = true;
    st->defaultBitmap->width = st->defaultBitmap->height = 1;
    st->defaultBitmap->bitsPerPixel = 1;
    st->live.insert(st->defaultBitmap);
    return st;
  }();
  return *s;
}

// Looks a handle up; the caller holds the mutex.
template <class T>
T* Find(const void* handle, Kind kind) {
  auto* o = static_cast<Object*>(const_cast<void*>(handle));
  if (!o || !S().live.count(o) || o->kind != kind) return nullptr;
  return static_cast<T*>(o);
}

Dc* FindDc(HDC h) { return Find<Dc>(h, Kind::Dc); }

void Register(Object* o) { S().live.insert(o); }

Dc* NewDc(DcType type) {
  auto* dc = new (std::nothrow) Dc;
  if (!dc) return nullptr;
  dc->type = type;
  dc->brush = static_cast<Brush*>(S().stock[WHITE_BRUSH]);
  dc->pen = static_cast<Pen*>(S().stock[BLACK_PEN]);
  if (type == DcType::Memory) {
    dc->bitmap = S().defaultBitmap;
  }
  Register(dc);
  return dc;
}

void FreeDc(Dc* dc) {
  if (dc->bitmap && !dc->bitmap->stock) dc->bitmap->selectedIn = nullptr;
  S().live.erase(dc);
  delete dc;
}

int DesktopMetric(int index, int fallback) {
  const int v = GetSystemMetrics(index);
  return v > 0 ? v : fallback;
}

// Pixels of the window, at its current client size (content kept where the
// old and new sizes overlap); null for a handle that is not a window.
std::shared_ptr<Bitmap> WindowPixels(HWND hwnd) {
  RECT rc{0, 0, 0, 0};
  if (!GetClientRect(hwnd, &rc)) return nullptr;
  int w = std::max<LONG>(0, rc.right - rc.left), h = std::max<LONG>(0, rc.bottom - rc.top);
  auto& slot = S().windows[hwnd];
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

COLORREF SystemColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(0xF0, 0xF0, 0xF0);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    default: return RGB(0xC0, 0xC0, 0xC0);
  }
}

inline uint32_t GdiPixel(COLORREF c) {
  // COLORREF is 0x00BBGGRR; a pixel is 0xAARRGGBB with alpha 0 from GDI.
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Destination pixels [start, end) of one axis, clipped, with the source
// span each of them covers.
struct AxisMap {
  int start = 0, end = 0;        // destination indexes (relative) inside the target
  std::vector<int> srcFirst;     // per destination index - start
  std::vector<int> srcCount;
};

// Builds the sampling of one axis. d/s: origin and extent in destination and
// source (extents may be negative: mirroring). limitD: destination size.
bool BuildAxis(int64_t d0, int64_t dExt, int64_t s0, int64_t sExt, int limitD, AxisMap* map,
               int64_t* outD0) {
  bool mirror = false;
  if (dExt < 0) { d0 += dExt; dExt = -dExt; mirror = !mirror; }
  if (sExt < 0) { s0 += sExt; sExt = -sExt; mirror = !mirror; }
  *outD0 = d0;
  int64_t first = std::max<int64_t>(0, -d0);
  int64_t last = std::min<int64_t>(dExt, int64_t(limitD) - d0);
  if (last <= first) {
    map->start = map->end = 0;
    return false;
  }
  map->start = int(first);
  map->end = int(last);
  size_t n = size_t(last - first);
  map->srcFirst.resize(n);
  map->srcCount.resize(n);
  for (int64_t i = first; i < last; ++i) {
    int64_t k = mirror ? dExt - 1 - i : i;
    int64_t a = k * sExt / dExt;
    int64_t b = (k + 1) * sExt / dExt;
    if (b <= a) b = a + 1;
    map->srcFirst[size_t(i - first)] = int(std::clamp<int64_t>(s0 + a, INT32_MIN, INT32_MAX));
    map->srcCount[size_t(i - first)] = int(b - a);
  }
  return true;
}

uint32_t ApplyRop(DWORD rop, uint32_t d, uint32_t s) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCPAINT: return d | s;
    case SRCAND: return d & s;
    case SRCINVERT: return d ^ s;
    case NOTSRCCOPY: return ~s;
    default: return d;
  }
}

bool RopNeedsSource(DWORD rop) {
  return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT ||
         rop == NOTSRCCOPY;
}

bool RopKnown(DWORD rop) {
  return RopNeedsSource(rop) || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT;
}

// Combines the source pixels one destination pixel covers.
uint32_t Sample(const PixelTarget& src, int x0, int nx, int y0, int ny, int mode, bool* any) {
  uint32_t andv = 0xFFFFFFFFu, orv = 0;
  uint64_t sum[4] = {0, 0, 0, 0};
  uint32_t firstPixel = 0;
  int count = 0;
  for (int y = y0; y < y0 + ny; ++y) {
    if (y < 0 || y >= src.height) continue;
    const uint32_t* row = src.Row(y);
    for (int x = x0; x < x0 + nx; ++x) {
      if (x < 0 || x >= src.width) continue;
      uint32_t p = row[x];
      if (count == 0) firstPixel = p;
      ++count;
      andv &= p;
      orv |= p;
      for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
    }
  }
  *any = count > 0;
  if (count <= 1) return firstPixel;
  switch (mode) {
    case WHITEONBLACK: return orv;
    case COLORONCOLOR: return firstPixel;
    case HALFTONE: {
      uint32_t r = 0;
      for (int c = 0; c < 4; ++c) r |= uint32_t((sum[c] + count / 2) / count) << (8 * c);
      return r;
    }
    default: return andv;
  }
}

}  // namespace

bool GetDcPixels(HDC hdc, PixelTarget* target) {
  std::lock_guard lock(S().mutex);
  Dc* dc = FindDc(hdc);
  if (!dc) return false;
  *target = dc->Target();
  return true;
}

HBITMAP CreateBitmapOnMemory(void* top, int width, int height, ptrdiff_t stride) {
  if (!top || width <= 0 || height <= 0) return nullptr;
  auto* bm = new (std::nothrow) Bitmap;
  if (!bm) return nullptr;
  bm->width = width;
  bm->height = height;
  bm->top = static_cast<uint8_t*>(top);
  bm->stride = stride;
  std::lock_guard lock(S().mutex);
  Register(bm);
  return reinterpret_cast<HBITMAP>(static_cast<Object*>(bm));
}

}  // namespace winport::gdi

using namespace winport::gdi;

#define AS_HANDLE(T, o) reinterpret_cast<T>(static_cast<Object*>(o))

HDC WINAPI GetDC(HWND hWnd) {
  std::lock_guard lock(S().mutex);
  std::shared_ptr<Bitmap> pixels;
  if (hWnd) {
    pixels = WindowPixels(hWnd);
    if (!pixels) {
      winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
      return nullptr;
    }
  }
  Dc* dc = NewDc(hWnd ? DcType::Window : DcType::Screen);
  if (!dc) return nullptr;
  dc->window = hWnd;
  dc->windowPixels = std::move(pixels);
  return AS_HANDLE(HDC, dc);
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  std::lock_guard lock(S().mutex);
  Dc* dc = FindDc(hDC);
  if (!dc || dc->type == DcType::Memory) return 0;
  FreeDc(dc);
  return 1;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  std::lock_guard lock(S().mutex);
  if (hdc && !FindDc(hdc)) {
    winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
    return nullptr;
  }
  return AS_HANDLE(HDC, NewDc(DcType::Memory));
}

BOOL WINAPI DeleteDC(HDC hdc) {
  std::lock_guard lock(S().mutex);
  Dc* dc = FindDc(hdc);
  if (!dc) {
    winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
    return FALSE;
  }
  FreeDc(dc);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  {
    std::lock_guard lock(S().mutex);
    if (!FindDc(hdc)) return 0;
  }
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

HGDIOBJ WINAPI GetStockObject(int i) {
  if (i < 0 || i > DC_PEN) return nullptr;
  return S().stock[i];
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto* b = new (std::nothrow) Brush;
  if (!b) return nullptr;
  b->color = color & 0x00FFFFFF;
  std::lock_guard lock(S().mutex);
  Register(b);
  return AS_HANDLE(HBRUSH, b);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  std::lock_guard lock(S().mutex);
  Dc* dc = FindDc(hdc);
  auto* o = static_cast<Object*>(h);
  if (!dc || !o || !S().live.count(o)) {
    winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
    return nullptr;
  }
  switch (o->kind) {
    case Kind::Bitmap: {
      auto* bm = static_cast<Bitmap*>(o);
      // Bitmaps go into memory contexts only, and into one at a time.
      if (dc->type != DcType::Memory) return nullptr;
      if (!bm->stock && bm->selectedIn && bm->selectedIn != dc) return nullptr;
      Bitmap* old = dc->bitmap;
      if (old && !old->stock) old->selectedIn = nullptr;
      dc->bitmap = bm;
      if (!bm->stock) bm->selectedIn = dc;
      return old;
    }
    case Kind::Brush: {
      Brush* old = dc->brush;
      dc->brush = static_cast<Brush*>(o);
      return old;
    }
    case Kind::Pen: {
      Pen* old = dc->pen;
      dc->pen = static_cast<Pen*>(o);
      return old;
    }
    default: return nullptr;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  std::lock_guard lock(S().mutex);
  auto* o = static_cast<Object*>(ho);
  if (!o || !S().live.count(o) || o->kind == Kind::Dc) {
    winport_SetLastError(ERROR_INVALID_PARAMETER_VALUE);
    return FALSE;
  }
  if (o->stock) return TRUE;  // stock objects are never deleted
  if (o->kind == Kind::Bitmap && static_cast<Bitmap*>(o)->selectedIn) return FALSE;
  for (Object* other : S().live) {
    if (other->kind != Kind::Dc) continue;
    auto* dc = static_cast<Dc*>(other);
    if (dc->brush == o || dc->pen == o) return FALSE;  // still selected
  }
  S().live.erase(o);
  delete o;
  return TRUE;
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD offset) {
  if (ppvBits) *ppvBits = nullptr;
  {
    std::lock_guard lock(S().mutex);
    if (hdc && !FindDc(hdc)) {
      winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
      return nullptr;
    }
  }
  if (!pbmi || hSection || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    winport_SetLastError(ERROR_INVALID_PARAMETER_VALUE);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  bool formatOk = h.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 && h.biBitCount == 32;
  if (formatOk && h.biCompression == BI_BITFIELDS) {
    const auto* masks = reinterpret_cast<const DWORD*>(pbmi->bmiColors);
    formatOk = masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF;
  } else if (h.biCompression != BI_RGB) {
    formatOk = false;
  }
  int64_t width = h.biWidth, height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  // Pixels are limited to 2 GiB, which also keeps every offset in 32 bits.
  if (!formatOk || width <= 0 || height <= 0 || height > int64_t(0x7FFFFFFF) / 4 / width) {
    winport_SetLastError(ERROR_INVALID_PARAMETER_VALUE);
    return nullptr;
  }
  auto* bm = new (std::nothrow) Bitmap;
  void* bits = std::calloc(size_t(width * height), 4);
  if (!bm || !bits) {
    delete bm;
    std::free(bits);
    winport_SetLastError(ERROR_NOT_ENOUGH_MEMORY_VALUE);
    return nullptr;
  }
  bm->width = int(width);
  bm->height = int(height);
  bm->allocation = bits;
  ptrdiff_t stride = ptrdiff_t(width) * 4;
  if (h.biHeight < 0) {
    bm->top = static_cast<uint8_t*>(bits);
    bm->stride = stride;
  } else {  // bottom-up: the first row in memory is the bottom one
    bm->top = static_cast<uint8_t*>(bits) + (height - 1) * stride;
    bm->stride = -stride;
  }
  {
    std::lock_guard lock(S().mutex);
    Register(bm);
  }
  if (ppvBits) *ppvBits = bits;
  return AS_HANDLE(HBITMAP, bm);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  {
    std::lock_guard lock(S().mutex);
    if (!FindDc(hdc)) {
      winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
      return nullptr;
    }
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  if (cy <= 0) return nullptr;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  std::lock_guard lock(S().mutex);
  Dc* dc = FindDc(hdc);
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->stretchMode;
  dc->stretchMode = mode;
  return old;
}

int WINAPI GetStretchBltMode(HDC hdc) {
  std::lock_guard lock(S().mutex);
  Dc* dc = FindDc(hdc);
  return dc ? dc->stretchMode : 0;
}

namespace {

struct BlitPair {
  PixelTarget dst, src;
  int stretchMode = BLACKONWHITE;
  bool sameBitmap = false;
};

// Resolves both contexts. A null source is accepted only when `needSource` is false.
bool ResolvePair(HDC hdcDest, HDC hdcSrc, bool needSource, BlitPair* pair, bool* srcIs32 = nullptr) {
  std::lock_guard lock(S().mutex);
  Dc* d = FindDc(hdcDest);
  Dc* s = hdcSrc ? FindDc(hdcSrc) : nullptr;
  if (!d || (needSource && !s)) {
    winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
    return false;
  }
  pair->dst = d->Target();
  pair->stretchMode = d->stretchMode;
  if (s) {
    pair->src = s->Target();
    pair->sameBitmap = pair->src.top && pair->src.top == pair->dst.top;
    if (srcIs32) *srcIs32 = s->type != DcType::Memory || !s->bitmap || s->bitmap->bitsPerPixel == 32;
  }
  return true;
}

}  // namespace

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                       int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
  if (!RopKnown(rop)) {
    winport_SetLastError(ERROR_INVALID_PARAMETER_VALUE);
    return FALSE;
  }
  bool needSource = RopNeedsSource(rop);
  BlitPair p;
  if (!ResolvePair(hdcDest, hdcSrc, needSource, &p)) return FALSE;
  if (wDest == 0 || hDest == 0) return TRUE;
  if (needSource && (wSrc == 0 || hSrc == 0)) return FALSE;
  if (!p.dst.HasPixels()) return TRUE;  // the screen: nothing to draw into
  if (needSource && !p.src.HasPixels()) return TRUE;

  if (!needSource) {  // fills and inversion of the destination rectangle
    int64_t x0 = xDest, x1 = int64_t(xDest) + wDest, y0 = yDest, y1 = int64_t(yDest) + hDest;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    x0 = std::max<int64_t>(x0, 0); y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, p.dst.width); y1 = std::min<int64_t>(y1, p.dst.height);
    for (int64_t y = y0; y < y1; ++y) {
      uint32_t* row = p.dst.Row(int(y));
      for (int64_t x = x0; x < x1; ++x) {
        if (rop == BLACKNESS) row[x] = 0;
        else if (rop == WHITENESS) row[x] = 0x00FFFFFF;
        else row[x] ^= 0x00FFFFFF;
      }
    }
    return TRUE;
  }

  // Unstretched copy, the common case: whole rows, overlap-safe.
  if (rop == SRCCOPY && wDest == wSrc && hDest == hSrc && wDest > 0 && hDest > 0) {
    int64_t x0 = std::max<int64_t>({0, -int64_t(xDest), -int64_t(xSrc)});
    int64_t x1 = std::min<int64_t>({int64_t(wDest), int64_t(p.dst.width) - xDest,
                                    int64_t(p.src.width) - xSrc});
    int64_t y0 = std::max<int64_t>({0, -int64_t(yDest), -int64_t(ySrc)});
    int64_t y1 = std::min<int64_t>({int64_t(hDest), int64_t(p.dst.height) - yDest,
                                    int64_t(p.src.height) - ySrc});
    if (x1 <= x0 || y1 <= y0) return TRUE;
    size_t bytes = size_t(x1 - x0) * 4;
    bool downward = p.sameBitmap && yDest > ySrc;  // copy bottom-up to avoid overwriting
    for (int64_t k = 0; k < y1 - y0; ++k) {
      int64_t j = downward ? y1 - 1 - k : y0 + k;
      std::memmove(p.dst.Row(int(yDest + j)) + xDest + x0, p.src.Row(int(ySrc + j)) + xSrc + x0,
                   bytes);
    }
    return TRUE;
  }

  AxisMap mx, my;
  int64_t dx0, dy0;
  if (!BuildAxis(xDest, wDest, xSrc, wSrc, p.dst.width, &mx, &dx0)) return TRUE;
  if (!BuildAxis(yDest, hDest, ySrc, hSrc, p.dst.height, &my, &dy0)) return TRUE;
  // Reading and writing one bitmap: sample from a copy.
  std::vector<uint32_t> copy;
  PixelTarget src = p.src;
  if (p.sameBitmap) {
    copy.resize(size_t(src.width) * size_t(src.height));
    for (int y = 0; y < src.height; ++y)
      std::memcpy(&copy[size_t(y) * src.width], src.Row(y), size_t(src.width) * 4);
    src = PixelTarget{reinterpret_cast<uint8_t*>(copy.data()), ptrdiff_t(src.width) * 4,
                      src.width, src.height};
  }
  for (int j = my.start; j < my.end; ++j) {
    int sy = my.srcFirst[size_t(j - my.start)], ny = my.srcCount[size_t(j - my.start)];
    uint32_t* drow = p.dst.Row(int(dy0 + j));
    for (int i = mx.start; i < mx.end; ++i) {
      int sx = mx.srcFirst[size_t(i - mx.start)], nx = mx.srcCount[size_t(i - mx.start)];
      bool any;
      uint32_t s;
      if (nx == 1 && ny == 1) {
        any = sx >= 0 && sx < src.width && sy >= 0 && sy < src.height;
        s = any ? src.Row(sy)[sx] : 0;
      } else {
        s = Sample(src, sx, nx, sy, ny, p.stretchMode, &any);
      }
      if (!any) continue;
      uint32_t& d = drow[dx0 + i];
      d = ApplyRop(rop, d, s);
    }
  }
  return TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL WINAPI AlphaBlend(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                       int xSrc, int ySrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
  BlitPair p;
  bool srcIs32 = true;
  if (!ResolvePair(hdcDest, hdcSrc, true, &p, &srcIs32)) return FALSE;
  auto invalid = [] {
    winport_SetLastError(ERROR_INVALID_PARAMETER_VALUE);
    return FALSE;
  };
  if (ftn.BlendOp != AC_SRC_OVER || ftn.BlendFlags != 0 ||
      (ftn.AlphaFormat != 0 && ftn.AlphaFormat != AC_SRC_ALPHA))
    return invalid();
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return invalid();
  if ((ftn.AlphaFormat & AC_SRC_ALPHA) && !srcIs32) return invalid();
  // The source rectangle must lie inside the source surface.
  if (p.src.HasPixels() &&
      (xSrc < 0 || ySrc < 0 || int64_t(xSrc) + wSrc > p.src.width ||
       int64_t(ySrc) + hSrc > p.src.height))
    return invalid();
  // One surface as source and destination: the rectangles must not overlap.
  if (p.sameBitmap && int64_t(xDest) < int64_t(xSrc) + wSrc && int64_t(xSrc) < int64_t(xDest) + wDest &&
      int64_t(yDest) < int64_t(ySrc) + hSrc && int64_t(ySrc) < int64_t(yDest) + hDest)
    return invalid();
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
  if (!p.dst.HasPixels() || !p.src.HasPixels()) return TRUE;

  AxisMap mx, my;
  int64_t dx0, dy0;
  if (!BuildAxis(xDest, wDest, xSrc, wSrc, p.dst.width, &mx, &dx0)) return TRUE;
  if (!BuildAxis(yDest, hDest, ySrc, hSrc, p.dst.height, &my, &dy0)) return TRUE;
  const uint32_t sca = ftn.SourceConstantAlpha;
  const bool perPixel = ftn.AlphaFormat & AC_SRC_ALPHA;
  for (int j = my.start; j < my.end; ++j) {
    const uint32_t* srow = p.src.Row(my.srcFirst[size_t(j - my.start)]);
    uint32_t* drow = p.dst.Row(int(dy0 + j));
    for (int i = mx.start; i < mx.end; ++i) {
      uint32_t s = srow[mx.srcFirst[size_t(i - mx.start)]];
      uint32_t& d = drow[dx0 + i];
      uint32_t out = 0;
      if (perPixel) {
        // Premultiplied source over the destination:
        // s' = s * SCA / 255 (all four channels), d = s' + d * (255 - s'.a) / 255.
        if (sca == 255 && (s >> 24) == 255) {
          d = s;
          continue;
        }
        uint32_t sa = Div255((s >> 24) * sca);
        uint32_t inv = 255 - sa;
        for (int c = 0; c < 32; c += 8) {
          uint32_t sc = Div255(((s >> c) & 0xFF) * sca);
          uint32_t v = sc + Div255(((d >> c) & 0xFF) * inv);
          out |= std::min<uint32_t>(v, 255) << c;
        }
      } else {
        // Constant alpha only: d = (s * SCA + d * (255 - SCA)) / 255.
        for (int c = 0; c < 32; c += 8) {
          uint32_t v = Div255(((s >> c) & 0xFF) * sca) + Div255(((d >> c) & 0xFF) * (255 - sca));
          out |= std::min<uint32_t>(v, 255) << c;
        }
      }
      d = out;
    }
  }
  return TRUE;
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (!lprc || !hbr) {
    winport_SetLastError(ERROR_INVALID_PARAMETER_VALUE);
    return 0;
  }
  COLORREF color;
  PixelTarget t;
  {
    std::lock_guard lock(S().mutex);
    Dc* dc = FindDc(hDC);
    if (!dc) {
      winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
      return 0;
    }
    auto value = reinterpret_cast<uintptr_t>(hbr);
    if (value >= 1 && value <= 31) {  // (HBRUSH)(COLOR_xxx + 1)
      color = SystemColor(int(value - 1));
    } else {
      Brush* b = Find<Brush>(hbr, Kind::Brush);
      if (!b) {
        winport_SetLastError(ERROR_INVALID_HANDLE_VALUE);
        return 0;
      }
      if (b->hollow) return 1;
      color = b->color;
    }
    t = dc->Target();
  }
  if (!t.HasPixels()) return 1;
  int64_t x0 = std::max<int64_t>(lprc->left, 0), y0 = std::max<int64_t>(lprc->top, 0);
  int64_t x1 = std::min<int64_t>(lprc->right, t.width), y1 = std::min<int64_t>(lprc->bottom, t.height);
  uint32_t px = GdiPixel(color);
  for (int64_t y = y0; y < y1; ++y) std::fill(t.Row(int(y)) + x0, t.Row(int(y)) + x1, px);
  return 1;
}

BOOL WINAPI WinportGetWindowSurface(HWND hWnd, WINPORT_WINDOW_SURFACE* surface) {
  if (!surface) return FALSE;
  std::lock_guard lock(S().mutex);
  auto it = S().windows.find(hWnd);
  if (it == S().windows.end() || !it->second) return FALSE;
  const Bitmap& bm = *it->second;
  surface->bits = reinterpret_cast<const uint32_t*>(bm.top);
  surface->width = bm.width;
  surface->height = bm.height;
  surface->pitch = int(bm.stride);
  return TRUE;
}

void WINAPI WinportReleaseWindowSurface(HWND hWnd) {
  std::lock_guard lock(S().mutex);
  S().windows.erase(hWnd);
}
