// File mappings on mmap(2): read-only views of a file's bytes.
//
// A mapping object holds the file object (so the file handle may be closed
// first) and the size its views may reach. Each view is one shared,
// read-only mmap of the file; the table of views lets UnmapViewOfFile
// accept exactly the addresses MapViewOfFile gave.
#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "win32/kernel/file_internal.h"
#include "win32/kernel/handles.h"
#include "winport/errors.h"
#include "winport/file.h"

using namespace winport;
using namespace winport::file;

namespace {

constexpr uint64_t AllocationGranularity = 65536;

class FileMappingObject : public KernelObject {
 public:
  std::shared_ptr<FileObject> file;
  uint64_t size = 0;  // the bytes views may reach
};

struct ViewTable {
  std::mutex lock;
  std::map<uintptr_t, size_t> length;  // base address -> mapped length
};

ViewTable& Views() {
  static ViewTable* table = new ViewTable;  // views may outlive static destruction
  return *table;
}

}  // namespace

WINBASEAPI HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes,
                                            DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                            LPCWSTR lpName) {
  // Mappings of the paging file, named mappings and writable mappings are
  // not served.
  if (hFile == INVALID_HANDLE_VALUE || lpName != nullptr || lpFileMappingAttributes != nullptr ||
      flProtect != PAGE_READONLY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<FileObject> file = FindObjectOrFail<FileObject>(hFile);
  if (!file) return nullptr;
  if (!file->canRead) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st;
  if (fstat(file->fd, &st) != 0) {
    SetLastError(ErrorFromErrno(errno, true));
    return nullptr;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint64_t size = static_cast<uint64_t>(dwMaximumSizeHigh) << 32 | dwMaximumSizeLow;
  if (size == 0) {
    if (fileSize == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    size = fileSize;
  } else if (size > fileSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a read-only mapping cannot grow the file
    return nullptr;
  }
  auto mapping = std::make_shared<FileMappingObject>();
  mapping->file = std::move(file);
  mapping->size = size;
  HANDLE handle = AllocateHandle(std::move(mapping));
  SetLastError(ERROR_SUCCESS);  // a new mapping, not one found by name
  return handle;
}

WINBASEAPI LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                       DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  std::shared_ptr<FileMappingObject> mapping = FindObjectOrFail<FileMappingObject>(hFileMappingObject);
  if (!mapping) return nullptr;
  if (dwDesiredAccess & FILE_MAP_WRITE) {
    SetLastError(ERROR_ACCESS_DENIED);  // the mapping is read-only
    return nullptr;
  }
  if (dwDesiredAccess != FILE_MAP_READ) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const uint64_t offset = static_cast<uint64_t>(dwFileOffsetHigh) << 32 | dwFileOffsetLow;
  if (offset % AllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  uint64_t length = dwNumberOfBytesToMap;
  if (offset >= mapping->size || length > mapping->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (length == 0) length = mapping->size - offset;
  // The file may have been cut short since the mapping was made (POSIX does
  // not forbid it): a view must not reach past its present end, where a
  // read would fault.
  struct stat st;
  if (fstat(mapping->file->fd, &st) != 0 || offset + length > static_cast<uint64_t>(st.st_size)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  void* base = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, mapping->file->fd,
                    static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(errno, true));
    return nullptr;
  }
  ViewTable& views = Views();
  std::lock_guard<std::mutex> hold(views.lock);
  views.length[reinterpret_cast<uintptr_t>(base)] = static_cast<size_t>(length);
  return base;
}

WINBASEAPI BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  ViewTable& views = Views();
  size_t length;
  {
    std::lock_guard<std::mutex> hold(views.lock);
    auto it = views.length.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
    if (it == views.length.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    length = it->second;
    views.length.erase(it);
  }
  munmap(const_cast<void*>(lpBaseAddress), length);
  return TRUE;
}
