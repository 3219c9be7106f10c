// GDI objects: the handle table and stock objects, brushes, bitmaps and DIB
// sections, and selecting objects into and deleting them.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "gdi/objects.h"

namespace winport::gdi {

HandleTable& Handles() {
  static HandleTable* table = [] {
    auto* t = new HandleTable;
    auto brush = [&](int i, COLORREF c, bool hollow = false) {
      auto* b = new Brush;
      b->stock = true;
      b->color = c;
      b->hollow = hollow;
      t->stock[i] = b;
      t->live.insert(b);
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
      t->stock[i] = p;
      t->live.insert(p);
    };
    pen(WHITE_PEN, RGB(255, 255, 255));
    pen(BLACK_PEN, 0);
    pen(NULL_PEN, 0);
    pen(DC_PEN, 0);
    auto font = [&](int i, LONG height, const char16_t* face) {
      auto* f = new Font;
      f->stock = true;
      f->logFont.lfHeight = height;
      f->logFont.lfWeight = FW_NORMAL;
      f->logFont.lfCharSet = DEFAULT_CHARSET;
      for (int k = 0; face[k] && k < LF_FACESIZE - 1; ++k) f->logFont.lfFaceName[k] = face[k];
      t->stock[i] = f;
      t->live.insert(f);
    };
    font(SYSTEM_FONT, 16, u"System");
    font(DEFAULT_GUI_FONT, -12, u"MS Shell Dlg");
    t->defaultBitmap = new Bitmap;
    t->defaultBitmap->stock = true;
    t->defaultBitmap->width = t->defaultBitmap->height = 1;
    t->defaultBitmap->bitsPerPixel = 1;
    t->live.insert(t->defaultBitmap);
    return t;
  }();
  return *table;
}

HBITMAP CreateBitmapOnMemory(void* top, int width, int height, ptrdiff_t stride) {
  if (!top || width <= 0 || height <= 0) return nullptr;
  auto* bm = new (std::nothrow) Bitmap;
  if (!bm) return nullptr;
  bm->width = width;
  bm->height = height;
  bm->top = static_cast<uint8_t*>(top);
  bm->stride = stride;
  std::lock_guard lock(Handles().mutex);
  Register(bm);
  return AsHandle<HBITMAP>(bm);
}

namespace {

// What selecting and deleting mean for each kind of object. `select` puts
// the object into the context and gives the one it displaced (null: refused);
// `inUse` tells whether a context still holds it.
struct KindOperations {
  Object* (*select)(Dc* dc, Object* o);
  bool (*inUse)(Object* o);
};

Object* SelectBitmap(Dc* dc, Object* o) {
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

// Brushes and pens: the context's slot for the kind takes the object.
template <typename T, T* Dc::*slot>
Object* SelectIntoSlot(Dc* dc, Object* o) {
  T* old = dc->*slot;
  dc->*slot = static_cast<T*>(o);
  return old;
}

Object* SelectNothing(Dc*, Object*) { return nullptr; }

bool BitmapInUse(Object* o) { return static_cast<Bitmap*>(o)->selectedIn != nullptr; }

// Brushes, pens and fonts are in use while a context has them selected.
bool SelectedInAContext(Object* o) {
  for (Object* other : Handles().live) {
    if (other->kind != Kind::Dc) continue;
    auto* dc = static_cast<Dc*>(other);
    if (dc->brush == o || dc->pen == o || dc->font == o) return true;
  }
  return false;
}

const KindOperations& OperationsOf(Kind kind) {
  static const KindOperations bitmap{SelectBitmap, BitmapInUse};
  static const KindOperations brush{SelectIntoSlot<Brush, &Dc::brush>, SelectedInAContext};
  static const KindOperations pen{SelectIntoSlot<Pen, &Dc::pen>, SelectedInAContext};
  static const KindOperations font{SelectIntoSlot<Font, &Dc::font>, SelectedInAContext};
  static const KindOperations other{SelectNothing, nullptr};
  switch (kind) {
    case Kind::Bitmap: return bitmap;
    case Kind::Brush: return brush;
    case Kind::Pen: return pen;
    case Kind::Font: return font;
    default: return other;
  }
}

}  // namespace

}  // namespace winport::gdi

using namespace winport::gdi;

HGDIOBJ WINAPI GetStockObject(int i) {
  if (i < 0 || i > DC_PEN) return nullptr;
  return Handles().stock[i];
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto* b = new (std::nothrow) Brush;
  if (!b) return nullptr;
  b->color = color & 0x00FFFFFF;
  std::lock_guard lock(Handles().mutex);
  Register(b);
  return AsHandle<HBRUSH>(b);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  Checked<Dc> dc(hdc);
  if (!dc) return nullptr;
  Object* o = Find<Object>(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return OperationsOf(o->kind).select(dc.get(), o);
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  Checked<Object> o(ho, ERROR_INVALID_PARAMETER);
  if (!o) return FALSE;
  const KindOperations& operations = OperationsOf(o->kind);
  if (!operations.inUse) {  // a device context is deleted by DeleteDC
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (o->stock) return TRUE;  // stock objects are never deleted
  if (operations.inUse(o.get())) return FALSE;
  Handles().live.erase(o.get());
  delete o.get();
  return TRUE;
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD offset) {
  if (ppvBits) *ppvBits = nullptr;
  if (hdc && !Checked<Dc>(hdc)) return nullptr;
  if (!pbmi || hSection || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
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
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* bm = new (std::nothrow) Bitmap;
  void* bits = std::calloc(size_t(width * height), 4);
  if (!bm || !bits) {
    delete bm;
    std::free(bits);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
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
    std::lock_guard lock(Handles().mutex);
    Register(bm);
  }
  if (ppvBits) *ppvBits = bits;
  return AsHandle<HBITMAP>(bm);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  if (!Checked<Dc>(hdc)) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  if (cy <= 0) return nullptr;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
}
