// The virtual clock's scheduler: one record per thread that takes part in
// the run or is parked in a wait, and the clock's own thread, which moves
// the clock to the earliest deadline once every counted thread is blocked
// and releases the timed waits one at a time, by deadline and then by rank.
#include "win32/kernel/clock_schedule.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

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
  bool looking = false;  // the clock's thread is in a step (WinportTestClockIdle)
  uint64_t nextRank = 0;
  int starting = 0;  // threads of StartTakingPartThread that have not begun yet
  bool held = false;  // only a test moves the clock (WinportTestHoldClock)
  // A move is in progress: its listeners have not all run, so no wait is
  // let go and no other move begins (ClockMoveBegin).
  bool moving = false;
  std::condition_variable moved;  // a move ended
  std::unordered_map<DWORD, std::shared_ptr<Slot>> slots;
  void (*listeners[kClockListenerCount])() = {};
};

Schedule& S() {
  static auto* s = new Schedule;  // never destroyed: threads use it at exit
  return *s;
}

// The run on the virtual clock ended with the process (ClockEndRun).
std::atomic<bool> g_ended{false};
// Threads that take part and are blocked on a critical section.
std::atomic<int> g_sectionWaiters{0};
std::atomic<void (*)(const char*)> g_hook{nullptr};

// The calling thread is moving the clock (between ClockMoveBegin and
// ClockMoveEnd, or the clock's thread in its own move).
thread_local bool t_inMove = false;
// The calling thread's record went with its end: a destructor that runs
// later must not make it again. A plain flag, readable in any destructor.
thread_local bool t_slotGone = false;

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

// Every counted thread is blocked, and nothing else keeps the clock's
// thread from looking (scheduler lock held).
bool Quiescent(const Schedule& s) {
  if (s.starting > 0 || s.moving || g_ended.load()) return false;
  for (const auto& [thread, slot] : s.slots) {
    if (Counted(*slot) && !Blocked(*slot)) return false;
  }
  return true;
}

// The clock's thread looks again. It was started when the clock was
// switched to virtual (ClockStartThread): nothing is started here, with a
// wait's lock held.
void Poke(Schedule& s) {
  s.poked = true;
  s.poke.notify_one();
}

void PokeIfQuiescent(Schedule& s) {
  if (ClockIsVirtual() && Quiescent(s)) Poke(s);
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

// A move of the clock begins / ends on the calling thread (scheduler lock
// held): the clock's thread lets nothing go and no other move begins in
// between.
void BeginMoveLocked(Schedule& s) {
  s.moving = true;
  t_inMove = true;
}
void EndMoveLocked(Schedule& s) {
  s.moving = false;
  t_inMove = false;
  s.moved.notify_all();
}

void Erase(Schedule& s, const std::shared_ptr<Slot>& slot) {
  auto it = s.slots.find(slot->thread);
  if (it != s.slots.end() && it->second == slot) s.slots.erase(it);
}

// The calling thread's record; it leaves the schedule when the thread ends.
// The end of the process's main thread (its return from main, exit) ends
// the run: the clock's thread must not move the clock, run the listeners or
// let participants go while the process's objects are destroyed.
struct SlotHolder {
  std::shared_ptr<Slot> slot;
  ~SlotHolder() {
    t_slotGone = true;
    if (!slot) return;
    if (slot->thread == static_cast<DWORD>(getpid())) ClockEndRun();
    Schedule& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    Erase(s, slot);
    PokeIfQuiescent(s);
  }
};
thread_local SlotHolder t_slot;

// The calling thread's record, made on first use; null once it went with
// the thread's end.
Slot* Mine() {
  if (t_slotGone) return nullptr;
  if (!t_slot.slot) {
    Schedule& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    t_slot.slot = FindOrMake(s, GetCurrentThreadId());
  }
  return t_slot.slot.get();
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
    // The clock's own move: nothing is let go until its listeners ran.
    const DWORD target = first->start + first->timeout;
    BeginMoveLocked(s);
    hold.unlock();
    ClockStoreForward(target);
    ClockRunHook("move");
    ClockRunListeners();  // may wake threads
    hold.lock();
    EndMoveLocked(s);
    hold.unlock();
    ClockRunAfterMoveListeners();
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
    s.looking = true;
    Step(s, hold);
    s.looking = false;
  }
}

void EndRunAtExit() { ClockEndRun(); }

}  // namespace

// Every ClockCondition, so that a switch to the virtual clock reaches the
// threads waiting on one on the real clock.
class ClockConditions {
 public:
  static ClockConditions& Get() {
    static auto* all = new ClockConditions;  // never destroyed: used at exit
    return *all;
  }
  void Add(ClockCondition* c) {
    std::lock_guard<std::mutex> hold(lock_);
    all_.push_back(c);
  }
  void Remove(ClockCondition* c) {
    std::lock_guard<std::mutex> hold(lock_);
    all_.erase(std::find(all_.begin(), all_.end(), c));
  }
  // Lock order: this list, then a condition's own mutex (never the other
  // way round; a condition's mutex is held only to wait or notify).
  void WakeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    for (ClockCondition* c : all_) {
      std::lock_guard<std::mutex> inner(c->mutex_);
      c->cv_.notify_all();
    }
  }

 private:
  std::mutex lock_;
  std::vector<ClockCondition*> all_;
};

bool ClockTakesPart() {
  Slot* me = Mine();
  return me != nullptr && me->takesPart;
}

bool ClockIsOwnThread() { return t_isClockThread; }

bool ClockThreadTakesPart(DWORD threadId) {
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.slots.find(threadId);
  return it != s.slots.end() && it->second->takesPart;
}

void ClockSetTakesPart(bool takesPart) {
  Slot* me = Mine();
  if (me == nullptr) return;  // the thread is ending
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  me->takesPart = takesPart;
  PokeIfQuiescent(s);
}

void ClockAdoptThread(DWORD threadId) {
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  FindOrMake(s, threadId)->takesPart = true;
}

void ClockBindThread() { Mine(); }

uint64_t ClockRank() {
  Slot* me = Mine();
  return me != nullptr ? me->rank : 0;
}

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
      ClockRunHook("start");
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

bool ClockParks(bool timed) { return ClockIsVirtual() && !g_ended.load() && (timed || ClockTakesPart()); }

bool ClockPark(std::unique_lock<std::mutex>& lock, bool timed, DWORD start, DWORD timeout) {
  Schedule& s = S();
  Slot* me = Mine();
  std::unique_lock<std::mutex> hold(s.lock);
  // A destructor that runs after the thread's record went (a thread-local
  // object destroyed later) and waits: a record for this wait only, which
  // goes when it ends, so no record outlives its thread.
  std::shared_ptr<Slot> temporary;
  if (me == nullptr) {
    temporary = std::make_shared<Slot>();
    temporary->thread = GetCurrentThreadId();
    temporary->rank = ++s.nextRank;
    s.slots[temporary->thread] = temporary;
    me = temporary.get();
  }
  me->parked = true;
  me->woken = false;
  me->released = false;
  me->timed = timed;
  me->start = start;
  me->timeout = timeout;
  PokeIfQuiescent(s);
  lock.unlock();
  me->cv.wait(hold, [&] { return me->woken || me->released || !ClockIsVirtual(); });
  if (g_hook.load() != nullptr) {
    // Still counted as running (woken or let go) while the test holds it.
    hold.unlock();
    ClockRunHook("unpark");
    hold.lock();
  }
  const bool released = me->released;
  me->parked = me->woken = me->released = me->timed = false;
  if (temporary) Erase(s, temporary);
  // A thread that does not take part stops counting here.
  if (!me->takesPart) PokeIfQuiescent(s);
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
  Slot* me = Mine();
  if (me == nullptr) return;
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  me->parked = true;
  me->woken = me->released = me->timed = false;
  me->lockOwner = owner;
  g_sectionWaiters.fetch_add(1);
  // Pairs with the fence in ClockSectionTaken: either the thread taking the
  // section sees this waiter, or this look sees its new owner.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  PokeIfQuiescent(s);
}

void ClockLockWaitEnd() {
  Slot* me = Mine();
  if (me == nullptr) return;
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (me->lockOwner != nullptr) g_sectionWaiters.fetch_sub(1);
  me->parked = false;
  me->lockOwner = nullptr;
}

void ClockSectionTaken() {
  // Nothing to tell on the real clock (the game's own run): no fence on
  // every section taken there. A switch to the virtual clock looks again
  // at its end (ClockMoveEnd), after any section taken before it.
  if (!ClockIsVirtual()) return;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (g_sectionWaiters.load() == 0) return;
  // A waiter that counted as running while the section was being handed
  // over is blocked again now that another thread (perhaps one that does
  // not take part) took it: the clock's thread must hear of it.
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  PokeIfQuiescent(s);
}

bool ClockStartThread() {
  static std::mutex starting;  // one thread starts it
  std::lock_guard<std::mutex> once(starting);
  Schedule& s = S();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.threadRunning) return true;
  }
  try {
    if (ShouldFail("ClockThread")) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread(ClockThreadMain).detach();
  } catch (const std::system_error& e) {
    TellPlayer(std::string("winport: the virtual clock's thread cannot start (") + e.what() +
               "); the clock stays real\n");
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.threadRunning = true;
  }
  // Registered now, after the objects the listeners use were made, so that
  // it runs before they are destroyed at exit.
  std::atexit(EndRunAtExit);
  return true;
}

bool ClockMoveBegin() {
  if (t_inMove) return false;
  Schedule& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  s.moved.wait(hold, [&] { return !s.moving; });
  BeginMoveLocked(s);
  return true;
}

void ClockMoveEnd(bool began) {
  if (!began) return;
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  EndMoveLocked(s);
  PokeIfQuiescent(s);
}

void ClockSwitched(bool virtualNow) {
  if (virtualNow) {
    // A wait that began on the real clock read the clock's kind then: it
    // looks again, and parks if it must.
    WakeRealWaits();
    ClockConditions::Get().WakeAll();
    return;
  }
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  // Back on the real clock: every parked wait carries on in real time.
  for (auto& [thread, slot] : s.slots)
    if (slot->parked && slot->lockOwner == nullptr) slot->cv.notify_one();
}

void ClockEndRun() {
  Schedule& s = S();
  std::unique_lock<std::mutex> hold(s.lock);
  if (g_ended.exchange(true)) return;
  std::fill(std::begin(s.listeners), std::end(s.listeners), nullptr);
  // A move in progress on another thread finishes first: its listeners may
  // be using what is about to go. Bounded, as exit must not hang on it.
  if (!t_inMove) s.moved.wait_for(hold, std::chrono::seconds(10), [&] { return !s.moving; });
}

void ClockSetChangeListener(ClockListener which, void (*listener)()) {
  Schedule& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!g_ended.load()) s.listeners[which] = listener;
}

namespace {
void RunListeners(int first, int last) {
  void (*listeners[kClockListenerCount])();
  {
    Schedule& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    std::copy(std::begin(s.listeners), std::end(s.listeners), listeners);
  }
  for (int i = first; i <= last; ++i)
    if (listeners[i] != nullptr) listeners[i]();
}
}  // namespace

void ClockRunListeners() { RunListeners(kClockListenerAudio, kClockListenerInput); }
void ClockRunAfterMoveListeners() { RunListeners(kClockListenerAfterMove, kClockListenerAfterMove); }

void ClockRunHook(const char* point) {
  if (auto* hook = g_hook.load()) hook(point);
}

// ---- ClockCondition ----
ClockCondition::ClockCondition() { ClockConditions::Get().Add(this); }
ClockCondition::~ClockCondition() { ClockConditions::Get().Remove(this); }

void ClockCondition::Wait(std::unique_lock<std::mutex>& lock) {
  if (!ClockParks(false)) {
    // Taken before `lock` goes, and by every notification and the switch
    // to the virtual clock: none of them can slip in before the wait.
    std::unique_lock<std::mutex> inner(mutex_);
    if (ClockParks(false)) return;  // switched meanwhile: the caller looks again
    lock.unlock();
    cv_.wait(inner);
    inner.unlock();
    lock.lock();
    return;
  }
  const DWORD me = GetCurrentThreadId();
  parked_.push_back(me);
  ClockPark(lock, false);
  parked_.erase(std::find(parked_.begin(), parked_.end(), me));
}

void ClockCondition::NotifyAll() {
  {
    std::lock_guard<std::mutex> inner(mutex_);
    cv_.notify_all();
  }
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

void WinportTestSetClockHook(void (*hook)(const char* point)) { g_hook.store(hook); }

bool WinportTestClockIdle() {
  Schedule& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return !s.poked && !s.looking;
}

bool WinportTestClockBlocked(DWORD threadId) {
  Schedule& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  auto it = s.slots.find(threadId);
  return it != s.slots.end() && Counted(*it->second) && Blocked(*it->second);
}
