#pragma once
// The nine transition effects. Each draws the snapshot (the back buffer as
// it was shown when the transition began) over the newly composed frame on
// the root layer, less and less of it as the phase runs from 0 to 256.
//   0 fade; 1, 2 column wipes (left to right, right to left); 3, 4 row wipes
//   (top to bottom, bottom to top); 5, 6 split open (horizontal, vertical);
//   7, 8 split close (horizontal, vertical).
// Types 1 to 8 clip through the stencil buffer of the Direct3D device. With
// a frame buffer that has no Direct3D device (GDI, DirectDraw) they are
// drawn as the fade: the old picture still gives way over the transition's
// time, and no mask is ever drawn in colour. (The built-in layer of those
// buffering modes cannot copy the back buffer, so its snapshot holds no
// picture and the new frame shows at once; the transition still runs its
// time, so WaitTransition keeps working as a timer.)
#include <vector>

#include <d3d9.h>
#include <windows.h>

#include <velmoria/Layer.h>

#include "layer/LayerRegistry.h"  // VELMORIA_TESTABLE

constexpr int kTransitionTypeCount = 9;
constexpr int kTransitionPhaseEnd = 256;

// What an effect draws onto: the root layer, the frame size, where the frame
// is shown on the display (the snapshot's source rectangle), and the device
// whose stencil buffer clips types 1 to 8 (null without Direct3D).
struct TransitionTarget {
  Layer* root = nullptr;
  int frameWidth = 0;
  int frameHeight = 0;
  RECT mapped{};
  IDirect3DDevice9* device = nullptr;
};

// The target of the active frame buffer for a frame of the given size.
TransitionTarget CurrentTransitionTarget(int frameWidth, int frameHeight);

// Draws effect `type` (0..8) of the snapshot at `phase`, offset by (x, y).
// 1 without a snapshot (nothing drawn), else 0; a type outside 0..8 draws
// nothing.
int DrawTransitionEffect(int type, const TransitionTarget& target, Layer* snapshot, int x, int y, int phase);

// The rectangles (left, top, right, bottom; frame coordinates, before any
// offset) that the mask of effect `type` (1..8) covers at `phase`: where the
// snapshot stays for the split effects, what is wiped away for the wipes.
// Every rectangle lies inside the frame and none is empty; none at all from
// phase 255 on, or for type 0 or one outside 1..8.
VELMORIA_TESTABLE std::vector<RECT> TransitionBands(int type, int frameWidth, int frameHeight, int phase);
