// Per-thread message queues: posting, sending across threads, retrieval,
// dispatch, translation of keys into characters, and the key state seen by
// each thread.
#include <atomic>
#include <chrono>
#include <cstring>

#include "win32/internal.h"
#include "win32/kernel/clock_schedule.h"
#include "win32/user/key_repeat.h"
#include "win32/user/user_internal.h"
#include "winport/test_core.h"
#include "winport/test_send.h"

namespace winport {
namespace {

// How long a send on the real clock waits for its answer (real time).
constexpr DWORD kSendBoundMs = 10000;
std::atomic<DWORD> g_sendBoundMs{kSendBoundMs};
// Test seam (winport/test_send.h): runs in each turn of a send's wait.
std::atomic<void (*)()> g_sendWaitHook{nullptr};

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  bool failed = false;   // done without an answer: the window's thread ended
  bool waiting = false;  // a sender blocks on it
  std::shared_ptr<struct ThreadQueue> sender;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::mutex lock;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  // Counts what was added (posted, sent, quit): a retrieval that found
  // nothing to take waits for it to change.
  uint64_t additions = 0;
  // `additions` when a retrieval last found nothing to take: WaitMessage
  // waits for more than that.
  uint64_t looked = 0;
  BYTE keys[256] = {};
  DWORD lastMessageTime = 0;
};

std::mutex g_queuesLock;
std::map<DWORD, std::shared_ptr<ThreadQueue>>& Queues() {
  static auto* q = new std::map<DWORD, std::shared_ptr<ThreadQueue>>;
  return *q;
}

void FailPendingSends(ThreadQueue& q) {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> lock(q.lock);
    pending.swap(q.sent);
  }
  for (auto& s : pending) {
    if (!s->sender) continue;
    std::lock_guard<std::mutex> lock(s->sender->lock);
    s->done = true;
    s->failed = true;
    s->sender->cv.notify_all();
    ClockWake(s->sender->thread);
  }
}

// Marks the thread's queue dead when the thread ends, so that senders
// waiting on it return.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueOwner() {
    if (!queue) return;
    {
      std::lock_guard<std::mutex> lock(queue->lock);
      queue->alive = false;
    }
    FailPendingSends(*queue);
    std::lock_guard<std::mutex> lock(g_queuesLock);
    auto& qs = Queues();
    auto it = qs.find(queue->thread);
    if (it != qs.end() && it->second == queue) qs.erase(it);
  }
};
thread_local QueueOwner t_queue;

std::shared_ptr<ThreadQueue> MyQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(g_queuesLock);
    Queues()[q->thread] = q;
    t_queue.queue = q;
  }
  return t_queue.queue;
}

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
  if (thread == GetCurrentThreadId()) return MyQueue();
  std::lock_guard<std::mutex> lock(g_queuesLock);
  auto it = Queues().find(thread);
  return it == Queues().end() ? nullptr : it->second;
}

DWORD WindowThread(HWND hwnd) {
  auto w = LookupWindow(hwnd);
  return w ? w->thread : 0;
}

// Handles the sent messages waiting for this thread; true when any ran.
bool ProcessSent(ThreadQueue& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> lock(q.lock);
      if (q.sent.empty()) break;
      s = q.sent.front();
      q.sent.pop_front();
    }
    any = true;
    LRESULT r = CallProc(s->hwnd, s->msg, s->wParam, s->lParam);
    if (s->sender) {
      std::lock_guard<std::mutex> lock(s->sender->lock);
      s->result = r;
      s->done = true;
      s->sender->cv.notify_all();
      ClockWake(s->sender->thread);
    }
  }
  return any;
}

bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter) {
    return false;
  }
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

void UpdateKeyState(ThreadQueue& q, const MSG& m) {
  auto press = [&](int vk) {
    if (!(q.keys[vk] & 0x80)) q.keys[vk] ^= 0x01;
    q.keys[vk] |= 0x80;
  };
  auto release = [&](int vk) { q.keys[vk] &= ~0x80; };
  // Shift, Control and Alt: the scan code tells the side; the side-less key
  // is down while either side is.
  auto side = [&](int vk) {
    const bool ext = (m.lParam >> 24) & 1;
    switch (vk) {
      case VK_SHIFT: return ((m.lParam >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT;
      case VK_CONTROL: return ext ? VK_RCONTROL : VK_LCONTROL;
      case VK_MENU: return ext ? VK_RMENU : VK_LMENU;
    }
    return 0;
  };
  auto key = [&](bool down) {
    if (m.wParam >= 256) return;
    const int vk = static_cast<int>(m.wParam);
    const int s = side(vk);
    if (!s) {
      down ? press(vk) : release(vk);
      return;
    }
    down ? press(s) : release(s);
    const int other = s == VK_LSHIFT ? VK_RSHIFT : s == VK_RSHIFT ? VK_LSHIFT : s == VK_LCONTROL ? VK_RCONTROL
                    : s == VK_RCONTROL ? VK_LCONTROL : s == VK_LMENU ? VK_RMENU : VK_LMENU;
    if (down || (q.keys[other] & 0x80)) press(vk);
    else release(vk);
  };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      key(true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      key(false);
      break;
    default:
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
        WORD mask = LOWORD(m.wParam);
        const struct {
          WORD mk;
          int vk;
        } map[] = {{MK_LBUTTON, VK_LBUTTON},
                   {MK_RBUTTON, VK_RBUTTON},
                   {MK_MBUTTON, VK_MBUTTON},
                   {MK_XBUTTON1, VK_XBUTTON1},
                   {MK_XBUTTON2, VK_XBUTTON2}};
        for (auto& e : map) {
          if (mask & e.mk) press(e.vk);
          else release(e.vk);
        }
      }
      break;
  }
}

// Takes the first matching message; false when none.
bool TakeMessage(ThreadQueue& q, LPMSG out, HWND filter, UINT min, UINT max, bool remove) {
  std::lock_guard<std::mutex> lock(q.lock);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, filter, min, max)) continue;
    *out = *it;
    if (remove) {
      q.posted.erase(it);
      UpdateKeyState(q, *out);
    }
    q.lastMessageTime = out->time;
    return true;
  }
  if (q.quit && (filter == nullptr || filter == reinterpret_cast<HWND>(-1)) &&
      ((min == 0 && max == 0) || (WM_QUIT >= min && WM_QUIT <= max))) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(q.quitCode);
    out->time = ClockNow();
    out->pt = CursorPosition();
    if (remove) q.quit = false;
    return true;
  }
  return false;
}

bool CheckFilter(HWND filter) {
  if (!filter || filter == reinterpret_cast<HWND>(-1)) return true;
  auto w = LookupWindow(filter);
  return w && w->thread == GetCurrentThreadId();
}

void WakeThread(ThreadQueue& q) {
  q.cv.notify_all();
  ClockWake(q.thread);
  if (Backend* b = BackendIfStarted()) b->Wake();
}

}  // namespace

void EnsureThreadQueue() { MyQueue(); }

bool PostToThread(DWORD thread, const MSG& msg, bool front) {
  auto q = QueueOf(thread);
  if (!q) return false;
  {
    std::lock_guard<std::mutex> lock(q->lock);
    if (!q->alive) return false;
    if (front) q->posted.push_front(msg);
    else q->posted.push_back(msg);
    ++q->additions;
  }
  WakeThread(*q);
  return true;
}

bool SendAsync(DWORD thread, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto q = QueueOf(thread);
  if (!q) return false;
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  {
    std::lock_guard<std::mutex> lock(q->lock);
    if (!q->alive) return false;
    q->sent.push_back(s);
    ++q->additions;
  }
  WakeThread(*q);
  return true;
}

void ResetQueues() {
  g_sendWaitHook.store(nullptr);
  g_sendBoundMs.store(kSendBoundMs);
  std::vector<std::shared_ptr<ThreadQueue>> all;
  {
    std::lock_guard<std::mutex> lock(g_queuesLock);
    for (auto& [k, q] : Queues()) all.push_back(q);
  }
  for (auto& q : all) {
    FailPendingSends(*q);
    std::lock_guard<std::mutex> lock(q->lock);
    q->posted.clear();
    q->quit = false;
    q->quitCode = 0;
    std::memset(q->keys, 0, sizeof q->keys);
  }
}

void ResetKeyStates() {
  auto q = MyQueue();
  std::lock_guard<std::mutex> lock(q->lock);
  std::memset(q->keys, 0, sizeof q->keys);
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = ClockNow();
  m.pt = CursorPosition();
  return m;
}

}  // namespace winport

using namespace winport;

BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD thread;
  if (!hwnd) {
    thread = GetCurrentThreadId();
  } else {
    thread = WindowThread(hwnd);
    if (!thread) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  if (!PostToThread(thread, MakeMsg(hwnd, msg, wParam, lParam))) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> q;
  if (thread == GetCurrentThreadId()) {
    q = MyQueue();
  } else {
    std::lock_guard<std::mutex> lock(g_queuesLock);
    auto it = Queues().find(thread);
    if (it != Queues().end()) q = it->second;
  }
  if (!q || !PostToThread(thread, MakeMsg(nullptr, msg, wParam, lParam))) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

// Waits for the answer in turns. Everything that ends the wait (the answer,
// a message sent to this thread, the window's thread ending) changes under
// this thread's queue lock before the thread is woken, so the last look of
// each turn is made under that lock and held until the thread blocks: a
// change made before that look is seen by it, one made after it wakes the
// blocked thread. Nothing may let the lock go between the two.
//
// What bounds the wait: the answer; the window's thread ending (0,
// ERROR_INVALID_WINDOW_HANDLE); the window destroyed (the same, seen at the
// next look; a sender blocked on the virtual clock is instead answered 0
// when the window's thread next takes its messages). On the real clock also
// ten seconds of real time (0, ERROR_TIMEOUT). On the virtual clock nothing
// else, as on Windows, which has no bound: a bound in real time would make
// the outcome of a run depend on the machine's speed, and one in virtual
// time would run out whenever every thread taking part is blocked, which
// says nothing of a window thread that does not take part and answers in
// real time.
//
// `boundOnEitherClock`, when not zero, bounds the wait in real time on
// either clock instead (the input script's settling, SendWithin).
//
// True, with the answer in `*result`, when the message was answered; false
// (`*result` 0) with the last error set when not.
static bool SendAndWait(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD boundOnEitherClock,
                        LRESULT* result) {
  *result = 0;
  DWORD thread = WindowThread(hwnd);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (thread == GetCurrentThreadId()) {
    *result = CallProc(hwnd, msg, wParam, lParam);
    return true;
  }
  auto target = QueueOf(thread);
  auto me = MyQueue();
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  s->waiting = true;
  s->sender = me;
  {
    std::lock_guard<std::mutex> lock(target->lock);
    if (!target->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    target->sent.push_back(s);
    ++target->additions;
  }
  WakeThread(*target);
  // The real-time bound counts from the first turn that is bounded.
  bool bounded = false;
  std::chrono::steady_clock::time_point end;
  for (;;) {
    // Messages sent to this thread meanwhile are handled, so that two
    // threads sending to each other do not deadlock.
    ProcessSent(*me);
    bool targetAlive;
    {
      // Never two queue locks at once: the target's state is read before
      // this thread's lock is taken.
      std::lock_guard<std::mutex> tl(target->lock);
      targetAlive = target->alive;
    }
    const bool windowAlive = IsWindow(hwnd);
    if (auto* hook = g_sendWaitHook.load()) hook();
    std::unique_lock<std::mutex> lock(me->lock);
    if (s->done) {
      if (s->failed) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
      }
      *result = s->result;
      return true;
    }
    if (!me->sent.empty()) continue;
    if (!targetAlive || !windowAlive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (boundOnEitherClock == 0 && ClockIsVirtual()) {
      bounded = false;
    } else if (!bounded) {
      bounded = true;
      const DWORD boundMs = boundOnEitherClock != 0 ? boundOnEitherClock : g_sendBoundMs.load();
      end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    } else if (std::chrono::steady_clock::now() >= end) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    if (ClockParks(false) && !bounded) {
      // On the virtual clock a sender that takes part is blocked until
      // something ends the wait (the answer, or a message sent to it).
      ClockPark(lock, false);
    } else {
      // A look every 50 ms for a destroyed window (and, on the real clock,
      // the bound).
      me->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
}

LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  SendAndWait(hwnd, msg, wParam, lParam, 0, &result);
  return result;
}

bool winport::SendWithin(HWND hwnd, UINT msg, DWORD realMs) {
  LRESULT result;
  return SendAndWait(hwnd, msg, 0, 0, realMs == 0 ? 1 : realMs, &result);
}

static BOOL Retrieve(LPMSG out, HWND filter, UINT min, UINT max, UINT remove, bool block) {
  auto q = MyQueue();
  Backend& backend = GetBackend();
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(q->lock);
      seen = q->additions;
    }
    ProcessSent(*q);
    if (backend.IsEventThread()) backend.PumpEvents();
    InputRepeatHeldKey();
    ProcessSent(*q);
    if (TakeMessage(*q, out, filter, min, max, (remove & PM_REMOVE) != 0)) return TRUE;
    {
      std::lock_guard<std::mutex> lock(q->lock);
      q->looked = seen;
    }
    if (!block) return FALSE;
    if (backend.IsEventThread()) {
      backend.WaitEvents(10);
    } else {
      // Messages the filter passes over stay queued: wait for something
      // new rather than looking at them again and again.
      std::unique_lock<std::mutex> lock(q->lock);
      if (ClockParks(false)) {
        // Blocked until something is posted or sent (WakeThread).
        if (q->additions == seen) ClockPark(lock, false);
      } else {
        q->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return q->additions != seen; });
      }
    }
  }
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT min, UINT max) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!CheckFilter(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  Retrieve(msg, hwnd, min, max, PM_REMOVE, true);
  return msg->message == WM_QUIT ? 0 : 1;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!CheckFilter(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Retrieve(msg, hwnd, min, max, remove, false);
}

// Returns once something was queued since a retrieval last found nothing
// to take: messages that a filtered PeekMessageW passed over do not end the
// wait, or a loop of the two would never sleep.
BOOL WINAPI WaitMessage(void) {
  auto q = MyQueue();
  Backend& backend = GetBackend();
  ProcessSent(*q);
  if (backend.IsEventThread()) {
    backend.PumpEvents();
    {
      std::lock_guard<std::mutex> lock(q->lock);
      if (q->additions != q->looked) return TRUE;
    }
    backend.WaitEvents(10);
    return TRUE;
  }
  std::unique_lock<std::mutex> lock(q->lock);
  auto arrived = [&] { return q->additions != q->looked || !q->sent.empty(); };
  if (ClockParks(false)) {
    while (!arrived()) ClockPark(lock, false);
  } else {
    q->cv.wait_for(lock, std::chrono::milliseconds(100), arrived);
  }
  return TRUE;
}

DWORD WINAPI GetMessageTime(void) {
  auto q = MyQueue();
  std::lock_guard<std::mutex> lock(q->lock);
  return q->lastMessageTime;
}

void WINAPI PostQuitMessage(int code) {
  auto q = MyQueue();
  {
    std::lock_guard<std::mutex> lock(q->lock);
    q->quit = true;
    q->quitCode = code;
    ++q->additions;
  }
  WakeThread(*q);
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  auto w = LookupWindow(msg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The character a key types on a US layout, 0 for none.
static WCHAR KeyChar(WPARAM vk, bool shift, bool caps) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<WCHAR>((shift != caps) ? vk : vk + 32);
  if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    return shift ? static_cast<WCHAR>(shifted[vk - '0']) : static_cast<WCHAR>(vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<WCHAR>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_TAB: return u'\t';
    case VK_BACK: return 8;
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return u'*';
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_DECIMAL: return u'.';
    case VK_DIVIDE: return u'/';
    case VK_OEM_1: return shift ? u':' : u';';
    case VK_OEM_PLUS: return shift ? u'+' : u'=';
    case VK_OEM_COMMA: return shift ? u'<' : u',';
    case VK_OEM_MINUS: return shift ? u'_' : u'-';
    case VK_OEM_PERIOD: return shift ? u'>' : u'.';
    case VK_OEM_2: return shift ? u'?' : u'/';
    case VK_OEM_3: return shift ? u'~' : u'`';
    case VK_OEM_4: return shift ? u'{' : u'[';
    case VK_OEM_5: return shift ? u'|' : u'\\';
    case VK_OEM_6: return shift ? u'}' : u']';
    case VK_OEM_7: return shift ? u'"' : u'\'';
  }
  return 0;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  auto q = MyQueue();
  bool shift, caps, ctrl;
  {
    std::lock_guard<std::mutex> lock(q->lock);
    shift = q->keys[VK_SHIFT] & 0x80;
    ctrl = q->keys[VK_CONTROL] & 0x80;
    caps = q->keys[VK_CAPITAL] & 0x01;
  }
  WCHAR c = KeyChar(msg->wParam, shift, caps);
  if (ctrl && c) {
    // Control with a letter types the control character.
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) c = static_cast<WCHAR>((c & 0x1F));
  }
  if (!c) return FALSE;
  MSG m = *msg;
  m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.wParam = c;
  PostToThread(GetCurrentThreadId(), m, true);
  return TRUE;
}

SHORT WINAPI GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  auto q = MyQueue();
  std::lock_guard<std::mutex> lock(q->lock);
  BYTE s = q->keys[vk];
  return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

// ---- Test API: sends (winport/test_send.h) ----
void WinportTestSetSendWaitHook(void (*hook)()) { g_sendWaitHook.store(hook); }

void WinportTestSetSendBound(DWORD realMs) { g_sendBoundMs.store(realMs == 0 ? kSendBoundMs : realMs); }

int WinportTestSentMessagesWaiting(DWORD threadId) {
  auto q = QueueOf(threadId);
  if (!q) return -1;
  std::lock_guard<std::mutex> lock(q->lock);
  return static_cast<int>(q->sent.size());
}
