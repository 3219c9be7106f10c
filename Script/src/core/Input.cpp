#include "core/Input.h"

namespace {
StoredInput stored;
LatchedInput latched;
}  // namespace

StoredInput& Stored() { return stored; }
const LatchedInput& Latched() { return latched; }

void StoreButtons(int32_t mask) {
  const int32_t before = stored.buttons.exchange(mask, std::memory_order_relaxed);
  // Only the buttons are clicks. Shift and Control are states: a held key
  // reports them again at every repeat, and a repeat that came just before
  // the key went up must not keep Control latched for one more frame.
  constexpr int32_t kClickButtons = kButtonLeft | kButtonRight | kButtonMiddle;
  const int32_t pressed = mask & ~before & kClickButtons;
  if (pressed != 0) stored.pressed.fetch_or(pressed, std::memory_order_relaxed);
}

void LatchInput() {
  const int32_t mask =
      stored.buttons.load(std::memory_order_relaxed) | stored.pressed.exchange(0, std::memory_order_relaxed);
  latched.left = (mask & kButtonLeft) ? 1 : 0;
  latched.right = (mask & kButtonRight) ? 1 : 0;
  latched.shift = (mask & kButtonShift) ? 1 : 0;
  latched.control = (mask & kButtonControl) ? 1 : 0;
  latched.middle = (mask & kButtonMiddle) ? 1 : 0;
  latched.x = stored.x.load(std::memory_order_relaxed);
  latched.y = stored.y.load(std::memory_order_relaxed);
  latched.wheel = stored.wheel.load(std::memory_order_relaxed);
}

void ClearInput() {
  latched.left = latched.right = latched.middle = 0;
  latched.wheel = 0;
  stored.buttons.store(0, std::memory_order_relaxed);
  stored.pressed.store(0, std::memory_order_relaxed);
  stored.wheel.store(0, std::memory_order_relaxed);
}
