#pragma once
// Input as the window thread stores it and as one frame sees it. The stored
// values are written by the input entry points at any time and read once
// per frame by LatchInput; each is accessed whole.
#include <atomic>
#include <cstdint>

struct StoredInput {
  std::atomic<int32_t> buttons{0};
  // Mouse buttons that went down since the last latch, kept even when they
  // came up again before it: a tap between two frames is latched once.
  std::atomic<int32_t> pressed{0};
  std::atomic<int32_t> x{0};
  std::atomic<int32_t> y{0};
  std::atomic<int32_t> wheel{0};
};

struct LatchedInput {
  uint8_t left = 0, right = 0, shift = 0, control = 0, middle = 0;
  int32_t x = 0, y = 0, wheel = 0;
};

// Button mask bits as the engine reports them.
enum : int32_t {
  kButtonLeft = 1 << 0,
  kButtonRight = 1 << 1,
  kButtonShift = 1 << 2,
  kButtonControl = 1 << 3,
  kButtonMiddle = 1 << 4,
};

constexpr int kVirtualKeyReturn = 13;

StoredInput& Stored();
const LatchedInput& Latched();

// A button mask as the engine reports it (press or release): it replaces
// the stored mask, and the mouse buttons it adds are kept for the next latch.
void StoreButtons(int32_t mask);

// The per-frame copy: stored values are kept, so a held button or an Enter
// press stays latched until a new mask arrives or a consumer clears it. A
// button pressed since the last latch is latched too, even when released.
void LatchInput();
// Called by every consumer of a click after acting, so one press acts once.
// It consumes a press kept since the latch too: presses reach the stored
// values from the window thread at any time, and keeping one that came
// between this frame's latch and its clear would make a frame's outcome
// depend on that thread's timing.
void ClearInput();
