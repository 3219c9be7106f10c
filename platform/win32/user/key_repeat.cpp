// The keyboard's auto-repeat bookkeeping (see key_repeat.h).
#include "win32/user/key_repeat.h"

#include <cstdint>

#include "backend/backend.h"

namespace winport {

void KeyRepeat::Pressed(HWND hwnd, Key key, DWORD now) {
  const bool altGrPair = count_ == 1 && hwnd_ == hwnd && (keys_[0].flags & kKeyAltGrControl) &&
                         key.vk == VK_RMENU;
  if (altGrPair) {
    keys_[1] = key;
    count_ = 2;
  } else {
    hwnd_ = hwnd;
    keys_[0] = key;
    count_ = 1;
  }
  next_ = now + kKeyRepeatDelayMs;
}

void KeyRepeat::Released(int vk) {
  for (int i = 0; i < count_; ++i) {
    if (keys_[i].vk == vk) {
      // Releasing either key of an AltGr pair ends the repeat of both.
      count_ = 0;
      return;
    }
  }
}

int KeyRepeat::Due(DWORD now, Key out[2]) {
  // The signed difference keeps the order right when the DWORD clock wraps past zero.
  if (count_ == 0 || static_cast<int32_t>(now - next_) < 0) return 0;
  for (int i = 0; i < count_; ++i) out[i] = keys_[i];
  next_ += kKeyRepeatIntervalMs;
  // Due at 500 and called at 510, the next is 533; called at 600, 533 has already passed, so it
  // becomes 633 and the missed repeats are dropped.
  if (static_cast<int32_t>(next_ - now) <= 0) next_ = now + kKeyRepeatIntervalMs;
  return count_;
}

}  // namespace winport
