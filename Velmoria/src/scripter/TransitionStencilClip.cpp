/*
 * Restricts Direct3D 9 drawing to a region in two passes, one that marks the stencil and one that
 * tests it. The order is BeginMask, mask drawing, EndMask, BeginTest, clipped drawing, EndClip.
 * BeginMask keeps the device pointer and the depth states that the later steps rely on.
 */
#include "scripter/TransitionStencilClip.h"

bool StencilClip::BeginMask(IDirect3DDevice9* maskDevice, uint32_t clear) {
  device = maskDevice;
  if (device == nullptr) return false;
  device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, clear);
  device->GetRenderState(D3DRS_ZENABLE, &savedZEnable);
  device->GetRenderState(D3DRS_ZFUNC, &savedZFunc);
  // The depth test never passes, so no colour is written; the stencil takes
  // the reference wherever the mask is drawn.
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
  device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  // This operation writes the mask: the stencil test passes and the depth test fails, so drawn
  // pixels end here.
  device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
  device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILREF, writeReference);
  device->SetRenderState(D3DRS_STENCILMASK, 255);
  testing = 0;
  return true;
}

bool StencilClip::EndMask() {
  if (device == nullptr) return false;
  device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  // Without this, D3DCMP_NEVER would also reject the clipped drawing that follows.
  device->SetRenderState(D3DRS_ZENABLE, savedZEnable);
  device->SetRenderState(D3DRS_ZFUNC, savedZFunc);
  return true;
}

bool StencilClip::BeginTest() {
  if (device == nullptr) return false;
  device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  // With test reference 1, pixels holding 0 are drawn and those holding 1 are skipped.
  device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
  device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  device->SetRenderState(D3DRS_STENCILREF, testReference);
  device->SetRenderState(D3DRS_STENCILMASK, 255);
  testing = 1;
  return true;
}

bool StencilClip::EndClip(uint32_t clear) {
  if (device == nullptr) return false;
  device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, clear);
  return true;
}
