#pragma once
// The keyboard's auto-repeat, as Windows makes it: the last key pressed
// repeats its key-down (previous-state bit set, repeat count 1) while it is
// held, first after the keyboard delay, then at the keyboard rate, on the
// platform clock (the virtual clock in tests). A key going down takes the
// repeat over; its release, the focus leaving (ForgetKeys) and a reset of
// the input state stop it. The repeats are made when the thread of the
// key's window retrieves its messages: one per retrieval, so a retrieval
// that comes late gives one repeat, not a burst of the ones it missed.
//
// Every source of keys (the SDL backend, the headless backend's input
// script, the test API) goes through InputKey, which keeps this
// bookkeeping under the keyboard's lock.
#include <windows.h>

namespace winport {

// Windows' defaults: keyboard delay 1 (500 ms), keyboard speed 31 (about 30
// a second).
constexpr DWORD kKeyRepeatDelayMs = 500;
constexpr DWORD kKeyRepeatIntervalMs = 33;

// Which key repeats and when (no lock of its own: the keyboard's lock
// guards it). Keys are physical keys (VK_LCONTROL, not VK_CONTROL) with
// the InputKey flags they were pressed with.
class KeyRepeat {
 public:
  struct Key {
    int vk = 0;
    unsigned flags = 0;
  };

  // A key went down on `hwnd` (a first press, or again without a release):
  // it repeats from now + the delay. The right Alt pressed just after an
  // AltGr's left Control repeats with it, in pairs, as Windows repeats
  // AltGr.
  void Pressed(HWND hwnd, Key key, DWORD now);
  // A key was released: it stops repeating (the other keys' releases leave
  // the repeat alone).
  void Released(int vk);
  void Stop() { count_ = 0; }

  bool Active() const { return count_ > 0; }
  HWND Window() const { return hwnd_; }

  // The keys due to repeat at `now`, in order, written to `out`; their
  // number (0 when nothing is due). At most one repeat per call: the next
  // is due an interval later, or an interval after `now` when the call
  // came later than that.
  int Due(DWORD now, Key out[2]);

 private:
  HWND hwnd_ = nullptr;
  Key keys_[2];
  int count_ = 0;
  DWORD next_ = 0;
};

// Sends the repeat due for the calling thread's windows, if any (the
// message retrieval of every thread calls it).
void InputRepeatHeldKey();

// While a headless input script plays on the virtual clock its held keys
// repeat as its events fire: made by the thread that moves the clock, at
// each change of the clock, and handled before the clock moves on, so that
// the same script gives the same frames on every run. Message retrieval
// then makes none.
void SetKeyRepeatsFollowClock(bool follow);
// Posts the repeat due now (when the repeats follow the clock); gives the
// window it went to, or null.
HWND InputRepeatHeldKeyOnClock();

}  // namespace winport
