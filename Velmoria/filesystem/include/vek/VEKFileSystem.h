#pragma once
// A ".vek" archive as a flat, read-only file system.
#include <memory>
#include <string>

#include "vek/Archive.h"
#include "zorva/FileSystemInstance.h"
#include "zorva/MemoryStream.h"

namespace vek {

// A memory stream over its own copy of an entry's bytes.
class BufferedMemoryStreamInstance : public Zorva::MemoryStreamInstance {
 public:
  explicit BufferedMemoryStreamInstance(std::shared_ptr<Zorva::MemoryStorage> storage);
  ~BufferedMemoryStreamInstance() override;

 private:
  std::shared_ptr<Zorva::MemoryStorage> buffer_;
};

class VEKFileSystem : public Zorva::FileSystemInstance {
 public:
  // archiveName: the archive's file name in the game folder ("bg.vek").
  explicit VEKFileSystem(const std::u16string& archiveName);
  ~VEKFileSystem() override;

  // Reads the index of the archive at path (a manager path, "/boot/" +
  // name). A missing or malformed archive leaves no entries.
  void Open(const std::u16string& path);
  // Reads the header and index from a stream at the file's start.
  void ReadIndex(Zorva::StreamInstance* stream);

  int EnumerateFiles(const std::u16string& path, Zorva::FileSystemIterationCallback* callback) override;
  bool IsFile(const std::u16string& path) override;
  bool IsDirectory(const std::u16string& path) override;
  void MakeDirectory(const std::u16string& path) override;
  void DeleteDirectory(const std::u16string& path, bool recursive) override;
  void DeleteFileEntry(const std::u16string& path) override;
  Zorva::FileInfoMap* GetFileInfo(const std::u16string& path) override;
  // A private copy of the entry; null without the read bit, for a path that
  // names no entry, or when the archive cannot be read.
  Zorva::StreamInstance* OpenStreamInstance(const std::u16string& path, int mode) override;

  ArchiveNode* FindNode(const std::u16string& path);

  const std::u16string& archiveName() const { return archiveName_; }
  uint16_t version() const { return version_; }
  size_t entryCount() const { return root_ && root_->children ? root_->children->size() : 0; }
  const std::vector<ArchiveEntry>& entries() const { return *root_->children; }

 private:
  void CreateRootNode();
  bool ReadIndexOrFail(Zorva::StreamInstance* stream, std::vector<ArchiveEntry>& entries);

  std::u16string archiveName_;
  std::unique_ptr<ArchiveNode> root_;
  uint16_t version_ = 0;
};

}  // namespace vek
