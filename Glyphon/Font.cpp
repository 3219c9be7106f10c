// The glyph renderer: layout, clipping and blitting of GDI glyph bitmaps
// into locked A8R8G8B8 memory.
#include "Font.h"

#include <d3d9types.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Each element is (cos θ, −sin θ, sin θ, cos θ) of θ in single precision,
// times 65536, truncated toward zero: cos(π/2) gives exactly 0.
FIXED ToFixed(float v) {
  const int32_t f = int32_t(double(v) * 65536.0);
  return FIXED{WORD(uint32_t(f) & 0xFFFF), SHORT(f >> 16)};
}
MAT2 RotationMatrix(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return MAT2{ToFixed(c), ToFixed(-s), ToFixed(s), ToFixed(c)};
}

// The two scratch rectangles shared by every Font.
BlitRect g_dest, g_src;

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

const MAT2 HorizontalGlyphMatrix = RotationMatrix(0.0f);
const MAT2 VerticalGlyphMatrix = RotationMatrix(1.5707963705062866f);
const uint8_t GlyphAlphaTable[65] = {
    0,   3,   7,   11,  15,  19,  23,  27,  31,  35,  39,  43,  47,  51,  55,  59,  63,
    67,  71,  75,  79,  83,  87,  91,  95,  99,  103, 107, 111, 115, 119, 123, 127, 131,
    135, 139, 143, 147, 151, 155, 159, 163, 167, 171, 175, 179, 183, 187, 191, 195, 199,
    203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

Font::~Font() {
  if (font) DeleteObject(font);
  std::free(glyphBuffer);
}

// Fonts are made with `new Font` and have no virtual destructor: Destroy
// frees exactly that. (Classes derived in tests live on the stack and are
// never destroyed through it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
void Font::Destroy() { delete this; }
#pragma GCC diagnostic pop

bool Font::Create(const WCHAR* face, int32_t h, bool italic, bool bold) {
  // The new buffer is made before the old one goes: a failed allocation
  // keeps the renderer as it was.
  const int64_t side = std::llabs(int64_t(h));
  if (side > (int64_t(1) << 28)) return false;  // no such buffer (and no overflow)
  const size_t size = size_t(side * side * 4);
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!buffer) return false;
  std::free(glyphBuffer);
  glyphBuffer = buffer;
  glyphBufferSize = size;
  if (font) DeleteObject(font);
  font = CreateFontW(h, 0, 0, 0, bold ? 1000 : 0, italic, FALSE, FALSE, SHIFTJIS_CHARSET,
                     OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_MODERN,
                     face);
  height = h;
  vertical = face && face[0] == u'@' ? 1 : 0;
  return true;
}

void Font::SetTarget(void* bits, int32_t pitch, int32_t format, int32_t width, int32_t h) {
  targetBits = static_cast<uint8_t*>(bits);
  targetPitch = pitch;
  targetFormat = format;
  targetWidth = width;
  targetHeight = h;
}

void Font::Begin(HDC hdc) {
  dc = hdc;
  previousFont = SelectObject(dc, font);
  if (!GetTextMetricsW(dc, &metrics)) metrics = TEXTMETRICW{};
  selected = 1;
}

void Font::End() {
  if (!selected) return;
  SelectObject(dc, previousFont);
  selected = 0;
  dc = nullptr;
}

DWORD Font::GetGlyph(HDC hdc, UINT ch, GLYPHMETRICS* out, uint8_t** buffer, bool gray) {
  const MAT2& m = vertical ? VerticalGlyphMatrix : HorizontalGlyphMatrix;
  const UINT format = gray ? GGO_GRAY8_BITMAP : GGO_BITMAP;
  const DWORD size = GetGlyphOutlineW(hdc, ch, format, out, 0, nullptr, &m);
  if (size == GDI_ERROR || size == 0) return size;
  if (size > glyphBufferSize) {
    // A glyph larger than the buffer (a wide or slanted glyph, a small or
    // zero height at Create) grows it; if that fails the old one stays.
    auto* grown = static_cast<uint8_t*>(std::malloc(size));
    if (!grown) return GDI_ERROR;
    std::free(*buffer);
    *buffer = grown;
    glyphBufferSize = size;
  }
  return GetGlyphOutlineW(hdc, ch, format, out, size, *buffer, &m);
}

void Font::MeasureChar(UINT ch, ABC* out) {
  if (!GetCharABCWidthsW(dc, ch, ch, out)) *out = ABC{};
  GLYPHMETRICS gm{};
  const MAT2& m = vertical ? VerticalGlyphMatrix : HorizontalGlyphMatrix;
  if (GetGlyphOutlineW(dc, ch, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &m) == GDI_ERROR) return;
  if (gm.gmBlackBoxX > out->abcB) out->abcB = gm.gmBlackBoxX;
}

bool Font::ClipRect(BlitRect* dest, BlitRect* src, int32_t width, int32_t h) {
  if (dest->left < 0) {
    src->left -= dest->left;
    dest->left = 0;
  }
  if (dest->right > width) {
    src->right += width - dest->right;
    dest->right = width;
  }
  if (dest->top < 0) {
    src->top -= dest->top;
    dest->top = 0;
  }
  if (dest->bottom > h) {
    src->bottom += h - dest->bottom;
    dest->bottom = h;
  }
  return dest->right >= dest->left && dest->bottom >= dest->top;
}

void Font::BlitGray(uint32_t colour, BlitRect* dest, BlitRect* src) {
  const uint32_t rgb = colour & 0x00FFFFFF;
  const int32_t w = src->right - src->left;
  for (int32_t r = src->top; r < src->bottom; ++r) {
    const uint8_t* in = src->bits + size_t(r) * size_t(src->pitch) + src->left;
    auto* out = reinterpret_cast<uint32_t*>(dest->bits) +
                size_t(dest->top + (r - src->top)) * size_t(dest->pitch >> 2) + dest->left;
    for (int32_t c = 0; c < w; ++c) {
      const uint8_t level = in[c] > 64 ? 64 : in[c];
      out[c] = uint32_t(GlyphAlphaTable[level]) << 24 | rgb;
    }
  }
}

void Font::BlitMono(uint32_t colour, BlitRect* dest, BlitRect* src) {
  const uint32_t solid = colour | 0xFF000000;
  for (int32_t r = src->top; r < src->bottom; ++r) {
    const uint8_t* in = src->bits + size_t(r) * size_t(src->pitch);
    auto* out = reinterpret_cast<uint32_t*>(dest->bits) +
                size_t(dest->top + (r - src->top)) * size_t(dest->pitch >> 2) + dest->left;
    for (int32_t c = src->left; c < src->right; ++c)
      if (in[c >> 3] & (0x80 >> (c & 7))) out[c - src->left] = solid;
  }
}

void Font::Step(UINT ch, bool gray, bool string, int32_t x0, int32_t y0, int32_t* px,
                int32_t* py, uint32_t colour) {
  const int32_t h = metrics.tmHeight;
  int32_t* along = vertical ? py : px;  // the direction text runs in
  if (string && ch == u'\t') {
    *along += 4 * h;
    return;
  }
  if (string && (ch == u'\n' || ch == u'\r')) {
    if (vertical) {
      *py = y0;
      *px -= h;  // columns run right to left
    } else {
      *px = x0;
      *py += h;
    }
    return;
  }
  if (ch == u' ') {
    *along += h / 2;
    return;
  }
  if (ch == 0x3000) {
    *along += h;
    return;
  }
  GLYPHMETRICS gm{};
  const DWORD size = GetGlyph(dc, ch, &gm, &glyphBuffer, gray);
  if (size == GDI_ERROR) return;  // no glyph, no metrics: nothing drawn, no advance
  if (size != 0 && gm.gmBlackBoxY != 0) {  // a blank glyph has no bits to draw
    g_src = BlitRect{0, 0, int32_t(gm.gmBlackBoxX), int32_t(gm.gmBlackBoxY),
                     int32_t((size / gm.gmBlackBoxY) & ~3u), glyphBuffer};
    const int64_t rowBits = int64_t(g_src.pitch) * (gray ? 1 : 8);
    g_dest.left = *px + gm.gmptGlyphOrigin.x + (vertical ? metrics.tmDescent : 0);
    g_dest.top = *py + metrics.tmAscent - gm.gmptGlyphOrigin.y;
    g_dest.right = g_dest.left + int32_t(gm.gmBlackBoxX);
    g_dest.bottom = g_dest.top + int32_t(gm.gmBlackBoxY);
    g_dest.pitch = targetPitch;
    g_dest.bits = targetBits;
    if (int64_t(gm.gmBlackBoxX) <= rowBits &&
        ClipRect(&g_dest, &g_src, targetWidth, targetHeight) &&
        targetFormat == D3DFMT_A8R8G8B8) {
      if (gray) BlitGray(colour, &g_dest, &g_src);
      else BlitMono(colour, &g_dest, &g_src);
    }
  }
  *px += gm.gmCellIncX;
  *py += gm.gmCellIncY;
}

void Font::DrawText(int32_t* advance, int32_t x, int32_t y, uint32_t colour, const WCHAR* text,
                    bool gray) {
  int32_t px = x, py = y;
  for (const WCHAR* p = text; p && *p; ++p) {
    UINT ch = *p;
    if (IsHighSurrogate(p[0]) && IsLowSurrogate(p[1])) {  // one character of two units
      ch = 0x10000 + ((UINT(p[0]) - 0xD800) << 10) + (UINT(p[1]) - 0xDC00);
      ++p;
    }
    Step(ch, gray, true, x, y, &px, &py, colour);
  }
  advance[0] = px - x;
  advance[1] = py - y;
}

int32_t* Font::DrawString(int32_t* advance, int32_t x, int32_t y, uint32_t colour,
                          const WCHAR* text) {
  DrawText(advance, x, y, colour, text, true);
  return advance;
}

int32_t* Font::DrawStringMono(int32_t* advance, int32_t x, int32_t y, uint32_t colour,
                              const WCHAR* text) {
  DrawText(advance, x, y, colour, text, false);
  return advance;
}

int32_t* Font::DrawGlyph(int32_t* advance, int32_t x, int32_t y, uint32_t colour, UINT ch) {
  int32_t px = x, py = y;
  Step(ch, true, false, x, y, &px, &py, colour);
  advance[0] = px - x;
  advance[1] = py - y;
  return advance;
}

int32_t* Font::DrawGlyphMono(int32_t* advance, int32_t x, int32_t y, uint32_t colour, UINT ch) {
  int32_t px = x, py = y;
  Step(ch, false, false, x, y, &px, &py, colour);
  advance[0] = px - x;
  advance[1] = py - y;
  return advance;
}
