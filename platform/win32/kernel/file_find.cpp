// Folder enumeration: FindFirstFileW / FindNextFileW / FindClose.
//
// Every entry of the folder is read and sorted at once: "." and ".." first,
// then the names ignoring ASCII case, ties in code-unit order (readdir order
// is arbitrary; Windows' NTFS order is this one for ASCII names).
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "win32/kernel/file_internal.h"
#include "win32/kernel/handles.h"
#include "winport/errors.h"
#include "winport/file.h"

namespace winport::file {

FILETIME ToFileTime(const struct timespec& ts) {
  // 100-nanosecond intervals since 1601-01-01.
  const int64_t kEpochDifference = 11644473600LL;
  int64_t t = (static_cast<int64_t>(ts.tv_sec) + kEpochDifference) * 10000000LL + ts.tv_nsec / 100;
  if (t < 0) t = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
  return ft;
}

DWORD AttributesOf(const struct stat& st) {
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
  return AllocateHandle(std::move(object));
}

WINBASEAPI BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto f = FindObjectOrFail<FindObject>(hFindFile);
  if (!f) return FALSE;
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
