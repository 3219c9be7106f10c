// The frame hand-over between the movie renderer and the layer's drawing.
#include "FrameMailbox.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellam {

namespace {

void StoreOpaquePixel(uint8_t* out, const uint8_t* in) {
  uint32_t p;
  std::memcpy(&p, in, 4);
  p |= 0xFF000000u;
  std::memcpy(out, &p, 4);
}

// Copies n 32-bit pixels with the fourth byte set: it is not alpha, the
// picture is opaque. The frame is read by the drawing thread, not by this
// one: with SSE2 the aligned part goes out as streaming stores, which need
// not fetch the lines the drawing thread read last time, nor push the
// decoder's own buffers out of this core's cache. The caller fences them
// (FinishStreamingStores) before the frame is published.
void CopyOpaqueRow(uint8_t* out, const uint8_t* in, int n) {
  int x = 0;
#if defined(__SSE2__)
  for (; x < n && (reinterpret_cast<uintptr_t>(out + size_t(x) * 4) & 15) != 0; ++x)
    StoreOpaquePixel(out + size_t(x) * 4, in + size_t(x) * 4);
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  for (; x + 4 <= n; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 4));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm_or_si128(p, alpha));
  }
#endif
  for (; x < n; ++x) StoreOpaquePixel(out + size_t(x) * 4, in + size_t(x) * 4);
}

// Streaming stores are not ordered with the lock's release: they are made
// visible before the frame is marked fresh.
void FinishStreamingStores() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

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
    CopyOpaqueRow(reinterpret_cast<uint8_t*>(out), in, pixels);
  }
  FinishStreamingStores();
  fresh_ = true;
}

void FrameMailbox::Clear() {
  std::lock_guard lock(lock_);
  width_ = height_ = 0;
  sizeChanged_ = fresh_ = false;
  pending_.clear();
  pending_.shrink_to_fit();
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
  // The layer takes the movie's size when the movie is opened (or its
  // pictures change size), not with every frame: a size the script sets
  // afterwards stays, and the frame is cut to it.
  if (resize) {
    layer->SetSize(layer, width, height);
    layer->Invoke(layer, u"SetSurfaceType", 5, 0);
  }
  if (!fresh) return false;
  // A texture layer hands out its rows between "Lock" and "Unlock"; a layer
  // that answers no "Lock" (the engine's built-in layer, the template of the
  // software buffering modes) keeps its rows, as many as its size, at all
  // times.
  int pitch = 0, format = 0;
  const intptr_t locked =
      layer->Invoke(layer, u"Lock", reinterpret_cast<intptr_t>(&pitch), reinterpret_cast<intptr_t>(&format));
  auto** rows = reinterpret_cast<uint8_t**>(layer->Invoke(layer, u"GetLineBuffer", 0, 0));
  int lockWidth = 0, lockHeight = 0;
  if (locked == 0 || layer->Invoke(layer, u"GetLockSize", reinterpret_cast<intptr_t>(&lockWidth),
                                   reinterpret_cast<intptr_t>(&lockHeight)) == 0) {
    lockWidth = layer->GetWidth(layer);
    lockHeight = layer->GetHeight(layer);
  }
  const bool copied = rows != nullptr;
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
