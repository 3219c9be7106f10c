/*
 * Declares the drawing and font calls with the structures and constants they take, laid out as
 * Windows lays them out. Work goes through a device context: a bitmap, brush or font is created,
 * put in with SelectObject, used by the blit, fill or text calls, then swapped out again and
 * deleted. CreateDIBSection also hands back the pixel memory, so code can write pixels directly
 * and blit them afterwards. Text code selects a font first, because the metric and glyph calls
 * take a context and no font. The static_asserts hold the structure sizes fixed.
 */
#pragma once
// GDI: device contexts, DIB sections, stock objects, solid brushes, blits,
// AlphaBlend and rectangle fills on 32-bit pixels.
#include "winport/types.h"

typedef DWORD COLORREF;
// Red sits in the low byte: RGB(1, 2, 3) is 0x00030201. Each argument is cut to a byte, so 256
// becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
// Has its top byte set, which RGB never produces, so it cannot be mistaken for a colour built with
// that macro.
#define CLR_INVALID 0xFFFFFFFF

// This error value is -1, not null, so a plain null test does not catch it.
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)
#define GDI_ERROR 0xFFFFFFFFL

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define DC_BRUSH 18
#define DC_PEN 19

// Raster operations.
#define SRCCOPY 0x00CC0020
// Bits 16 to 23 hold the operation as a truth table in which the source is 0xCC and the
// destination 0xAA: or gives 0xEE here, and gives 0x88, exclusive or gives 0x66.
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define NOTSRCCOPY 0x00330008
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Background modes (SetBkMode).
#define TRANSPARENT 1
// Both modes are nonzero, which keeps 0 free as the failure answer of SetBkMode.
#define OPAQUE 2

// GetDeviceCaps indexes and answers.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define SHADEBLENDCAPS 120
#define DT_RASDISPLAY 1
// The RC_ values are bits to test in the RASTERCAPS answer, and the SB_ values bits of the
// SHADEBLENDCAPS answer; DT_RASDISPLAY is a whole value, compared with the TECHNOLOGY answer.
#define RC_BITBLT 1
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define SB_CONST_ALPHA 0x00000001
#define SB_PIXEL_ALPHA 0x00000002

// DIBs.
#define BI_RGB 0L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// AlphaBlend.
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

// System colours for brushes given as (HBRUSH)(COLOR_xxx + 1).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
// As a brush this is (HBRUSH)6. The added 1 keeps COLOR_SCROLLBAR, which is 0, from looking like a
// null handle.
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // The sign gives the row order: 480 stores the bottom row first, -480 the top row first. Code
  // that walks the pixels must use the absolute value as the row count.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  // Blue comes first, the reverse of COLORREF: pure red read as a little-endian pixel is
  // 0x00FF0000, while RGB(255, 0, 0) is 0x000000FF. Copying one into the other swaps red and blue.
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Stands for the start of a table; a bitmap with more entries needs a larger allocation than
  // sizeof(BITMAPINFO).
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

// On-disk BMP file header: 14 bytes, packed.
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  // Packing to 2 puts bfSize at offset 2. With natural alignment it would move to 4 and the header
  // would grow to 16 bytes, no longer matching the file.
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  // Counted from the start of the file: 14 + 40 = 54 when the pixels directly follow a
  // BITMAPINFOHEADER.
  DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  // Scales the whole source: 255 leaves it as it is, 0 makes it invisible. With AC_SRC_ALPHA it
  // combines with each pixel's own alpha.
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER layout");
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD layout");
static_assert(sizeof(BLENDFUNCTION) == 4, "BLENDFUNCTION layout");

// Device contexts.
WINBASEAPI HDC WINAPI GetDC(HWND hWnd);
// Gives back a context from GetDC; one made by CreateCompatibleDC ends with DeleteDC instead.
WINBASEAPI int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
WINBASEAPI HDC WINAPI CreateCompatibleDC(HDC hdc);
WINBASEAPI BOOL WINAPI DeleteDC(HDC hdc);
WINBASEAPI int WINAPI GetDeviceCaps(HDC hdc, int index);

// Objects.
WINBASEAPI HGDIOBJ WINAPI GetStockObject(int i);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// object or the context.
WINBASEAPI HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
WINBASEAPI BOOL WINAPI DeleteObject(HGDIOBJ ho);
WINBASEAPI HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// The memory returned through ppvBits belongs to the bitmap when hSection is null: it goes away
// with DeleteObject and must not be freed separately.
WINBASEAPI HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage,
                                            void** ppvBits, HANDLE hSection, DWORD offset);
WINBASEAPI HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);

// Drawing.
WINBASEAPI int WINAPI SetStretchBltMode(HDC hdc, int mode);
WINBASEAPI int WINAPI GetStretchBltMode(HDC hdc);
// The background mode of a context (OPAQUE at first); the previous mode, or 0
// (ERROR_INVALID_PARAMETER) for a handle that is not a context or a mode that
// is neither TRANSPARENT nor OPAQUE.
WINBASEAPI int WINAPI SetBkMode(HDC hdc, int mode);
WINBASEAPI int WINAPI GetBkMode(HDC hdc);
WINBASEAPI BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                              DWORD rop);
WINBASEAPI BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest,
                                  HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
// With AC_SRC_ALPHA the source colours must already be multiplied by alpha. White at alpha 128 is
// stored as 128, 128, 128, and over a destination of 100 gives about 128 + 100 * 127 / 255 = 178.
WINBASEAPI BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest,
                                  int hDest, HDC hdcSrc, int xoriginSrc, int yoriginSrc, int wSrc,
                                  int hSrc, BLENDFUNCTION ftn);
// The right and bottom edges are left out: a rectangle 0, 0, 10, 10 fills 100 pixels.
WINBASEAPI int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);

// ---- Fonts ----
// Fonts are served by FreeType from files fontconfig finds (see
// platform/gdi/font_lookup.cpp for how face names map to files).

#define LF_FACESIZE 32

// Stock fonts.
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// Weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

// Character sets.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128

// Precisions and qualities.
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4

// Pitch and family.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
// Families occupy the high four bits and pitches the low ones, so they are joined with OR:
// VARIABLE_PITCH | FF_SWISS is 0x22.
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// TEXTMETRIC pitch flags. TMPF_FIXED_PITCH set means the font is NOT of
// fixed pitch (the flag's name is the opposite of its meaning).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

// GetGlyphOutline formats.
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
// Coverage runs from 0 to 64, not to 255, so a value must be scaled before it serves as alpha: 32
// * 255 / 64 is 127.
#define GGO_GRAY8_BITMAP 6
// This and GGO_UNHINTED are flags added to a format: 0x86 asks for GGO_GRAY8_BITMAP with uChar
// taken as a glyph index.
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100

typedef struct tagLOGFONTW {
  // Negative asks for a character height, positive for a cell height that includes internal
  // leading, so -16 usually gives larger letters than 16.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The 32 units include the terminator, leaving 31 for the name.
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  // Part of tmHeight, not added to it: tmHeight less this value is the character height.
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

// The number is value + fract / 65536, so 1.5 is value 1 with fract 0x8000. The identity MAT2 has
// value 1 in eM11 and eM22 and zeros elsewhere.
typedef struct _FIXED {
  WORD fract;
  SHORT value;
} FIXED;

typedef struct _MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
} MAT2, *LPMAT2;

typedef struct _GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  // y is measured upwards from the baseline. With tmAscent 20 and y 15 the bitmap's top row lies
  // 20 - 15 = 5 rows below the top of the cell.
  POINT gmptGlyphOrigin;
  SHORT gmCellIncX;
  SHORT gmCellIncY;
} GLYPHMETRICS, *LPGLYPHMETRICS;

// The advance is A + B + C. A and C may be negative where a glyph overhangs, but abcB is unsigned,
// so cast it to int before mixing it into signed arithmetic: -1 + 10 - 1 = 8.
typedef struct _ABC {
  int abcA;
  UINT abcB;
  int abcC;
} ABC, *LPABC;

static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW layout");
// Five 4-byte LONGs end at 20, eight BYTEs at 28, and 32 two-byte units at 92.
static_assert(offsetof(LOGFONTW, lfItalic) == 20 && offsetof(LOGFONTW, lfFaceName) == 28,
              "LOGFONTW layout");
static_assert(sizeof(TEXTMETRICW) == 60, "TEXTMETRICW layout");
// Eleven LONGs end at 44 and four WCHARs at 52; five BYTEs reach 57, padded to 60.
static_assert(offsetof(TEXTMETRICW, tmFirstChar) == 44 && offsetof(TEXTMETRICW, tmItalic) == 52,
              "TEXTMETRICW layout");
static_assert(sizeof(MAT2) == 16 && sizeof(FIXED) == 4, "MAT2 layout");
static_assert(sizeof(GLYPHMETRICS) == 20, "GLYPHMETRICS layout");
static_assert(sizeof(ABC) == 12, "ABC layout");

WINBASEAPI HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                    int cWeight, DWORD bItalic, DWORD bUnderline,
                                    DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                                    DWORD iClipPrecision, DWORD iQuality,
                                    DWORD iPitchAndFamily, LPCWSTR pszFaceName);
WINBASEAPI HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
WINBASEAPI BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
// Usually called twice: with a null buffer for the size in bytes, then with the buffer. GDI_ERROR
// means failure and is a huge DWORD, so check it before allocating. Bitmap rows are padded to 4
// bytes: a grey glyph 10 pixels wide uses 12 per row.
WINBASEAPI DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm,
                                         DWORD cjBuffer, LPVOID pvBuffer, const MAT2* lpmat2);
// Both ends are included, so lpABC needs wLast - wFirst + 1 entries: 0x41 to 0x43 fills three.
WINBASEAPI BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC);
