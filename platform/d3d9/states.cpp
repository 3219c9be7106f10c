// The device's states: defaults, Set/Get of render, texture-stage and
// sampler states, and the rasteriser's DrawState kept in step with them
// (so that a draw call only converts its vertices).
#include <algorithm>
#include <cstring>

#include "d3d9/device.h"

namespace winport::d3d9 {
namespace {

template <class E>
E EnumOr(DWORD value, DWORD first, DWORD last, E fallback) {
  return value >= first && value <= last ? static_cast<E>(value) : fallback;
}

DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

raster::TextureOp StageOp(DWORD v) { return EnumOr(v, 1, 7, raster::TextureOp::Modulate); }
raster::TextureArg StageArg(DWORD v) { return EnumOr(v & D3DTA_SELECTMASK, 0, 4, raster::TextureArg::Current); }
raster::Filter FilterOf(DWORD v) { return v <= 2 ? static_cast<raster::Filter>(v) : raster::Filter::Linear; }

}  // namespace

void Device::ResetStates() {
  std::memset(renderStates_, 0, sizeof renderStates_);
  DWORD* rs = renderStates_;
  rs[D3DRS_ZENABLE] = autoDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  for (DWORD stage = 0; stage < kStages; ++stage) {
    DWORD* ts = stageStates_[stage];
    std::memset(ts, 0, sizeof stageStates_[stage]);
    ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = stage;
    ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    DWORD* ss = samplerStates_[stage];
    std::memset(ss, 0, sizeof samplerStates_[stage]);
    ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    ss[D3DSAMP_MAXANISOTROPY] = 1;
  }
  fvf_ = 0;
  layout_ = VertexLayout{};
  for (Texture*& t : textures_) {
    Texture* held = t;
    t = nullptr;
    if (held) held->Unhold();
  }
  draw_ = raster::DrawState{};
  for (DWORD s = 0; s < kRenderStates; ++s) ApplyRenderState(s);
  for (DWORD t = 0; t < kStageStates; ++t) ApplyStageState(t);
  for (DWORD t = 0; t < kSamplerStates; ++t) ApplySamplerState(t);
  ApplyTexture();
  BindRenderTarget(backBuffer_);
  BindDepthStencil(autoDepth_);
  SetViewportLocked(D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f});
}

void Device::ApplyRenderState(DWORD state) {
  const DWORD v = renderStates_[state];
  raster::DrawState& d = draw_;
  switch (state) {
    case D3DRS_ZENABLE: d.depth.enable = v != D3DZB_FALSE; break;
    case D3DRS_ZWRITEENABLE: d.depth.write = v != 0; break;
    case D3DRS_ZFUNC: d.depth.func = EnumOr(v, 1, 8, raster::Compare::Always); break;
    case D3DRS_SHADEMODE: d.flatShade = v == D3DSHADE_FLAT; break;
    case D3DRS_ALPHATESTENABLE: d.alphaTest.enable = v != 0; break;
    case D3DRS_ALPHAREF: d.alphaTest.ref = uint8_t(v); break;
    case D3DRS_ALPHAFUNC: d.alphaTest.func = EnumOr(v, 1, 8, raster::Compare::Always); break;
    case D3DRS_ALPHABLENDENABLE: d.blend.enable = v != 0; break;
    case D3DRS_SRCBLEND: d.blend.src = EnumOr(v, 1, 15, raster::Blend::One); break;
    case D3DRS_DESTBLEND: d.blend.dest = EnumOr(v, 1, 15, raster::Blend::Zero); break;
    case D3DRS_BLENDOP: d.blend.op = EnumOr(v, 1, 5, raster::BlendOp::Add); break;
    case D3DRS_SEPARATEALPHABLENDENABLE: d.blend.separateAlpha = v != 0; break;
    case D3DRS_SRCBLENDALPHA: d.blend.srcAlpha = EnumOr(v, 1, 15, raster::Blend::One); break;
    case D3DRS_DESTBLENDALPHA: d.blend.destAlpha = EnumOr(v, 1, 15, raster::Blend::Zero); break;
    case D3DRS_BLENDOPALPHA: d.blend.opAlpha = EnumOr(v, 1, 5, raster::BlendOp::Add); break;
    case D3DRS_BLENDFACTOR: d.blend.blendFactor = v; break;
    case D3DRS_CULLMODE: d.cull = EnumOr(v, 1, 3, raster::Cull::None); break;
    case D3DRS_STENCILENABLE: d.stencil.enable = v != 0; break;
    case D3DRS_STENCILFAIL: d.stencil.fail = EnumOr(v, 1, 8, raster::StencilOp::Keep); break;
    case D3DRS_STENCILZFAIL: d.stencil.depthFail = EnumOr(v, 1, 8, raster::StencilOp::Keep); break;
    case D3DRS_STENCILPASS: d.stencil.pass = EnumOr(v, 1, 8, raster::StencilOp::Keep); break;
    case D3DRS_STENCILFUNC: d.stencil.func = EnumOr(v, 1, 8, raster::Compare::Always); break;
    case D3DRS_STENCILREF: d.stencil.ref = uint8_t(v); break;
    case D3DRS_STENCILMASK: d.stencil.mask = uint8_t(v); break;
    case D3DRS_STENCILWRITEMASK: d.stencil.writeMask = uint8_t(v); break;
    case D3DRS_TEXTUREFACTOR: d.textureFactor = v; break;
    case D3DRS_COLORWRITEENABLE: d.colorWriteMask = uint8_t(v & 0xF); break;
    default: break;  // kept, not used in drawing
  }
}

void Device::ApplyStageState(DWORD type) {
  const DWORD v = stageStates_[0][type];
  raster::TextureStage& s = draw_.stage;
  switch (type) {
    case D3DTSS_COLOROP: s.colorOp = StageOp(v); break;
    case D3DTSS_COLORARG1: s.colorArg1 = StageArg(v); break;
    case D3DTSS_COLORARG2: s.colorArg2 = StageArg(v); break;
    case D3DTSS_ALPHAOP: s.alphaOp = StageOp(v); break;
    case D3DTSS_ALPHAARG1: s.alphaArg1 = StageArg(v); break;
    case D3DTSS_ALPHAARG2: s.alphaArg2 = StageArg(v); break;
    default: break;
  }
}

void Device::ApplySamplerState(DWORD type) {
  const DWORD v = samplerStates_[0][type];
  raster::Sampler& s = draw_.sampler;
  switch (type) {
    case D3DSAMP_MINFILTER: s.minFilter = FilterOf(v); break;
    case D3DSAMP_MAGFILTER: s.magFilter = FilterOf(v); break;
    case D3DSAMP_ADDRESSU: s.addressU = EnumOr(v, 1, 5, raster::Address::Wrap); break;
    case D3DSAMP_ADDRESSV: s.addressV = EnumOr(v, 1, 5, raster::Address::Wrap); break;
    case D3DSAMP_BORDERCOLOR: s.borderColor = v; break;
    default: break;
  }
}

void Device::ApplyTexture() {
  // Stage 0 is drawn from its top level (no mipmap filtering).
  if (textures_[0]) {
    textureView_ = textures_[0]->Level(0)->View();
    draw_.texture = &textureView_;
  } else {
    draw_.texture = nullptr;
  }
}

void Device::ApplyTarget() {
  draw_.target = renderTarget_ ? renderTarget_->View() : raster::Surface{};
  draw_.depthStencil = depthStencil_ ? depthStencil_->DepthView() : nullptr;
  raster::Rect clip{int32_t(viewport_.X), int32_t(viewport_.Y), int32_t(viewport_.X + viewport_.Width),
                    int32_t(viewport_.Y + viewport_.Height)};
  clip.right = std::min(clip.right, draw_.target.width);
  clip.bottom = std::min(clip.bottom, draw_.target.height);
  clip.left = std::min(clip.left, clip.right);
  clip.top = std::min(clip.top, clip.bottom);
  draw_.clip = clip;
}

void Device::SetViewportLocked(const D3DVIEWPORT9& viewport) {
  viewport_ = viewport;
  ApplyTarget();
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled() && viewport)
    LogCall("SetViewport(%u, %u, %u, %u)", viewport->X, viewport->Y, viewport->Width, viewport->Height);
  if (!viewport) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& d = renderTarget_->Desc();
  // The viewport lies inside the render target, depths within 0..1.
  if (uint64_t(viewport->X) + viewport->Width > d.Width || uint64_t(viewport->Y) + viewport->Height > d.Height ||
      !(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f && viewport->MaxZ <= 1.0f))
    return D3DERR_INVALIDCALL;
  SetViewportLocked(*viewport);
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
  std::lock_guard lock(mutex_);
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("SetRenderState(%u, %u)", unsigned(state), unsigned(value));
  if (DWORD(state) == 0 || DWORD(state) >= kRenderStates) return D3DERR_INVALIDCALL;
  renderStates_[state] = value;
  ApplyRenderState(state);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  std::lock_guard lock(mutex_);
  if (!value || DWORD(state) == 0 || DWORD(state) >= kRenderStates) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("SetTextureStageState(%u, %u, %u)", unsigned(stage), unsigned(type), unsigned(value));
  if (stage >= kStages || DWORD(type) == 0 || DWORD(type) >= kStageStates) return D3DERR_INVALIDCALL;
  stageStates_[stage][type] = value;
  if (stage == 0) ApplyStageState(type);
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  std::lock_guard lock(mutex_);
  if (!value || stage >= kStages || DWORD(type) == 0 || DWORD(type) >= kStageStates) return D3DERR_INVALIDCALL;
  *value = stageStates_[stage][type];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("SetSamplerState(%u, %u, %u)", unsigned(sampler), unsigned(type), unsigned(value));
  if (sampler >= kStages || DWORD(type) == 0 || DWORD(type) >= kSamplerStates) return D3DERR_INVALIDCALL;
  samplerStates_[sampler][type] = value;
  if (sampler == 0) ApplySamplerState(type);
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  std::lock_guard lock(mutex_);
  if (!value || sampler >= kStages || DWORD(type) == 0 || DWORD(type) >= kSamplerStates) return D3DERR_INVALIDCALL;
  *value = samplerStates_[sampler][type];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("SetTexture(%u, %s)", unsigned(stage), texture ? "texture" : "null");
  if (stage >= kStages) return D3DERR_INVALIDCALL;
  auto* t = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
  if (t && t->device() != this) return D3DERR_INVALIDCALL;
  if (t) t->Hold();
  Texture* old = textures_[stage];
  textures_[stage] = t;
  if (old) old->Unhold();
  if (stage == 0) ApplyTexture();
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  std::lock_guard lock(mutex_);
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (stage >= kStages) return D3DERR_INVALIDCALL;
  if (textures_[stage]) {
    textures_[stage]->AddRefLocked();
    *texture = textures_[stage];
  }
  return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("SetFVF(0x%x)", unsigned(fvf));
  fvf_ = fvf;
  layout_ = LayoutOf(fvf);
  return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
  std::lock_guard lock(mutex_);
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

}  // namespace winport::d3d9
