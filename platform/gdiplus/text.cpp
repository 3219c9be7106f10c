// GdipDrawString: lines of text laid out from a point or in a rectangle
// (no string format, no wrapping; see <gdiplusflat.h>), each glyph taken from
// the GDI font face as a coverage bitmap and composited in the brush colour.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gdi/gdi_internal.h"
#include "gdiplus/flat.h"

namespace winport::gdiplus {
namespace {

using winport::gdi::Div255;

constexpr UINT kCoverageLevels = 64;  // GGO_GRAY8_BITMAP gives 0..64

// Source-over of colour `argb` (straight alpha) at coverage `level` (0..64)
// onto a premultiplied destination pixel.
inline uint32_t Blend(uint32_t argb, uint32_t level, uint32_t d) {
  const uint32_t a = ((argb >> 24) * level + kCoverageLevels / 2) / kCoverageLevels;
  if (a == 0) return d;
  const uint32_t inv = 255 - a;
  uint32_t out = (a + Div255((d >> 24) * inv)) << 24;
  for (int c = 0; c < 24; c += 8)
    out |= (Div255(((argb >> c) & 0xFF) * a) + Div255(((d >> c) & 0xFF) * inv)) << c;
  return out;
}

// Pixels the text may change: the bitmap, cut to the layout rectangle when
// it has an area.
struct Clip {
  int left, top, right, bottom;  // right and bottom exclusive
};

// Draws one glyph's coverage bitmap with its top-left at (x, y).
void DrawCoverage(const winport::gdi::PixelTarget& target, const Clip& clip, int x, int y,
                  const GLYPHMETRICS& gm, const std::vector<uint8_t>& bits, uint32_t argb) {
  const int width = int(gm.gmBlackBoxX), height = int(gm.gmBlackBoxY);
  const int pitch = (width + 3) / 4 * 4;
  const int y0 = std::max(y, clip.top), y1 = std::min(y + height, clip.bottom);
  const int x0 = std::max(x, clip.left), x1 = std::min(x + width, clip.right);
  for (int row = y0; row < y1; ++row) {
    const uint8_t* src = bits.data() + size_t(row - y) * pitch;
    uint32_t* dst = target.Row(row);
    for (int col = x0; col < x1; ++col) {
      const uint32_t level = src[col - x];
      if (level) dst[col] = Blend(argb, std::min<uint32_t>(level, kCoverageLevels), dst[col]);
    }
  }
}

// The next character of the text (a surrogate pair is one character).
UINT NextChar(const WCHAR* text, size_t length, size_t* i) {
  UINT ch = text[(*i)++];
  if (ch >= 0xD800 && ch < 0xDC00 && *i < length && text[*i] >= 0xDC00 && text[*i] < 0xE000)
    ch = 0x10000 + ((ch - 0xD800) << 10) + (text[(*i)++] - 0xDC00);
  return ch;
}

}  // namespace
}  // namespace winport::gdiplus

using namespace winport::gdiplus;

namespace Gdiplus::DllExports {

GpStatus WINAPI GdipDrawString(GpGraphics* graphics, const WCHAR* string, INT length,
                               const GpFont* font, const RectF* layoutRect,
                               const GpStringFormat* stringFormat, const GpBrush* brush) {
  if (!Started()) return GdiplusNotInitialized;
  if (!string || !layoutRect || length < -1) return InvalidParameter;
  if (stringFormat) return NotImplemented;
  std::lock_guard lock(FlatMutex());
  auto* g = FindFlat<GraphicsObject>(graphics);
  auto* f = FindFlat<FontObject>(font);
  auto* b = FindFlat<SolidFillObject>(static_cast<const void*>(brush));
  if (!g || !f || !b) return InvalidParameter;
  const RectF& rect = *layoutRect;
  if (!std::isfinite(rect.X) || !std::isfinite(rect.Y) || !std::isfinite(rect.Width) ||
      !std::isfinite(rect.Height) || rect.Width < 0 || rect.Height < 0)
    return InvalidParameter;

  size_t count = 0;
  if (length == -1) {
    while (string[count]) ++count;
  } else {
    count = size_t(length);
  }
  winport::gdi::PixelTarget target;
  if (!winport::gdi::GetDcPixels(g->hdc, &target)) return Win32Error;  // the context is gone
  if (count == 0 || !target.HasPixels()) return Ok;

  TEXTMETRICW tm;
  winport::gdi::FaceTextMetrics(*f->face, &tm);
  const double emSize = double(tm.tmHeight - tm.tmInternalLeading);
  // Far outside the bitmap nothing can show; the clamp keeps the arithmetic
  // below in range for any finite input.
  auto toPixel = [](double v) {
    return int(std::floor(std::clamp(v, -1.0e6, 1.0e6) + 0.5));
  };
  const int left = toPixel(rect.X + emSize / 6.0);
  int lineTop = toPixel(rect.Y);
  const int lineSpacing = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);

  Clip clip{0, 0, target.width, target.height};
  if (rect.Width > 0 && rect.Height > 0) {
    clip.left = std::max(clip.left, toPixel(rect.X));
    clip.top = std::max(clip.top, toPixel(rect.Y));
    clip.right = std::min(clip.right, toPixel(rect.X + rect.Width));
    clip.bottom = std::min(clip.bottom, toPixel(rect.Y + rect.Height));
  }

  static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  std::vector<uint8_t> bits;
  int penX = left;
  if (lineTop >= clip.bottom) return Ok;
  for (size_t i = 0; i < count;) {
    const UINT ch = NextChar(string, count, &i);
    if (ch == u'\r' || ch == u'\n') {
      if (ch == u'\r' && i < count && string[i] == u'\n') ++i;
      penX = left;
      lineTop += lineSpacing;
      if (lineTop >= clip.bottom) break;  // every later line is below the clip
      continue;
    }
    // Past the right edge nothing more of this line shows (and the pen does
    // not move on without bound).
    if (penX >= clip.right) continue;
    GLYPHMETRICS gm{};
    DWORD error = 0;
    const DWORD size = winport::gdi::FaceGlyphOutline(*f->face, ch, GGO_GRAY8_BITMAP, &gm, 0,
                                                      nullptr, kIdentity, &error);
    if (size == GDI_ERROR) continue;  // a character the face cannot give is skipped
    if (size > 0 && penX < clip.right && lineTop + tm.tmHeight > clip.top) {
      bits.resize(size);
      if (winport::gdi::FaceGlyphOutline(*f->face, ch, GGO_GRAY8_BITMAP, &gm, size, bits.data(),
                                         kIdentity, &error) != GDI_ERROR) {
        DrawCoverage(target, clip, penX + gm.gmptGlyphOrigin.x,
                     lineTop + tm.tmAscent - gm.gmptGlyphOrigin.y, gm, bits, b->color);
      }
    }
    penX += gm.gmCellIncX;
  }
  return Ok;
}

}  // namespace Gdiplus::DllExports
