// A folder of the operating system as a file system, and its file streams.
#include "zorva/OSNativeFileSystem.h"

#include <windows.h>

#include "zorva/Exceptions.h"
#include "zorva/FileSystem.h"

namespace Zorva {

namespace {

std::u16string Quoted(const char16_t* before, const std::u16string& path) {
  std::u16string text(before);
  text += path;
  text += u'\'';
  return text;
}

}  // namespace

OSNativeFileSystemInstance::OSNativeFileSystemInstance(const std::u16string& root) : root_(root) {
  if (!root_.empty() && root_.back() != u'\\' && root_.back() != u'/') root_ += u'/';
}

int OSNativeFileSystemInstance::EnumerateFiles(const std::u16string& path, FileSystemIterationCallback* callback) {
  std::u16string pattern = root_ + path + u"*.*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) ThrowIOException(Quoted(u"cannot open directory '", pattern));
  int count = 0;
  try {
    do {
      std::u16string name(data.cFileName);
      if (name == u"." || name == u"..") continue;
      if (callback) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          callback->OnDirectory(name);
        else
          callback->OnFile(name);
      }
      ++count;
    } while (FindNextFileW(find, &data));
  } catch (...) {
    FindClose(find);
    throw;
  }
  FindClose(find);
  return count;
}

bool OSNativeFileSystemInstance::IsFile(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW((root_ + path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool OSNativeFileSystemInstance::IsDirectory(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW((root_ + path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void OSNativeFileSystemInstance::MakeDirectory(const std::u16string& path) {
  if (!CreateDirectoryW((root_ + path).c_str(), nullptr))
    ThrowIOException(Quoted(u"cannot create directory '", path));
}

void OSNativeFileSystemInstance::DeleteDirectory(const std::u16string& path, bool recursive) {
  if (recursive) ThrowIOException(u"recursive directory remove is not yet implemented");
  if (!RemoveDirectoryW((root_ + path).c_str())) ThrowIOException(Quoted(u"cannot remove directory '", root_ + path));
}

void OSNativeFileSystemInstance::DeleteFileEntry(const std::u16string& path) {
  if (!DeleteFileW((root_ + path).c_str())) ThrowIOException(Quoted(u"cannot remove file '", root_ + path));
}

FileInfoMap* OSNativeFileSystemInstance::GetFileInfo(const std::u16string&) {
  ThrowIOException(u"stat is not yet implemented");
}

void OSNativeFileSystemInstance::RenameFile(const std::u16string& from, const std::u16string& to) {
  if (!MoveFileExW((root_ + from).c_str(), (root_ + to).c_str(), MOVEFILE_REPLACE_EXISTING))
    ThrowIOException(Quoted(u"cannot rename file '", root_ + from));
}

StreamInstance* OSNativeFileSystemInstance::OpenStreamInstance(const std::u16string& path, int mode) {
  // One open finds the file: the open of an existing file refuses a missing
  // file and a folder alike, so no separate check is made first.
  try {
    return OSNativeStreamInstance::Open(root_ + path, mode);
  } catch (...) {
    return nullptr;
  }
}

namespace {

void* OpenFile(const std::u16string& path, int mode) {
  bool read = mode & OpenModeRead, write = mode & OpenModeWrite;
  DWORD access = (write ? GENERIC_WRITE : 0) | (read || !write ? GENERIC_READ : 0);
  DWORD disposition = write && !read ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (mode & OpenModeAtEnd) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    SetFilePointerEx(h, zero, nullptr, FILE_END);
  }
  return h;
}

}  // namespace

OSNativeStreamInstance* OSNativeStreamInstance::Open(const std::u16string& path, int mode) {
  void* file = OpenFile(path, mode);
  return file ? new OSNativeStreamInstance(file, path, mode) : nullptr;
}

OSNativeStreamInstance::OSNativeStreamInstance(void* file, const std::u16string& path, int mode)
    : mode(mode), file_(file) {
  name = path;
}

OSNativeStreamInstance::OSNativeStreamInstance(const std::u16string& path, int mode) : mode(mode) {
  file_ = OpenFile(path, mode);
  if (file_ == nullptr) {
    std::u16string text(u"can not open file");
    ThrowIOException(text + path);
  }
  name = path;
}

OSNativeStreamInstance::~OSNativeStreamInstance() {
  if (file_ != nullptr) CloseHandle(file_);
}

void OSNativeStreamInstance::CheckOpen() const {
  if (file_ == nullptr) ThrowInaccessibleResourceException("the resource is not accessible");
}

bool OSNativeStreamInstance::Seek(int64_t offset, int origin) {
  CheckOpen();
  if (origin < SeekBegin || origin > SeekEnd) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  // A target before the start fails (ERROR_NEGATIVE_SEEK) and the position
  // stays where it was.
  return SetFilePointerEx(file_, distance, nullptr, static_cast<DWORD>(origin)) != FALSE;
}

int64_t OSNativeStreamInstance::Tell() {
  CheckOpen();
  LARGE_INTEGER zero, position;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(file_, zero, &position, FILE_CURRENT)) return -1;
  return position.QuadPart;
}

uint32_t OSNativeStreamInstance::Read(void* buffer, uint32_t count) {
  CheckOpen();
  if (!(mode & OpenModeRead)) return 0;
  DWORD done = 0;
  ReadFile(file_, buffer, count, &done, nullptr);
  return done;
}

uint32_t OSNativeStreamInstance::Write(const void* buffer, uint32_t count) {
  CheckOpen();
  if (!(mode & OpenModeWrite)) return 0;
  DWORD done = 0;
  if (!WriteFile(file_, buffer, count, &done, nullptr)) return 0;
  return done;
}

int64_t OSNativeStreamInstance::GetSize() {
  CheckOpen();
  LARGE_INTEGER size, zero;
  zero.QuadPart = 0;
  if (!GetFileSizeEx(file_, &size)) size.QuadPart = 0;
  // Callers rely on reading from the start after asking for the size.
  SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN);
  return size.QuadPart;
}

}  // namespace Zorva
