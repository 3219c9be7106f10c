#pragma once
// A mountable file system. Paths are relative to its own root,
// '/'-separated, without a leading '/'.
#include <map>
#include <string>

#include "zorva/StreamInstance.h"

namespace Zorva {

// Receiver of a directory enumeration: one call per entry, bare names.
class FileSystemIterationCallback {
 public:
  virtual ~FileSystemIterationCallback() = default;
  virtual void OnFile(const std::u16string& name) = 0;
  virtual void OnDirectory(const std::u16string& name) = 0;
};

// Facts about a file, key to value; owned by the file system that gave it.
using FileInfoMap = std::map<std::u16string, std::u16string>;

class FileSystemInstance {
 public:
  FileSystemInstance() = default;
  FileSystemInstance(const FileSystemInstance&) = delete;
  FileSystemInstance& operator=(const FileSystemInstance&) = delete;
  virtual ~FileSystemInstance();

  virtual int EnumerateFiles(const std::u16string& path, FileSystemIterationCallback* callback);
  virtual bool IsFile(const std::u16string& path);
  virtual bool IsDirectory(const std::u16string& path);
  virtual void MakeDirectory(const std::u16string& path);
  virtual void DeleteDirectory(const std::u16string& path, bool recursive);
  virtual void DeleteFileEntry(const std::u16string& path);
  virtual FileInfoMap* GetFileInfo(const std::u16string& path);
  // A new stream owned by the caller, or null when path names no file that
  // can be opened with these open-mode bits.
  virtual StreamInstance* OpenStreamInstance(const std::u16string& path, int mode);
  // Gives the file at from the name to, replacing a file of that name in one
  // step. Throws IOException when it cannot (the base: always).
  virtual void RenameFile(const std::u16string& from, const std::u16string& to);
};

}  // namespace Zorva
