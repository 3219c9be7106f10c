#pragma once
// Present parameters of a test device: a windowed X8R8G8B8 back buffer of
// the given size (0 x 0: the window's client size), discarded on present,
// lockable, with an automatic D24S8 depth-stencil surface.
#include <d3d9.h>

namespace testsupport {

inline D3DPRESENT_PARAMETERS WindowedPresentParameters(UINT width = 0, UINT height = 0) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  return p;
}

}  // namespace testsupport
