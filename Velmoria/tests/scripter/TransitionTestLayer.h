#pragma once
// A layer module for the transition tests on a frame buffer without
// Direct3D: layers hold 32-bit pixels behind a row table of their height,
// answer "Lock" (unless told to fail), "GetLineBuffer", "Unlock" and
// "FillRect", and record every draw of one of them instead of drawing.
#include <cstdint>

constexpr int kTransitionTestMaxDraws = 256;

struct TransitionTestDraw {
  int sourceWidth, sourceHeight;
  uint8_t alpha;
  int dx, dy, dw, dh, sx, sy, sw, sh;
};

struct TransitionTestLayerControl {
  uint32_t newPixels;   // the pixels of a layer when it is made or resized
  int32_t failLock;     // layers made from now on answer "Lock" with 0
  int32_t drawCount;
  TransitionTestDraw draws[kTransitionTestMaxDraws];
};

typedef TransitionTestLayerControl* (*GetTransitionTestLayerControlProc)();

// Commands beyond the usual ones:
//   "FailLock"  param1: nonzero makes this layer's "Lock" fail
