#pragma once
// The hand-over of movie frames from the renderer's streaming thread to the
// thread that draws the layer. The decoder converts each picture straight
// into its sample's buffer; the streaming thread only leaves the newest
// sample here (a reference to it, or, for an upstream filter that has a
// single buffer, a copy) under the mailbox's own lock. The drawing thread
// copies the newest frame into the layer's texture (top row first, alpha
// made opaque) before it draws, and hands the sample back. So every pixel is
// written once by the decoder and once into the texture, the texture is
// never resized or written while it is drawn, and the streaming thread never
// waits for the drawing thread (a Stop under the engine's root-layer lock
// cannot deadlock with it).
#include <cstdint>
#include <mutex>
#include <vector>

#include <dshow.h>

#include <velmoria/Layer.h>

namespace pellam {

class FrameMailbox {
 public:
  FrameMailbox() = default;
  FrameMailbox(const FrameMailbox&) = delete;
  FrameMailbox& operator=(const FrameMailbox&) = delete;
  ~FrameMailbox();

  // The size of the frames to come (from the connected media type).
  void SetFrameSize(int width, int height);
  // The newest frame: `rows` rows of rowBytes bytes at data, inside
  // `sample`'s buffer (at most the frame's height are used); a bottom-up
  // frame's first row is the picture's bottom row. With `keep` the mailbox
  // holds a reference to the sample until the frame is delivered or a newer
  // one replaces it; otherwise the rows are copied and the sample is free
  // again when this returns.
  void Post(IMediaSample* sample, const uint8_t* data, int rowBytes, int rows, bool bottomUp, bool keep);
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
  // One frame as the streaming thread left it.
  struct Frame {
    IMediaSample* sample = nullptr;  // counted; null for a copied frame
    const uint8_t* data = nullptr;   // in sample's buffer or in copy_
    int rowBytes = 0;
    int width = 0, height = 0;       // pixels a row, rows of the picture
    int rows = 0;                    // rows held, at most height
    bool bottomUp = false;
  };
  // The frame into the rows of a lock of lockWidth x lockHeight pixels.
  static void CopyInto(const Frame& frame, uint8_t* const* rows, int lockWidth, int lockHeight);

  mutable std::mutex lock_;
  int width_ = 0, height_ = 0;
  bool sizeChanged_ = false;
  Frame frame_;                // fresh when data is set
  std::vector<uint8_t> copy_;  // the rows of a copied frame
};

}  // namespace pellam
