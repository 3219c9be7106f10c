#pragma once
// Inside GDI+: whether it is started, and the objects of the flat API with
// their one checked lookup ("the live object of this kind, or
// InvalidParameter"), shared by flat_objects.cpp and text.cpp.
#include <gdiplus.h>

#include <memory>
#include <mutex>

#include "gdi/font_face.h"

namespace winport::gdiplus {

// True between GdiplusStartup and the matching GdiplusShutdown.
bool Started();

enum class FlatKind { Graphics, Font, SolidFill };

struct GraphicsObject {
  static constexpr FlatKind kKind = FlatKind::Graphics;
  HDC hdc = nullptr;
  INT originX = 0, originY = 0;
  Gdiplus::PixelOffsetMode pixelOffsetMode = Gdiplus::PixelOffsetModeDefault;
};

struct FontObject {
  static constexpr FlatKind kKind = FlatKind::Font;
  LOGFONTW logFont{};
  std::shared_ptr<winport::gdi::FontFace> face;
};

struct SolidFillObject {
  static constexpr FlatKind kKind = FlatKind::SolidFill;
  Gdiplus::ARGB color = 0;
};

// The lock every flat call holds while it uses an object.
std::mutex& FlatMutex();

// Adds or removes a live object; the caller holds FlatMutex.
void RegisterFlat(const void* handle, FlatKind kind);
void UnregisterFlat(const void* handle);
// The live object of kind T behind a handle, or null; the caller holds
// FlatMutex.
bool IsLiveFlat(const void* handle, FlatKind kind);

template <class T>
T* FindFlat(const void* handle) {
  return IsLiveFlat(handle, T::kKind) ? static_cast<T*>(const_cast<void*>(handle)) : nullptr;
}

}  // namespace winport::gdiplus
