// File and folder functions on POSIX calls.
//
// Names are found the way Windows finds them: each part of a path is taken
// as spelled when it exists, otherwise the folder is searched for an entry
// that matches it ignoring case (ASCII letters fold; the first match in
// byte order wins when there are several). Enumeration is sorted: "." and
// ".." first, then the names ignoring ASCII case, ties in code-unit order.
// Share modes are accepted and not enforced (POSIX has no mandatory locks).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "win32/kernel/file_internal.h"
#include "win32/kernel/handles.h"
#include "winport/errors.h"
#include "winport/file.h"

namespace winport::file {

// ---- UTF-16 <-> UTF-8 ------------------------------------------------------

bool ToUtf8(const WCHAR* text, std::string& out) {
  out.clear();
  for (size_t i = 0; text[i] != 0; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      uint32_t low = text[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

// Bytes that are not UTF-8 become U+FFFD.
std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len != 0 && i + len <= n;
    if (ok && len > 1) {
      c &= 0x7F >> len;
      for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) { ok = false; break; }
        c = (c << 6) | (s[i + k] & 0x3F);
      }
      static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    }
    if (!ok) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

// ---- Names ignoring case ----------------------------------------------------

static inline unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

static bool EqualsIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != 0 && i < b.size(); ++i) {
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return a[i] == 0 && i == b.size();
}

static bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

static bool IsDirectoryPath(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds the entry of folder dir spelled like name ignoring case.
static bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    if (EqualsIgnoringCase(e->d_name, name) && (!any || std::strcmp(e->d_name, found.c_str()) < 0)) {
      found = e->d_name;
      any = true;
    }
  }
  closedir(d);
  return any;
}

static std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

ResolveResult Resolve(const WCHAR* path) {
  ResolveResult r;
  if (path == nullptr || path[0] == 0) {
    r.error = ERROR_PATH_NOT_FOUND;
    return r;
  }
  std::string utf8;
  if (!ToUtf8(path, utf8)) {
    r.error = ERROR_INVALID_NAME;
    return r;
  }
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  r.trailingSeparator = utf8.size() > 1 && utf8.back() == '/';

  std::vector<std::string> parts;
  bool absolute = utf8[0] == '/';
  size_t start = 0;
  while (start <= utf8.size()) {
    size_t slash = utf8.find('/', start);
    if (slash == std::string::npos) slash = utf8.size();
    std::string part = utf8.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Windows removes ".." from the text of a path before looking at disk.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    if (part.size() > NAME_MAX) {
      r.error = ERROR_FILENAME_EXCED_RANGE;
      return r;
    }
    parts.push_back(part);
  }

  std::string current = absolute ? "/" : "";
  r.parentExists = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string exact = Join(current, part);
    if (part == ".." || Exists(exact)) {
      current = exact;
      continue;
    }
    std::string found;
    if (r.parentExists && FindIgnoringCase(current, part, found)) {
      current = Join(current, found);
      continue;
    }
    // Missing from here on: keep the rest as spelled.
    current = exact;
    if (i + 1 < parts.size()) r.parentExists = false;
    r.exists = false;
    for (size_t k = i + 1; k < parts.size(); ++k) current = Join(current, parts[k]);
    r.path = current.empty() ? "." : current;
    r.lastName = parts.back();
    return r;
  }
  r.exists = true;
  r.path = current.empty() ? "." : current;
  r.lastName = parts.empty() ? std::string() : parts.back();
  return r;
}

DWORD ErrorFromErrno(int err, bool parentExists) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_ACCESS_DENIED;
  }
}

static FILETIME ToFileTime(const struct timespec& ts) {
  // 100-nanosecond intervals since 1601-01-01.
  const int64_t kEpochDifference = 11644473600LL;
  int64_t t = (static_cast<int64_t>(ts.tv_sec) + kEpochDifference) * 10000000LL + ts.tv_nsec / 100;
  if (t < 0) t = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
  return ft;
}

static DWORD AttributesOf(const struct stat& st) {
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

// ---- Wildcards --------------------------------------------------------------

static inline char16_t FoldUnit(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

static bool MatchWildcard(const char16_t* pattern, const char16_t* name) {
  // Iterative '*' matching with a single back-track point: linear in practice.
  const char16_t* starPattern = nullptr;
  const char16_t* starName = nullptr;
  while (*name) {
    if (*pattern == u'*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == u'?' || (*pattern && FoldUnit(*pattern) == FoldUnit(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  return *pattern == 0;
}

static bool NameLess(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t fa = FoldUnit(a[i]), fb = FoldUnit(b[i]);
    if (fa != fb) return fa < fb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// ---- Handles -----------------------------------------------------------------

// A search started by FindFirstFileW: every entry is read and sorted at
// once, then handed out one by one.
class FindObject : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

}  // namespace winport::file

using namespace winport;
using namespace winport::file;

WINBASEAPI HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (lpFileName == nullptr || lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Split into folder and pattern at the last separator.
  std::u16string text(lpFileName);
  size_t slash = text.find_last_of(u"/\\");
  std::u16string dir = slash == std::u16string::npos ? u"." : text.substr(0, slash + 1);
  std::u16string pattern = slash == std::u16string::npos ? text : text.substr(slash + 1);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  ResolveResult folder = Resolve(dir.c_str());
  if (folder.error != ERROR_SUCCESS) {
    SetLastError(folder.error);
    return INVALID_HANDLE_VALUE;
  }
  if (!folder.exists || !IsDirectoryPath(folder.path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = opendir(folder.path.c_str());
  if (!d) {
    SetLastError(ErrorFromErrno(errno, false));
    return INVALID_HANDLE_VALUE;
  }
  bool matchAll = pattern == u"*" || pattern == u"*.*";
  struct Found {
    std::u16string name;
    std::string utf8;
  };
  std::vector<Found> found;
  while (dirent* e = readdir(d)) {
    std::u16string name = FromUtf8(e->d_name);
    if (name.size() >= MAX_PATH) continue;  // cannot be reported in cFileName
    if (matchAll || MatchWildcard(pattern.c_str(), name.c_str())) found.push_back({std::move(name), e->d_name});
  }
  closedir(d);
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    int ra = a.name == u"." ? 0 : a.name == u".." ? 1 : 2;
    int rb = b.name == u"." ? 0 : b.name == u".." ? 1 : 2;
    if (ra != rb) return ra < rb;
    return NameLess(a.name, b.name);
  });

  auto object = std::make_shared<FindObject>();
  object->entries.reserve(found.size());
  for (const Found& f : found) {
    WIN32_FIND_DATAW data;
    std::memset(&data, 0, sizeof data);
    struct stat st;
    std::string full = Join(folder.path, f.utf8);
    if (stat(full.c_str(), &st) == 0 || lstat(full.c_str(), &st) == 0) {
      data.dwFileAttributes = AttributesOf(st);
      data.ftCreationTime = ToFileTime(st.st_ctim);
      data.ftLastAccessTime = ToFileTime(st.st_atim);
      data.ftLastWriteTime = ToFileTime(st.st_mtim);
      if (!S_ISDIR(st.st_mode)) {
        uint64_t size = static_cast<uint64_t>(st.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size);
      }
    } else {
      data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;  // vanished meanwhile
    }
    std::memcpy(data.cFileName, f.name.c_str(), (f.name.size() + 1) * sizeof(WCHAR));
    object->entries.push_back(data);
  }
  *lpFindFileData = object->entries[0];
  object->next = 1;
  SetLastError(ERROR_SUCCESS);
  return AllocateHandle(std::move(object));
}

WINBASEAPI BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto f = LookupHandleAs<FindObject>(hFindFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = f->entries[f->next++];
  return TRUE;
}

WINBASEAPI BOOL WINAPI FindClose(HANDLE hFindFile) {
  if (!LookupHandleAs<FindObject>(hFindFile) || !ReleaseHandle(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

WINBASEAPI DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  ResolveResult r = Resolve(lpFileName);
  if (r.error != ERROR_SUCCESS) {
    SetLastError(r.error);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path = r.trailingSeparator ? r.path + "/" : r.path;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno, r.parentExists));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

WINBASEAPI BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  ResolveResult r = Resolve(lpPathName);
  if (r.error != ERROR_SUCCESS) {
    SetLastError(r.error);
    return FALSE;
  }
  if (r.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!r.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(r.path.c_str(), 0777) != 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, true));
    return FALSE;
  }
  return TRUE;
}

WINBASEAPI BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  ResolveResult r = Resolve(lpPathName);
  if (r.error != ERROR_SUCCESS) {
    SetLastError(r.error);
    return FALSE;
  }
  struct stat st;
  if (r.exists && lstat(r.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (rmdir(r.path.c_str()) != 0) {
    SetLastError(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno, r.parentExists));
    return FALSE;
  }
  return TRUE;
}

WINBASEAPI BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  ResolveResult r = Resolve(lpFileName);
  if (r.error != ERROR_SUCCESS) {
    SetLastError(r.error);
    return FALSE;
  }
  struct stat st;
  if (r.exists && lstat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(r.path.c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno, r.parentExists));
    return FALSE;
  }
  return TRUE;
}

WINBASEAPI BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  ResolveResult from = Resolve(lpExistingFileName);
  ResolveResult to = Resolve(lpNewFileName);
  if (from.error != ERROR_SUCCESS || to.error != ERROR_SUCCESS) {
    SetLastError(from.error != ERROR_SUCCESS ? from.error : to.error);
    return FALSE;
  }
  struct stat source;
  if (!from.exists || lstat(from.path.c_str(), &source) != 0) {
    SetLastError(from.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!to.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  bool same = to.exists && from.path == to.path;
  if (to.exists && !same) {
    struct stat target;
    bool isFolder = lstat(to.path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING) || isFolder || S_ISDIR(source.st_mode)) {
      SetLastError(isFolder ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  if ((dwFlags & MOVEFILE_WRITE_THROUGH) && S_ISREG(source.st_mode)) {
    int fd = ::open(from.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  // A new name that differs from an existing one only in case renames it.
  std::string target = to.path;
  if (same) {
    size_t slash = to.path.rfind('/');
    std::u16string wide(lpNewFileName);
    size_t wslash = wide.find_last_of(u"/\\");
    std::string spelled;
    ToUtf8(wide.substr(wslash == std::u16string::npos ? 0 : wslash + 1).c_str(), spelled);
    target = (slash == std::string::npos ? std::string() : to.path.substr(0, slash + 1)) + spelled;
  }
  if (::rename(from.path.c_str(), target.c_str()) != 0) {
    SetLastError(errno == EXDEV ? ERROR_NOT_SAME_DEVICE : ErrorFromErrno(errno, true));
    return FALSE;
  }
  return TRUE;
}

// ---- Files through handles ---------------------------------------------------

// A large read usually lands in a block just allocated for it (an archive
// entry read whole), whose pages are not there yet; one fault per 4 KiB page
// costs more than the copy. The 2 MiB-aligned inside of such a destination
// is offered huge pages: advice only, the whole range is about to be
// written, so no memory is added.
static void AdviseLargeDestination(char* buffer, size_t count) {
  const uintptr_t huge = 2u << 20;
  if (count < 2 * huge) return;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + huge - 1) & ~(huge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + count) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace winport::file {

FileObject::~FileObject() {
  if (fd >= 0) ::close(fd);
}

std::shared_ptr<FileObject> AsFile(HANDLE h) { return LookupHandleAs<FileObject>(h); }

}  // namespace winport::file

WINBASEAPI HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                     DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                     HANDLE hTemplateFile) {
  bool wantRead = (dwDesiredAccess & GENERIC_READ) != 0;
  bool wantWrite = (dwDesiredAccess & GENERIC_WRITE) != 0;
  int flags = O_CLOEXEC | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!wantWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  ResolveResult r = Resolve(lpFileName);
  if (r.error != ERROR_SUCCESS) {
    SetLastError(r.error);
    return INVALID_HANDLE_VALUE;
  }
  if (r.trailingSeparator) {
    SetLastError(r.exists ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if (!r.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (r.exists && IsDirectoryPath(r.path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool existed = r.exists;
  int fd = ::open(r.path.c_str(), flags, 0666);
  if (fd < 0) {
    DWORD error = errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno, true);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->canRead = wantRead;
  f->canWrite = wantWrite;
  // Windows reports an existing file that CREATE_ALWAYS or OPEN_ALWAYS met.
  bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return AllocateHandle(std::move(f));
}

WINBASEAPI BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  std::shared_ptr<FileObject> f = AsFile(hFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!f->canRead) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  auto* out = static_cast<char*>(lpBuffer);
  AdviseLargeDestination(out, nNumberOfBytesToRead);
  DWORD done = 0;
  while (done < nNumberOfBytesToRead) {
    ssize_t n = ::read(f->fd, out + done, nNumberOfBytesToRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
      SetLastError(errno == EISDIR ? ERROR_INVALID_FUNCTION : ERROR_READ_FAULT);
      return FALSE;
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

WINBASEAPI BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  std::shared_ptr<FileObject> f = AsFile(hFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const auto* in = static_cast<const char*>(lpBuffer);
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    ssize_t n = ::write(f->fd, in + done, nNumberOfBytesToWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      SetLastError(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  return TRUE;
}

WINBASEAPI BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                        PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) {
  std::shared_ptr<FileObject> f = AsFile(hFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int64_t base;
  switch (dwMoveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = ::lseek(f->fd, 0, SEEK_CUR); break;
    case FILE_END: {
      struct stat st;
      base = fstat(f->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  if (base < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int64_t distance = liDistanceToMove.QuadPart;
  if ((distance > 0 && base > INT64_MAX - distance)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t target = base + distance;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return FALSE;
  }
  if (::lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = target;
  return TRUE;
}

WINBASEAPI BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  std::shared_ptr<FileObject> f = AsFile(hFile);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ErrorFromErrno(errno, true));
    return FALSE;
  }
  if (lpFileSize) lpFileSize->QuadPart = static_cast<LONGLONG>(st.st_size);
  return TRUE;
}

WINBASEAPI DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::vector<char> buffer(PATH_MAX + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) {
    SetLastError(ErrorFromErrno(errno, false));
    return 0;
  }
  std::u16string wide = FromUtf8(buffer.data());
  DWORD length = static_cast<DWORD>(wide.size());
  if (lpBuffer == nullptr || nBufferLength <= length) return length + 1;  // needed, with the terminator
  std::memcpy(lpBuffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return length;
}

WINBASEAPI BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
  ResolveResult r = Resolve(lpPathName);
  if (r.error != ERROR_SUCCESS) {
    SetLastError(r.error);
    return FALSE;
  }
  if (chdir(r.path.c_str()) != 0) {
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno, r.parentExists));
    return FALSE;
  }
  return TRUE;
}
