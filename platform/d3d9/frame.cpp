// The back buffer's frame record (see frame.h): recording clears and draws,
// comparing a finished frame with the one the back buffer holds, and drawing
// what changed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d9/device.h"
#include "d3d9/raster/bands.h"

namespace winport::d3d9 {
namespace {

// A band of changed rows larger than this share of the target is not worth
// the comparison: the whole frame is drawn.
constexpr int32_t kWholeFrameShare = 2;  // half

bool Overlaps(int32_t top, int32_t bottom, int32_t bandTop, int32_t bandBottom) {
  return top < bandBottom && bandTop < bottom && top < bottom;
}

}  // namespace

void FrameRecord::Reset() {
  commands.clear();
  keys.clear();
  vertices.clear();
  rects.clear();
  fresh = false;
  clean = true;
}

void FrameRecord::AppendKey(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  keys.insert(keys.end(), p, p + size);
}

bool FrameRecord::Same(size_t i, const FrameRecord& other, size_t j) const {
  const FrameCommand& a = commands[i];
  const FrameCommand& b = other.commands[j];
  return a.keyLength == b.keyLength &&
         std::memcmp(keys.data() + a.keyOffset, other.keys.data() + b.keyOffset, a.keyLength) == 0;
}

void RowsOf(const raster::Vertex* vertices, size_t count, const raster::Rect& clip, int32_t* top, int32_t* bottom) {
  constexpr float kLimit = float(1 << 20);
  float low = kLimit, high = -kLimit;
  for (size_t i = 0; i < count; ++i) {
    const float y = vertices[i].y;
    if (!(std::fabs(y) <= kLimit)) {
      low = -kLimit;
      high = kLimit;
      break;
    }
    low = std::min(low, y);
    high = std::max(high, y);
  }
  // A pixel row is drawn when its centre lies inside: a row either side of
  // the vertices' span covers the snapping of their positions.
  const int32_t first = int32_t(std::floor(low)) - 1, last = int32_t(std::ceil(high)) + 2;
  *top = std::max(clip.top, first);
  *bottom = std::min(clip.bottom, last);
  if (*top > *bottom) *top = *bottom;
}

void Device::RecordClear(const raster::Rect* rects, uint32_t count, DWORD d3dFlags, uint32_t rasterFlags,
                         D3DCOLOR color, float z, DWORD stencil) {
  FrameRecord& r = pending_;
  FrameCommand c;
  c.kind = FrameCommand::Kind::Clear;
  c.state.target = draw_.target;
  c.state.depthStencil = draw_.depthStencil;
  c.state.clip = draw_.clip;
  c.firstRect = uint32_t(r.rects.size());
  c.rectCount = count;
  r.rects.insert(r.rects.end(), rects, rects + count);
  c.flags = rasterFlags;
  c.color = color;
  c.z = z;
  c.stencil = stencil;
  const raster::Rect& clip = draw_.clip;
  if (count == 0) {
    c.top = clip.top;
    c.bottom = clip.bottom;
  } else {
    c.top = clip.bottom;
    c.bottom = clip.top;
    for (uint32_t i = 0; i < count; ++i) {
      c.top = std::min(c.top, std::max(clip.top, rects[i].top));
      c.bottom = std::max(c.bottom, std::min(clip.bottom, rects[i].bottom));
    }
    if (c.top > c.bottom) c.top = c.bottom;
  }
  const bool whole = count == 0 && (d3dFlags & D3DCLEAR_TARGET) && clip.left <= 0 && clip.top <= 0 &&
                     clip.right >= draw_.target.width && clip.bottom >= draw_.target.height;
  if (r.empty()) r.fresh = whole;
  if (d3dFlags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) r.clean = false;

  c.keyOffset = uint32_t(r.keys.size());
  const uint8_t tag = 'C';
  r.AppendKey(&tag, 1);
  r.AppendKey(&d3dFlags, sizeof d3dFlags);
  r.AppendKey(&rasterFlags, sizeof rasterFlags);
  r.AppendKey(&color, sizeof color);
  r.AppendKey(&z, sizeof z);
  r.AppendKey(&stencil, sizeof stencil);
  r.AppendKey(&draw_.target, sizeof draw_.target);
  r.AppendKey(&draw_.depthStencil, sizeof draw_.depthStencil);
  r.AppendKey(&clip, sizeof clip);
  r.AppendKey(&count, sizeof count);
  if (count != 0) r.AppendKey(rects, sizeof(raster::Rect) * count);
  c.keyLength = uint32_t(r.keys.size()) - c.keyOffset;
  r.commands.push_back(c);
}

void Device::RecordDraw(raster::Primitive type, uint32_t count, uint32_t firstVertex, uint32_t vertexCount) {
  FrameRecord& r = pending_;
  FrameCommand c;
  c.kind = FrameCommand::Kind::Draw;
  c.state = draw_;
  c.primitive = type;
  c.primitiveCount = count;
  c.firstVertex = firstVertex;
  Texture* texture = draw_.texture != nullptr ? textures_[0] : nullptr;
  const uint64_t stamp = texture != nullptr ? texture->stamp() : 0;
  if (texture != nullptr) {
    c.texture = texture;
    c.textureView = textureView_;
    texture->Hold();
    ++texture->recordedDraws();
  }
  RowsOf(r.vertices.data() + firstVertex, vertexCount, draw_.clip, &c.top, &c.bottom);
  if (r.empty()) r.fresh = false;
  if (draw_.depth.enable || draw_.stencil.enable) r.clean = false;

  c.keyOffset = uint32_t(r.keys.size());
  const uint8_t tag = 'D';
  r.AppendKey(&tag, 1);
  // The states as the rasteriser takes them; the texture by its content.
  r.AppendKey(&draw_, sizeof draw_);
  r.AppendKey(&stamp, sizeof stamp);
  if (texture != nullptr) r.AppendKey(&textureView_, sizeof textureView_);
  r.AppendKey(&type, sizeof type);
  r.AppendKey(&count, sizeof count);
  r.AppendKey(r.vertices.data() + firstVertex, sizeof(raster::Vertex) * vertexCount);
  c.keyLength = uint32_t(r.keys.size()) - c.keyOffset;
  r.commands.push_back(c);
}

void Device::DrawCommands(const FrameRecord& record, int32_t top, int32_t bottom) {
  // The rows the commands write, and roughly how many pixels: the work is
  // shared out among the draw threads in bands of rows, each band drawing
  // every command that reaches it, in order.
  int32_t first = INT32_MAX, last = INT32_MIN;
  int64_t pixels = 0;
  for (const FrameCommand& c : record.commands) {
    const int32_t t = std::max(c.top, top), b = std::min(c.bottom, bottom);
    if (t >= b) continue;
    first = std::min(first, t);
    last = std::max(last, b);
    const raster::Rect& clip = c.state.clip;
    pixels += int64_t(b - t) * std::max<int64_t>(0, int64_t(clip.right) - clip.left);
  }
  if (first >= last) return;
  raster::ForEachBand(first, last, pixels,
                      [&](int32_t bandTop, int32_t bandBottom) { DrawBand(record, bandTop, bandBottom); });
}

void Device::DrawBand(const FrameRecord& record, int32_t bandTop, int32_t bandBottom) {
  for (const FrameCommand& c : record.commands) {
    if (!Overlaps(c.top, c.bottom, bandTop, bandBottom)) continue;
    raster::DrawState state = c.state;
    state.clip.top = std::max(state.clip.top, bandTop);
    state.clip.bottom = std::min(state.clip.bottom, bandBottom);
    if (c.kind == FrameCommand::Kind::Clear) {
      raster::Clear(&state.target, state.depthStencil, state.clip, record.rects.data() + c.firstRect, c.rectCount,
                    c.flags, c.color, c.z, c.stencil);
    } else {
      state.texture = c.texture != nullptr ? &c.textureView : nullptr;
      raster::DrawPrimitive(state, c.primitive, record.vertices.data() + c.firstVertex, c.primitiveCount);
    }
  }
}

void Device::DrawChangedRows() {
  const FrameRecord& now = pending_;
  const FrameRecord& before = shown_;
  const size_t n = now.commands.size(), m = before.commands.size();
  size_t prefix = 0;
  while (prefix < n && prefix < m && now.Same(prefix, before, prefix)) ++prefix;
  if (prefix == n && n == m) {  // the back buffer holds this frame
    ++stats_.unchanged;
    return;
  }
  size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix && now.Same(n - 1 - suffix, before, m - 1 - suffix)) ++suffix;
  // Only the commands between the common start and the common end differ;
  // a row none of them (in either frame) touches has the same pixels in
  // both.
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  const auto widen = [&](const FrameCommand& c) {
    if (c.top >= c.bottom) return;
    top = std::min(top, c.top);
    bottom = std::max(bottom, c.bottom);
  };
  for (size_t i = prefix; i < n - suffix; ++i) widen(now.commands[i]);
  for (size_t i = prefix; i < m - suffix; ++i) widen(before.commands[i]);
  if (top >= bottom) {  // the commands that differ draw nothing
    ++stats_.unchanged;
    return;
  }
  const int32_t height = backBuffer_ != nullptr ? int32_t(backBuffer_->Desc().Height) : 0;
  if ((bottom - top) * kWholeFrameShare > height) {
    MarkAllChanged();
    ++stats_.whole;
    DrawCommands(now, INT32_MIN, INT32_MAX);
    return;
  }
  MarkChanged(top, bottom);
  ++stats_.partial;
  stats_.partialRows += uint64_t(bottom - top);
  DrawCommands(now, top, bottom);
}

void Device::ReleaseRecorded() {
  for (FrameCommand& c : pending_.commands) {
    Texture* t = c.texture;
    c.texture = nullptr;
    if (t != nullptr) {
      --t->recordedDraws();
      t->Unhold();
    }
  }
}

void Device::DrawRecordedFrame() {
  if (pending_.empty()) return;
  if (pending_.fresh && pending_.clean && shownValid_) {
    DrawChangedRows();
  } else {
    ++stats_.whole;
    DrawCommands(pending_, INT32_MIN, INT32_MAX);
    MarkAllChanged();
  }
  ReleaseRecorded();
  // A frame that starts afresh is what the back buffer now holds; commands
  // that went on from an earlier state leave it undescribed.
  if (pending_.fresh) {
    std::swap(shown_, pending_);
    shownValid_ = shown_.clean;
  } else {
    shownValid_ = false;
  }
  pending_.Reset();
}

void Device::DiscardFrame() {
  ReleaseRecorded();
  pending_.Reset();
  shown_.Reset();
  shownValid_ = false;
  MarkAllChanged();
}

void Device::SurfaceAccess(Surface* surface, bool write) {
  if (surface == nullptr) return;
  if (surface->kind() == Surface::Kind::BackBuffer) {
    DrawRecordedFrame();
    if (write) {
      shownValid_ = false;
      MarkAllChanged();
    }
  } else if (surface->container() != nullptr && write) {
    TextureWillChange(surface->container());
  }
}

void Device::TextureWillChange(Texture* texture) {
  if (texture->recordedDraws() != 0) DrawRecordedFrame();
  texture->setStamp(NewStamp());
}

void Device::BeforeImmediate(bool usesDepthStencil) {
  // The depth-stencil surface is shared with the back buffer's commands.
  if (usesDepthStencil) DrawRecordedFrame();
  if (renderTarget_ != nullptr && renderTarget_->container() != nullptr) TextureWillChange(renderTarget_->container());
}

}  // namespace winport::d3d9
