#pragma once
// Frame pacing for the scripter thread: a 16.16 fixed-point frame period in
// milliseconds, so that rates that do not divide 1000 keep their exact
// average, with rings of frame stamps and idle times for the measured frame
// rate and load figure of the debug overlay.
#include <cstdint>
#include <mutex>

#include <windows.h>

class FramePacer {
 public:
  static constexpr uint32_t kRingSize = 32;
  // A schedule this many milliseconds behind (or more) starts afresh.
  static constexpr uint32_t kRestartLagMs = 250;

  // Paced at 30 frames a second, base time taken now.
  FramePacer();

  // Sets the rate and restarts the schedule and the measurement; returns the
  // new base time. A rate of 0 has no period: it is refused, the current
  // rate stays and the current base time is returned.
  DWORD SetMaxFps(unsigned fps);
  int MaxFps() const;

  // Ends a frame: stamps it, then sleeps until the next frame time. Returns
  // the frame length in whole milliseconds this frame was given.
  uint32_t WaitNextFrame();

  // Frames a second over the last 16 or 32 frames, rounded; 0 while fewer
  // than 16 frames were measured.
  uint32_t GetMeasuredFps() const;
  // Share of the frame time not slept over the last 16 frames, in percent
  // (0 to 100); 0 while fewer than 16 frames were measured.
  uint32_t GetCpuLoad() const;

  // For inspection.
  DWORD BaseTime() const;
  uint32_t Period() const;
  int32_t FrameCounter() const;

 private:
  // Paces at fps (not 0) from now on, the measurement started afresh.
  void Restart(unsigned fps);

  // The window thread changes the rate while the scripter thread paces, so
  // every field is read and written under this lock (never held while
  // sleeping).
  mutable std::mutex mutex_;
  int32_t maxFps_ = 30;
  uint32_t baseTime_ = 0;
  uint32_t frameStamps_[kRingSize] = {};
  uint32_t idleTimes_[kRingSize] = {};
  uint32_t period_ = 0;
  uint32_t accumulator_ = 0;
  int32_t frameCounter_ = 0;
};
