// Screen transitions: the exports, which only set state, and the step and
// snapshot capture the frame loop runs.
#include <algorithm>

#include <windows.h>

#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "scripter/TransitionEffects.h"
#include "scripter/TransitionHooks.h"
#include "scripter/TransitionState.h"

TransitionState& TheTransition() {
  static TransitionState state;
  return state;
}

int32_t TransitionPhaseAfter(uint32_t elapsed, uint32_t duration) {
  if (duration == 0) duration = 1;
  if (elapsed >= duration) return kTransitionPhaseEnd;
  return static_cast<int32_t>((uint64_t(elapsed) << 8) / duration);
}

namespace {

void EndRunningTransition(TransitionState& s) {
  s.active = 0;
  s.snapshotHeld = 0;
  s.done = 1;
  if (s.snapshot != nullptr) {
    DestroyLayer(s.snapshot);
    s.snapshot = nullptr;
  }
}

}  // namespace

bool TransitionActive() { return TheTransition().active != 0; }

void TransitionStep(int frameWidth, int frameHeight) {
  TransitionState& s = TheTransition();
  if (s.active == 0) return;
  if (s.snapshotHeld != 0) {
    // The time that passed is the unsigned difference of two readings, so
    // neither a clock that wraps nor a start near the end of its range ends
    // the transition early.
    const uint32_t elapsed = timeGetTime() - s.start;
    s.phase = TransitionPhaseAfter(elapsed, s.duration);
    if (elapsed > s.duration) {
      s.done = 1;
      s.phase = kTransitionPhaseEnd;
    }
    if (s.snapshot != nullptr && s.type >= 0 && s.type < kTransitionTypeCount) {
      DrawTransitionEffect(s.type, CurrentTransitionTarget(frameWidth, frameHeight), s.snapshot, 0, 0, s.phase);
    }
  }
  // A transition cut short by EndTransition is drawn once more, at its
  // current phase, in the frame in which it ends.
  if (s.done != 0) EndRunningTransition(s);
}

void CaptureTransitionSnapshot(int frameWidth, int frameHeight) {
  TransitionState& s = TheTransition();
  if (s.active == 0 || s.snapshotHeld != 0) return;
  // The back buffer now holds the frame just finished, composed before the
  // script's update of this frame changed the scene.
  s.snapshot = CreateLayer(nullptr, 0, 0, frameWidth, frameHeight);
  if (s.snapshot != nullptr && s.snapshot->Invoke != nullptr) {
    s.snapshot->Invoke(s.snapshot, u"SetSurfaceType", SurfaceBackBufferCopy, 0);
  }
  s.snapshotHeld = 1;
  s.start = timeGetTime();
}

void ReleaseTransitionSnapshot() {
  TransitionState& s = TheTransition();
  EndRunningTransition(s);
  s.frameImageRequested = 0;
}

// ---------------------------------------------------------------------------
// Exports

VELMORIA_API void SetTransitionType(int type) {
  TransitionState& s = TheTransition();
  // It may still change after BeginTransition, until the snapshot is taken.
  if (s.snapshotHeld == 0) s.type = type;
}

VELMORIA_API int GetTransitionPhase() {
  const TransitionState& s = TheTransition();
  return s.snapshotHeld != 0 ? s.phase : -1;
}

VELMORIA_API void BeginTransition(int durationMs) {
  TransitionState& s = TheTransition();
  if (s.active != 0) return;
  s.active = 1;
  s.snapshotHeld = 0;
  s.phase = 0;
  s.done = 0;
  // A negative duration would be read as some 49 days: it is taken, as 0
  // is, for the shortest transition.
  s.duration = static_cast<uint32_t>(std::max(durationMs, 1));
}

VELMORIA_API void EndTransition() {
  TransitionState& s = TheTransition();
  if (s.active != 0 && s.snapshotHeld != 0) s.done = 1;
}

VELMORIA_API int WaitTransition() { return TheTransition().done; }

VELMORIA_API void GetFrameImage() { TheTransition().frameImageRequested = 1; }
