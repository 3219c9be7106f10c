#pragma once
// What the other families of the platform layer (GDI+, Direct3D surfaces)
// need to know about GDI's device contexts: the 32-bit pixels behind one.
#include <cstddef>
#include <cstdint>

#include "winport/gdi.h"

namespace winport::gdi {

// 32-bit pixels (blue, green, red, alpha bytes), row 0 at the top; stride
// is negative for bottom-up bitmaps.
struct PixelTarget {
  uint8_t* top = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;

  uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(top + y * stride); }
  bool HasPixels() const { return top != nullptr && width > 0 && height > 0; }
};

// The pixels a device context draws into. False for a handle that is not a
// live device context; true with no pixels for the screen or a memory
// context holding the default bitmap.
bool GetDcPixels(HDC hdc, PixelTarget* target);

// A bitmap over memory owned by the caller (a surface's pixels), for device
// contexts of surfaces. 32-bit pixels, top row at `top`.
HBITMAP CreateBitmapOnMemory(void* top, int width, int height, ptrdiff_t stride);

// Rounded division by 255 of a value in 0..255*255.
inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

}  // namespace winport::gdi
