#pragma once
// The hand-over of movie frames from the renderer's streaming thread to the
// thread that draws the layer. The streaming thread only copies the frame
// into the mailbox (top row first, alpha made opaque) under the mailbox's
// own lock; the drawing thread copies the newest frame into the layer's
// texture, under the same lock, before it draws. So the texture is never resized or written while
// it is drawn, and the streaming thread never waits for the drawing thread
// (a Stop under the engine's root-layer lock cannot deadlock with it).
#include <cstdint>
#include <mutex>
#include <vector>

#include <velmoria/Layer.h>

namespace pellam {

class FrameMailbox {
 public:
  // The size of the frames to come (from the connected media type).
  void SetFrameSize(int width, int height);
  // Copies `rows` rows of rowBytes bytes (at most the frame's height); a
  // bottom-up frame's first row is the picture's bottom row.
  void Post(const uint8_t* data, int rowBytes, int rows, bool bottomUp);
  // On the drawing thread: resizes the layer to the frame size when that
  // changed since the last delivery (with surface type 5) and copies the
  // newest frame into it, through "Lock" when the layer serves it and
  // through its row table ("GetLineBuffer") in any case. True when a frame
  // was copied.
  bool Deliver(Layer* layer);
  // Forgets the frame size and any frame (the movie was closed): the next
  // movie sizes the layer again.
  void Clear();

 private:
  mutable std::mutex lock_;
  int width_ = 0, height_ = 0;
  bool sizeChanged_ = false;
  bool fresh_ = false;
  std::vector<uint32_t> pending_;  // width_ x height_, top row first
};

}  // namespace pellam
