// GDI+: start-up, bitmaps decoded from streams, and drawing onto device
// contexts (premultiplied source-over; see <gdiplus.h>).
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "gdi/gdi_internal.h"
#include "gdiplus/codec.h"

namespace {

std::atomic<int> g_started{0};
std::atomic<ULONG_PTR> g_nextToken{1};

bool Started() { return g_started.load() > 0; }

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
inline uint32_t Over(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  const uint32_t inv = 255 - a;
  uint32_t out = (a + Div255((d >> 24) * inv)) << 24;
  for (int c = 0; c < 24; c += 8)
    out |= (Div255(((s >> c) & 0xFF) * a) + Div255(((d >> c) & 0xFF) * inv)) << c;
  return out;
}

}  // namespace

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
Status Brush::GetLastStatus() const {
  Status s = lastResult;
  lastResult = Ok;
  return s;
}

SolidBrush::SolidBrush(const Color& color) : color_(color) {
  if (!Started()) lastResult = GdiplusNotInitialized;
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

Image::~Image() { delete static_cast<DecodedImage*>(nativeImage); }
UINT Image::GetWidth() { return nativeImage ? static_cast<DecodedImage*>(nativeImage)->width : 0; }
UINT Image::GetHeight() { return nativeImage ? static_cast<DecodedImage*>(nativeImage)->height : 0; }
PixelFormat Image::GetPixelFormat() {
  auto* img = static_cast<DecodedImage*>(nativeImage);
  if (!img) return 0;
  return img->hasAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB;
}
Status Image::GetLastStatus() const {
  Status s = lastResult;
  lastResult = Ok;
  return s;
}

Bitmap::Bitmap(IStream* stream, BOOL) {
  if (!Started()) {
    lastResult = GdiplusNotInitialized;
    return;
  }
  if (!stream) {
    lastResult = InvalidParameter;
    return;
  }
  // Decode from the current position to the end. A stream on global
  // memory is decoded in place; any other is read into a buffer first.
  std::vector<uint8_t> bytes;
  const uint8_t* data = nullptr;
  size_t size = 0;
  HGLOBAL block = nullptr;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER pos;
  if (GetHGlobalFromStream(stream, &block) == S_OK && stream->Seek(zero, STREAM_SEEK_CUR, &pos) == S_OK) {
    const SIZE_T total = GlobalSize(block);
    auto* locked = static_cast<const uint8_t*>(GlobalLock(block));
    if (locked && pos.QuadPart < total) {
      data = locked + pos.QuadPart;
      size = size_t(total - pos.QuadPart);
    }
  } else {
    block = nullptr;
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
    data = bytes.data();
    size = bytes.size();
  }
  auto* image = new (std::nothrow) DecodedImage;
  if (!image) {
    if (block) GlobalUnlock(block);
    lastResult = OutOfMemory;
    return;
  }
  DecodeResult r = winport::gdiplus::DecodeImage(data, size, image);
  if (block) GlobalUnlock(block);
  if (r != DecodeResult::Ok) {
    delete image;
    lastResult = ToStatus(r);
    return;
  }
  nativeImage = image;
}

Bitmap::~Bitmap() = default;

Bitmap* Bitmap::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
  return new (std::nothrow) Bitmap(stream, useEmbeddedColorManagement);
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) {
  auto* img = static_cast<DecodedImage*>(nativeImage);
  if (!img || !color || x < 0 || y < 0 || UINT(x) >= img->width || UINT(y) >= img->height)
    return lastResult = InvalidParameter;
  color->SetValue(img->pixels[size_t(y) * img->width + size_t(x)]);
  return Ok;
}

Graphics::Graphics(HDC hdc) : hdc_(hdc) {
  winport::gdi::PixelTarget t;
  if (!Started()) lastResult = GdiplusNotInitialized;
  else if (!winport::gdi::GetDcPixels(hdc, &t)) lastResult = OutOfMemory;  // as GDI+ does for a bad DC
}
Graphics::~Graphics() = default;
Graphics* Graphics::FromHDC(HDC hdc) { return new (std::nothrow) Graphics(hdc); }
Status Graphics::GetLastStatus() const {
  Status s = lastResult;
  lastResult = Ok;
  return s;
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
    for (int64_t xx = x0; xx < x1; ++xx) row[xx] = Over(s, row[xx]);
  }
  return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image || !image->nativeImage) return lastResult = InvalidParameter;
  auto* img = static_cast<DecodedImage*>(image->nativeImage);
  return DrawImage(image, x, y, INT(img->width), INT(img->height));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (lastResult != Ok) return lastResult;
  if (!image || !image->nativeImage) return lastResult = InvalidParameter;
  auto* img = static_cast<DecodedImage*>(image->nativeImage);
  winport::gdi::PixelTarget t;
  if (!winport::gdi::GetDcPixels(hdc_, &t)) return lastResult = InvalidParameter;
  if (width <= 0 || height <= 0 || !t.HasPixels()) return Ok;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + width, t.width);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + height, t.height);
  const bool unscaled = UINT(width) == img->width && UINT(height) == img->height;
  for (int64_t yy = y0; yy < y1; ++yy) {
    // Scaled draws sample the nearest source pixel.
    const int64_t sy = unscaled ? yy - y : (yy - y) * img->height / height;
    const uint32_t* src = &img->pixels[size_t(sy) * img->width];
    uint32_t* row = t.Row(int(yy));
    if (unscaled && !img->hasAlpha) {
      std::copy(src + (x0 - x), src + (x1 - x), row + x0);
      continue;
    }
    for (int64_t xx = x0; xx < x1; ++xx) {
      const int64_t sx = unscaled ? xx - x : (xx - x) * img->width / width;
      row[xx] = Over(src[sx], row[xx]);
    }
  }
  return Ok;
}

}  // namespace Gdiplus
