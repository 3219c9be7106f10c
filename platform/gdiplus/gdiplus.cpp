// GDI+: start-up, bitmaps decoded from streams, and drawing onto device
// contexts (premultiplied source-over; see <gdiplus.h>).
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "gdi/gdi_internal.h"
#include "gdiplus/codec.h"
#include "gdiplus/flat.h"

namespace {

std::atomic<int> g_started{0};
std::atomic<ULONG_PTR> g_nextToken{1};

bool GdiplusStarted() { return g_started.load() > 0; }

using winport::gdi::Div255;
using winport::gdiplus::DecodedImage;
using winport::gdiplus::DecodeResult;

Gdiplus::Status ToStatus(DecodeResult r) {
  switch (r) {
    case DecodeResult::Ok: return Gdiplus::Ok;
    case DecodeResult::UnknownFormat: return Gdiplus::UnknownImageFormat;
    case DecodeResult::TooLarge: return Gdiplus::ValueOverflow;
    case DecodeResult::OutOfMemory: return Gdiplus::OutOfMemory;
    case DecodeResult::Corrupt: return Gdiplus::InvalidParameter;
  }
  return Gdiplus::GenericError;
}

// Premultiplied source-over of one straight-alpha pixel onto a
// premultiplied destination pixel.
inline uint32_t SourceOver(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  const uint32_t inv = 255 - a;
  uint32_t out = (a + Div255((d >> 24) * inv)) << 24;
  for (int c = 0; c < 24; c += 8)
    out |= (Div255(((s >> c) & 0xFF) * a) + Div255(((d >> c) & 0xFF) * inv)) << c;
  return out;
}

// The image behind a GDI+ image object. A PNG or JPEG is only started when
// the bitmap is made (header and structure checked; for a progressive JPEG
// the entropy decoding done): its rows are written when first needed,
// straight into a device context's pixels when it is opaque and drawn 1:1
// inside them, or else into `decoded`. Other formats are decoded at once.
// Until the rows are decoded, the image keeps the bytes it reads: the
// stream's global memory stays locked and referenced, or a copy is owned.
struct NativeImage {
  DecodedImage decoded;
  bool hasPixels = false;  // `decoded` holds the image
  std::unique_ptr<winport::gdiplus::RowDecoder> rows;  // started, rows not read
  uint32_t width = 0, height = 0;
  bool hasAlpha = false;
  const uint8_t* data = nullptr;
  size_t size = 0;
  IStream* stream = nullptr;  // referenced while its block is locked
  HGLOBAL block = nullptr;
  std::vector<uint8_t> ownedBytes;

  NativeImage() = default;
  NativeImage(const NativeImage&) = delete;
  NativeImage& operator=(const NativeImage&) = delete;
  ~NativeImage() { DropBytes(); }

  void DropBytes() {
    rows.reset();
    if (block) GlobalUnlock(block);
    if (stream) stream->Release();
    block = nullptr;
    stream = nullptr;
    std::vector<uint8_t>().swap(ownedBytes);
    data = nullptr;
    size = 0;
  }

  // A started row decoder over the bytes (a new one once the rows of the
  // last were read).
  DecodeResult StartRows() {
    if (rows) return DecodeResult::Ok;
    DecodeResult r;
    rows = winport::gdiplus::StartRowDecoder(data, size, &r);
    return r;
  }

  // Writes the rows into memory the caller gives.
  DecodeResult ReadRows(uint8_t* top, ptrdiff_t stride) {
    DecodeResult r = StartRows();
    if (r == DecodeResult::Ok) r = rows->ReadRows(top, stride);
    rows.reset();
    return r;
  }

  // The image's own pixels, decoded if they are not yet.
  DecodeResult Pixels() {
    if (hasPixels) return DecodeResult::Ok;
    DecodeResult r = winport::gdiplus::AllocateImage(&decoded, width, height);
    if (r == DecodeResult::Ok)
      r = ReadRows(reinterpret_cast<uint8_t*>(decoded.pixels.data()), ptrdiff_t(width) * 4);
    if (r != DecodeResult::Ok) {
      decoded.pixels.clear();
      return r;
    }
    decoded.hasAlpha = hasAlpha;
    hasPixels = true;
    DropBytes();
    return DecodeResult::Ok;
  }
};

NativeImage* NativeOf(void* p) { return static_cast<NativeImage*>(p); }

}  // namespace

bool winport::gdiplus::Started() { return GdiplusStarted(); }

Gdiplus::Status WINAPI GdiplusStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                                      Gdiplus::GdiplusStartupOutput* output) {
  if (!token || !input) return Gdiplus::InvalidParameter;
  if (input->GdiplusVersion != 1) return Gdiplus::UnsupportedGdiplusVersion;
  if (input->SuppressBackgroundThread && !output) return Gdiplus::InvalidParameter;
  if (output) {
    output->NotificationHook = nullptr;
    output->NotificationUnhook = nullptr;
  }
  *token = g_nextToken.fetch_add(1);
  g_started.fetch_add(1);
  return Gdiplus::Ok;
}

void WINAPI GdiplusShutdown(ULONG_PTR token) {
  if (token == 0) return;
  int started = g_started.load();
  while (started > 0 && !g_started.compare_exchange_weak(started, started - 1)) {
  }
}

namespace Gdiplus {

Brush::~Brush() = default;
// Reading an object's last status clears it (Brush, Image, Graphics alike).
Status Brush::GetLastStatus() const {
  return std::exchange(lastResult, Ok);
}

SolidBrush::SolidBrush(const Color& color) : color_(color) {
  if (!GdiplusStarted()) lastResult = GdiplusNotInitialized;
}
Status SolidBrush::GetColor(Color* color) const {
  if (!color) return lastResult = InvalidParameter;
  *color = color_;
  return Ok;
}
Status SolidBrush::SetColor(const Color& color) {
  color_ = color;
  return Ok;
}

Image::~Image() { delete NativeOf(nativeImage); }
UINT Image::GetWidth() { return nativeImage ? NativeOf(nativeImage)->width : 0; }
UINT Image::GetHeight() { return nativeImage ? NativeOf(nativeImage)->height : 0; }
PixelFormat Image::GetPixelFormat() {
  if (!nativeImage) return 0;
  return NativeOf(nativeImage)->hasAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
}
Status Image::GetLastStatus() const {
  return std::exchange(lastResult, Ok);
}

Bitmap::Bitmap(IStream* stream, BOOL) {
  if (!GdiplusStarted()) {
    lastResult = GdiplusNotInitialized;
    return;
  }
  if (!stream) {
    lastResult = InvalidParameter;
    return;
  }
  auto native = std::unique_ptr<NativeImage>(new (std::nothrow) NativeImage);
  if (!native) {
    lastResult = OutOfMemory;
    return;
  }
  // Decode from the current position to the end. A stream on global
  // memory is read in place (kept locked while the image lives); any other
  // is read into a buffer first.
  HGLOBAL block = nullptr;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER pos;
  if (GetHGlobalFromStream(stream, &block) == S_OK && stream->Seek(zero, STREAM_SEEK_CUR, &pos) == S_OK) {
    const SIZE_T total = GlobalSize(block);
    auto* locked = static_cast<const uint8_t*>(GlobalLock(block));
    if (locked) {
      stream->AddRef();
      native->stream = stream;
      native->block = block;
      if (pos.QuadPart < total) {
        native->data = locked + pos.QuadPart;
        native->size = size_t(total - pos.QuadPart);
      }
    }
  } else {
    std::vector<uint8_t>& bytes = native->ownedBytes;
    try {
      uint8_t chunk[65536];
      for (;;) {
        ULONG got = 0;
        if (FAILED(stream->Read(chunk, sizeof(chunk), &got)) || got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > (size_t(1) << 31)) {
          lastResult = ValueOverflow;
          return;
        }
      }
    } catch (const std::bad_alloc&) {
      lastResult = OutOfMemory;
      return;
    }
    native->data = bytes.data();
    native->size = bytes.size();
  }
  DecodeResult r;
  native->rows = winport::gdiplus::StartRowDecoder(native->data, native->size, &r);
  if (native->rows) {
    native->width = native->rows->width();
    native->height = native->rows->height();
    native->hasAlpha = native->rows->hasAlpha();
  } else if (r != DecodeResult::UnknownFormat) {
    lastResult = ToStatus(r);
    return;
  } else {
    r = winport::gdiplus::DecodeImage(native->data, native->size, &native->decoded);
    if (r != DecodeResult::Ok) {
      lastResult = ToStatus(r);
      return;
    }
    native->hasPixels = true;
    native->width = native->decoded.width;
    native->height = native->decoded.height;
    native->hasAlpha = native->decoded.hasAlpha;
    native->DropBytes();  // decoded: the bytes are not needed any more
  }
  nativeImage = native.release();
}

Bitmap::~Bitmap() = default;

Bitmap* Bitmap::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
  return new (std::nothrow) Bitmap(stream, useEmbeddedColorManagement);
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) {
  NativeImage* img = NativeOf(nativeImage);
  if (!img || !color || x < 0 || y < 0 || UINT(x) >= img->width || UINT(y) >= img->height)
    return lastResult = InvalidParameter;
  const DecodeResult r = img->Pixels();
  if (r != DecodeResult::Ok) return lastResult = ToStatus(r);
  color->SetValue(img->decoded.pixels[size_t(y) * img->width + size_t(x)]);
  return Ok;
}

Graphics::Graphics(HDC hdc) : hdc_(hdc) {
  winport::gdi::PixelTarget t;
  if (!GdiplusStarted()) lastResult = GdiplusNotInitialized;
  else if (!winport::gdi::GetDcPixels(hdc, &t)) lastResult = OutOfMemory;  // as GDI+ does for a bad DC
}
Graphics::~Graphics() = default;
Graphics* Graphics::FromHDC(HDC hdc) { return new (std::nothrow) Graphics(hdc); }
Status Graphics::GetLastStatus() const {
  return std::exchange(lastResult, Ok);
}

Status Graphics::FillRectangle(const Brush* brush, const Rect& rect) {
  return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (lastResult != Ok) return lastResult;
  auto* solid = dynamic_cast<const SolidBrush*>(brush);
  if (!solid) return lastResult = InvalidParameter;
  winport::gdi::PixelTarget t;
  if (!winport::gdi::GetDcPixels(hdc_, &t)) return lastResult = InvalidParameter;
  if (width <= 0 || height <= 0 || !t.HasPixels()) return Ok;
  Color c;
  solid->GetColor(&c);
  const uint32_t s = c.GetValue();
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + width, t.width);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + height, t.height);
  for (int64_t yy = y0; yy < y1; ++yy) {
    uint32_t* row = t.Row(int(yy));
    for (int64_t xx = x0; xx < x1; ++xx) row[xx] = SourceOver(s, row[xx]);
  }
  return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image || !image->nativeImage) return lastResult = InvalidParameter;
  NativeImage* img = NativeOf(image->nativeImage);
  return DrawImage(image, x, y, INT(img->width), INT(img->height));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (lastResult != Ok) return lastResult;
  if (!image || !image->nativeImage) return lastResult = InvalidParameter;
  NativeImage* img = NativeOf(image->nativeImage);
  winport::gdi::PixelTarget t;
  if (!winport::gdi::GetDcPixels(hdc_, &t)) return lastResult = InvalidParameter;
  if (width <= 0 || height <= 0 || !t.HasPixels()) return Ok;
  const bool unscaled = UINT(width) == img->width && UINT(height) == img->height;
  // An opaque picture not yet decoded, drawn 1:1 inside the pixels: a copy,
  // so it is decoded straight into them.
  if (!img->hasPixels && !img->hasAlpha && unscaled && x >= 0 && y >= 0 &&
      int64_t(x) + width <= t.width && int64_t(y) + height <= t.height) {
    const DecodeResult r = img->ReadRows(reinterpret_cast<uint8_t*>(t.Row(y) + x), t.stride);
    return r == DecodeResult::Ok ? Ok : (lastResult = ToStatus(r));
  }
  const DecodeResult r = img->Pixels();
  if (r != DecodeResult::Ok) return lastResult = ToStatus(r);
  const DecodedImage& pixels = img->decoded;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + width, t.width);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + height, t.height);
  for (int64_t yy = y0; yy < y1; ++yy) {
    // Scaled draws sample the nearest source pixel.
    const int64_t sy = unscaled ? yy - y : (yy - y) * pixels.height / height;
    const uint32_t* src = &pixels.pixels[size_t(sy) * pixels.width];
    uint32_t* row = t.Row(int(yy));
    if (unscaled && !pixels.hasAlpha) {
      std::copy(src + (x0 - x), src + (x1 - x), row + x0);
      continue;
    }
    for (int64_t xx = x0; xx < x1; ++xx) {
      const int64_t sx = unscaled ? xx - x : (xx - x) * pixels.width / width;
      row[xx] = SourceOver(src[sx], row[xx]);
    }
  }
  return Ok;
}

}  // namespace Gdiplus
