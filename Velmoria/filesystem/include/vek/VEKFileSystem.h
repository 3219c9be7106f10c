#pragma once
// A ".vek" archive as a flat, read-only file system.
#include <cstddef>
#include <memory>
#include <string>

#include "vek/Archive.h"
#include "zorva/FileSystemInstance.h"
#include "zorva/MemoryStream.h"

namespace vek {

// A memory stream over its own copy of an entry's bytes.
//
// A large entry is not copied when it is opened: the stream keeps the
// archive file open and a large Read goes from the file straight into the
// caller's buffer, which is one copy instead of two (a scrambled entry
// passes through a small buffer of the stream's own, where it is
// unscrambled while still in the cache).
// The first small Read, or any Write, makes the private copy, and from then
// on the stream is a plain memory stream. Either way the stream gives the
// same bytes, positions and results.
class BufferedMemoryStreamInstance : public Zorva::MemoryStreamInstance {
 public:
  explicit BufferedMemoryStreamInstance(std::shared_ptr<Zorva::MemoryStorage> storage);
  // An entry of size bytes at offset of the archive file open in source,
  // read when asked.
  BufferedMemoryStreamInstance(std::unique_ptr<Zorva::StreamInstance> source, uint32_t offset, uint32_t size,
                               bool scrambled);
  ~BufferedMemoryStreamInstance() override;

  bool Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  int64_t GetSize() override;

  // Entries of at least this many bytes are read when asked; smaller ones
  // are copied whole when opened.
  static constexpr uint32_t OnDemandEntrySize = 1u << 20;
  // A Read of at least this many bytes goes straight to the caller's buffer.
  static constexpr uint32_t DirectReadSize = 64u << 10;
  // Scrambled bytes are read this many at a time and unscrambled at once,
  // while they are still in the cache.
  static constexpr uint32_t ScramblePiece = 512u << 10;
  // The piece's buffer has room to start at any offset within a page of
  // this size.
  static constexpr size_t PieceAlignment = 4096;

 private:
  // Makes the private copy from the archive file; false when the file no
  // longer holds the whole entry (the stream then reads nothing).
  bool MakeCopy();
  uint32_t ReadDirect(uint8_t* buffer, uint32_t count);
  // Reads count bytes of the entry from byte `from` into out, unscrambled;
  // fewer when the file no longer holds them.
  uint32_t ReadStored(uint8_t* out, uint32_t count, uint32_t from);
  uint32_t ReadFully(uint8_t* out, uint32_t count);

  std::shared_ptr<Zorva::MemoryStorage> buffer_;
  std::unique_ptr<Zorva::StreamInstance> source_;  // until the copy is made
  std::unique_ptr<uint8_t[]> piece_;               // scrambled bytes on their way
  uint32_t sourceOffset_ = 0;
  uint32_t sourceSize_ = 0;
  bool scrambled_ = false;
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
  // Archives are read-only: always throws IOException.
  void RenameFile(const std::u16string& from, const std::u16string& to) override;

  ArchiveNode* FindNode(const std::u16string& path);

  const std::u16string& archiveName() const { return archiveName_; }
  uint16_t version() const { return version_; }
  size_t entryCount() const { return root_ && root_->children ? root_->children->size() : 0; }
  const std::vector<ArchiveEntry>& entries() const { return *root_->children; }

 private:
  void CreateRootNode();
  bool ReadIndexOrFail(Zorva::StreamInstance* stream, std::vector<ArchiveEntry>& entries,
                       std::vector<char16_t>& nameBlock);

  std::u16string archiveName_;
  std::unique_ptr<ArchiveNode> root_;
  std::vector<char16_t> names_;  // every entry's name, one after the other
  uint16_t version_ = 0;
};

}  // namespace vek
