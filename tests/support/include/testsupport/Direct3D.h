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

// Starts a frame as the Direct3D frame buffer does: an opaque black clear,
// the scene opened, no depth test, no lighting, linear filtering without
// mipmaps. False when the clear or the scene failed. (Benchmarks that must
// draw every frame, not find it drawn already, vary the clear's colour.)
inline bool BeginFrameAsTheFrameBuffer(IDirect3DDevice9* d, D3DCOLOR clear = 0xFF000000) {
  bool ok = SUCCEEDED(d->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0));
  ok &= SUCCEEDED(d->BeginScene());
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  return ok;
}

}  // namespace testsupport
