// The built-in layer: a GDI layer whose pixels live in a 32-bit top-down DIB
// section, drawn by StretchBlt, AlphaBlend or the masked rule blend.
#include "builtin/DefaultLayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <windows.h>

const WCHAR kDefaultLayerClassId[] = u"Velmoria.Quellwater.DefaultLayer.1";

bool IsDefaultLayer(const Layer* layer) {
  if (!layer || !layer->GetClassId) return false;
  const WCHAR* id = layer->GetClassId();
  // Compares the text, not the address, since each module that carries this constant has it at its
  // own address. A null identifier counts as not built-in.
  return id && std::u16string_view(id) == kDefaultLayerClassId;
}

namespace {

// The cast works because the Layer head is the first member of DefaultLayerRecord. It is valid
// only for a record of that full size, so code handed an arbitrary layer tests IsDefaultLayer
// first.
DefaultLayerData* Data(Layer* layer) {
  return &reinterpret_cast<DefaultLayerRecord*>(layer)->data;
}

const WCHAR* GetClassId() { return kDefaultLayerClassId; }

// Copes with a layer that has no pixels, so it can run twice. Null `rows` afterwards is the sign
// for "no pixels" that the other functions test. The bitmap should be out of any device context by
// now, as GDI objects must not be deleted while selected.
void FreePixels(DefaultLayerData* d) {
  if (d->bitmap) DeleteObject(d->bitmap);
  d->bitmap = nullptr;
  d->bits = nullptr;
  std::free(d->rows);
  d->rows = nullptr;
  d->bounds = RECT{0, 0, 0, 0};
  d->pitch = 0;
}

// Returns 1 only on the call that drops the last reference: from a count of 2, the first call
// gives 0 and the second 1. The record's own memory is left alone, because InitDefaultTemplate
// also works on storage that the caller owns.
int DefaultLayerRelease(Layer* layer) {
  if (!layer) return 0;
  if (--layer->head.refCount != 0) return 0;
  layerhead::FreeName(layer);
  FreePixels(Data(layer));
  return 1;
}

// The Release slot of layers made by CreateDefaultLayer, whose record came from calloc. Once it
// returns 1 the layer pointer is dead.
int DefaultLayerReleaseAndFree(Layer* layer) {
  if (DefaultLayerRelease(layer) != 1) return 0;
  std::free(layer);
  return 1;
}

// Sizes the layer; `clear` false leaves the pixels of a layer that keeps
// its size as they were, for a caller about to overwrite every one.
void Resize(Layer* layer, int width, int height, bool clear) {
  // The head is told the new size before it is known whether pixels can be made for it. Code that
  // needs the size of the real pixels must use `bounds`.
  layerhead::SetSize(layer, width, height);
  DefaultLayerData* d = Data(layer);
  // Testing `rows` as well means a layer whose last allocation failed tries again, even at an
  // unchanged size.
  if (d->rows && d->bounds.right == width && d->bounds.bottom == height) {
    // The same size again: the pixels are kept and cleared, as a new DIB
    // section would be, which spares freeing and mapping them again.
    if (clear) std::memset(d->bits, 0, size_t(d->pitch) * size_t(height));
    return;
  }
  // The old pixels go first, so a resize that fails below leaves an empty layer and not the
  // previous image.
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
  // `bits` points into memory that belongs to the bitmap. Deleting the bitmap frees it, so it is
  // never freed by itself.
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!bitmap) return;
  auto** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * size_t(height)));
  if (!rows) {
    // Nothing in the layer refers to the new bitmap yet, so it has to be deleted here or it would
    // leak.
    DeleteObject(bitmap);
    return;
  }
  // Rows of 32-bit pixels already end on the 4-byte boundary a DIB requires, so there is no
  // padding: a width of 5 gives 20 bytes.
  const size_t pitch = size_t(width) * 4;
  for (int i = 0; i < height; ++i) rows[i] = static_cast<uint8_t*>(bits) + size_t(i) * pitch;
  // The fields are filled only after both allocations succeeded, so a layer has either all of them
  // or none.
  d->bitmap = bitmap;
  d->bits = static_cast<uint8_t*>(bits);
  d->rows = rows;
  d->bounds = RECT{0, 0, width, height};
  d->pitch = int32_t(pitch);
}

void DefaultLayerSetSize(Layer* layer, int width, int height) {
  if (layer) Resize(layer, width, height, true);
}

// Unknown commands give 0, as does "GetDC" on a layer without pixels. There is one `savedObject`,
// so each "GetDC" needs its "DeleteDC" before the next "GetDC".
intptr_t DefaultLayerInvoke(Layer* layer, const WCHAR* command, intptr_t param1, intptr_t) {
  if (!layer || !command) return 0;
  DefaultLayerData* d = Data(layer);
  if (IsLayerCommand(command, u"GetDC") && d->bitmap) {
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
  if (IsLayerCommand(command, u"DeleteDC") && param1 != 0) {
    HDC dc = reinterpret_cast<HDC>(param1);
    if (d->savedObject) {
      // Putting the displaced object back takes the bitmap out of the context. Without this step
      // it could not be selected again by a later "GetDC".
      SelectObject(dc, d->savedObject);
      d->savedObject = nullptr;
    }
    DeleteDC(dc);
    return 0;
  }
  // This is the layer's own table, not a copy. It stays valid until the layer is released or its
  // pixels are replaced by a change of size.
  if (IsLayerCommand(command, u"GetLineBuffer")) return reinterpret_cast<intptr_t>(d->rows);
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
  // Source and mask are walked with the same offsets, so their sizes must be equal.
  if (mask->GetWidth(mask) != sw || mask->GetHeight(mask) != sh) return 0;
  auto** maskRows = reinterpret_cast<uint8_t**>(mask->Invoke(mask, u"GetLineBuffer", 0, 0));
  if (!maskRows || !sourceRows || !destinationRows) return 0;

  const int a = source->head.alpha;
  // With alpha 128 the limit is 128 * 160 / 255 = 80: mask 40 gets weight 255, mask 60 gets (80 -
  // 60) * 8 = 160, and mask 80 or more gets 0. With alpha 255 the limit is 287, so even mask 255
  // has full weight. The soft part never exceeds 31 * 8 = 248, which fits a byte.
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
  // A clip that lies wholly outside makes the width or height zero or negative, and then no pixel
  // is touched.
  for (int64_t r = 0; r < height; ++r) {
    const uint8_t* s = sourceRows[sourceClip.top + r] + size_t(sourceClip.left) * 4;
    const uint8_t* m = maskRows[sourceClip.top + r] + size_t(sourceClip.left) * 4;
    uint8_t* t = destinationRows[destinationClip.top + r] + size_t(destinationClip.left) * 4;
    for (int64_t c = 0; c < width; ++c, s += 4, m += 4, t += 4) {
      const int mv = m[0];
      // This cuts off above alpha even where the table still holds a weight: at alpha 240 the
      // limit is 256 and mask 250 has weight 48, yet the pixel is skipped.
      if (mv > a) continue;
      const int l = weight[mv], il = 255 - l;
      // Source 200 over target 100 at weight 160 gives (200 * 160 + 100 * 95) / 255 = 162. The
      // fourth byte of the target pixel is not written.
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
  // A hidden or fully transparent source counts as drawn, so the result is 1 although nothing
  // happens.
  if (!source->head.visible || source->head.alpha == 0) return 1;

  auto sourceDc = reinterpret_cast<HDC>(DefaultLayerInvoke(source, u"GetDC", 0, 0));
  auto destinationDc = reinterpret_cast<HDC>(destination->Invoke(destination, u"GetDC", 0, 0));
  // Whichever context was obtained must go back, or its bitmap would stay selected. Drawing a
  // layer onto itself ends here too, because a bitmap cannot be in two contexts at once.
  if (!sourceDc || !destinationDc) {
    if (sourceDc) DefaultLayerInvoke(source, u"DeleteDC", reinterpret_cast<intptr_t>(sourceDc), 0);
    if (destinationDc)
      destination->Invoke(destination, u"DeleteDC", reinterpret_cast<intptr_t>(destinationDc), 0);
    return 0;
  }

  const int destinationWidth = destination->GetWidth ? destination->GetWidth(destination) : 0;
  const int destinationHeight = destination->GetHeight ? destination->GetHeight(destination) : 0;
  // The far edges are summed in 64 bits and clamped, since dx + dw can overflow an int. These
  // clips serve only the masked blend and the scratch fields; the GDI calls get the unclipped
  // rectangle.
  RECT destinationClip{dx, dy, int(std::clamp<int64_t>(int64_t(dx) + dw, INT32_MIN, INT32_MAX)),
                       int(std::clamp<int64_t>(int64_t(dy) + dh, INT32_MIN, INT32_MAX))};
  RECT sourceClip{0, 0, source->head.width, source->head.height};
  if (dx < 0) {
    // With dx = -10 the first 10 source columns are skipped and drawing starts at column 0. The
    // most negative int has no positive counterpart, so it is replaced by INT32_MAX.
    sourceClip.left += -int64_t(dx) > INT32_MAX ? INT32_MAX : -dx;
    destinationClip.left = 0;
  }
  if (dy < 0) {
    sourceClip.top += -int64_t(dy) > INT32_MAX ? INT32_MAX : -dy;
    destinationClip.top = 0;
  }
  if (destinationClip.right > destinationWidth) destinationClip.right = destinationWidth;
  if (destinationClip.bottom > destinationHeight) destinationClip.bottom = destinationHeight;
  if (IsDefaultLayer(destination)) {  // the scratch of a built-in destination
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
      // AC_SRC_ALPHA multiplies each pixel's own alpha with the layer's constant alpha, and GDI
      // expects the colours to be premultiplied by the pixel's alpha.
      BLENDFUNCTION blend{AC_SRC_OVER, 0, source->head.alpha, AC_SRC_ALPHA};
      AlphaBlend(destinationDc, dx, dy, dw, dh, sourceDc, sx, sy, sw, sh, blend);
      result = 1;
      break;
    }
    case BlendMasked:
      // The rule blend writes the destination's rows at the clipped
      // rectangle: only a built-in layer's rows are known to be laid out so.
      if (!IsDefaultLayer(destination)) break;
      result = MaskedBlend(source, destination, sourceClip, destinationClip, sourceRows,
                           destinationRows);
      break;
    default:
      break;
  }
  // Reached for all blend modes, unknown ones included, so that both bitmaps can be selected
  // again.
  destination->Invoke(destination, u"DeleteDC", reinterpret_cast<intptr_t>(destinationDc), 0);
  DefaultLayerInvoke(source, u"DeleteDC", reinterpret_cast<intptr_t>(sourceDc), 0);
  return result;
}

}  // namespace

void InitDefaultTemplate(Layer* record) {
  if (!record) return;
  // Pixels the record may already own are forgotten here, not freed, so this is for fresh or
  // released records.
  std::memset(record, 0, sizeof(DefaultLayerRecord));
  layerhead::InstallAccessors(record);
  layerhead::Initialize(record);
  // The built-in layer's own slots go in last, so that the common accessors cannot replace them.
  record->Release = &DefaultLayerRelease;
  record->GetClassId = &GetClassId;
  record->SetSize = &DefaultLayerSetSize;
  record->Draw = &DefaultLayerDraw;
  record->Invoke = &DefaultLayerInvoke;
}


bool DefaultLayerPixels(Layer* layer, uint8_t*** rows, int* width, int* height, int* pitch) {
  if (!IsDefaultLayer(layer)) return false;
  const DefaultLayerData* d = Data(layer);
  *rows = d->rows;
  *width = d->rows ? int(d->bounds.right - d->bounds.left) : 0;
  *height = d->rows ? int(d->bounds.bottom - d->bounds.top) : 0;
  *pitch = d->rows ? d->pitch : 0;
  return true;
}

bool DefaultLayerResizeToOverwrite(Layer* layer, int width, int height) {
  if (!IsDefaultLayer(layer) || layer->SetSize != &DefaultLayerSetSize) return false;
  Resize(layer, width, height, false);
  return true;
}

void DefaultLayerClearPixels(Layer* layer) {
  if (!IsDefaultLayer(layer)) return;
  DefaultLayerData* d = Data(layer);
  // Uses the size of the real pixels, not the head's, which keeps the write inside the DIB
  // section.
  if (d->rows) std::memset(d->bits, 0, size_t(d->pitch) * size_t(d->bounds.bottom));
}

size_t DefaultLayerRecordSize() { return sizeof(DefaultLayerRecord); }

Layer* CreateDefaultLayer(int x, int y, int width, int height) {
  auto* record = static_cast<Layer*>(std::calloc(1, sizeof(DefaultLayerRecord)));
  if (!record) return nullptr;
  InitDefaultTemplate(record);
  record->SetPosition(record, x, y);
  record->SetSize(record, width, height);
  // Must follow InitDefaultTemplate, which installs the Release that does not free the record. If
  // no pixels could be made for the size, the layer is still returned, just empty.
  record->Release = &DefaultLayerReleaseAndFree;
  return record;
}
