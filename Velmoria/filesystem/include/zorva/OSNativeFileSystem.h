#pragma once
// A folder of the operating system's file system, and streams on its files.
#include <string>

#include "zorva/FileSystemInstance.h"

namespace Zorva {

class OSNativeFileSystemInstance : public FileSystemInstance {
 public:
  // A root that does not end in '\' or '/' gets a '/' appended; an empty
  // root names the current directory.
  explicit OSNativeFileSystemInstance(const std::u16string& root);

  int EnumerateFiles(const std::u16string& path, FileSystemIterationCallback* callback) override;
  bool IsFile(const std::u16string& path) override;
  bool IsDirectory(const std::u16string& path) override;
  void MakeDirectory(const std::u16string& path) override;
  void DeleteDirectory(const std::u16string& path, bool recursive) override;
  void DeleteFileEntry(const std::u16string& path) override;
  FileInfoMap* GetFileInfo(const std::u16string& path) override;
  StreamInstance* OpenStreamInstance(const std::u16string& path, int mode) override;
  // Finds both folders regardless of case, as opens do.
  void RenameFile(const std::u16string& from, const std::u16string& to) override;

  const std::u16string& root() const { return root_; }

 private:
  std::u16string root_;
};

// A binary file stream with one position shared by reading and writing.
// Read alone (or no access bit): the file must exist. Write alone: created
// or emptied. Both: the file must exist and keeps its contents.
class OSNativeStreamInstance : public StreamInstance {
 public:
  // Throws IOException "can not open file" + path when it cannot open.
  OSNativeStreamInstance(const std::u16string& path, int mode);
  ~OSNativeStreamInstance() override;
  // The same open without the exception: null when it cannot open.
  static OSNativeStreamInstance* Open(const std::u16string& path, int mode);

  // Positions past the end are allowed; one before the start is refused
  // (false, the position stays).
  bool Seek(int64_t offset, int origin) override;
  // -1 when the position cannot be had.
  int64_t Tell() override;
  uint32_t Read(void* buffer, uint32_t count) override;
  // 0 when the write failed.
  uint32_t Write(const void* buffer, uint32_t count) override;
  // The file's size; leaves the position at the start of the file.
  int64_t GetSize() override;

  int mode = 0;

 private:
  OSNativeStreamInstance(void* file, const std::u16string& path, int mode);
  void CheckOpen() const;
  void* file_;  // HANDLE
};

}  // namespace Zorva
