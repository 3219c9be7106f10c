#pragma once
// A tree of directories and files kept in memory.
#include <map>
#include <memory>
#include <string>

#include "zorva/FileSystemInstance.h"
#include "zorva/MemoryStream.h"

namespace Zorva {

struct TmpFileSystemNode {
  enum Kind : int32_t { Directory = 0, File = 1 };

  TmpFileSystemNode(TmpFileSystemNode* parent, Kind kind, std::u16string name);

  // New children, or null when this is a file or the name is taken.
  TmpFileSystemNode* CreateChild(Kind kind, const std::u16string& name);
  TmpFileSystemNode* CreateChildDirectory(const std::u16string& name);
  TmpFileSystemNode* CreateChildFile(const std::u16string& name);
  void RemoveChild(const std::u16string& name);
  // Reports the children in name order; gives how many were reported.
  int EnumerateChildren(FileSystemIterationCallback* callback) const;

  TmpFileSystemNode* parent;
  Kind kind;
  std::u16string name;
  // Directories: children by name (plain code-unit order, case-sensitive).
  std::map<std::u16string, std::unique_ptr<TmpFileSystemNode>> children;
  // Files: the contents, shared with the streams open on them.
  std::shared_ptr<MemoryStorage> storage;
};

// The in-memory file system. (The class keeps the name it has always had
// in this system.)
class TmpFileSystemInstance : public FileSystemInstance {
 public:
  TmpFileSystemInstance();
  ~TmpFileSystemInstance() override;

  int EnumerateFiles(const std::u16string& path, FileSystemIterationCallback* callback) override;
  bool IsFile(const std::u16string& path) override;
  bool IsDirectory(const std::u16string& path) override;
  void MakeDirectory(const std::u16string& path) override;
  void DeleteDirectory(const std::u16string& path, bool recursive) override;
  void DeleteFileEntry(const std::u16string& path) override;
  // Only a write-only open creates a file (and never replaces one); other
  // opens need an existing file.
  StreamInstance* OpenStreamInstance(const std::u16string& path, int mode) override;
  // Moves the file's node; streams open on it keep working on its contents.
  void RenameFile(const std::u16string& from, const std::u16string& to) override;

  TmpFileSystemNode* FindNode(const std::u16string& path);

 private:
  void CreateRoot();
  void ResetRoot();

  std::unique_ptr<TmpFileSystemNode> root_;
};

}  // namespace Zorva
