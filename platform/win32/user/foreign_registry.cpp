// The registry of windows published for other processes: one file per
// process, in a folder private to the user,
//     <runtime dir>/winport-<uid>/windows/<pid>
// (runtime dir: $XDG_RUNTIME_DIR when it is a usable folder, else /tmp).
// The folders are 0700 and owned by the user, the files 0600, replaced
// atomically (written aside, then renamed). The file, text:
//     winport-windows 1
//     desktop <name>
//     w <handle> <class> <title>
// one "w" line per window; <handle> is the owner's handle in hex, and the
// texts are UTF-16 code units, four hex digits each ("-" for none).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/user/foreign_internal.h"

namespace winport::foreign {
namespace {

// ReadRegistryFile holds a file to this twice: against the size reported for it, and against the
// bytes really read.
constexpr size_t kMaxFileBytes = 64 * 1024;
// Counts every folder entry read, including "." and ".." and names that are no process.
constexpr size_t kMaxFiles = 4096;

// Two processes find each other's lists only when this gives both the same folder. A relative path
// is passed over, since it would depend on the current directory.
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
  // EEXIST is no failure here: whatever already has the name must still pass the checks below.
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat looks at the name itself, so a symbolic link is refused even when it leads to a folder
  // of the user.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  // The group and other bits must all be clear: 0755 & 077 leaves 055, so such a folder is
  // tightened when creating and refused when only looking.
  if ((st.st_mode & 077) != 0) {
    if (!create || chmod(path.c_str(), 0700) != 0) return false;
  }
  return true;
}

// Writes the highest digit first, so "A" becomes 0041. The "-" keeps an empty text visible as a
// field, since ParseHexText refuses an empty one.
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

// Takes lower case only, which is what AppendHex and the %llx in FileText write.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Turns four digits into one unit, so 0041 gives 4 * 16 + 1 = 65. On failure out may hold the
// units read so far.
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
  // Twelve digits are 48 bits, so the sum below cannot overflow.
  if (s.empty() || s.size() > 12) return false;
  out = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    out = out * 16 + static_cast<uint64_t>(d);
  }
  return out != 0;
}

// Keeps empty fields: a doubled or trailing space adds an empty part, which upsets the field count
// ParseFile checks. Stopping at 8 parts is still enough to tell a line that is too long from the 2
// or 4 expected. The parts point into the caller's text.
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

}  // namespace

// Goes from the outside in, because mkdir makes one level at a time and the inner folder is only
// worth checking once the outer one is private.
std::string RegistryFolder(bool create) {
  std::string user = RuntimeBase() + "/winport-" + std::to_string(getuid());
  if (!PrivateFolder(user, create)) return {};
  std::string windows = user + "/windows";
  if (!PrivateFolder(windows, create)) return {};
  return windows;
}

// Writes handle 0x1f with class "A" and no title as "w 1f 0041 -". The limits of ParseFile are not
// applied here: an empty desktop, a zero handle or more than 64 windows give a text it refuses.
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

// Fills the results as it goes, so after false they may be partly filled and must not be used.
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
      // "desktop -" parses as an empty text, hence the separate check for an empty name.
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
  // The header and desktop lines are required; a list without windows is valid.
  return lineNo >= 2;
}

bool WriteFileAtomically(const std::string& folder, const std::string& path, const std::string& text) {
  // Being in the same folder keeps the rename within one file system, and the leading dot makes
  // ListedProcesses skip the name. Calls within one process share the name, so they must not
  // overlap.
  std::string temp = folder + "/." + std::to_string(getpid()) + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open counts only for a new file; one left over from before would keep its
  // own.
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // close can still report a failed write, so it comes before the rename; on failure the old list
  // stays in place.
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok;
}

std::vector<pid_t> ListedProcesses(int dirFd) {
  std::vector<pid_t> pids;
  // closedir closes the descriptor it was given, so it gets a copy and the caller's stays open.
  int fd = dup(dirFd);
  if (fd < 0) return pids;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return pids;
  }
  const pid_t self = getpid();
  size_t seen = 0;
  while (dirent* e = readdir(dir)) {
    if (++seen > kMaxFiles) break;
    const char* name = e->d_name;
    size_t n = std::strlen(name);
    // Nine digits at most, 999999999, fit a pid_t. Refusing a leading zero leaves each process one
    // spelling, the same one ReadRegistryFile opens.
    if (n == 0 || n > 9 || name[0] == '0') continue;
    bool digits = true;
    for (size_t i = 0; i < n; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
    if (!digits) continue;
    pid_t pid = static_cast<pid_t>(std::strtol(name, nullptr, 10));
    if (pid > 0 && pid != self) pids.push_back(pid);
  }
  closedir(dir);
  std::sort(pids.begin(), pids.end());
  return pids;
}

bool ReadRegistryFile(int dirFd, pid_t pid, std::string& text) {
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a FIFO that
  // has no writer.
  int fd = openat(dirFd, std::to_string(pid).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // Checks the open file rather than its name, so a rename in between cannot swap in another file
  // after the check.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
            st.st_size >= 0 && static_cast<size_t>(st.st_size) <= kMaxFileBytes;
  text.clear();
  if (ok) {
    // The extra byte shows an overrun: a file of exactly 65536 bytes leaves one byte free and the
    // next read returns 0, while a longer one fills the buffer.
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

}  // namespace winport::foreign
