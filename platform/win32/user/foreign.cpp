// Top-level windows of other processes: publishing this process's windows
// and finding, checking and bringing forward those of other processes.
//
// A process with visible top-level windows on a shared desktop (the
// backend's DesktopName() is not empty) answers requests about them on a
// socket (foreign_server.cpp) and lists them in a file of the registry
// (foreign_registry.cpp); the server runs before the file is written.
//
// A file is only a hint: a window found there counts only once its owner
// answers on the socket that the window still exists. The owner's socket
// must belong to the same user and to the process the file is named after
// (SO_PEERCRED), so files of dead processes, reused process ids and
// sockets squatted by someone else are all ignored. Every request and
// answer is one fixed-size packet; every wait is bounded.
//
// A window of another process is named in this process by a proxy handle
// (an odd number; this process's own windows have even handles). Only
// FindWindowW, IsWindow, SetForegroundWindow and GetWindowThreadProcessId
// know proxies; every other call fails on them with
// ERROR_INVALID_WINDOW_HANDLE, as on any unknown handle.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "win32/internal.h"
#include "win32/user/foreign_internal.h"
#include "win32/user/user_internal.h"

namespace winport {
namespace {

using namespace foreign;

// ---- Requests (the asking side) ----

// Waits for the socket to turn readable until `end`; false when it does not.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point end) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (r < 0 && errno == EINTR) continue;
    return r == 1 && (p.revents & POLLIN);
  }
}

bool Ask(pid_t pid, uint16_t op, uint64_t hwnd, Reply& reply) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ExchangeTimeoutMs());
  sockaddr_un addr;
  socklen_t len = SocketAddress(pid, addr);
  bool ok = false;
  // A Unix socket connects at once or not at all (EAGAIN: its owner does not
  // accept, so it is treated as gone).
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && PeerIs(fd, pid)) {
    Request req{kRequestMagic, kVersion, op, hwnd};
    if (send(fd, &req, sizeof req, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof req) &&
        WaitReadable(fd, end)) {
      Reply buf[2];  // room for more than one reply: a longer packet is refused
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      ok = n == static_cast<ssize_t>(sizeof(Reply)) && buf[0].magic == kReplyMagic &&
           (buf[0].status == kStatusOk || buf[0].status == kStatusNoWindow);
      if (ok) reply = buf[0];
    }
  }
  close(fd);
  return ok;
}

// ---- Proxy handles ----

struct Proxy {
  pid_t pid = 0;
  uint64_t hwnd = 0;
};

struct ProxyTable {
  std::mutex lock;
  std::map<uintptr_t, Proxy> byHandle;
  uintptr_t next = 0x30001;  // odd: never one of this process's own handles
};

ProxyTable& Proxies() {
  static auto* t = new ProxyTable;
  return *t;
}

HWND ProxyFor(pid_t pid, uint64_t hwnd) {
  auto& t = Proxies();
  std::lock_guard<std::mutex> lock(t.lock);
  for (auto& [h, p] : t.byHandle)
    if (p.pid == pid && p.hwnd == hwnd) return reinterpret_cast<HWND>(h);
  uintptr_t h = t.next;
  t.next += 2;
  t.byHandle[h] = Proxy{pid, hwnd};
  return reinterpret_cast<HWND>(h);
}

bool LookupProxy(HWND hwnd, Proxy& out) {
  auto value = reinterpret_cast<uintptr_t>(hwnd);
  if (!(value & 1)) return false;
  auto& t = Proxies();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.byHandle.find(value);
  if (it == t.byHandle.end()) return false;
  out = it->second;
  return true;
}

// ---- Publishing ----

struct Published {
  std::mutex lock;
  std::string path;  // the file written last ("" when none)
  std::string text;
};

Published& Publication() {
  static auto* p = new Published;
  return *p;
}

// The entry is removed when the process ends normally (not by a forked
// child ending: the entry is its parent's).
char g_exitPath[512];
pid_t g_exitPid = 0;
void RemoveAtExit() {
  if (g_exitPath[0] && getpid() == g_exitPid) unlink(g_exitPath);
}

std::u16string OwnDesktop() {
  Backend* b = BackendIfStarted();
  return b ? ToUtf16(b->DesktopName()) : std::u16string();
}

std::vector<ListedWindow> PublishableWindows() {
  std::vector<ListedWindow> out;
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  for (HWND h : AllWindowsInOrder()) {
    auto w = FindWindowLocked(h);
    if (!w || w->destroying || !(w->style & WS_VISIBLE)) continue;
    // Texts past the limit are not published (a cut title would match
    // searches it should not).
    if (w->cls->name.size() > kMaxTextUnits || w->title.size() > kMaxTextUnits) continue;
    if (w->cls->name.find(u'\0') != std::u16string::npos || w->title.find(u'\0') != std::u16string::npos)
      continue;
    out.push_back({reinterpret_cast<uintptr_t>(h), w->cls->name, w->title});
    if (out.size() == kMaxWindowsPerFile) break;
  }
  return out;
}

}  // namespace

void PublishWindows() {
  auto& pub = Publication();
  std::lock_guard<std::mutex> lock(pub.lock);
  std::u16string desktop = OwnDesktop();
  std::vector<ListedWindow> windows;
  if (!desktop.empty() && desktop.size() <= kMaxTextUnits) windows = PublishableWindows();
  std::string folder, path, text;
  if (!windows.empty()) {
    folder = RegistryFolder(true);
    // Listed only once this process can answer for its windows.
    if (!folder.empty() && StartServer()) {
      path = folder + "/" + std::to_string(getpid());
      text = FileText(desktop, windows);
    }
  }
  if (path == pub.path && text == pub.text) return;
  if (!pub.path.empty() && pub.path != path) unlink(pub.path.c_str());
  pub.path.clear();
  pub.text.clear();
  g_exitPath[0] = 0;
  if (path.empty() || path.size() >= sizeof g_exitPath) return;
  if (!WriteFileAtomically(folder, path, text)) return;
  pub.path = path;
  pub.text = text;
  static bool registered = false;
  if (!registered) registered = std::atexit(RemoveAtExit) == 0;
  g_exitPid = getpid();
  std::memcpy(g_exitPath, path.c_str(), path.size() + 1);
}

bool IsForeignWindowHandle(HWND hwnd) {
  Proxy p;
  return LookupProxy(hwnd, p);
}

HWND FindForeignWindow(LPCWSTR className, LPCWSTR title) {
  if (className && IS_INTRESOURCE(className)) return nullptr;  // atoms are per process
  std::u16string desktop = OwnDesktop();
  if (desktop.empty()) return nullptr;
  std::string folder = RegistryFolder(false);
  if (folder.empty()) return nullptr;
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return nullptr;
  HWND found = nullptr;
  std::string text;
  std::u16string fileDesktop;
  std::vector<ListedWindow> windows;
  for (pid_t pid : ListedProcesses(dirFd)) {
    if (!ReadRegistryFile(dirFd, pid, text)) continue;
    if (!ParseFile(text, fileDesktop, windows) || fileDesktop != desktop) continue;
    for (auto& w : windows) {
      if (className && lstrcmpiW(w.cls.c_str(), className) != 0) continue;
      if (title && w.title != title) continue;
      Reply reply{};
      if (!Ask(pid, kOpQuery, w.hwnd, reply)) break;  // gone (or not its owner): skip the whole file
      if (reply.status != kStatusOk) continue;
      found = ProxyFor(pid, w.hwnd);
      break;
    }
    if (found) break;
  }
  close(dirFd);
  return found;
}

BOOL ForeignIsWindow(HWND hwnd) {
  Proxy p;
  Reply reply{};
  return LookupProxy(hwnd, p) && Ask(p.pid, kOpQuery, p.hwnd, reply) && reply.status == kStatusOk;
}

BOOL ForeignSetForegroundWindow(HWND hwnd) {
  Proxy p;
  Reply reply{};
  if (!LookupProxy(hwnd, p)) return FALSE;
  if (!Ask(p.pid, kOpForeground, p.hwnd, reply) || reply.status != kStatusOk) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD ForeignWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
  Proxy p;
  Reply reply{};
  if (!LookupProxy(hwnd, p) || !Ask(p.pid, kOpQuery, p.hwnd, reply) || reply.status != kStatusOk) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (pid) *pid = static_cast<DWORD>(p.pid);
  return reply.thread;
}

}  // namespace winport
