// The frame hand-over between the movie renderer and the layer's drawing.
#include "FrameMailbox.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
// picture is opaque. Plain stores: the drawing thread reads the texture
// right after.
void CopyOpaqueRow(uint8_t* out, const uint8_t* in, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  for (; x + 8 <= n; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 4 + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm_or_si128(a, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4 + 16), _mm_or_si128(b, alpha));
  }
#endif
  for (; x < n; ++x) StoreOpaquePixel(out + size_t(x) * 4, in + size_t(x) * 4);
}

}  // namespace

FrameMailbox::~FrameMailbox() {
  if (frame_.sample != nullptr) frame_.sample->Release();
}

void FrameMailbox::SetFrameSize(int width, int height) {
  std::lock_guard lock(lock_);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  sizeChanged_ = true;
}

void FrameMailbox::Post(IMediaSample* sample, const uint8_t* data, int rowBytes, int rows, bool bottomUp,
                        bool keep) {
  if (data == nullptr || rowBytes <= 0 || rows <= 0) return;
  IMediaSample* replaced = nullptr;
  {
    std::lock_guard lock(lock_);
    if (width_ <= 0 || height_ <= 0) return;
    Frame frame;
    frame.rowBytes = rowBytes;
    frame.width = std::min(rowBytes / 4, width_);
    frame.height = height_;
    frame.rows = std::min(rows, height_);
    frame.bottomUp = bottomUp;
    if (keep && sample != nullptr) {
      sample->AddRef();
      frame.sample = sample;
      frame.data = data;
    } else {
      copy_.assign(data, data + size_t(frame.rows) * size_t(rowBytes));
      frame.data = copy_.data();
    }
    replaced = std::exchange(frame_, frame).sample;
  }
  // Back to its allocator, where the decoder may be waiting for it.
  if (replaced != nullptr) replaced->Release();
}

void FrameMailbox::Clear() {
  IMediaSample* dropped;
  {
    std::lock_guard lock(lock_);
    width_ = height_ = 0;
    sizeChanged_ = false;
    dropped = std::exchange(frame_, Frame{}).sample;
    copy_.clear();
    copy_.shrink_to_fit();
  }
  if (dropped != nullptr) dropped->Release();
}

void FrameMailbox::CopyInto(const Frame& frame, uint8_t* const* rows, int lockWidth, int lockHeight) {
  // No more rows or columns than both the frame and the lock have; rows the
  // sample does not hold keep what the texture showed.
  const int h = std::min(frame.height, lockHeight), w = std::max(0, std::min(frame.width, lockWidth));
  for (int y = 0; y < h; ++y) {
    const int r = frame.bottomUp ? frame.height - 1 - y : y;
    if (r >= frame.rows || rows[y] == nullptr) continue;
    CopyOpaqueRow(rows[y], frame.data + size_t(r) * size_t(frame.rowBytes), w);
  }
}

bool FrameMailbox::Deliver(Layer* layer) {
  int width, height;
  bool resize, fresh;
  {
    std::lock_guard lock(lock_);
    resize = sizeChanged_;
    sizeChanged_ = false;
    fresh = frame_.data != nullptr;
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
  // The frame is taken out (a frame without rows to go to is dropped). A
  // kept sample is ours alone from here, so it is copied without the lock
  // and the streaming thread never waits for the copy; a copied frame's
  // rows are read under the lock, as the next copy would overwrite them.
  bool copied = false;
  Frame frame;
  {
    std::lock_guard lock(lock_);
    frame = std::exchange(frame_, Frame{});
    if (frame.data != nullptr && frame.sample == nullptr && rows != nullptr) {
      CopyInto(frame, rows, lockWidth, lockHeight);
      copied = true;
    }
  }
  if (frame.sample != nullptr) {
    if (rows != nullptr) {
      CopyInto(frame, rows, lockWidth, lockHeight);
      copied = true;
    }
    frame.sample->Release();
  }
  if (locked != 0) layer->Invoke(layer, u"Unlock", 0, 0);
  return copied;
}

}  // namespace pellam
