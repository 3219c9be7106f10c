// The headless backend's input script: events parsed from text, fired by
// the thread that moves the virtual clock past their times.
#include "headless/input_script.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "backend/backend.h"
#include "win32/user/key_repeat.h"
#include "win32/user/user_internal.h"
#include "win32/internal.h"
#include "win32/kernel/clock_schedule.h"
#include "winport/test_core.h"

namespace winport {
namespace {

enum class Kind { Move, Down, Up, Click, Wheel, KeyDown, KeyUp, Key, Close, Png };

struct Event {
  DWORD time = 0;
  Kind kind = Kind::Move;
  int button = 0;  // VK_LBUTTON ...
  int key = 0;
  int x = 0;
  int y = 0;
  int delta = 0;
  std::string path;
  int line = 0;
};

std::mutex g_lock;  // guards the events
std::vector<Event> g_events;
size_t g_next = 0;
std::atomic<bool> g_armed{false};
// The thread is firing events (a move begun by an event's receiver on the
// same thread is part of that move: the loop below fires what it reaches).
thread_local bool t_firing = false;
// Windows whose threads get a chance to take the events fired by this
// thread's move, once the move is over (SettleFired).
thread_local std::vector<HWND> t_toSettle;

bool ParseInt(const std::string& word, long low, long high, int* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(word.c_str(), &end, 10);
  if (end == nullptr || *end != 0 || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

bool ParseButton(const std::string& word, int* out) {
  if (word == "left") *out = VK_LBUTTON;
  else if (word == "right") *out = VK_RBUTTON;
  else if (word == "middle") *out = VK_MBUTTON;
  else return false;
  return true;
}

// A virtual key: a number, a name, or one letter or digit.
bool ParseKey(const std::string& word, int* out) {
  struct Name {
    const char* name;
    int vk;
  };
  static const Name names[] = {
      {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"space", VK_SPACE},   {"shift", VK_SHIFT},
      {"control", VK_CONTROL}, {"alt", VK_MENU},   {"tab", VK_TAB},       {"back", VK_BACK},
      {"left", VK_LEFT},    {"up", VK_UP},         {"right", VK_RIGHT},   {"down", VK_DOWN},
  };
  for (const Name& n : names) {
    if (word == n.name) {
      *out = n.vk;
      return true;
    }
  }
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0]))) {
    *out = std::toupper(static_cast<unsigned char>(word[0]));
    return true;
  }
  if (word.size() >= 2 && word[0] == 'f' && ParseInt(word.substr(1), 1, 12, out)) {
    *out = VK_F1 + *out - 1;
    return true;
  }
  return ParseInt(word, 1, 254, out);
}

bool ParseLine(const std::string& text, int number, Event* event, std::string* error) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  int time = 0;
  if (!ParseInt(words[0], 0, 0x7FFFFFFF, &time)) return fail("bad time \"" + words[0] + "\"");
  if (words.size() < 2) return fail("no event");
  event->time = static_cast<DWORD>(time);
  event->line = number;
  const std::string& name = words[1];
  const size_t args = words.size() - 2;
  auto xy = [&](size_t first) {
    return ParseInt(words[first], -32768, 32767, &event->x) &&
           ParseInt(words[first + 1], -32768, 32767, &event->y);
  };
  if (name == "move") {
    event->kind = Kind::Move;
    if (args != 2 || !xy(2)) return fail("move takes x y");
  } else if (name == "down" || name == "up" || name == "click") {
    event->kind = name == "down" ? Kind::Down : name == "up" ? Kind::Up : Kind::Click;
    if (args != 3 || !ParseButton(words[2], &event->button) || !xy(3)) {
      return fail(name + " takes left|right|middle x y");
    }
  } else if (name == "wheel") {
    event->kind = Kind::Wheel;
    if (args != 3 || !ParseInt(words[2], -32768, 32767, &event->delta) || !xy(3)) {
      return fail("wheel takes delta x y");
    }
  } else if (name == "keydown" || name == "keyup" || name == "key") {
    event->kind = name == "keydown" ? Kind::KeyDown : name == "keyup" ? Kind::KeyUp : Kind::Key;
    if (args != 1 || !ParseKey(words[2], &event->key)) return fail(name + " takes a key");
  } else if (name == "close") {
    event->kind = Kind::Close;
    if (args != 0) return fail("close takes nothing");
  } else if (name == "png") {
    event->kind = Kind::Png;
    // The rest of the line is the path (it may hold spaces).
    const size_t at = text.find("png");
    std::string path = text.substr(at + 3);
    path.erase(0, path.find_first_not_of(" \t"));
    path.erase(path.find_last_not_of(" \t\r") + 1);
    if (path.empty()) return fail("png takes a file name");
    event->path = path;
  } else {
    return fail("unknown event \"" + name + "\"");
  }
  return true;
}

// Gives the window's thread a chance to take what was posted to it before
// the clock moves on: a message sent to a window of another thread is
// handled at that thread's next message retrieval. A window thread that
// takes part in the run needs no such aid (what is posted to it wakes it,
// and the clock waits until it is blocked again), and must not be waited
// for: it may be waiting for the clock itself. Nor does the clock's own
// thread wait for a window thread that does not take part: the clock waits
// for such a thread nowhere else, and in a wait that takes no messages (a
// Sleep whose deadline the clock is moving to) that thread could not answer
// before the clock moves on. It is done after the move (SettleFired): within
// it no wait is let go, and that thread's may be one the move made due.
// Nothing in the run bounds that thread's answer on the virtual clock (it
// may be blocked on the very thread that moved the clock), so each send
// waits at most a second of real time, and the first unanswered one ends
// the settling: a courtesy, which only a thread that takes no messages
// ever runs out.
constexpr DWORD kSettleBoundMs = 1000;

void Settle(HWND hwnd) {
  if (ClockIsOwnThread() || ClockThreadTakesPart(GetWindowThreadProcessId(hwnd, nullptr))) return;
  for (int i = 0; i < 6; ++i) {
    if (!SendWithin(hwnd, WM_NULL, kSettleBoundMs)) return;
  }
}

void SettleLater(HWND hwnd) {
  if (!ClockIsOwnThread()) t_toSettle.push_back(hwnd);
}

void Fire(const Event& e) {
  if (e.kind == Kind::Png) {
    if (!WinportTestSaveLastFramePng(e.path.c_str())) {
      std::fprintf(stderr, "[headless script] line %d: no frame written to %s\n", e.line,
                   e.path.c_str());
    }
    return;
  }
  HWND hwnd = FirstTopLevelWindow();
  if (hwnd == nullptr) {
    std::fprintf(stderr, "[headless script] line %d: no window for the event; skipped\n", e.line);
    return;
  }
  switch (e.kind) {
    case Kind::Move: InputMouseMove(hwnd, e.x, e.y); break;
    case Kind::Down: InputMouseButton(hwnd, e.button, true, e.x, e.y); break;
    case Kind::Up: InputMouseButton(hwnd, e.button, false, e.x, e.y); break;
    case Kind::Click:
      InputMouseButton(hwnd, e.button, true, e.x, e.y);
      InputMouseButton(hwnd, e.button, false, e.x, e.y);
      break;
    case Kind::Wheel: InputMouseWheel(hwnd, e.delta, e.x, e.y); break;
    case Kind::KeyDown: InputKey(hwnd, e.key, true, false); break;
    case Kind::KeyUp: InputKey(hwnd, e.key, false, false); break;
    case Kind::Key:
      InputKey(hwnd, e.key, true, false);
      InputKey(hwnd, e.key, false, false);
      break;
    case Kind::Close: InputClose(hwnd); break;
    case Kind::Png: break;
  }
  SettleLater(hwnd);
}

// Called within every move of the virtual clock, by the thread that made
// it, before any wait the move made due is let go. Moves never overlap, so
// the events fire in the order of the clock's times.
void OnClockChanged() {
  if (!g_armed.load() || !ClockIsVirtual() || t_firing) return;
  std::lock_guard<std::mutex> hold(g_lock);
  t_firing = true;
  while (g_next < g_events.size() && g_events[g_next].time <= ClockNow()) {
    const Event e = g_events[g_next++];
    Fire(e);
  }
  if (HWND hwnd = InputRepeatHeldKeyOnClock()) SettleLater(hwnd);
  t_firing = false;
}

// After the move: the windows that were given events, in order.
void SettleFired() {
  std::vector<HWND> windows;
  windows.swap(t_toSettle);
  for (HWND hwnd : windows) Settle(hwnd);
}

}  // namespace

bool LoadInputScript(const std::string& text, std::string* error) {
  std::vector<Event> events;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t hash = line.find('#');
    const std::string content = hash == std::string::npos ? line : line.substr(0, hash);
    if (content.find_first_not_of(" \t\r") == std::string::npos) continue;
    Event event;
    std::string why;
    if (!ParseLine(content, number, &event, &why)) {
      if (error) *error = why;
      return false;
    }
    events.push_back(event);
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.time < b.time; });
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_events = std::move(events);
    g_next = 0;
    g_armed.store(true);
  }
  SetKeyRepeatsFollowClock(!g_events.empty());
  WinportTestSetVirtualClock(true, 0);
  if (!WinportTestIsVirtualClock()) {
    ResetInputScript();
    if (error) *error = "the virtual clock cannot start";
    return false;
  }
  ClockSetChangeListener(kClockListenerInput, &OnClockChanged);
  ClockSetChangeListener(kClockListenerAfterMove, &SettleFired);
  return true;
}

void ResetInputScript() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.clear();
    g_next = 0;
    g_armed.store(false);
  }
  SetKeyRepeatsFollowClock(false);
}

void LoadInputScriptFromEnvironment() {
  const char* name = std::getenv("WINPORT_HEADLESS_SCRIPT");
  if (name == nullptr || *name == 0) return;
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "[headless script] cannot read %s; no scripted input\n", name);
    return;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  if (!LoadInputScript(text.str(), &error)) {
    std::fprintf(stderr, "[headless script] %s: %s; no scripted input\n", name, error.c_str());
    return;
  }
  // The program's main thread (its message loop) takes part in the run.
  ClockAdoptThread(static_cast<DWORD>(getpid()));
}

}  // namespace winport

bool WinportTestLoadInputScript(const char* text, std::string* error) {
  if (text == nullptr) {
    if (error) *error = "no script";
    return false;
  }
  return winport::LoadInputScript(text, error);
}
