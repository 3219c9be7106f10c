// File and folder functions on POSIX calls: attributes, folders, deletion,
// renaming, files read and written through handles, the current directory.
//
// Names are found the way Windows finds them (file_names.cpp): each part of
// a path is taken as spelled when it exists, otherwise the folder is
// searched for an entry that matches it ignoring case (ASCII letters fold;
// the first match in byte order wins when there are several). Share modes
// are accepted and not enforced (POSIX has no mandatory locks).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/kernel/file_internal.h"
#include "win32/kernel/handles.h"
#include "winport/errors.h"
#include "winport/file.h"

using namespace winport;
using namespace winport::file;

// Resolves a name; one that cannot name anything sets its code (false).
static bool ResolveOrFail(LPCWSTR name, ResolveResult& r) {
  r = Resolve(name);
  if (r.error == ERROR_SUCCESS) return true;
  SetLastError(r.error);
  return false;
}

WINBASEAPI DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  ResolveResult r;
  if (!ResolveOrFail(lpFileName, r)) return INVALID_FILE_ATTRIBUTES;
  std::string path = r.trailingSeparator ? r.path + "/" : r.path;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno, r.parentExists));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

WINBASEAPI BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  ResolveResult r;
  if (!ResolveOrFail(lpPathName, r)) return FALSE;
  if (r.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!r.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const int made = mkdir(r.path.c_str(), 0777);
  const int error = errno;
  ForgetListing(ParentOf(r.path));
  if (made != 0) {
    SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error, true));
    return FALSE;
  }
  return TRUE;
}

// Removes a folder (rmdir) or a file (unlink); an entry of the other kind
// is refused, as Windows refuses it.
static BOOL RemoveEntry(LPCWSTR name, bool folder) {
  ResolveResult r;
  if (!ResolveOrFail(name, r)) return FALSE;
  struct stat st;
  if (r.exists && lstat(r.path.c_str(), &st) == 0 && static_cast<bool>(S_ISDIR(st.st_mode)) != folder) {
    SetLastError(folder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const int removed = folder ? rmdir(r.path.c_str()) : unlink(r.path.c_str());
  const int error = errno;
  ForgetListing(ParentOf(r.path));
  if (folder) ForgetListingsUnder(r.path);
  if (removed != 0) {
    SetLastError(folder && error == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(error, r.parentExists));
    return FALSE;
  }
  return TRUE;
}

WINBASEAPI BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) { return RemoveEntry(lpPathName, true); }

WINBASEAPI BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) { return RemoveEntry(lpFileName, false); }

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
  const int renamed = ::rename(from.path.c_str(), target.c_str());
  const int error = errno;
  ForgetListing(ParentOf(from.path));
  ForgetListing(ParentOf(target));
  if (S_ISDIR(source.st_mode)) ForgetListingsUnder(from.path);
  if (renamed != 0) {
    SetLastError(error == EXDEV ? ERROR_NOT_SAME_DEVICE : ErrorFromErrno(error, true));
    return FALSE;
  }
  return TRUE;
}

// ---- Files through handles ---------------------------------------------------

namespace winport::file {

FileObject::~FileObject() {
  if (fd >= 0) ::close(fd);
}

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
  ResolveResult r;
  if (!ResolveOrFail(lpFileName, r)) return INVALID_HANDLE_VALUE;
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
  if (!existed && (flags & O_CREAT)) ForgetListing(ParentOf(r.path));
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

// The file behind a handle for a read or write of `count` bytes through
// `buffer`, or null with the code set.
static std::shared_ptr<FileObject> FileForTransfer(HANDLE handle, const void* buffer, DWORD count, bool writing) {
  std::shared_ptr<FileObject> f = FindObjectOrFail<FileObject>(handle);
  if (!f) return nullptr;
  if (!(writing ? f->canWrite : f->canRead)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (buffer == nullptr && count != 0) {
    SetLastError(ERROR_NOACCESS);
    return nullptr;
  }
  return f;
}

WINBASEAPI BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  std::shared_ptr<FileObject> f = FileForTransfer(hFile, lpBuffer, nNumberOfBytesToRead, false);
  if (!f) return FALSE;
  auto* out = static_cast<char*>(lpBuffer);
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
  std::shared_ptr<FileObject> f = FileForTransfer(hFile, lpBuffer, nNumberOfBytesToWrite, true);
  if (!f) return FALSE;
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
  std::shared_ptr<FileObject> f = FindObjectOrFail<FileObject>(hFile);
  if (!f) return FALSE;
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
  std::shared_ptr<FileObject> f = FindObjectOrFail<FileObject>(hFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ErrorFromErrno(errno, true));
    return FALSE;
  }
  if (lpFileSize) lpFileSize->QuadPart = static_cast<LONGLONG>(st.st_size);
  return TRUE;
}

WINBASEAPI BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  std::shared_ptr<FileObject> f = FindObjectOrFail<FileObject>(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  while (::fsync(f->fd) != 0) {
    if (errno == EINTR) continue;
    SetLastError(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

// Any length: a buffer too small (or none) gets nothing and the size
// needed, the terminator included; success returns the length without it.
WINBASEAPI DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  char* current = getcwd(nullptr, 0);  // as long as it is
  if (current == nullptr) {
    SetLastError(ErrorFromErrno(errno, false));
    return 0;
  }
  std::u16string wide = FromUtf8(current);
  std::free(current);
  DWORD length = static_cast<DWORD>(wide.size());
  if (lpBuffer == nullptr || nBufferLength <= length) return length + 1;
  std::memcpy(lpBuffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return length;
}

WINBASEAPI BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
  ResolveResult r;
  if (!ResolveOrFail(lpPathName, r)) return FALSE;
  if (chdir(r.path.c_str()) != 0) {
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno, r.parentExists));
    return FALSE;
  }
  return TRUE;
}
