// The frame hand-over between the movie renderer and the layer's drawing.
#include "FrameMailbox.h"

#include <algorithm>
#include <cstring>

namespace pellam {

void FrameMailbox::SetFrameSize(int width, int height) {
  std::lock_guard lock(lock_);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  sizeChanged_ = true;
  fresh_ = false;
  pending_.assign(size_t(width) * size_t(height), 0xFF000000u);
}

void FrameMailbox::Post(const uint8_t* data, int rowBytes, int rows, bool bottomUp) {
  std::lock_guard lock(lock_);
  if (data == nullptr || width_ <= 0 || height_ <= 0 || rowBytes <= 0) return;
  rows = std::clamp(rows, 0, height_);
  const size_t copy = std::min<size_t>(size_t(rowBytes), size_t(width_) * 4);
  for (int r = 0; r < rows; ++r) {
    const int y = bottomUp ? height_ - 1 - r : r;
    uint32_t* out = &pending_[size_t(y) * size_t(width_)];
    std::memcpy(out, data + size_t(r) * size_t(rowBytes), copy);
    for (int x = 0; x < width_; ++x) out[x] |= 0xFF000000u;  // the fourth byte is not alpha
  }
  fresh_ = true;
}

bool FrameMailbox::Deliver(Layer* layer) {
  int width, height;
  bool resize, fresh;
  {
    std::lock_guard lock(lock_);
    resize = sizeChanged_;
    sizeChanged_ = false;
    if (!fresh_ && !resize) return false;
    width = width_;
    height = height_;
    drawing_ = pending_;
    fresh = fresh_;
    fresh_ = false;
  }
  if (layer == nullptr || width <= 0 || height <= 0) return false;
  if (resize || layer->GetWidth(layer) != width || layer->GetHeight(layer) != height) {
    layer->SetSize(layer, width, height);
    layer->Invoke(layer, u"SetSurfaceType", 5, 0);
  }
  if (!fresh) return false;
  int pitch = 0, format = 0;
  const intptr_t locked =
      layer->Invoke(layer, u"Lock", reinterpret_cast<intptr_t>(&pitch), reinterpret_cast<intptr_t>(&format));
  auto** rows = reinterpret_cast<uint8_t**>(layer->Invoke(layer, u"GetLineBuffer", 0, 0));
  int lockWidth = 0, lockHeight = 0;
  layer->Invoke(layer, u"GetLockSize", reinterpret_cast<intptr_t>(&lockWidth), reinterpret_cast<intptr_t>(&lockHeight));
  const bool copied = locked != 0 && rows != nullptr;
  if (copied) {
    // No more rows or columns than both the frame and the lock have.
    const int h = std::min(height, lockHeight), w = std::min(width, lockWidth);
    for (int y = 0; y < h; ++y)
      if (rows[y] != nullptr) std::memcpy(rows[y], &drawing_[size_t(y) * size_t(width)], size_t(std::max(0, w)) * 4);
  }
  if (locked != 0) layer->Invoke(layer, u"Unlock", 0, 0);
  return copied;
}

}  // namespace pellam
