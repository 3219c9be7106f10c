// Top-level windows of other processes: publishing this process's windows
// and finding, checking and bringing forward those of other processes.
//
// A process with visible top-level windows on a shared desktop (the
// backend's DesktopName() is not empty) serves requests about them on a
// Unix socket in the abstract namespace, "\0winport-<uid>-<pid>", answered
// by one background thread, and lists them in a file
//     <runtime dir>/winport-<uid>/windows/<pid>
// (runtime dir: $XDG_RUNTIME_DIR when it is a usable folder, else /tmp).
// The folders are 0700 and owned by the user, the files 0600, replaced
// atomically (written aside, then renamed). The file, text:
//     winport-windows 1
//     desktop <name>
//     w <handle> <class> <title>
// one "w" line per window; <handle> is the owner's handle in hex, and the
// texts are UTF-16 code units, four hex digits each ("-" for none).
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
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "win32/internal.h"
#include "win32/user/user_internal.h"

namespace winport {
namespace {

constexpr uint32_t kRequestMagic = 0x57504652;  // "WPFR"
constexpr uint32_t kReplyMagic = 0x57504641;    // "WPFA"
constexpr uint16_t kVersion = 1;
constexpr uint16_t kOpQuery = 1;       // does the window exist (and on which thread)
constexpr uint16_t kOpForeground = 2;  // bring the window to the front
constexpr uint32_t kStatusNoWindow = 0;
constexpr uint32_t kStatusOk = 1;

// Limits of what is published and of what is read back.
constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxWindowsPerFile = 64;
constexpr size_t kMaxTextUnits = 1024;
constexpr size_t kMaxFiles = 4096;
// Time limits, in ms of real time.
constexpr int kReplyTimeoutMs = 500;
constexpr int kRequestTimeoutMs = 250;

struct Request {
  uint32_t magic;
  uint16_t version;
  uint16_t op;
  uint64_t hwnd;
};
struct Reply {
  uint32_t magic;
  uint32_t status;
  uint32_t thread;
  uint32_t reserved;
};
static_assert(sizeof(Request) == 16 && sizeof(Reply) == 16);

// ---- Names and folders ----

std::string RuntimeBase() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (dir && dir[0] == '/' && std::strlen(dir) < 256 && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
      access(dir, W_OK | X_OK) == 0)
    return dir;
  return "/tmp";
}

// A folder only this user can use: made 0700 when missing; refused when it
// is not a real folder owned by the user.
bool PrivateFolder(const std::string& path, bool create) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0) {
    if (!create || chmod(path.c_str(), 0700) != 0) return false;
  }
  return true;
}

// The registry folder ("" when it cannot be used).
std::string RegistryFolder(bool create) {
  std::string user = RuntimeBase() + "/winport-" + std::to_string(getuid());
  if (!PrivateFolder(user, create)) return {};
  std::string windows = user + "/windows";
  if (!PrivateFolder(windows, create)) return {};
  return windows;
}

socklen_t SocketAddress(pid_t pid, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "winport-%u-%d",
                        static_cast<unsigned>(getuid()), static_cast<int>(pid));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

bool PeerIs(int fd, pid_t pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == getuid() && (pid == 0 || cred.pid == pid);
}

// ---- Text encoding of the registry file ----

void AppendHex(std::string& out, const std::u16string& text) {
  if (text.empty()) {
    out += '-';
    return;
  }
  static const char kDigits[] = "0123456789abcdef";
  for (char16_t c : text) {
    out += kDigits[(c >> 12) & 15];
    out += kDigits[(c >> 8) & 15];
    out += kDigits[(c >> 4) & 15];
    out += kDigits[c & 15];
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHexText(std::string_view s, std::u16string& out) {
  out.clear();
  if (s == "-") return true;
  if (s.empty() || s.size() % 4 != 0 || s.size() / 4 > kMaxTextUnits) return false;
  for (size_t i = 0; i < s.size(); i += 4) {
    unsigned v = 0;
    for (size_t k = 0; k < 4; ++k) {
      int d = HexDigit(s[i + k]);
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    if (v == 0) return false;  // a text never holds a NUL
    out += static_cast<char16_t>(v);
  }
  return true;
}

bool ParseHandle(std::string_view s, uint64_t& out) {
  if (s.empty() || s.size() > 12) return false;
  out = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    out = out * 16 + static_cast<uint64_t>(d);
  }
  return out != 0;
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= line.size() && parts.size() < 8) {
    size_t j = line.find(' ', i);
    if (j == std::string_view::npos) j = line.size();
    parts.push_back(line.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

struct ListedWindow {
  uint64_t hwnd = 0;
  std::u16string cls;
  std::u16string title;
};

std::string FileText(const std::u16string& desktop, const std::vector<ListedWindow>& windows) {
  std::string out = "winport-windows 1\ndesktop ";
  AppendHex(out, desktop);
  out += '\n';
  char handle[32];
  for (auto& w : windows) {
    std::snprintf(handle, sizeof handle, "%llx", static_cast<unsigned long long>(w.hwnd));
    out += "w ";
    out += handle;
    out += ' ';
    AppendHex(out, w.cls);
    out += ' ';
    AppendHex(out, w.title);
    out += '\n';
  }
  return out;
}

// Parses a registry file; false (and nothing) for anything malformed.
bool ParseFile(std::string_view text, std::u16string& desktop, std::vector<ListedWindow>& windows) {
  windows.clear();
  size_t lineNo = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // every line ends with a newline
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    auto parts = Split(line);
    if (lineNo == 0) {
      if (line != "winport-windows 1") return false;
    } else if (lineNo == 1) {
      if (parts.size() != 2 || parts[0] != "desktop" || !ParseHexText(parts[1], desktop) || desktop.empty())
        return false;
    } else {
      ListedWindow w;
      if (parts.size() != 4 || parts[0] != "w" || !ParseHandle(parts[1], w.hwnd) ||
          !ParseHexText(parts[2], w.cls) || !ParseHexText(parts[3], w.title))
        return false;
      if (windows.size() >= kMaxWindowsPerFile) return false;
      windows.push_back(std::move(w));
    }
    ++lineNo;
  }
  return lineNo >= 2;
}

// Reads a registry file of this user; false for anything but a small
// regular file owned by the user.
bool ReadRegistryFile(int dirFd, const char* name, std::string& text) {
  int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
            st.st_size >= 0 && static_cast<size_t>(st.st_size) <= kMaxFileBytes;
  text.clear();
  if (ok) {
    text.resize(kMaxFileBytes + 1);
    size_t got = 0;
    for (;;) {
      ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      got += static_cast<size_t>(n);
      if (got == text.size()) {
        ok = false;  // grew past the limit meanwhile
        break;
      }
    }
    text.resize(got);
  }
  close(fd);
  return ok;
}

// ---- Requests (the asking side) ----

bool Ask(pid_t pid, uint16_t op, uint64_t hwnd, Reply& reply) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = SocketAddress(pid, addr);
  bool ok = false;
  // A Unix socket connects at once or not at all (EAGAIN: its owner does not
  // accept, so it is treated as gone).
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && PeerIs(fd, pid)) {
    Request req{kRequestMagic, kVersion, op, hwnd};
    if (send(fd, &req, sizeof req, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof req)) {
      pollfd p{fd, POLLIN, 0};
      int r;
      do {
        r = poll(&p, 1, kReplyTimeoutMs);
      } while (r < 0 && errno == EINTR);
      if (r == 1 && (p.revents & POLLIN)) {
        Reply buf[2];  // room for more than one reply: a longer packet is refused
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        ok = n == static_cast<ssize_t>(sizeof(Reply)) && buf[0].magic == kReplyMagic &&
             (buf[0].status == kStatusOk || buf[0].status == kStatusNoWindow);
        if (ok) reply = buf[0];
      }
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

// ---- Serving (the owning side) ----

// A request about one of this process's windows; runs on the server thread.
Reply Serve(const Request& req) {
  Reply reply{kReplyMagic, kStatusNoWindow, 0, 0};
  auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(req.hwnd));
  if (req.hwnd == 0 || (req.hwnd & 1)) return reply;
  bool minimized;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto w = FindWindowLocked(hwnd);
    if (!w || w->destroying) return reply;
    reply.thread = w->thread;
    minimized = (w->style & WS_MINIMIZE) != 0;
  }
  if (req.op == kOpForeground) {
    // Restored when minimised (which activates it), then activated and
    // raised as by SetForegroundWindow in the owning process; the window's
    // thread gets the messages and the backend raises the real window.
    if (minimized) ShowWindow(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
  }
  reply.status = kStatusOk;
  return reply;
}

void ServeConnection(int fd) {
  if (!PeerIs(fd, 0)) return;  // another user
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, kRequestTimeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r != 1 || !(p.revents & POLLIN)) return;
  Request buf[2];
  ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n != static_cast<ssize_t>(sizeof(Request))) return;
  const Request& req = buf[0];
  if (req.magic != kRequestMagic || req.version != kVersion || (req.op != kOpQuery && req.op != kOpForeground))
    return;
  Reply reply = Serve(req);
  (void)send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Starts listening once per process; false when the socket cannot be had.
bool StartServer() {
  static std::mutex m;
  static int state = 0;  // 0 not tried, 1 serving, -1 failed
  std::lock_guard<std::mutex> lock(m);
  if (state != 0) return state > 0;
  state = -1;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = SocketAddress(getpid(), addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return false;
  }
  std::thread([fd] {
    for (;;) {
      int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
        pollfd p{-1, 0, 0};
        poll(&p, 0, 50);  // out of descriptors or memory: try again shortly
        continue;
      }
      ServeConnection(c);
      close(c);
    }
  }).detach();
  state = 1;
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

bool WriteFileAtomically(const std::string& folder, const std::string& path, const std::string& text) {
  std::string temp = folder + "/." + std::to_string(getpid()) + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok;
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
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return nullptr;
  }
  std::vector<pid_t> pids;
  const pid_t self = getpid();
  size_t seen = 0;
  while (dirent* e = readdir(dir)) {
    if (++seen > kMaxFiles) break;
    const char* name = e->d_name;
    size_t n = std::strlen(name);
    if (n == 0 || n > 9 || name[0] == '0') continue;
    bool digits = true;
    for (size_t i = 0; i < n; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
    if (!digits) continue;
    pid_t pid = static_cast<pid_t>(std::strtol(name, nullptr, 10));
    if (pid > 0 && pid != self) pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());
  HWND found = nullptr;
  std::string text;
  std::u16string fileDesktop;
  std::vector<ListedWindow> windows;
  for (pid_t pid : pids) {
    if (!ReadRegistryFile(dirfd(dir), std::to_string(pid).c_str(), text)) continue;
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
  closedir(dir);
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
