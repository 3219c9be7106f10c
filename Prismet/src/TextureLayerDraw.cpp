// Drawing a texture layer: a textured quad straight onto the Direct3D screen
// layer, or GDI blits onto any other layer.
#include <d3dx9.h>

#include "TextureLayer.h"

namespace prismet {

namespace {

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  D3DCOLOR specular;  // not used
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 32);

constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

}  // namespace

int DrawToScreenLayer(Layer* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
  d3d9::ID3d9Manager* manager = KeptManager();
  d3d9::Texture* texture = src != nullptr ? DataOf(src)->texture : nullptr;
  // A texture object that holds no Direct3D texture (its creation or load
  // failed) draws nothing, rather than a quad of whatever an empty stage
  // samples.
  if (texture == nullptr || texture->MainTexture() == nullptr || manager == nullptr) return 0;
  IDirect3DDevice9* device = manager->GetDevice();
  if (device == nullptr) return 0;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  // Corner sums wrap as 32-bit values, as the layer's integers do.
  auto add = [](int a, int b) { return int32_t(uint32_t(a) + uint32_t(b)); };
  const float corners[4][2] = {{float(dx), float(dy)},
                               {float(add(dx, dw)), float(dy)},
                               {float(dx), float(add(dy, dh))},
                               {float(add(dx, dw)), float(add(dy, dh))}};
  const double tw = double(texture->GetTextureWidth()), th = double(texture->GetTextureHeight());
  const float u0 = float(double(float(sx)) / tw), u1 = float(double(float(add(sx, sw))) / tw);
  const float v0 = float(double(float(sy)) / th), v1 = float(double(float(add(sy, sh))) / th);
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
  const D3DCOLOR diffuse = D3DCOLOR(uint32_t(src->head.alpha) << 24 | 0xFFFFFFu);

  ScreenVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    D3DXMATRIX transform;
    manager->GetScreenTransform(&transform);
    const D3DXVECTOR2 in(corners[i][0], corners[i][1]);
    D3DXVECTOR4 out;
    D3DXVec2Transform(&out, &in, &transform);
    vertices[i] = ScreenVertex{out.x, out.y, 0.0f, 1.0f, diffuse, 0, uv[i][0], uv[i][1]};
  }
  device->SetFVF(kScreenFvf);
  device->SetTexture(0, texture->MainTexture());
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ScreenVertex));
  return 1;
}

int TextureLayerDraw(Layer* src, Layer* dst, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
  d3d9::ID3d9Manager* manager = KeptManager();
  if (manager != nullptr && dst != nullptr && dst == manager->GetScreenLayer())
    return DrawToScreenLayer(src, dx, dy, dw, dh, sx, sy, sw, sh);
  if (src == nullptr || dst == nullptr) return 0;
  if (src->head.visible == 0 || src->head.alpha == 0) return 1;
  const intptr_t srcDC = src->Invoke(src, u"GetDC", 0, 0);
  const intptr_t dstDC = dst->Invoke(dst, u"GetDC", 0, 0);
  if (srcDC == 0 || dstDC == 0) {
    if (srcDC != 0) src->Invoke(src, u"DeleteDC", srcDC, 0);
    if (dstDC != 0) dst->Invoke(dst, u"DeleteDC", dstDC, 0);
    return 0;
  }
  HDC to = reinterpret_cast<HDC>(dstDC), from = reinterpret_cast<HDC>(srcDC);
  int result = 0;
  switch (src->head.blendMode) {
    case BlendCopy:
      result = StretchBlt(to, dx, dy, dw, dh, from, sx, sy, sw, sh, SRCCOPY) ? 1 : 0;
      break;
    case BlendAlpha: {
      const BLENDFUNCTION blend{AC_SRC_OVER, 0, src->head.alpha, AC_SRC_ALPHA};
      AlphaBlend(to, dx, dy, dw, dh, from, sx, sy, sw, sh, blend);
      result = 1;
      break;
    }
    default:
      break;
  }
  dst->Invoke(dst, u"DeleteDC", dstDC, 0);
  src->Invoke(src, u"DeleteDC", srcDC, 0);
  return result;
}

}  // namespace prismet
