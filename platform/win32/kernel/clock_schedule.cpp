// The virtual clock's scheduler: one record per thread that takes part in
// the run or is parked in a wait, and the clock's own thread, which moves
// the clock to the earliest deadline once every counted thread is blocked
// and releases the timed waits one at a time, by deadline and then by rank.
#include "win32/kernel/clock_schedule.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "win32/internal.h"
#include "winport/test_core.h"

namespace winport {
namespace {

struct Slot {
  DWORD thread = 0;
  uint64_t rank = 0;        // the order among threads due at the same time
  bool takesPart = false;   // counted even while it runs
  bool parked = false;      // in ClockPark (or blocked on a critical section)
  bool woken = false;       // named by ClockWake since it parked
  bool released = false;    // its deadline came and it was let go
  bool timed = false;
  DWORD start = 0;
  DWORD timeout = 0;
  const DWORD* lockOwner = nullptr;  // blocked on the critical section owned by *lockOwner
  std::condition_variable cv;
};

struct Schedule {
  std::mutex lock;
  std::condition_variable poke;  // the clock's thread looks again
  bool poked = false;
  bool threadRunning = false;
  uint64_t nextRank = 0;
  int starting = 0;  // threads of StartTakingPartThread that have not begun yet
  bool held = false;  // only a test moves the clock (WinportTestHoldClock)
  std::unordered_map<DWORD, std::shared_ptr<Slot>> slots;
  void (*listeners[kClockListenerCount])() = {};
};

Schedule& S() {
  static auto* s = new Schedule;  // never destroyed: threads use it at exit
  return *s;
}

// Counted threads: those that take part, and the others while parked.
bool Counted(const Slot& slot) { return slot.takesPart || slot.parked; }

bool Blocked(const Slot& slot) {
  if (!slot.parked || slot.woken || slot.released) return false;
  if (slot.lockOwner != nullptr) {
    // A critical section being handed over (no owner yet, or the new owner
    // not yet back from its wait) is a thread about to run.
    const DWORD owner = __atomic_load_n(slot.lockOwner, __ATOMIC_ACQUIRE);
    if (owner == 0 || owner == slot.thread) return false;
  }
  return true;
}

// Every counted thread is blocked (scheduler lock held).
bool Quiescent(const Schedule& s) {
  if (s.starting > 0) return false;
  for (const auto& [thread, slot] : s.slots) {
    if (Counted(*slot) && !Blocked(*slot)) return false;
  }
  return true;
}

void ClockThreadMain();

void Poke(Schedule& s) {
  s.poked = true;
  if (!s.threadRunning) {
    s.threadRunning = true;
    std::thread(ClockThreadMain).detach();
  }
  s.poke.notify_one();
}

void PokeIfQuiescent(Schedule& s) {
  if (Quiescent(s)) Poke(s);
}

std::shared_ptr<Slot> FindOrMake(Schedule& s, DWORD thread) {
  auto& slot = s.slots[thread];
  if (!slot) {
    slot = std::make_shared<Slot>();
    slot->thread = thread;
    slot->rank = ++s.nextRank;
  }
  return slot;
}

// The calling thread's record; it leaves the schedule when the thread ends.
struct SlotHolder {
  std::shared_ptr<Slot> slot;
  ~SlotHolder() {
    if (!slot) return;
    Schedule& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.slots.find(slot->thread);
    if (it != s.slots.end() && it->second == slot) s.slots.erase(it);
    PokeIfQuiescent(s);
  }
};
thread_local SlotHolder t_slot;

Slot& Mine() {
  if (!t_slot.slot) {
    Schedule& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    t_slot.slot = FindOrMake(s, GetCurrentThreadId());
  }
  return *t_slot.slot;
}

// One look: releases the first due wait, or moves the clock to the
// earliest deadline and looks again (scheduler lock held by `hold`).
void Step(Schedule& s, std::unique_lock<std::mutex>& hold) {
  while (ClockIsVirtual() && Quiescent(s)) {
    Slot* first = nullptr;
    int64_t firstLeft = 0;
    const DWORD now = ClockNow();
    for (const auto& [thread, slot] : s.slots) {
      if (!slot->parked || !slot->timed) continue;
      const int64_t left = int64_t(slot->timeout) - int64_t(DWORD(now - slot->start));
      if (first == nullptr || left < firstLeft || (left == firstLeft && slot->rank < first->rank)) {
        first = slot.get();
        firstLeft = left;
      }
    }
    if (first == nullptr) return;  // nothing on the clock: only a signal ends this
    if (firstLeft <= 0) {
      first->released = true;
      first->cv.notify_one();
      return;
    }
    if (s.held) return;  // the test moves the clock
    const DWORD target = first->start + first->timeout;
    hold.unlock();
    ClockMoveForwardTo(target);  // runs the listeners, which may wake threads
    hold.lock();
  }
}

thread_local bool t_isClockThread = false;

void ClockThreadMain() {
  t_isClockThread = true;
  Schedule& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  for (;;) {
    s.poke.wait(hold, [&] { return s.poked; });
    s.poked = false;
    Step(s, hold);
  }
}

}  // namespace

bool ClockTakesPart() { return Mine().takesPart; }

bool ClockIsOwnThread() { return t_isClockThread; }

bool ClockThreadTakesPart(DWORD threadId) {
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.slots.find(threadId);
  return it != s.slots.end() && it->second->takesPart;
}

void ClockSetTakesPart(bool takesPart) {
  Slot& me = Mine();
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  me.takesPart = takesPart;
  PokeIfQuiescent(s);
}

void ClockAdoptThread(DWORD threadId) {
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  FindOrMake(s, threadId)->takesPart = true;
}

void ClockBindThread() { Mine(); }

std::thread StartTakingPartThread(std::function<void()> body) {
  Schedule& s = S();
  uint64_t rank;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    rank = ++s.nextRank;
    ++s.starting;
  }
  auto begin = [rank] {
    Schedule& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    auto slot = FindOrMake(s, GetCurrentThreadId());
    slot->rank = rank;
    slot->takesPart = true;
    --s.starting;
    t_slot.slot = slot;
  };
  try {
    return std::thread([begin, body = std::move(body)] {
      begin();
      body();
    });
  } catch (...) {
    std::lock_guard<std::mutex> hold(s.lock);
    --s.starting;
    PokeIfQuiescent(s);
    throw;
  }
}

bool ClockParks(bool timed) { return ClockIsVirtual() && (timed || ClockTakesPart()); }

bool ClockPark(std::unique_lock<std::mutex>& lock, bool timed, DWORD start, DWORD timeout) {
  Slot& me = Mine();
  Schedule& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  me.parked = true;
  me.woken = false;
  me.released = false;
  me.timed = timed;
  me.start = start;
  me.timeout = timeout;
  PokeIfQuiescent(s);
  lock.unlock();
  me.cv.wait(hold, [&] { return me.woken || me.released || !ClockIsVirtual(); });
  const bool released = me.released;
  me.parked = me.woken = me.released = me.timed = false;
  // A thread that does not take part stops counting here.
  if (!me.takesPart) PokeIfQuiescent(s);
  hold.unlock();
  lock.lock();
  return released;
}

void ClockWake(DWORD threadId) {
  if (!ClockIsVirtual()) return;  // nothing is parked on the real clock
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.slots.find(threadId);
  if (it == s.slots.end()) return;
  Slot& slot = *it->second;
  // A thread blocked on a critical section runs only once it holds it.
  if (!slot.parked || slot.lockOwner != nullptr || slot.woken || slot.released) return;
  slot.woken = true;
  slot.cv.notify_one();
}

void ClockLockWaitBegin(const DWORD* owner) {
  Slot& me = Mine();
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  me.parked = true;
  me.woken = me.released = me.timed = false;
  me.lockOwner = owner;
  PokeIfQuiescent(s);
}

void ClockLockWaitEnd() {
  Slot& me = Mine();
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  me.parked = false;
  me.lockOwner = nullptr;
}

void ClockScheduleChanged(bool virtualNow) {
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!virtualNow) {
    // Back on the real clock: every parked wait carries on in real time.
    for (auto& [thread, slot] : s.slots)
      if (slot->parked && slot->lockOwner == nullptr) slot->cv.notify_one();
    return;
  }
  PokeIfQuiescent(s);
}

void ClockSetChangeListener(ClockListener which, void (*listener)()) {
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.listeners[which] = listener;
}

void ClockRunListeners() {
  void (*listeners[kClockListenerCount])();
  {
    Schedule& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    std::copy(std::begin(s.listeners), std::end(s.listeners), listeners);
  }
  for (auto* listener : listeners)
    if (listener != nullptr) listener();
}

// ---- ClockCondition ----
void ClockCondition::Wait(std::unique_lock<std::mutex>& lock) {
  if (!ClockParks(false)) {
    cv_.wait(lock);
    return;
  }
  const DWORD me = GetCurrentThreadId();
  parked_.push_back(me);
  ClockPark(lock, false);
  parked_.erase(std::find(parked_.begin(), parked_.end(), me));
}

void ClockCondition::NotifyAll() {
  cv_.notify_all();
  for (DWORD thread : parked_) ClockWake(thread);
}

}  // namespace winport

using namespace winport;

void WinportTestClockTakePart(bool takesPart) { ClockSetTakesPart(takesPart); }

void WinportTestHoldClock(bool hold) {
  Schedule& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  s.held = hold;
  PokeIfQuiescent(s);
}
