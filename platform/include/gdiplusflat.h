#pragma once
// GDI+ flat API subset: a graphics object on a device context, fonts made
// from GDI logical fonts, solid brushes, and strings drawn without a string
// format. Included by <gdiplus.h>.
//
// Text is drawn with the GDI font machinery (FreeType faces found like GDI's
// font mapper finds them) and composited like the rest of our GDI+: the
// device context's 32-bit pixels are premultiplied ARGB, each glyph pixel is
// the brush colour with alpha = brush alpha × glyph coverage, drawn
// source-over.
//
// Layout of GdipDrawString (no string format):
// - A layout rectangle whose width or height is 0 is a point: nothing wraps
//   and nothing is clipped but by the bitmap's edge. Otherwise the text is
//   clipped to the rectangle; lines are not wrapped at its width either.
// - Each line's cell (the font's ascent + descent) starts at the top of the
//   rectangle; following lines (after "\n", "\r\n" or "\r") are one line
//   spacing (cell + external leading) lower.
// - As GDI+'s default format does, the first character starts one sixth of
//   the em size to the right of the rectangle's left edge.
// - Glyphs sit on whole pixels: positions are rounded to the nearest (a
//   half rounds up). The pixel offset mode is kept but does not move text.
// Handles are checked: an object that is not a live one of its kind is
// refused with InvalidParameter and never touched.
#include <windows.h>

namespace Gdiplus {

enum PixelOffsetMode {
  PixelOffsetModeInvalid = -1,
  PixelOffsetModeDefault = 0,
  PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4,
};

class RectF {
 public:
  RectF() : X(0), Y(0), Width(0), Height(0) {}
  RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}
  REAL X, Y, Width, Height;
};

// Opaque objects of the flat API.
class GpGraphics;
class GpFont;
class GpBrush {
 protected:
  GpBrush() = default;
};
class GpSolidFill : public GpBrush {
 protected:
  GpSolidFill() = default;
};
class GpStringFormat;

typedef Status GpStatus;

namespace DllExports {

// GDI+ must be started (GdiplusStartup); otherwise every call gives
// GdiplusNotInitialized. A null output pointer gives InvalidParameter.

// A graphics object on a live device context.
WINBASEAPI GpStatus WINAPI GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
WINBASEAPI GpStatus WINAPI GdipDeleteGraphics(GpGraphics* graphics);
// Kept for the brush origin of patterned brushes; a solid brush ignores it.
WINBASEAPI GpStatus WINAPI GdipSetRenderingOrigin(GpGraphics* graphics, INT x, INT y);
WINBASEAPI GpStatus WINAPI GdipSetPixelOffsetMode(GpGraphics* graphics,
                                                  PixelOffsetMode pixelOffsetMode);
WINBASEAPI GpStatus WINAPI GdipGetPixelOffsetMode(GpGraphics* graphics,
                                                  PixelOffsetMode* pixelOffsetMode);

// A font from a logical font (its height, weight, italic, character set and
// face name as GDI takes them); hdc must be a live device context.
// NotTrueTypeFont when no font file can serve it.
WINBASEAPI GpStatus WINAPI GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* logfont,
                                                      GpFont** font);
WINBASEAPI GpStatus WINAPI GdipDeleteFont(GpFont* font);

WINBASEAPI GpStatus WINAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
WINBASEAPI GpStatus WINAPI GdipDeleteBrush(GpBrush* brush);

// Draws `length` characters of `string` (-1: up to its terminator). A
// string format is not supported: a non-null one gives NotImplemented.
WINBASEAPI GpStatus WINAPI GdipDrawString(GpGraphics* graphics, const WCHAR* string, INT length,
                                          const GpFont* font, const RectF* layoutRect,
                                          const GpStringFormat* stringFormat,
                                          const GpBrush* brush);

}  // namespace DllExports
}  // namespace Gdiplus
