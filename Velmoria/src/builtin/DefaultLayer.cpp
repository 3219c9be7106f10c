// The built-in layer: a GDI layer whose pixels live in a 32-bit top-down DIB
// section, drawn by StretchBlt, AlphaBlend or the masked rule blend.
#include "builtin/DefaultLayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <windows.h>

const WCHAR kDefaultLayerClassId[] = u"Velmoria.Quellwater.DefaultLayer.1";

namespace {

constexpr size_t kNameCapacity = 260;
constexpr size_t kCommandLength = 260;

DefaultLayerData* Data(Layer* layer) {
  return &reinterpret_cast<DefaultLayerRecord*>(layer)->data;
}

bool IsCommand(const WCHAR* command, const WCHAR* name) {
  if (!command) return false;
  for (size_t i = 0; i < kCommandLength; ++i) {
    if (command[i] != name[i]) return false;
    if (command[i] == 0) return true;
  }
  return true;
}

// Plain accessors of the common head.
int Reserved0() { return 0; }
void FreeName(Layer* layer) {
  delete[] layer->head.name;
  layer->head.name = nullptr;
}
void SetName(Layer* layer, const WCHAR* name) {
  if (!layer) return;
  FreeName(layer);
  if (!name) return;
  WCHAR* copy = new WCHAR[kNameCapacity]();
  for (size_t i = 0; i + 1 < kNameCapacity && name[i] != 0; ++i) copy[i] = name[i];
  layer->head.name = copy;
}
const WCHAR* GetName(Layer* layer) { return layer ? layer->head.name : nullptr; }
const WCHAR* GetClassId() { return kDefaultLayerClassId; }
void SetMaskLayer(Layer* layer, Layer* mask) {
  if (layer) layer->head.maskLayer = mask;
}
Layer* GetMaskLayer(Layer* layer) { return layer ? layer->head.maskLayer : nullptr; }
void SetPosition(Layer* layer, int x, int y) {
  if (!layer) return;
  layer->head.x = x;
  layer->head.y = y;
}
int GetX(Layer* layer) { return layer ? layer->head.x : 0; }
int GetY(Layer* layer) { return layer ? layer->head.y : 0; }
int GetWidth(Layer* layer) { return layer ? layer->head.width : 0; }
int GetHeight(Layer* layer) { return layer ? layer->head.height : 0; }
void SetVisible(Layer* layer, int visible) {
  if (layer) layer->head.visible = visible;
}
int GetVisible(Layer* layer) { return layer ? layer->head.visible : 0; }
void SetAlpha(Layer* layer, uint8_t alpha) {
  if (layer) layer->head.alpha = alpha;
}
uint8_t GetAlpha(Layer* layer) { return layer ? layer->head.alpha : 0; }
void SetBlendMode(Layer* layer, int mode) {
  if (layer) layer->head.blendMode = mode;
}
int GetBlendMode(Layer* layer) { return layer ? layer->head.blendMode : 0; }

void FreePixels(DefaultLayerData* d) {
  if (d->bitmap) DeleteObject(d->bitmap);
  d->bitmap = nullptr;
  d->bits = nullptr;
  std::free(d->rows);
  d->rows = nullptr;
  d->bounds = RECT{0, 0, 0, 0};
  d->pitch = 0;
}

int DefaultLayerRelease(Layer* layer) {
  if (!layer) return 0;
  if (--layer->head.refCount != 0) return 0;
  FreeName(layer);
  FreePixels(Data(layer));
  return 1;
}

int DefaultLayerReleaseAndFree(Layer* layer) {
  if (DefaultLayerRelease(layer) != 1) return 0;
  std::free(layer);
  return 1;
}

void DefaultLayerSetSize(Layer* layer, int width, int height) {
  if (!layer) return;
  layer->head.width = width;
  layer->head.height = height;
  DefaultLayerData* d = Data(layer);
  FreePixels(d);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Zero, negative and oversized sizes are refused by CreateDIBSection
  // (which also refuses a height whose negation overflows).
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!bitmap) return;
  auto** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * size_t(height)));
  if (!rows) {
    DeleteObject(bitmap);
    return;
  }
  const size_t pitch = size_t(width) * 4;
  for (int i = 0; i < height; ++i) rows[i] = static_cast<uint8_t*>(bits) + size_t(i) * pitch;
  d->bitmap = bitmap;
  d->bits = static_cast<uint8_t*>(bits);
  d->rows = rows;
  d->bounds = RECT{0, 0, width, height};
  d->pitch = int32_t(pitch);
}

intptr_t DefaultLayerInvoke(Layer* layer, const WCHAR* command, intptr_t param1, intptr_t) {
  if (!layer || !command) return 0;
  DefaultLayerData* d = Data(layer);
  if (IsCommand(command, u"GetDC") && d->bitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ displaced = SelectObject(dc, d->bitmap);
    if (!displaced) {  // the bitmap is held by another context that was not given back
      DeleteDC(dc);
      return 0;
    }
    d->savedObject = displaced;
    return reinterpret_cast<intptr_t>(dc);
  }
  if (IsCommand(command, u"DeleteDC") && param1 != 0) {
    HDC dc = reinterpret_cast<HDC>(param1);
    if (d->savedObject) {
      SelectObject(dc, d->savedObject);
      d->savedObject = nullptr;
    }
    DeleteDC(dc);
    return 0;
  }
  if (IsCommand(command, u"GetLineBuffer")) return reinterpret_cast<intptr_t>(d->rows);
  return 0;
}

// The masked rule blend: draws 1:1 from the source's top-left corner plus
// the clip shift, weighted by the mask's blue channel against the constant
// alpha with a soft edge 32 steps wide.
int MaskedBlend(Layer* source, Layer* destination, const RECT& sourceClip,
                const RECT& destinationClip, uint8_t** sourceRows, uint8_t** destinationRows) {
  Layer* mask = source->head.maskLayer;
  if (!mask || !mask->GetWidth || !mask->GetHeight || !mask->Invoke) return 0;
  const int sw = source->GetWidth(source), sh = source->GetHeight(source);
  if (mask->GetWidth(mask) != sw || mask->GetHeight(mask) != sh) return 0;
  auto** maskRows = reinterpret_cast<uint8_t**>(mask->Invoke(mask, u"GetLineBuffer", 0, 0));
  if (!maskRows || !sourceRows || !destinationRows) return 0;

  const int a = source->head.alpha;
  const int dlimit = a * (a + 32) / 255;
  uint8_t weight[256];
  for (int i = 0; i < 256; ++i) {
    if (i >= dlimit) weight[i] = 0;
    else if (i + 32 <= dlimit) weight[i] = 255;
    else weight[i] = uint8_t((dlimit - i) * 8);
  }

  // The source and the mask hold sw × sh pixels: read no further, whatever
  // rectangle the caller asked for.
  const int64_t width = std::min<int64_t>(int64_t(destinationClip.right) - destinationClip.left,
                                          int64_t(sw) - sourceClip.left);
  const int64_t height = std::min<int64_t>(int64_t(destinationClip.bottom) - destinationClip.top,
                                           int64_t(sh) - sourceClip.top);
  for (int64_t r = 0; r < height; ++r) {
    const uint8_t* s = sourceRows[sourceClip.top + r] + size_t(sourceClip.left) * 4;
    const uint8_t* m = maskRows[sourceClip.top + r] + size_t(sourceClip.left) * 4;
    uint8_t* t = destinationRows[destinationClip.top + r] + size_t(destinationClip.left) * 4;
    for (int64_t c = 0; c < width; ++c, s += 4, m += 4, t += 4) {
      const int mv = m[0];
      if (mv > a) continue;
      const int l = weight[mv], il = 255 - l;
      t[0] = uint8_t((s[0] * l + t[0] * il) / 255);
      t[2] = uint8_t((t[2] * il + s[2] * l) / 255);
      t[1] = uint8_t((t[1] * il + s[1] * l) / 255);
    }
  }
  return 1;
}

int DefaultLayerDraw(Layer* source, Layer* destination, int dx, int dy, int dw, int dh, int sx,
                     int sy, int sw, int sh) {
  if (!source || !destination || !destination->Invoke) return 0;
  if (!source->head.visible || source->head.alpha == 0) return 1;

  auto sourceDc = reinterpret_cast<HDC>(DefaultLayerInvoke(source, u"GetDC", 0, 0));
  auto destinationDc = reinterpret_cast<HDC>(destination->Invoke(destination, u"GetDC", 0, 0));
  if (!sourceDc || !destinationDc) {
    if (sourceDc) DefaultLayerInvoke(source, u"DeleteDC", reinterpret_cast<intptr_t>(sourceDc), 0);
    if (destinationDc)
      destination->Invoke(destination, u"DeleteDC", reinterpret_cast<intptr_t>(destinationDc), 0);
    return 0;
  }

  const int destinationWidth = destination->GetWidth ? destination->GetWidth(destination) : 0;
  const int destinationHeight = destination->GetHeight ? destination->GetHeight(destination) : 0;
  RECT destinationClip{dx, dy, int(std::clamp<int64_t>(int64_t(dx) + dw, INT32_MIN, INT32_MAX)),
                       int(std::clamp<int64_t>(int64_t(dy) + dh, INT32_MIN, INT32_MAX))};
  RECT sourceClip{0, 0, source->head.width, source->head.height};
  if (dx < 0) {
    sourceClip.left += -int64_t(dx) > INT32_MAX ? INT32_MAX : -dx;
    destinationClip.left = 0;
  }
  if (dy < 0) {
    sourceClip.top += -int64_t(dy) > INT32_MAX ? INT32_MAX : -dy;
    destinationClip.top = 0;
  }
  if (destinationClip.right > destinationWidth) destinationClip.right = destinationWidth;
  if (destinationClip.bottom > destinationHeight) destinationClip.bottom = destinationHeight;
  if (destination->Invoke == &DefaultLayerInvoke) {  // the scratch of a built-in destination
    Data(destination)->sourceClip = sourceClip;
    Data(destination)->destinationClip = destinationClip;
  }
  auto** sourceRows = reinterpret_cast<uint8_t**>(DefaultLayerInvoke(source, u"GetLineBuffer", 0, 0));
  auto** destinationRows =
      reinterpret_cast<uint8_t**>(destination->Invoke(destination, u"GetLineBuffer", 0, 0));

  int result = 0;
  switch (source->head.blendMode) {
    case BlendCopy:
      StretchBlt(destinationDc, dx, dy, dw, dh, sourceDc, sx, sy, sw, sh, SRCCOPY);
      result = 1;
      break;
    case BlendAlpha: {
      BLENDFUNCTION blend{AC_SRC_OVER, 0, source->head.alpha, AC_SRC_ALPHA};
      AlphaBlend(destinationDc, dx, dy, dw, dh, sourceDc, sx, sy, sw, sh, blend);
      result = 1;
      break;
    }
    case BlendMasked:
      result = MaskedBlend(source, destination, sourceClip, destinationClip, sourceRows,
                           destinationRows);
      break;
    default:
      break;
  }
  destination->Invoke(destination, u"DeleteDC", reinterpret_cast<intptr_t>(destinationDc), 0);
  DefaultLayerInvoke(source, u"DeleteDC", reinterpret_cast<intptr_t>(sourceDc), 0);
  return result;
}

}  // namespace

void InitDefaultTemplate(Layer* record) {
  if (!record) return;
  std::memset(record, 0, sizeof(DefaultLayerRecord));
  record->Reserved0 = &Reserved0;
  record->Release = &DefaultLayerRelease;
  record->SetName = &SetName;
  record->GetName = &GetName;
  record->GetClassId = &GetClassId;
  record->SetMaskLayer = &SetMaskLayer;
  record->GetMaskLayer = &GetMaskLayer;
  record->SetPosition = &SetPosition;
  record->GetX = &GetX;
  record->GetY = &GetY;
  record->SetSize = &DefaultLayerSetSize;
  record->GetWidth = &GetWidth;
  record->GetHeight = &GetHeight;
  record->SetVisible = &SetVisible;
  record->GetVisible = &GetVisible;
  record->SetAlpha = &SetAlpha;
  record->GetAlpha = &GetAlpha;
  record->SetBlendMode = &SetBlendMode;
  record->GetBlendMode = &GetBlendMode;
  record->Draw = &DefaultLayerDraw;
  record->Invoke = &DefaultLayerInvoke;
  record->head.refCount = 1;
  record->head.visible = 1;
  record->head.alpha = 255;
  record->head.blendMode = BlendAlpha;
}

size_t DefaultLayerRecordSize() { return sizeof(DefaultLayerRecord); }

Layer* CreateDefaultLayer(int x, int y, int width, int height) {
  auto* record = static_cast<Layer*>(std::calloc(1, sizeof(DefaultLayerRecord)));
  if (!record) return nullptr;
  InitDefaultTemplate(record);
  record->SetPosition(record, x, y);
  record->SetSize(record, width, height);
  record->Release = &DefaultLayerReleaseAndFree;
  return record;
}
