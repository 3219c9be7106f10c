#pragma once
// The transition state shared by the exports and the frame loop's
// operations. All of it is used on the scripter thread (the exports are
// called by the script module inside UpdateFrame), so the values are plain.
#include <cstdint>

#include <velmoria/Layer.h>

struct TransitionState {
  int32_t type = 256;            // effect of the next transition; outside 0..8 nothing is drawn
  uint8_t active = 0;            // begun and not ended
  uint8_t snapshotHeld = 0;      // the snapshot is taken and the clock runs
  uint8_t done = 1;              // 0 from BeginTransition until the time has run or it was ended
  uint32_t start = 0;            // timeGetTime() when the snapshot was taken
  uint32_t duration = 1;         // milliseconds, at least 1
  int32_t phase = 0;             // 0..256 while the snapshot is held
  uint8_t frameImageRequested = 0;
  Layer* snapshot = nullptr;     // the back buffer as it was when the snapshot was taken
};

// The one transition state of the engine.
TransitionState& TheTransition();

// The phase (0..256) after `elapsed` milliseconds of `duration`; the
// difference of two clock readings is taken unsigned, so a clock that
// wrapped between them still gives the time that passed.
int32_t TransitionPhaseAfter(uint32_t elapsed, uint32_t duration);
