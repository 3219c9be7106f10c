#pragma once
// The glyph renderer of font layers: asks GDI only for glyph bitmaps and
// text metrics, lays characters out itself and writes the glyph pixels
// straight into a locked 32-bit texture surface.
//
// Calling order: Create (again at every font change); for each draw
// SetTarget (from the lock), Begin (with a DC), the draw operations, End.
// Not re-entrant: the scratch rectangles are shared by every Font.
#include <cstdint>

#include <windows.h>

// One rectangle of pixels: right and bottom exclusive; `bits` is row 0 of
// the image the rectangle lies in.
struct BlitRect {
  int32_t left, top, right, bottom;
  int32_t pitch;
  uint8_t* bits;
};

// 16.16 orientation matrices and the 65-level alpha table.
extern const MAT2 HorizontalGlyphMatrix;
extern const MAT2 VerticalGlyphMatrix;
extern const uint8_t GlyphAlphaTable[65];

class Font {
 public:
  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Deletes the GDI font and the glyph buffer and frees the object (without End).
  void Destroy();

  virtual bool Create(const WCHAR* face, int32_t height, bool italic, bool bold);
  virtual void SetTarget(void* bits, int32_t pitch, int32_t format, int32_t width, int32_t height);
  // The draw operations write the advance (x, y) to `advance` and return it.
  virtual int32_t* DrawGlyphMono(int32_t* advance, int32_t x, int32_t y, uint32_t colour, UINT ch);
  virtual int32_t* DrawGlyph(int32_t* advance, int32_t x, int32_t y, uint32_t colour, UINT ch);
  virtual int32_t* DrawStringMono(int32_t* advance, int32_t x, int32_t y, uint32_t colour,
                                  const WCHAR* text);
  virtual int32_t* DrawString(int32_t* advance, int32_t x, int32_t y, uint32_t colour,
                              const WCHAR* text);
  virtual void Begin(HDC dc);
  virtual void End();
  virtual void MeasureChar(UINT ch, ABC* out);
  // Fetches the glyph of `ch` (a code point) into *buffer, growing it (and
  // glyphBufferSize) to the size GDI reports; returns the size in bytes, 0
  // for a blank glyph, GDI_ERROR when GDI fails or the buffer cannot grow
  // (the old buffer is kept).
  virtual DWORD GetGlyph(HDC dc, UINT ch, GLYPHMETRICS* out, uint8_t** buffer, bool gray);
  virtual bool ClipRect(BlitRect* dest, BlitRect* src, int32_t width, int32_t height);
  virtual void BlitMono(uint32_t colour, BlitRect* dest, BlitRect* src);
  virtual void BlitGray(uint32_t colour, BlitRect* dest, BlitRect* src);

  bool IsVertical() const { return vertical != 0; }
  const TEXTMETRICW& Metrics() const { return metrics; }

 protected:
  ~Font();  // through Destroy

  // Lays out one character at the pen (px, py); `string` adds tab and line
  // breaks (x0, y0: where lines start).
  void Step(UINT ch, bool gray, bool string, int32_t x0, int32_t y0, int32_t* px, int32_t* py,
            uint32_t colour);
  void DrawText(int32_t* advance, int32_t x, int32_t y, uint32_t colour, const WCHAR* text,
                bool gray);

  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ previousFont = nullptr;
  TEXTMETRICW metrics{};
  int32_t height = 0;
  uint8_t* glyphBuffer = nullptr;
  size_t glyphBufferSize = 0;
  uint8_t selected = 0;
  uint8_t vertical = 0;
  uint8_t* targetBits = nullptr;
  int32_t targetPitch = 0;
  int32_t targetFormat = 0;
  int32_t targetWidth = 0, targetHeight = 0;
};
