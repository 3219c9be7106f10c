// Windows of other processes: publishing, finding and bringing forward.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TempFolder.h>
#include <winport_test.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Bound of the waits for another process: long enough for the most loaded
// machine, so that it only catches hangs.
constexpr int kHangMs = 30000;

// The foreground helper: a process with the window "DAWN LACE" of class
// "systemω", minimised. It prints "ready" once the window is published.
class Helper : public testsupport::ChildProcess {
 public:
  Helper() : ChildProcess(WINPORT_TEST_FOREGROUND_HELPER, Options()) {}
  ~Helper() { Release(); }

  // Ends the helper by closing its stdin; its exit code.
  std::optional<int> Release() {
    CloseInput();
    return Wait(kHangMs);
  }

 private:
  static testsupport::ChildOptions Options() {
    testsupport::ChildOptions options;
    options.errorToOutput = false;  // stdout only, as the helper's lines go there
    return options;
  }
};

class ForeignWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("XDG_RUNTIME_DIR", savedRuntime_);
    Save("WINPORT_HEADLESS_SESSION", savedSession_);
    Save("WINPORT_FOREIGN_TIMEOUT_MS", savedTimeout_);
    folder_ = std::make_unique<testsupport::TempFolder>("winport-foreign");
    dir_ = folder_->path();
    // A folder and a desktop of this test's own: windows of other tests
    // running meanwhile are never seen.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("WINPORT_HEADLESS_SESSION", ("foreign-test-" + std::to_string(getpid())).c_str(), 1);
    // This process and the helpers it starts wait for each other as long as
    // a loaded machine may need.
    setenv("WINPORT_FOREIGN_TIMEOUT_MS", std::to_string(kHangMs).c_str(), 1);
    WinportTestReset();
  }

  void TearDown() override {
    WinportTestReset();
    Restore("XDG_RUNTIME_DIR", savedRuntime_);
    Restore("WINPORT_HEADLESS_SESSION", savedSession_);
    Restore("WINPORT_FOREIGN_TIMEOUT_MS", savedTimeout_);
    folder_.reset();
  }

  std::string Registry() const { return dir_ + "/winport-" + std::to_string(getuid()) + "/windows"; }
  std::string EntryOf(pid_t pid) const { return Registry() + "/" + std::to_string(pid); }

  static void Save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) setenv(name, slot->c_str(), 1);
    else unsetenv(name);
  }

  std::unique_ptr<testsupport::TempFolder> folder_;
  std::string dir_;
  std::optional<std::string> savedRuntime_, savedSession_, savedTimeout_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::string& text) {
  std::string temp = path + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << text;
  }
  fs::rename(temp, path);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(ForeignWindowTest, ASecondProcessFindsTheFirstWindowAndBringsItForward) {
  Helper helper;
  ASSERT_EQ(helper.ReadLine(), "ready");

  const pid_t helperPid = helper.pid();
  // The helper's entry is private to the user.
  struct stat st;
  ASSERT_EQ(stat(Registry().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(EntryOf(helper.pid()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  HWND found = FindWindowW(u"systemω", u"DAWN LACE");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(IsWindow(found));
  EXPECT_EQ(FindWindowW(u"SYSTEMω", nullptr), found);  // class names ignore case
  EXPECT_EQ(FindWindowW(nullptr, u"DAWN LACE"), found);
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE "), nullptr);
  EXPECT_EQ(FindWindowW(u"other", u"DAWN LACE"), nullptr);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(found, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(helper.pid()));

  // A window of this process comes first.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"systemω";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND own = CreateWindowExW(0, u"systemω", u"DAWN LACE", WS_VISIBLE | WS_CAPTION, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), own);
  ASSERT_TRUE(DestroyWindow(own));
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), found);

  // The helper sees its window restored and activated, and ends.
  EXPECT_TRUE(SetForegroundWindow(found));
  EXPECT_EQ(helper.ReadLine(), "foreground");
  EXPECT_EQ(helper.Wait(), 7);

  // Gone with its owner, entry and all.
  EXPECT_FALSE(IsWindow(found));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetForegroundWindow(found));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetWindowThreadProcessId(found, &pid), 0u);
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr);
  EXPECT_FALSE(fs::exists(EntryOf(helperPid)));
}

TEST_F(ForeignWindowTest, AProxyHandleFailsEveryOtherCallCleanly) {
  Helper helper;
  ASSERT_EQ(helper.ReadLine(), "ready");
  HWND found = FindWindowW(u"systemω", u"DAWN LACE");
  ASSERT_NE(found, nullptr);

  RECT r{1, 2, 3, 4};
  POINT p{5, 6};
  WCHAR text[8] = u"x";
  struct Case {
    const char* call;
    std::function<BOOL()> run;
  };
  const Case cases[] = {
      {"GetClientRect", [&] { return GetClientRect(found, &r); }},
      {"GetWindowRect", [&] { return GetWindowRect(found, &r); }},
      {"ClientToScreen", [&] { return ClientToScreen(found, &p); }},
      {"ShowWindow", [&] { return ShowWindow(found, SW_HIDE); }},
      {"SetWindowPos", [&] { return SetWindowPos(found, nullptr, 0, 0, 1, 1, SWP_NOZORDER); }},
      {"SetWindowTextW", [&] { return SetWindowTextW(found, u"taken"); }},
      {"GetWindowTextW", [&] { return static_cast<BOOL>(GetWindowTextW(found, text, 8)); }},
      {"GetWindowLongW", [&] { return static_cast<BOOL>(GetWindowLongW(found, GWL_STYLE)); }},
      {"PostMessageW", [&] { return PostMessageW(found, WM_CLOSE, 0, 0); }},
      {"DestroyWindow", [&] { return DestroyWindow(found); }},
  };
  for (const auto& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(c.run()) << c.call;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << c.call;
  }
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(p.x, 5);
  EXPECT_FALSE(IsWindowVisible(found));
  EXPECT_FALSE(IsIconic(found));

  // Nothing reached the helper: its window is still there, not brought
  // forward, and it ends normally.
  EXPECT_TRUE(IsWindow(found));
  EXPECT_EQ(helper.Release(), 0);
}

// The socket name on which process `pid` answers about its windows:
// "\0winport-<uid>-<pid>". Only system calls and plain arithmetic, so that a
// forked child may use it.
socklen_t OwnerAddress(pid_t pid, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  char* out = addr.sun_path + 1;
  auto append = [&](const char* text) {
    while (*text) *out++ = *text++;
  };
  auto number = [&](unsigned long v) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (n) *out++ = digits[--n];
  };
  append("winport-");
  number(getuid());
  append("-");
  number(static_cast<unsigned long>(pid));
  return static_cast<socklen_t>(out - reinterpret_cast<char*>(&addr));
}

// A connection to process `pid`'s socket.
int ConnectTo(pid_t pid) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  socklen_t len = OwnerAddress(pid, addr);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// Listens on the socket name of process `pid` and answers every request
// "the window exists", as a process squatting a dead one's name could.
struct Squatter {
  int fd = -1;
  std::thread thread;
  explicit Squatter(pid_t pid) {
    fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    socklen_t len = OwnerAddress(pid, addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    thread = std::thread([this] {
      for (;;) {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        char request[64];
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 1000) == 1 && recv(c, request, sizeof request, 0) > 0) {
          const uint32_t reply[4] = {0x57504641, 1, 1, 0};
          send(c, reply, sizeof reply, MSG_NOSIGNAL);
        }
        close(c);
      }
    });
  }
  ~Squatter() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }
};

TEST_F(ForeignWindowTest, EntriesOfDeadProcessesAreIgnored) {
  Helper helper;
  ASSERT_EQ(helper.ReadLine(), "ready");
  HWND found = FindWindowW(u"systemω", u"DAWN LACE");
  ASSERT_NE(found, nullptr);
  const pid_t dead = helper.pid();
  const std::string entry = EntryOf(dead);
  helper.Kill();  // no chance to remove its entry
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr);
  EXPECT_FALSE(IsWindow(found));
  EXPECT_FALSE(SetForegroundWindow(found));

  // Another process answering on the dead one's name is not its owner.
  Squatter squatter(dead);
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr);
  EXPECT_FALSE(IsWindow(found));
  EXPECT_FALSE(SetForegroundWindow(found));
}

TEST_F(ForeignWindowTest, TheRegistryFolderIsPrivate) {
  // Too open: made private before use.
  const std::string user = dir_ + "/winport-" + std::to_string(getuid());
  ASSERT_EQ(mkdir(user.c_str(), 0777), 0);
  ASSERT_EQ(chmod(user.c_str(), 0777), 0);
  {
    Helper helper;
    ASSERT_EQ(helper.ReadLine(), "ready");
    struct stat st;
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(FindWindowW(u"systemω", u"DAWN LACE"), nullptr);
    EXPECT_EQ(helper.Release(), 0);
  }
  // A symbolic link in its place: nothing is published or read there.
  const std::string elsewhere = dir_ + "/elsewhere";
  fs::create_directory(elsewhere);
  fs::remove_all(Registry());
  fs::create_directory_symlink(elsewhere, Registry());
  {
    Helper helper;
    ASSERT_EQ(helper.ReadLine(), "ready");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr);
    EXPECT_EQ(helper.Release(), 0);
  }
}

TEST_F(ForeignWindowTest, WindowsOfAnotherDesktopAreNotFound) {
  Helper helper;
  ASSERT_EQ(helper.ReadLine(), "ready");
  setenv("WINPORT_HEADLESS_SESSION", "another-desktop", 1);
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr);
  unsetenv("WINPORT_HEADLESS_SESSION");  // a desktop of this process alone
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr);
  EXPECT_EQ(helper.Release(), 0);
}

TEST_F(ForeignWindowTest, MalformedEntriesAreIgnored) {
  Helper helper;
  ASSERT_EQ(helper.ReadLine(), "ready");
  const std::string entry = EntryOf(helper.pid());
  const std::string good = ReadAll(entry);
  ASSERT_EQ(good.rfind("winport-windows 1\ndesktop ", 0), 0u) << good;
  const size_t w = good.find("\nw ");
  ASSERT_NE(w, std::string::npos);
  const std::string head = good.substr(0, w + 1);  // header and desktop lines
  const std::string cls = "00730079007300740065006d03c9";  // systemω
  const std::string title = "004400410057004e0020004c004100430045";  // DAWN LACE

  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"garbage", "\x7f" "ELF\x01\x02\n\n\n"},
      {"no desktop line", "winport-windows 1\nw 20002 " + cls + " " + title + "\n"},
      {"another version", "winport-windows 2" + head.substr(17) + "w 20002 " + cls + " " + title + "\n"},
      {"no final newline", head + "w 20002 " + cls + " " + title},
      {"odd hex", head + "w 20002 " + cls + "0 " + title + "\n"},
      {"upper-case hex", head + "w 20002 0073 " + title + "\n"},
      {"a NUL in a text", head + "w 20002 " + cls + "0000 " + title + "\n"},
      {"no handle", head + "w 0 " + cls + " " + title + "\n"},
      {"extra field", head + "w 20002 " + cls + " " + title + " 1\n"},
      {"too long", head + "w 20002 " + cls + " " + std::string(70000, 'a') + "\n"},
      {"a window the owner does not have", head + "w 7fff0 " + cls + " " + title + "\n"},
  };
  for (const auto& c : cases) {
    WriteAll(entry, c.text);
    EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr) << c.what;
  }
  // Only regular files are read.
  fs::remove(entry);
  const std::string aside = Registry() + "/aside";
  WriteAll(aside, good);
  fs::create_symlink(aside, entry);
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr) << "symbolic link";
  fs::remove(entry);
  fs::create_directory(entry);
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), nullptr) << "folder";
  fs::remove(entry);

  // The well-formed entry is found again (the cases above failed for their
  // fault alone).
  WriteAll(entry, good);
  HWND found = FindWindowW(u"systemω", u"DAWN LACE");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(SetForegroundWindow(found));
  EXPECT_EQ(helper.ReadLine(), "foreground");
  EXPECT_EQ(helper.Wait(), 7);
}

TEST_F(ForeignWindowTest, ClientsThatSayNothingDelayNoOtherClient) {
  Helper helper;
  ASSERT_EQ(helper.ReadLine(), "ready");
  // Connections to the helper that never send a request.
  std::vector<int> silent;
  for (int i = 0; i < 8; ++i) {
    int fd = ConnectTo(helper.pid());
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }
  // Each is waited on until its time is up (the whole allowance here), yet
  // this process is answered meanwhile.
  HWND found = FindWindowW(u"systemω", u"DAWN LACE");
  EXPECT_NE(found, nullptr);
  EXPECT_TRUE(IsWindow(found));
  EXPECT_TRUE(SetForegroundWindow(found));
  EXPECT_EQ(helper.ReadLine(), "foreground");
  EXPECT_EQ(helper.Wait(), 7);
  for (int fd : silent) close(fd);
}

// A child process that owns the socket of the process the registry names
// and answers "the window exists" to each request `delayMs` after it came
// (never, when negative).
struct SlowOwner {
  pid_t pid = -1;

  explicit SlowOwner(int delayMs) {
    int ready[2];
    EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid = fork();
    if (pid == 0) {
      // Only system calls from here on.
      int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
      sockaddr_un addr;
      socklen_t len = OwnerAddress(getpid(), addr);
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 8) != 0) _exit(1);
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(1);
      for (;;) {
        int conn = accept(fd, nullptr, nullptr);
        if (conn < 0) _exit(1);
        char request[64];
        if (recv(conn, request, sizeof request, 0) <= 0) {
          close(conn);
          continue;
        }
        if (delayMs < 0) continue;  // keeps the connection, never answers
        timespec delay{delayMs / 1000, (delayMs % 1000) * 1000000L};
        while (nanosleep(&delay, &delay) != 0) {
        }
        const uint32_t reply[4] = {0x57504641, 1, 1, 0};
        send(conn, reply, sizeof reply, MSG_NOSIGNAL);
        close(conn);
      }
    }
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    EXPECT_TRUE(poll(&p, 1, kHangMs) == 1 && read(ready[0], &c, 1) == 1) << "the owner did not start";
    close(ready[0]);
  }

  ~SlowOwner() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST_F(ForeignWindowTest, AnAnswerIsAwaitedForTheConfiguredTime) {
  // A window of this process gives the desktop line of an entry.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"own";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  ASSERT_NE(CreateWindowExW(0, u"own", u"own", WS_VISIBLE | WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  const std::string own = ReadAll(EntryOf(getpid()));
  const size_t w = own.find("\nw ");
  ASSERT_NE(w, std::string::npos) << own;
  const std::string entry = own.substr(0, w + 1) +
                            "w 20002 00730079007300740065006d03c9 004400410057004e0020004c004100430045\n";

  const struct {
    const char* what;
    int answerAfterMs;  // -1: never
    const char* timeoutMs;
    bool found;
  } cases[] = {
      // Later than the default allows, well within the configured time.
      {"a late answer", 1500, "30000", true},
      // Given up on after the configured time.
      {"no answer", -1, "200", false},
  };
  for (const auto& c : cases) {
    SlowOwner owner(c.answerAfterMs);
    ASSERT_GT(owner.pid, 0) << c.what;
    WriteAll(EntryOf(owner.pid), entry);
    setenv("WINPORT_FOREIGN_TIMEOUT_MS", c.timeoutMs, 1);
    EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE") != nullptr, c.found) << c.what;
    fs::remove(EntryOf(owner.pid));
  }
}

TEST_F(ForeignWindowTest, CallsOnProxiesSetTheLastErrorOnlyWhenTheyFail) {
  Helper helper;
  ASSERT_EQ(helper.ReadLine(), "ready");
  HWND found = nullptr;
  DWORD pid = 0;
  constexpr DWORD kSentinel = 0xdeadbeef;
  struct Case {
    const char* call;
    std::function<long long()> run;
    bool succeeds;
    DWORD error;  // kSentinel: left alone
  };
  const Case live[] = {
      {"FindWindowW", [&] { return static_cast<long long>((found = FindWindowW(u"systemω", u"DAWN LACE")) != nullptr); },
       true, kSentinel},
      {"IsWindow", [&] { return static_cast<long long>(IsWindow(found)); }, true, kSentinel},
      {"GetWindowThreadProcessId",
       [&] { return static_cast<long long>(GetWindowThreadProcessId(found, &pid) != 0 && pid == static_cast<DWORD>(helper.pid())); },
       true, kSentinel},
      {"SetForegroundWindow", [&] { return static_cast<long long>(SetForegroundWindow(found)); }, true, kSentinel},
  };
  const Case gone[] = {
      {"IsWindow", [&] { return static_cast<long long>(IsWindow(found)); }, false, kSentinel},
      {"GetWindowThreadProcessId", [&] { return static_cast<long long>(GetWindowThreadProcessId(found, &pid)); },
       false, ERROR_INVALID_WINDOW_HANDLE},
      {"SetForegroundWindow", [&] { return static_cast<long long>(SetForegroundWindow(found)); }, false,
       ERROR_INVALID_WINDOW_HANDLE},
  };
  auto check = [&](const char* state, const Case& c) {
    SetLastError(kSentinel);
    EXPECT_EQ(c.run() != 0, c.succeeds) << state << ": " << c.call;
    EXPECT_EQ(GetLastError(), c.error) << state << ": " << c.call;
  };
  for (const auto& c : live) check("live", c);
  ASSERT_EQ(helper.ReadLine(), "foreground");
  ASSERT_EQ(helper.Wait(), 7);
  for (const auto& c : gone) check("gone", c);
}

}  // namespace
