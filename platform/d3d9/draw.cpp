// Drawing: scenes, clears and pre-transformed primitives handed to the
// rasteriser with the states kept ready.
#include <cstring>

#include "d3d9/device.h"

namespace winport::d3d9 {

HRESULT Device::BeginScene() {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("BeginScene()");
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("EndScene()");
  // Without a scene: refused, and nothing changes.
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  // The frame is complete: drawn now (or found drawn already), not later
  // at the present.
  DrawRecordedFrame();
  return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled())
    LogCall("Clear(%u, %u, 0x%08x, %g, %u)", unsigned(count), unsigned(flags), unsigned(color), double(z),
            unsigned(stencil));
  if (count != 0 && !rects) return D3DERR_INVALIDCALL;
  if (flags == 0 || (flags & ~DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
  if (!rects) count = 0;
  raster::Rect local[16];
  raster::Rect* list = local;
  std::vector<raster::Rect> many;
  if (count > 16) {
    many.resize(count);
    list = many.data();
  }
  for (DWORD i = 0; i < count; ++i) list[i] = raster::Rect{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
  uint32_t rasterFlags = 0;
  if (flags & D3DCLEAR_TARGET) rasterFlags |= raster::kClearTarget;
  if (flags & D3DCLEAR_ZBUFFER) rasterFlags |= raster::kClearDepth;
  if (flags & D3DCLEAR_STENCIL) {
    // A clear of the whole stencil plane to the value it holds already
    // (cleared so, and not drawn into since) has nothing to change.
    const raster::Rect& c = draw_.clip;
    const raster::DepthStencil* ds = draw_.depthStencil;
    const bool whole = count == 0 && ds != nullptr && c.left <= 0 && c.top <= 0 && c.right >= ds->width &&
                       c.bottom >= ds->height;
    const int32_t value = int32_t(stencil & 0xFFu);
    if (!whole || depthStencil_->stencilFill() != value) rasterFlags |= raster::kClearStencil;
    depthStencil_->setStencilFill(whole ? value : -1);
  }
  if (rasterFlags == 0) return D3D_OK;
  if (Recording()) {
    RecordClear(list, count, flags, rasterFlags, color, z, stencil);
  } else {
    BeforeImmediate((rasterFlags & (raster::kClearDepth | raster::kClearStencil)) != 0);
    raster::Clear(&draw_.target, draw_.depthStencil, draw_.clip, list, count, rasterFlags, color, z, stencil);
  }
  return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("DrawPrimitiveUP(%u, %u, %u)", unsigned(type), count, stride);
  if (!vertices || count == 0 || count > 0xFFFFF) return D3DERR_INVALIDCALL;
  // Triangles only; the vertices must be pre-transformed (D3DFVF_XYZRHW).
  UINT n;
  switch (type) {
    case D3DPT_TRIANGLELIST: n = count * 3; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: n = count + 2; break;
    default: return D3DERR_INVALIDCALL;
  }
  if (!layout_.drawable || stride < UINT(layout_.size)) return D3DERR_INVALIDCALL;
  // Into the back buffer's record, or converted here for a draw made at once.
  const bool recording = Recording();
  const size_t first = pending_.vertices.size();
  raster::Vertex local[64];
  raster::Vertex* out = local;
  if (recording) {
    pending_.vertices.resize(first + n);
    out = pending_.vertices.data() + first;
  } else if (n > 64) {
    if (vertices_.size() < n) vertices_.resize(n);
    out = vertices_.data();
  }
  const auto* in = static_cast<const uint8_t*>(vertices);
  const VertexLayout l = layout_;
  for (UINT i = 0; i < n; ++i, in += stride) {
    raster::Vertex& v = out[i];
    float position[4];
    std::memcpy(position, in, sizeof position);
    v.x = position[0];
    v.y = position[1];
    v.z = position[2];
    v.rhw = position[3];
    if (l.diffuse >= 0)
      std::memcpy(&v.diffuse, in + l.diffuse, 4);
    else
      v.diffuse = 0xFFFFFFFF;
    if (l.texture >= 0) {
      std::memcpy(&v.u, in + l.texture, 4);
      if (l.textureFloats >= 2)
        std::memcpy(&v.v, in + l.texture + 4, 4);
      else
        v.v = 0.0f;
    } else {
      v.u = v.v = 0.0f;
    }
  }
  // A draw that may write the stencil leaves no known value in it.
  const raster::StencilState& st = draw_.stencil;
  if (depthStencil_ && st.enable && st.writeMask != 0 &&
      !(st.fail == raster::StencilOp::Keep && st.depthFail == raster::StencilOp::Keep &&
        st.pass == raster::StencilOp::Keep))
    depthStencil_->setStencilFill(-1);
  if (recording) {
    RecordDraw(static_cast<raster::Primitive>(type), count, uint32_t(first), n);
  } else {
    BeforeImmediate(draw_.depth.enable || draw_.stencil.enable);
    raster::DrawPrimitive(draw_, static_cast<raster::Primitive>(type), out, count);
  }
  return D3D_OK;
}

}  // namespace winport::d3d9
