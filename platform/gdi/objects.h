#pragma once
// GDI's objects and their handle table, shared by the files of this family:
// each kind of object, the table every live handle is in, and the one checked
// lookup ("the live object of this kind, or fail with a last-error code")
// that every function starts with.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "gdi/gdi_internal.h"
#include "winport/errors.h"

namespace winport::gdi {

enum class Kind { Dc, Bitmap, Brush, Pen, Font, Any };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  static constexpr Kind kKind = Kind::Any;
  Kind kind;
  bool stock = false;
};

struct Bitmap : Object {
  static constexpr Kind kKind = Kind::Bitmap;
  Bitmap() : Object(kKind) {}
  ~Bitmap() override { std::free(allocation); }
  int width = 0, height = 0;
  int bitsPerPixel = 32;
  uint8_t* top = nullptr;  // null for the 1×1 monochrome default bitmap
  ptrdiff_t stride = 0;
  void* allocation = nullptr;  // owned pixels, if any
  Object* selectedIn = nullptr;

  PixelTarget Target() const {
    if (!top) return {};
    return PixelTarget{top, stride, width, height};
  }
};

struct Brush : Object {
  static constexpr Kind kKind = Kind::Brush;
  Brush() : Object(kKind) {}
  COLORREF color = 0;
  bool hollow = false;
};

struct Pen : Object {
  static constexpr Kind kKind = Kind::Pen;
  Pen() : Object(kKind) {}
  COLORREF color = 0;
};

// A logical font: what was asked for. The face that serves it is found and
// sized at first use (platform/gdi/font_face.h).
struct FontFace;
struct Font : Object {
  static constexpr Kind kKind = Kind::Font;
  Font() : Object(kKind) {}
  LOGFONTW logFont{};
  std::shared_ptr<FontFace> face;  // null until first used
};

enum class DcType { Memory, Screen, Window };

struct Dc : Object {
  static constexpr Kind kKind = Kind::Dc;
  Dc() : Object(kKind) {}
  DcType type = DcType::Memory;
  HWND window = nullptr;
  Bitmap* bitmap = nullptr;              // memory DCs
  std::shared_ptr<Bitmap> windowPixels;  // window DCs
  Brush* brush = nullptr;
  Pen* pen = nullptr;
  Font* font = nullptr;
  int stretchMode = BLACKONWHITE;
  int bkMode = OPAQUE;
  // A window's context was drawn on: its pixels are presented when it is
  // given back (ReleaseDC, EndPaint).
  bool drawn = false;

  PixelTarget Target() const {
    if (type == DcType::Memory) return bitmap ? bitmap->Target() : PixelTarget{};
    if (type == DcType::Window && windowPixels) return windowPixels->Target();
    return {};
  }
};

// Every live handle of the process, the stock objects and the pixels of
// windows' device contexts, under one lock.
struct HandleTable {
  std::mutex mutex;
  std::unordered_set<Object*> live;
  Object* stock[DC_PEN + 1] = {};
  Bitmap* defaultBitmap = nullptr;
  std::unordered_map<HWND, std::shared_ptr<Bitmap>> windows;
};

// The table, made with the stock objects on first use and never destroyed:
// handles may be used from exit handlers of any module.
HandleTable& Handles();

// The live object of kind T behind a handle, or null; the caller holds the
// table's lock. Object itself matches every kind.
template <class T>
T* Find(const void* handle) {
  auto* o = static_cast<Object*>(const_cast<void*>(handle));
  if (!o || !Handles().live.count(o)) return nullptr;
  if (T::kKind != Kind::Any && o->kind != T::kKind) return nullptr;
  return static_cast<T*>(o);
}

// Holds the table's lock and the object of kind T behind a handle. When
// there is none, it is false and the last error is `error` (left alone when
// `error` is 0, for the functions that report no error code).
template <class T>
class Checked {
 public:
  explicit Checked(const void* handle, DWORD error = ERROR_INVALID_HANDLE)
      : lock_(Handles().mutex), object_(Find<T>(handle)) {
    if (!object_ && error != 0) SetLastError(error);
  }
  explicit operator bool() const { return object_ != nullptr; }
  T* operator->() const { return object_; }
  T* get() const { return object_; }

 private:
  std::unique_lock<std::mutex> lock_;
  T* object_;
};

// Adds an object to the table; the caller holds the lock.
inline void Register(Object* o) { Handles().live.insert(o); }

template <class T>
auto AsHandle(Object* o) {
  return reinterpret_cast<T>(o);
}

}  // namespace winport::gdi
