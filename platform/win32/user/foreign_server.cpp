// Answering other processes about this process's windows.
//
// A process that publishes windows listens on a Unix socket in the
// abstract namespace, "\0winport-<uid>-<pid>". One background thread
// accepts connections and waits on all of them at once, answering each as
// its request arrives, so a client that connects and says nothing delays
// no one else; it is dropped when its time is up. Connections of other
// users are refused (SO_PEERCRED). The server is running before
// StartServer returns, so a window is published only once its owner can
// answer for it.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "win32/internal.h"
#include "win32/user/foreign_internal.h"
#include "win32/user/user_internal.h"

namespace winport::foreign {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultTimeoutMs = 1000;
constexpr int kMaxTimeoutMs = 600000;
// Connections waited on at once; more wait in the listen queue.
constexpr size_t kMaxPending = 32;
constexpr int kListenBacklog = 64;
// Pause before accepting again after running out of descriptors or memory.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

// The answer about one of this process's windows.
Reply Lookup(const Request& req, bool& minimized) {
  Reply reply{kReplyMagic, kStatusNoWindow, 0, 0};
  auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(req.hwnd));
  if (req.hwnd == 0 || (req.hwnd & 1)) return reply;
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w || w->destroying) return reply;
  reply.thread = w->thread;
  reply.status = kStatusOk;
  minimized = (w->style & WS_MINIMIZE) != 0;
  return reply;
}

// Restored when minimised (which activates it), then activated and raised
// as by SetForegroundWindow in the owning process; the window's thread gets
// the messages (without this thread waiting for them) and the backend
// raises the real window.
void BringForward(uint64_t handle, bool minimized) {
  auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
  if (minimized) ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
}

// Reads the request of a connection that polled readable and answers it;
// false while the request is still to come. The answer goes out before the
// window is brought forward: what the window's thread does then (it may
// even end the process) cannot keep the asker from its answer.
bool Answer(int fd) {
  Request buf[2];  // room for more than one request: a longer packet is refused
  ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
  if (n != static_cast<ssize_t>(sizeof(Request))) return true;
  const Request& req = buf[0];
  if (req.magic != kRequestMagic || req.version != kVersion || (req.op != kOpQuery && req.op != kOpForeground))
    return true;
  bool minimized = false;
  Reply reply = Lookup(req, minimized);
  (void)send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (req.op == kOpForeground && reply.status == kStatusOk) BringForward(req.hwnd, minimized);
  return true;
}

struct Pending {
  int fd;
  Clock::time_point deadline;
};

[[noreturn]] void ServeForever(int listenFd, int timeoutMs) {
  std::vector<Pending> pending;
  std::vector<pollfd> fds;
  Clock::time_point acceptAgain{};
  for (;;) {
    auto now = Clock::now();
    for (size_t i = pending.size(); i-- > 0;) {
      if (pending[i].deadline > now) continue;
      close(pending[i].fd);  // said nothing in time
      pending[i] = pending.back();
      pending.pop_back();
    }
    const bool room = pending.size() < kMaxPending;
    const bool accepting = room && now >= acceptAgain;
    std::optional<Clock::time_point> wake;
    if (room && !accepting) wake = acceptAgain;
    fds.clear();
    fds.push_back({accepting ? listenFd : -1, POLLIN, 0});
    for (auto& p : pending) {
      fds.push_back({p.fd, POLLIN, 0});
      if (!wake || p.deadline < *wake) wake = p.deadline;
    }
    int timeout = -1;
    if (wake) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now).count() + 1;
      timeout = static_cast<int>(std::clamp<long long>(left, 0, kMaxTimeoutMs));
    }
    int r = poll(fds.data(), fds.size(), timeout);
    if (r < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(kAcceptRetry);
      continue;
    }
    // Answers first: entries past i are not moved by removing entry i.
    for (size_t i = pending.size(); i-- > 0;) {
      if (!fds[i + 1].revents) continue;
      if (!Answer(pending[i].fd)) continue;
      close(pending[i].fd);
      pending[i] = pending.back();
      pending.pop_back();
    }
    if (!(fds[0].revents & POLLIN)) continue;
    while (pending.size() < kMaxPending) {
      int c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) acceptAgain = Clock::now() + kAcceptRetry;
        break;
      }
      if (!PeerIs(c, 0)) {  // another user
        close(c);
        continue;
      }
      pending.push_back({c, Clock::now() + std::chrono::milliseconds(timeoutMs)});
    }
  }
}

}  // namespace

int ExchangeTimeoutMs() {
  const char* text = std::getenv("WINPORT_FOREIGN_TIMEOUT_MS");
  if (!text || !*text) return kDefaultTimeoutMs;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end || v < 1 || v > kMaxTimeoutMs) return kDefaultTimeoutMs;
  return static_cast<int>(v);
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

bool StartServer() {
  static std::mutex m;
  static int state = 0;  // 0 not tried, 1 serving, -1 failed
  std::lock_guard<std::mutex> lock(m);
  if (state != 0) return state > 0;
  state = -1;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = SocketAddress(getpid(), addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, kListenBacklog) != 0) {
    close(fd);
    return false;
  }
  const int timeoutMs = ExchangeTimeoutMs();
  std::mutex readyLock;
  std::condition_variable readyCv;
  bool ready = false;
  try {
    std::thread([&, fd, timeoutMs] {
      {
        std::lock_guard<std::mutex> l(readyLock);
        ready = true;
        readyCv.notify_all();
      }
      ServeForever(fd, timeoutMs);
    }).detach();
  } catch (const std::system_error&) {
    close(fd);
    return false;
  }
  std::unique_lock<std::mutex> l(readyLock);
  readyCv.wait(l, [&] { return ready; });
  state = 1;
  return true;
}

}  // namespace winport::foreign
