#pragma once
// GDI+ subset: start-up, bitmaps decoded from streams (PNG, JPEG, BMP, GIF,
// TGA, recognised by content), solid brushes and a Graphics object on a
// device context with rectangle fills and image drawing.
//
// Drawing onto a device context treats its 32-bit pixels as premultiplied
// ARGB and composites source-over: colour = src × a + dst × (1 − a) and
// alpha = a + dst.alpha × (1 − a) (a = source alpha, 0..1, rounded per
// channel). So an image drawn into a cleared DIB keeps its transparency in a
// form AlphaBlend with AC_SRC_ALPHA draws correctly.
#include <windows.h>

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef INT PixelFormat;

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

typedef void(WINAPI* DebugEventProc)(int level, CHAR* message);

struct GdiplusStartupInput {
  UINT GdiplusVersion;
  DebugEventProc DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
  GdiplusStartupInput(DebugEventProc debugEventCallback = nullptr,
                      BOOL suppressBackgroundThread = FALSE, BOOL suppressExternalCodecs = FALSE)
      : GdiplusVersion(1),
        DebugEventCallback(debugEventCallback),
        SuppressBackgroundThread(suppressBackgroundThread),
        SuppressExternalCodecs(suppressExternalCodecs) {}
};

struct GdiplusStartupOutput {
  void* NotificationHook;
  void* NotificationUnhook;
};

class Color {
 public:
  Color() : Argb(0xFF000000u) {}
  Color(BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(a, r, g, b)) {}
  Color(ARGB argb) : Argb(argb) {}
  BYTE GetA() const { return BYTE(Argb >> 24); }
  BYTE GetR() const { return BYTE(Argb >> 16); }
  BYTE GetG() const { return BYTE(Argb >> 8); }
  BYTE GetB() const { return BYTE(Argb); }
  ARGB GetValue() const { return Argb; }
  void SetValue(ARGB argb) { Argb = argb; }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
  }

 protected:
  ARGB Argb;
};

class Rect {
 public:
  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
  INT X, Y, Width, Height;
};

class WINAPI_EXPORT Brush {
 public:
  virtual ~Brush();
  Status GetLastStatus() const;

 protected:
  Brush() = default;
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  mutable Status lastResult = Ok;
};

class WINAPI_EXPORT SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color);
  Status GetColor(Color* color) const;
  Status SetColor(const Color& color);

 private:
  Color color_;
};

class WINAPI_EXPORT Image {
 public:
  virtual ~Image();
  UINT GetWidth();
  UINT GetHeight();
  PixelFormat GetPixelFormat();
  Status GetLastStatus() const;

 protected:
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  friend class Graphics;
  void* nativeImage = nullptr;
  mutable Status lastResult = Ok;
};

class WINAPI_EXPORT Bitmap : public Image {
 public:
  // Decodes the stream's bytes from its current position to its end.
  explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  ~Bitmap() override;
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  // Straight (not premultiplied) colour of one pixel.
  Status GetPixel(INT x, INT y, Color* color);
};

class WINAPI_EXPORT Graphics {
 public:
  explicit Graphics(HDC hdc);
  ~Graphics();
  static Graphics* FromHDC(HDC hdc);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status GetLastStatus() const;

 private:
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  HDC hdc_;
  mutable Status lastResult = Ok;
};

}  // namespace Gdiplus

WINBASEAPI Gdiplus::Status WINAPI GdiplusStartup(ULONG_PTR* token,
                                                 const Gdiplus::GdiplusStartupInput* input,
                                                 Gdiplus::GdiplusStartupOutput* output);
WINBASEAPI void WINAPI GdiplusShutdown(ULONG_PTR token);

namespace Gdiplus {
using ::GdiplusShutdown;
using ::GdiplusStartup;
}  // namespace Gdiplus

#include <gdiplusflat.h>
