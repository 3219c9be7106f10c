#pragma once
// Clipping through the device's stencil buffer: first a mask is drawn into
// the stencil only (no colour is written), then drawing passes only where the
// stencil differs from the test reference. A null device makes every step
// answer false and do nothing.
#include <cstdint>

#include <d3d9.h>

class StencilClip {
 public:
  StencilClip(uint32_t writeReference, uint32_t testReference)
      : writeReference(writeReference), testReference(testReference) {}
  virtual ~StencilClip() = default;

  // Clears the stencil to `clear`; what is drawn from here on writes
  // writeReference into the stencil and nothing into the colour.
  virtual bool BeginMask(IDirect3DDevice9* device, uint32_t clear);
  // Stops writing the stencil; the depth states are as before BeginMask.
  virtual bool EndMask();
  // What is drawn from here on passes only where the stencil is not
  // testReference.
  virtual bool BeginTest();
  // Drawing is no longer clipped; the stencil is cleared to `clear`.
  virtual bool EndClip(uint32_t clear);

  int32_t testing = 0;  // 0 after BeginMask, 1 after BeginTest
  uint32_t writeReference;
  uint32_t testReference;
  IDirect3DDevice9* device = nullptr;
  DWORD savedZEnable = 0;
  DWORD savedZFunc = 0;
};
