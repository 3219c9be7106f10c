// The frame-image request: the frame just shown, copied back to frame size
// into the root layer's own pixels (the script module saves its thumbnails
// from them).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <velmoria/Layers.h>

#include "display/DisplayState.h"
#include "scripter/TransitionHooks.h"
#include "scripter/TransitionState.h"

namespace {

// A layer locked for reading or writing its rows: the row table and how
// many rows and 32-bit pixels per row it may be used for. Unlocked when it
// goes, only when "Lock" succeeded.
class LockedRows {
 public:
  explicit LockedRows(Layer* layer) : layer_(layer) {
    if (layer_ == nullptr || layer_->Invoke == nullptr) return;
    int pitch = 0, format = 0;
    locked_ = layer_->Invoke(layer_, u"Lock", reinterpret_cast<intptr_t>(&pitch),
                             reinterpret_cast<intptr_t>(&format)) != 0;
    if (!locked_) return;
    rows_ = reinterpret_cast<uint8_t**>(layer_->Invoke(layer_, u"GetLineBuffer", 0, 0));
    if (rows_ == nullptr) return;
    // The row table has one row per row of the layer's height, never more
    // than were locked; a row has no more pixels than the layer is wide,
    // than were locked, or than its pitch holds.
    rowCount_ = layer_->GetHeight != nullptr ? layer_->GetHeight(layer_) : 0;
    rowPixels_ = layer_->GetWidth != nullptr ? layer_->GetWidth(layer_) : 0;
    int lockWidth = 0, lockHeight = 0;
    if (layer_->Invoke(layer_, u"GetLockSize", reinterpret_cast<intptr_t>(&lockWidth),
                       reinterpret_cast<intptr_t>(&lockHeight)) != 0) {
      rowCount_ = std::min(rowCount_, lockHeight);
      rowPixels_ = std::min(rowPixels_, lockWidth);
    }
    if (pitch > 0) rowPixels_ = std::min(rowPixels_, pitch / 4);
    rowCount_ = std::max(rowCount_, 0);
    rowPixels_ = std::max(rowPixels_, 0);
  }
  ~LockedRows() {
    if (locked_) layer_->Invoke(layer_, u"Unlock", 0, 0);
  }
  LockedRows(const LockedRows&) = delete;
  LockedRows& operator=(const LockedRows&) = delete;

  bool Usable() const { return locked_ && rows_ != nullptr; }
  uint8_t* Row(int y) const { return rows_[y]; }
  int RowCount() const { return rowCount_; }
  int RowPixels() const { return rowPixels_; }

 private:
  Layer* layer_;
  bool locked_ = false;
  uint8_t** rows_ = nullptr;
  int rowCount_ = 0;
  int rowPixels_ = 0;
};

// Copies the image's rows into the root layer's: at most the frame, and only
// rows and pixels both locked layers hold.
void CopyRows(Layer* image, Layer* root, int frameWidth, int frameHeight) {
  // The root layer is unlocked first, then the image.
  LockedRows from(image);
  LockedRows to(root);
  if (!from.Usable() || !to.Usable()) return;
  const int rows = std::min({frameHeight, from.RowCount(), to.RowCount()});
  const int pixels = std::min({frameWidth, from.RowPixels(), to.RowPixels()});
  if (pixels <= 0) return;
  for (int y = 0; y < rows; ++y) {
    if (from.Row(y) == nullptr || to.Row(y) == nullptr) break;
    std::memcpy(to.Row(y), from.Row(y), size_t(pixels) * 4);
  }
}

}  // namespace

void ServeFrameImageRequest(int frameWidth, int frameHeight) {
  TransitionState& s = TheTransition();
  if (s.frameImageRequested == 0) return;
  s.frameImageRequested = 0;
  FrameBuffer* frameBuffer = GetActiveFrameBufferInternal();
  Layer* root = GetRootLayerInternal();
  if (frameBuffer == nullptr || root == nullptr) return;
  const RECT m = frameBuffer->mappedRect;
  const int mw = m.right - m.left, mh = m.bottom - m.top;

  Layer* copy = CreateLayer(nullptr, 0, 0, mw, mh);
  if (copy != nullptr && copy->Invoke != nullptr) copy->Invoke(copy, u"SetSurfaceType", SurfaceBackBufferCopy, 0);
  Layer* image = CreateLayer(nullptr, 0, 0, frameWidth, frameHeight);
  if (copy != nullptr && image != nullptr) {
    // The displayed frame scaled back to frame size.
    if (copy->GetVisible(copy) != 0) copy->Draw(copy, image, 0, 0, frameWidth, frameHeight, m.left, m.top, mw, mh);
    CopyRows(image, root, frameWidth, frameHeight);
  }
  if (image != nullptr) DestroyLayer(image);
  if (copy != nullptr) DestroyLayer(copy);
}
