// GDI+ flat API objects: graphics on device contexts, fonts from logical
// fonts and solid brushes, each kept in one table of live objects so that a
// stale or foreign pointer is refused rather than followed.
#include <new>
#include <unordered_map>

#include "gdi/gdi_internal.h"
#include "gdiplus/flat.h"

namespace winport::gdiplus {
namespace {

// Creation calls fill an object while a unique_ptr still owns it, then MakeObject enters its
// address and kind in the table and gives the address out as the handle. Later calls check
// Started, take FlatMutex and resolve the handle through FindFlat, keeping the lock until they
// finish with the object. MakeObject and DeleteObject take that non-recursive lock themselves, so
// their callers must not already hold it.
std::unordered_map<const void*, FlatKind>& LiveObjects() {
  static auto* live = new std::unordered_map<const void*, FlatKind>;
  return *live;
}

bool IsLiveDc(HDC hdc) {
  winport::gdi::PixelTarget target;
  return hdc != nullptr && winport::gdi::GetDcPixels(hdc, &target);
}

// Makes an object of kind T and hands it out through *out.
template <class T, class Handle>
Gdiplus::GpStatus MakeObject(Handle** out, std::unique_ptr<T> object) {
  std::lock_guard lock(FlatMutex());
  // Registering comes before release: if the table insertion throws, the unique_ptr still owns the
  // object and frees it.
  RegisterFlat(object.get(), T::kKind);
  *out = reinterpret_cast<Handle*>(object.release());
  return Gdiplus::Ok;
}

// Deletes a live object of kind T.
template <class T>
Gdiplus::GpStatus DeleteObject(const void* handle) {
  if (!Started()) return Gdiplus::GdiplusNotInitialized;
  std::lock_guard lock(FlatMutex());
  // A null handle, or one registered as another kind, gives null here: a font passed to
  // GdipDeleteGraphics is refused and stays live.
  T* object = FindFlat<T>(handle);
  if (!object) return Gdiplus::InvalidParameter;
  // The entry goes before the memory, both under one lock, so no other call holding FlatMutex can
  // look up a freed object.
  UnregisterFlat(handle);
  delete object;
  return Gdiplus::Ok;
}

}  // namespace

std::mutex& FlatMutex() {
  // Allocated once and never destroyed, so the mutex outlasts static destructors that may still
  // make flat calls at exit.
  static auto* mutex = new std::mutex;
  return *mutex;
}

void RegisterFlat(const void* handle, FlatKind kind) { LiveObjects()[handle] = kind; }
void UnregisterFlat(const void* handle) { LiveObjects().erase(handle); }
// Compares the address only and never reads through the handle, so any pointer value can be asked
// about.
bool IsLiveFlat(const void* handle, FlatKind kind) {
  auto it = LiveObjects().find(handle);
  return it != LiveObjects().end() && it->second == kind;
}

}  // namespace winport::gdiplus

using namespace winport::gdiplus;

namespace Gdiplus::DllExports {

GpStatus WINAPI GdipCreateFromHDC(HDC hdc, GpGraphics** graphics) {
  if (!Started()) return GdiplusNotInitialized;
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!IsLiveDc(hdc)) return InvalidParameter;
  auto object = std::unique_ptr<GraphicsObject>(new (std::nothrow) GraphicsObject);
  if (!object) return OutOfMemory;
  object->hdc = hdc;
  return MakeObject(graphics, std::move(object));
}

GpStatus WINAPI GdipDeleteGraphics(GpGraphics* graphics) {
  return DeleteObject<GraphicsObject>(graphics);
}

GpStatus WINAPI GdipSetRenderingOrigin(GpGraphics* graphics, INT x, INT y) {
  if (!Started()) return GdiplusNotInitialized;
  std::lock_guard lock(FlatMutex());
  auto* g = FindFlat<GraphicsObject>(graphics);
  if (!g) return InvalidParameter;
  g->originX = x;
  g->originY = y;
  return Ok;
}

GpStatus WINAPI GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode mode) {
  if (!Started()) return GdiplusNotInitialized;
  // Both ends are accepted, Default (0) to Half (4); -1 or 5 is refused before the lock is taken.
  if (mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf) return InvalidParameter;
  std::lock_guard lock(FlatMutex());
  auto* g = FindFlat<GraphicsObject>(graphics);
  if (!g) return InvalidParameter;
  g->pixelOffsetMode = mode;
  return Ok;
}

GpStatus WINAPI GdipGetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode* mode) {
  if (!Started()) return GdiplusNotInitialized;
  if (!mode) return InvalidParameter;
  std::lock_guard lock(FlatMutex());
  auto* g = FindFlat<GraphicsObject>(graphics);
  // On this and the earlier failures the caller's *mode is left unwritten.
  if (!g) return InvalidParameter;
  *mode = g->pixelOffsetMode;
  return Ok;
}

GpStatus WINAPI GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* logfont, GpFont** font) {
  if (!Started()) return GdiplusNotInitialized;
  if (!font) return InvalidParameter;
  *font = nullptr;
  if (!logfont || !IsLiveDc(hdc)) return InvalidParameter;
  auto object = std::unique_ptr<FontObject>(new (std::nothrow) FontObject);
  if (!object) return OutOfMemory;
  object->logFont = *logfont;
  // Ends the copied name even when the caller filled all 32 characters; the caller's structure is
  // not changed.
  object->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  object->face = winport::gdi::RealizeFont(object->logFont);
  // The object is not registered yet, so returning just frees it and *font stays null.
  if (!object->face) return NotTrueTypeFont;
  return MakeObject(font, std::move(object));
}

GpStatus WINAPI GdipDeleteFont(GpFont* font) { return DeleteObject<FontObject>(font); }

GpStatus WINAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  if (!Started()) return GdiplusNotInitialized;
  if (!brush) return InvalidParameter;
  *brush = nullptr;
  auto object = std::unique_ptr<SolidFillObject>(new (std::nothrow) SolidFillObject);
  if (!object) return OutOfMemory;
  object->color = color;
  return MakeObject(brush, std::move(object));
}

// Solid fills are the only brush kind in FlatKind, so a brush handle is looked up as one.
GpStatus WINAPI GdipDeleteBrush(GpBrush* brush) { return DeleteObject<SolidFillObject>(brush); }

}  // namespace Gdiplus::DllExports
