// The transition effects: the fade, and the masks of the wipes and splits
// clipped through the stencil buffer.
#include "scripter/TransitionEffects.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <velmoria/Layers.h>

#include "display/DisplayState.h"
#include "display/FrameBufferDirect3D.h"
#include "scripter/TransitionStencilClip.h"

namespace {

constexpr int kMaskSize = 32;
constexpr uint32_t kMaskColor = 0x80808080u;
constexpr int kColumnSize = 32;
constexpr int kRowSize = 64;

// The snapshot over the whole frame, from the part of it that was shown.
void DrawSnapshot(const TransitionTarget& target, Layer* snapshot) {
  const RECT& m = target.mapped;
  snapshot->Draw(snapshot, target.root, 0, 0, target.frameWidth, target.frameHeight, m.left, m.top,
                 m.right - m.left, m.bottom - m.top);
}

int Clamp(int64_t value, int low, int high) {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(value, low), high));
}

void AddBand(std::vector<RECT>* bands, int left, int top, int right, int bottom) {
  if (left < right && top < bottom) bands->push_back(RECT{left, top, right, bottom});
}

// A wipe: bands of `size` pixels across `extent`, band i starting one
// progress step after band i - 1 and taking `size` steps to open. The band
// count of both the columns and the rows is taken from the frame width. The
// band ends are clamped as the wipe always drew them (a band that starts past
// the far edge becomes its last pixel), then kept inside the frame.
void AddWipeBands(std::vector<RECT>* bands, bool columns, bool forward, int fw, int fh, int phase) {
  const int size = columns ? kColumnSize : kRowSize;
  const int extent = columns ? fw : fh;
  const int64_t count = columns ? (int64_t(fw) + 33) / 32 : (int64_t(fw) + 65) / 64;
  const int64_t progress = (int64_t(phase) * (count + size)) / 256;
  for (int64_t i = 0; i < progress && i < count; ++i) {
    const int64_t w = std::min<int64_t>(progress - i, size);
    int64_t u, t;
    if (forward) {
      u = i * size;
      t = u + w;
    } else {
      t = extent - i * size;
      u = t - w;
    }
    if (t > extent) t = extent - 1;
    if (u < 0) u = 0;
    if (u > t) std::swap(u, t);
    const int from = Clamp(u, 0, extent), to = Clamp(t, 0, extent);
    if (columns) {
      AddBand(bands, from, 0, to, fh);
    } else {
      AddBand(bands, 0, from, fw, to);
    }
  }
}

void AddSplitBands(std::vector<RECT>* bands, int type, int fw, int fh, int phase) {
  const int64_t remaining = 255 - phase;
  switch (type) {
    case 5: {
      const int e = Clamp(((int64_t(fw) / 2) * remaining) / 256, 0, fw);
      AddBand(bands, 0, 0, e, fh);
      AddBand(bands, fw - e, 0, fw, fh);
      break;
    }
    case 6: {
      const int e = Clamp(((int64_t(fh) / 2) * remaining) / 256, 0, fh);
      AddBand(bands, 0, 0, fw, e);
      AddBand(bands, 0, fh - e, fw, fh);
      break;
    }
    case 7: {
      const int a = Clamp((remaining * fw) / 256, 0, fw);
      const int left = (fw - a) / 2;
      AddBand(bands, left, 0, left + a, fh);
      break;
    }
    case 8: {
      const int a = Clamp((remaining * fh) / 256, 0, fh);
      const int top = (fh - a) / 2;
      AddBand(bands, 0, top, fw, top + a);
      break;
    }
    default:
      break;
  }
}

// Effect 0: the snapshot with a constant alpha that falls with the phase
// (255 at phases 0 and 1, 0 at 256).
int TransitionFade(const TransitionTarget& target, Layer* snapshot, int, int, int phase) {
  if (snapshot == nullptr) return 1;
  snapshot->SetAlpha(snapshot, static_cast<uint8_t>(Clamp(256 - int64_t(phase), 0, 255)));
  DrawSnapshot(target, snapshot);
  return 0;
}

// Effects 1 to 8: the mask drawn into the stencil over the bands, then the
// snapshot where the stencil is not the test reference.
//   wipes:  stencil cleared to 0, the wiped bands write 1, the snapshot stays
//           where it is still 0;
//   splits: stencil cleared to 1, the kept bands write 0, the snapshot stays
//           only inside them.
int TransitionMasked(int type, const TransitionTarget& target, Layer* snapshot, int x, int y, int phase) {
  if (snapshot == nullptr) return 1;
  if (target.device == nullptr) return TransitionFade(target, snapshot, x, y, phase);
  snapshot->SetAlpha(snapshot, 255);
  if (phase >= 255) return 0;
  const bool wipe = type <= 4;

  Layer* mask = CreateLayer(nullptr, 0, 0, kMaskSize, kMaskSize);
  if (mask == nullptr) return 0;
  FillRectLayer(mask, nullptr, kMaskColor);
  StencilClip clip(wipe ? 1 : 0, 1);
  clip.BeginMask(target.device, wipe ? 0 : 1);
  // The wipes follow the offsets; the splits always cover the whole frame.
  const int dx = wipe ? x : 0, dy = wipe ? y : 0;
  for (const RECT& band : TransitionBands(type, target.frameWidth, target.frameHeight, phase)) {
    mask->Draw(mask, target.root, dx + band.left, dy + band.top, band.right - band.left, band.bottom - band.top, 0,
               0, kMaskSize, kMaskSize);
  }
  DestroyLayer(mask);
  clip.EndMask();
  clip.BeginTest();
  DrawSnapshot(target, snapshot);
  clip.EndClip(0);
  return 0;
}

}  // namespace

std::vector<RECT> TransitionBands(int type, int frameWidth, int frameHeight, int phase) {
  std::vector<RECT> bands;
  if (type < 1 || type >= kTransitionTypeCount || phase >= 255 || frameWidth <= 0 || frameHeight <= 0)
    return bands;
  phase = std::max(phase, 0);
  if (type <= 4) {
    AddWipeBands(&bands, type <= 2, type == 1 || type == 3, frameWidth, frameHeight, phase);
  } else {
    AddSplitBands(&bands, type, frameWidth, frameHeight, phase);
  }
  return bands;
}

TransitionTarget CurrentTransitionTarget(int frameWidth, int frameHeight) {
  TransitionTarget target;
  target.root = GetRootLayerInternal();
  target.frameWidth = frameWidth;
  target.frameHeight = frameHeight;
  target.mapped = RECT{0, 0, frameWidth, frameHeight};
  FrameBuffer* frameBuffer = GetActiveFrameBufferInternal();
  if (frameBuffer == nullptr) return target;
  target.mapped = frameBuffer->mappedRect;
  // Only the Direct3D frame buffer has a device with a stencil buffer.
  if (auto* direct3D = dynamic_cast<FrameBufferDirect3D*>(frameBuffer)) target.device = direct3D->Manager()->GetDevice();
  return target;
}

int DrawTransitionEffect(int type, const TransitionTarget& target, Layer* snapshot, int x, int y, int phase) {
  if (type < 0 || type >= kTransitionTypeCount) return 0;
  if (snapshot == nullptr) return 1;
  if (target.root == nullptr) return 0;
  phase = std::clamp(phase, 0, kTransitionPhaseEnd);
  if (type == 0) return TransitionFade(target, snapshot, x, y, phase);
  return TransitionMasked(type, target, snapshot, x, y, phase);
}
