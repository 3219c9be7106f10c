// The file-system manager: mount table, path normalisation and resolution.
#include <loki/Singleton.h>

#include <atomic>
#include <vector>

#include "zorva/Exceptions.h"
#include "zorva/FileSystem.h"

namespace Zorva {

namespace {

// The manager's re-entrant lock. Each thread counts how often it holds it,
// so that FileSystem::Unlocked knows when letting it go is safe.
// Never destroyed: the manager itself goes at exit, and a late user must
// still find a working lock.
std::recursive_mutex& ManagerMutex() {
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}
thread_local int t_lockDepth = 0;

// Threading policy of the singleton holder: a class-level lock of its own
// guards the creation, and the instance pointer is atomic, so the holder's
// check before taking the lock is a proper double-checked lock.
template <class Host, class MutexPolicy>
class ClassLevelCreationLock {
 public:
  class Lock {
   public:
    Lock() { Mutex().lock(); }
    ~Lock() { Mutex().unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
  };
  using VolatileType = std::atomic<Host>;

 private:
  static std::mutex& Mutex() {
    static auto* mutex = new std::mutex;  // never destroyed, like the manager's lock
    return *mutex;
  }
};

struct CreationMutex {};

using Holder = Loki::SingletonHolder<FileSystem, Loki::CreateUsingNew, Loki::DefaultLifetime,
                                     ClassLevelCreationLock, CreationMutex>;

std::u16string Quoted(const char16_t* before, const std::u16string& path, const char16_t* after = u"'") {
  std::u16string text(before);
  text += path;
  text += after;
  return text;
}

}  // namespace

FileSystem::Lock::Lock() {
  ManagerMutex().lock();
  ++t_lockDepth;
}

FileSystem::Lock::~Lock() {
  --t_lockDepth;
  ManagerMutex().unlock();
}

FileSystem::Unlocked::Unlocked() {
  if (t_lockDepth == 1) {
    t_lockDepth = 0;
    ManagerMutex().unlock();
    released_ = true;
  }
}

FileSystem::Unlocked::~Unlocked() {
  if (released_) {
    ManagerMutex().lock();
    t_lockDepth = 1;
  }
}

FileSystem& FileSystem::Instance() { return Holder::Instance(); }

FileSystem::FileSystem() = default;

FileSystem::~FileSystem() {
  for (auto& [point, fs] : MountTable) delete fs;
  MountTable.clear();
}

std::u16string FileSystem::NormalizePath(const std::u16string& path) {
  std::u16string p = path;
  if (p.empty() || p[0] != u'/') p.insert(p.begin(), u'/');
  for (char16_t& c : p) {
    if (c == u'\\') c = u'/';
  }
  std::vector<std::u16string> names;
  std::vector<bool> removed;
  bool lastNamesDirectory = false;
  size_t start = 1;
  while (true) {
    size_t slash = p.find(u'/', start);
    std::u16string part = p.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
    lastNamesDirectory = part.empty() || part == u"." || part == u"..";
    if (part == u"..") {
      // Removes the nearest name still kept.
      for (size_t i = names.size(); i-- > 0;) {
        if (!removed[i]) {
          removed[i] = true;
          break;
        }
      }
    } else if (!part.empty() && part != u".") {
      names.push_back(std::move(part));
      removed.push_back(false);
    }
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  std::u16string result;
  bool any = false;
  for (size_t i = 0; i < names.size(); ++i) {
    if (removed[i]) continue;
    result += u'/';
    result += names[i];
    any = true;
  }
  if (!any) return u"/";
  if (lastNamesDirectory) result += u'/';
  return result;
}

FileSystemInstance* FileSystem::ResolvePath(const std::u16string& normalized, std::u16string* rest) {
  size_t slash = normalized.rfind(u'/');
  if (slash == std::u16string::npos) return nullptr;
  while (true) {
    auto it = MountTable.find(normalized.substr(0, slash + 1));
    if (it != MountTable.end()) {
      if (rest) *rest = normalized.substr(slash + 1);
      return it->second;
    }
    if (slash == 0) ThrowFileSystemException(u"could not find the root filesystem");
    slash = normalized.rfind(u'/', slash - 1);
  }
}

static std::u16string MountPoint(const std::u16string& path) {
  std::u16string n = FileSystem::NormalizePath(path);
  if (n.back() != u'/') n += u'/';
  return n;
}

void FileSystem::Mount(const std::u16string& path, FileSystemInstance* fs) {
  std::u16string n = MountPoint(path);
  Lock lock;
  if (n != u"/") {
    if (!IsDirectory(n)) {
      MakeDirectory(n, false);
      if (!IsDirectory(n))
        ThrowFileSystemException(Quoted(u"cannot mount filesystem: the mount point '", n, u"' is not directory"));
    }
  }
  if (MountTable.count(n))
    ThrowFileSystemException(Quoted(u"cannot mount filesystem: the mount point '", n, u"' is already mounted"));
  MountTable.emplace(n, fs);
}

void FileSystem::Unmount(const std::u16string& path) {
  std::u16string n = MountPoint(path);
  Lock lock;
  auto it = MountTable.find(n);
  if (it == MountTable.end()) ThrowFileSystemException(Quoted(u"there ara no filesystem at mount point '", n));
  MountTable.erase(it);
}

int FileSystem::EnumerateFiles(const std::u16string& path, FileSystemIterationCallback* callback) {
  std::u16string n = MountPoint(path);
  Lock lock;
  std::u16string rest;
  FileSystemInstance* fs = ResolvePath(n, &rest);
  if (!fs) ThrowFileSystemNotFound(n);
  return fs->EnumerateFiles(rest, callback);
}

bool FileSystem::IsDirectory(const std::u16string& path) {
  Lock lock;
  std::u16string n = NormalizePath(path);
  std::u16string rest;
  FileSystemInstance* fs = ResolvePath(n, &rest);
  if (!fs) ThrowFileSystemNotFound(n);
  StripTrailingSlash(rest);
  return fs->IsDirectory(rest);
}

void FileSystem::MakeDirectory(const std::u16string& path, bool recursive) {
  Lock lock;
  std::u16string n = NormalizePath(path);
  StripTrailingSlash(n);
  if (!recursive) {
    std::u16string rest;
    FileSystemInstance* fs = ResolvePath(n, &rest);
    if (!fs) ThrowFileSystemNotFound(n);
    fs->MakeDirectory(rest);
    return;
  }
  // Every prefix /, /a/, /a/b/ ... that is not yet a directory is made.
  std::u16string prefix;
  size_t start = 0;
  while (true) {
    size_t slash = n.find(u'/', start);
    prefix += n.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
    prefix += u'/';
    if (!IsDirectory(prefix)) MakeDirectory(prefix, false);
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
}

StreamInstance* FileSystem::OpenStreamInstance(const std::u16string& path, int mode) {
  Lock lock;
  std::u16string n = NormalizePath(path);
  std::u16string rest;
  FileSystemInstance* fs = ResolvePath(n, &rest);
  if (!fs) ThrowFileSystemNotFound(n);
  return fs->OpenStreamInstance(rest, mode);
}

void FileSystem::RenameFile(const std::u16string& from, const std::u16string& to) {
  Lock lock;
  std::u16string restFrom, restTo;
  FileSystemInstance* fs = ResolvePath(NormalizePath(from), &restFrom);
  FileSystemInstance* target = ResolvePath(NormalizePath(to), &restTo);
  if (!fs || !target) ThrowFileSystemNotFound(fs ? to : from);
  if (fs != target) ThrowFileSystemException(Quoted(u"cannot rename across filesystems: '", from));
  fs->RenameFile(restFrom, restTo);
}

void SplitExtension(const std::u16string& name, std::u16string* stem, std::u16string* ext) {
  if (stem) stem->clear();
  if (ext) ext->clear();
  if (name.empty()) return;
  size_t dot = name.rfind(u'.');
  size_t slash = name.rfind(u'/');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || slash < dot)) {
    if (stem) *stem = name.substr(0, dot);
    if (ext) *ext = name.substr(dot);
  } else if (stem) {
    *stem = name;
  }
}

void SplitDirectory(const std::u16string& path, std::u16string* dir, std::u16string* name) {
  if (dir) dir->clear();
  if (name) name->clear();
  if (path.empty()) return;
  size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) {
    if (name) *name = path;
    return;
  }
  if (dir) *dir = path.substr(0, slash);
  if (name) *name = path.substr(slash + 1);
}

void StripTrailingSlash(std::u16string& path) {
  while (!path.empty() && path.back() == u'/') path.pop_back();
}

void ThrowFileSystemNotFound(const std::u16string& path) {
  ThrowFileSystemException(Quoted(u"could not find filesystem at path '", path));
}

void ThrowNoSuchFileError() { ThrowIOException(u"no such file or directory"); }

}  // namespace Zorva
