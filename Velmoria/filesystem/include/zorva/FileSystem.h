#pragma once
// The process-wide file-system manager: a mount table that joins file
// systems into one name space of absolute '/'-separated paths.
#include <map>
#include <mutex>
#include <string>

#include "zorva/FileSystemInstance.h"

namespace Loki {
template <class T> struct CreateUsingNew;
}

namespace Zorva {

class FileSystem {
 public:
  // The manager, made on first use and destroyed at process exit (then
  // std::logic_error "Dead Reference Detected").
  static FileSystem& Instance();

  // Mounts fs at path and takes ownership when it succeeds. A mount point
  // that is not a directory is made one in the file system that holds it.
  void Mount(const std::u16string& path, FileSystemInstance* fs);
  // Removes a mount point; the file system goes back to the caller.
  void Unmount(const std::u16string& path);

  int EnumerateFiles(const std::u16string& path, FileSystemIterationCallback* callback);
  bool IsDirectory(const std::u16string& path);
  void MakeDirectory(const std::u16string& path, bool recursive);
  // A new stream owned by the caller, or null.
  StreamInstance* OpenStreamInstance(const std::u16string& path, int mode);
  // Renames a file inside the file system that holds both paths, replacing
  // a file of the new name. Throws Zorva::FileSystemException when the paths
  // lie in different file systems, and what the file system throws.
  void RenameFile(const std::u16string& from, const std::u16string& to);

  // "/" + the path's names, with "." and ".." applied and '\' read as '/';
  // a trailing '/' stays when the path named a directory.
  static std::u16string NormalizePath(const std::u16string& path);
  // The file system whose mount point is the longest prefix of the
  // normalised path (matching at '/' boundaries), and the rest after it.
  // Callers hold the lock.
  FileSystemInstance* ResolvePath(const std::u16string& normalized, std::u16string* rest = nullptr);

  // The manager's lock: re-entrant, shared by every operation.
  class Lock {
   public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
  };

  // Lets the lock go for a scope when the calling thread holds it exactly
  // once (the caller's own call into the manager is the only holder), so
  // long copies that touch no manager state do not block other threads;
  // otherwise it does nothing. Retaken at the end of the scope.
  class Unlocked {
   public:
    Unlocked();
    ~Unlocked();
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;
    bool released() const { return released_; }

   private:
    bool released_ = false;
  };

 private:
  friend struct Loki::CreateUsingNew<FileSystem>;
  FileSystem();
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  std::map<std::u16string, FileSystemInstance*> MountTable;
};

// name -> stem and extension (the extension keeps its dot: ".vek").
void SplitExtension(const std::u16string& name, std::u16string* stem, std::u16string* ext);
// path -> directory (before the last '/') and file name (after it).
void SplitDirectory(const std::u16string& path, std::u16string* dir, std::u16string* name);
// Removes every trailing '/'.
void StripTrailingSlash(std::u16string& path);

// Zorva::FileSystemException "could not find filesystem at path '...'".
[[noreturn]] void ThrowFileSystemNotFound(const std::u16string& path);
// IOException "no such file or directory".
[[noreturn]] void ThrowNoSuchFileError();

}  // namespace Zorva
