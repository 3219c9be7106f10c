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
  const int pixels = std::min(rowBytes / 4, width_);
  for (int r = 0; r < rows; ++r) {
    const int y = bottomUp ? height_ - 1 - r : r;
    uint32_t* out = &pending_[size_t(y) * size_t(width_)];
    const uint8_t* in = data + size_t(r) * size_t(rowBytes);
    // The fourth byte is not alpha: the picture is opaque.
    for (int x = 0; x < pixels; ++x) {
      uint32_t p;
      std::memcpy(&p, in + size_t(x) * 4, 4);
      out[x] = p | 0xFF000000u;
    }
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
    fresh = fresh_;
    width = width_;
    height = height_;
  }
  if (!fresh && !resize) return false;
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
    // Straight from the mailbox under its lock: the streaming thread waits
    // at most for this one copy. No more rows or columns than both the
    // frame and the lock have.
    std::lock_guard lock(lock_);
    fresh_ = false;
    const int h = std::min({height, height_, lockHeight}), w = std::max(0, std::min({width, width_, lockWidth}));
    for (int y = 0; y < h; ++y)
      if (rows[y] != nullptr) std::memcpy(rows[y], &pending_[size_t(y) * size_t(width_)], size_t(w) * 4);
  } else {
    std::lock_guard lock(lock_);
    fresh_ = false;  // the frame is dropped
  }
  if (locked != 0) layer->Invoke(layer, u"Unlock", 0, 0);
  return copied;
}

}  // namespace pellam
