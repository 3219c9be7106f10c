/*
 * Spaces frames evenly by sleeping out what is left of each frame's share of a fixed-point
 * schedule. WaitNextFrame advances the schedule and fills the stamp and idle rings, from which the
 * frame rate and load are computed on request. The shared frame counter tells those readers how
 * much of the rings is valid.
 */
#include "scripter/FramePacer.h"

namespace {

constexpr uint32_t kMsFixed = 65536000u;  // 1000 ms in 16.16 fixed point

}  // namespace

void FramePacer::Restart(unsigned fps) {
  period_ = kMsFixed / fps;
  maxFps_ = static_cast<int32_t>(fps);
  accumulator_ = 0;
  frameCounter_ = 0;
  baseTime_ = timeGetTime();
}

FramePacer::FramePacer() { Restart(30); }

DWORD FramePacer::SetMaxFps(unsigned fps) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (fps == 0) return baseTime_;
  Restart(fps);
  return baseTime_;
}

int FramePacer::MaxFps() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return maxFps_;
}

uint32_t FramePacer::WaitNextFrame() {
  uint32_t sleepMs = 0;
  uint32_t whole = 0;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const uint32_t now = timeGetTime();
    frameStamps_[static_cast<uint32_t>(frameCounter_) % kRingSize] = now;
    // Going from 64 back to 32 keeps the same ring slot (both are 0 modulo 32) and stays at 32 or
    // more, which marks the ring as full.
    if (++frameCounter_ >= 64) frameCounter_ = 32;
    const uint32_t slot = static_cast<uint32_t>(frameCounter_) % kRingSize;
    idleTimes_[slot] = 0;

    // Only the fraction is carried over: at 60 frames a second the period is 1092266, so the first
    // two frames get 16 and 17 ms.
    accumulator_ = (accumulator_ & 0xFFFFu) + period_;
    whole = accumulator_ >> 16;

    const uint32_t elapsed = now - baseTime_;
    if (elapsed < whole) {
      sleepMs = whole - elapsed;
      idleTimes_[slot] = sleepMs;
      // Advancing by the schedule rather than the wake-up time lets the next frame absorb an
      // overlong sleep.
      baseTime_ += whole;
    } else {
      uint32_t lag = elapsed - whole;
      if (lag >= kRestartLagMs) lag = 0;
      baseTime_ = now - lag;
    }
  }
  Sleep(sleepMs);
  return whole;
}

uint32_t FramePacer::GetMeasuredFps() const {
  std::lock_guard<std::mutex> hold(mutex_);
  const int32_t count = frameCounter_;
  if (count < 16) return 0;
  uint32_t span;
  uint32_t intervals;
  if (count < 32) {
    span = frameStamps_[count - 1] - frameStamps_[count - 16];
    intervals = 15;
  } else {
    // In a full ring the slot at count is the oldest stamp, 31 intervals before the newest.
    span = frameStamps_[static_cast<uint32_t>(count - 1) % kRingSize] -
           frameStamps_[static_cast<uint32_t>(count) % kRingSize];
    intervals = 31;
  }
  if (span == 0) return 0;
  return (span / 2 + intervals * 1000u) / span;
}

uint32_t FramePacer::GetCpuLoad() const {
  std::lock_guard<std::mutex> hold(mutex_);
  const int32_t count = frameCounter_;
  if (count < 16) return 0;
  uint64_t idle = 0;
  for (int32_t i = count - 15; i <= count; ++i) idle += idleTimes_[static_cast<uint32_t>(i) % kRingSize];
  // 160 = 16 frames x 1000 ms / 100 %. A frame that slept longer than its
  // nominal period (a rate change, a coarse clock) must not wrap the figure.
  const uint64_t slept = static_cast<uint64_t>(static_cast<uint32_t>(maxFps_)) * idle / 160u;
  return slept >= 100u ? 0u : static_cast<uint32_t>(100u - slept);
}

DWORD FramePacer::BaseTime() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return baseTime_;
}

uint32_t FramePacer::Period() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return period_;
}

int32_t FramePacer::FrameCounter() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return frameCounter_;
}
