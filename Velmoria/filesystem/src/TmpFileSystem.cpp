// The in-memory file system.
#include "zorva/TmpFileSystem.h"

#include "zorva/Exceptions.h"
#include "zorva/FileSystem.h"

namespace Zorva {

TmpFileSystemNode::TmpFileSystemNode(TmpFileSystemNode* parent, Kind kind, std::u16string name)
    : parent(parent), kind(kind), name(std::move(name)) {
  if (kind == File) storage = std::make_shared<MemoryStorage>();
}

TmpFileSystemNode* TmpFileSystemNode::CreateChild(Kind childKind, const std::u16string& childName) {
  if (kind != Directory || childName.empty() || children.count(childName)) return nullptr;
  auto node = std::make_unique<TmpFileSystemNode>(this, childKind, childName);
  TmpFileSystemNode* made = node.get();
  children.emplace(childName, std::move(node));
  return made;
}

TmpFileSystemNode* TmpFileSystemNode::CreateChildDirectory(const std::u16string& childName) {
  return CreateChild(Directory, childName);
}

TmpFileSystemNode* TmpFileSystemNode::CreateChildFile(const std::u16string& childName) {
  return CreateChild(File, childName);
}

void TmpFileSystemNode::RemoveChild(const std::u16string& childName) {
  std::u16string key = childName;  // childName may live in the node being erased
  children.erase(key);
}

int TmpFileSystemNode::EnumerateChildren(FileSystemIterationCallback* callback) const {
  int count = 0;
  for (const auto& [childName, child] : children) {
    if (callback) {
      if (child->kind == Directory)
        callback->OnDirectory(childName);
      else
        callback->OnFile(childName);
    }
    ++count;
  }
  return count;
}

TmpFileSystemInstance::TmpFileSystemInstance() { CreateRoot(); }

TmpFileSystemInstance::~TmpFileSystemInstance() = default;

void TmpFileSystemInstance::CreateRoot() {
  root_ = std::make_unique<TmpFileSystemNode>(nullptr, TmpFileSystemNode::Directory, std::u16string());
}

void TmpFileSystemInstance::ResetRoot() { CreateRoot(); }

TmpFileSystemNode* TmpFileSystemInstance::FindNode(const std::u16string& path) {
  TmpFileSystemNode* node = root_.get();
  if (path.empty()) return node;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find(u'/', start);
    if (slash == std::u16string::npos) slash = path.size();
    if (node->kind == TmpFileSystemNode::File) return nullptr;
    auto it = node->children.find(path.substr(start, slash - start));
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
    start = slash + 1;
  }
  if (path.back() == u'/' && node->kind == TmpFileSystemNode::File) return nullptr;
  return node;
}

int TmpFileSystemInstance::EnumerateFiles(const std::u16string& path, FileSystemIterationCallback* callback) {
  TmpFileSystemNode* node = FindNode(path);
  if (!node) ThrowNoSuchFileError();
  if (node->kind == TmpFileSystemNode::File) return 0;
  return node->EnumerateChildren(callback);
}

bool TmpFileSystemInstance::IsFile(const std::u16string& path) {
  TmpFileSystemNode* node = FindNode(path);
  return node && node->kind == TmpFileSystemNode::File;
}

bool TmpFileSystemInstance::IsDirectory(const std::u16string& path) {
  TmpFileSystemNode* node = FindNode(path);
  return node && node->kind == TmpFileSystemNode::Directory;
}

void TmpFileSystemInstance::MakeDirectory(const std::u16string& path) {
  std::u16string p = path;
  StripTrailingSlash(p);
  std::u16string dir, name;
  SplitDirectory(p, &dir, &name);
  TmpFileSystemNode* parent = FindNode(dir);
  if (!parent) ThrowNoSuchFileError();
  parent->CreateChildDirectory(name);
}

void TmpFileSystemInstance::DeleteDirectory(const std::u16string& path, bool recursive) {
  TmpFileSystemNode* node = FindNode(path);
  if (!node || node->kind != TmpFileSystemNode::Directory) return;
  if (!recursive && (!node->children.empty() || node == root_.get())) return;
  if (node == root_.get()) {
    ResetRoot();
    return;
  }
  node->parent->RemoveChild(node->name);
}

void TmpFileSystemInstance::DeleteFileEntry(const std::u16string& path) {
  TmpFileSystemNode* node = FindNode(path);
  if (!node || node->kind != TmpFileSystemNode::File) return;
  node->parent->RemoveChild(node->name);
}

void TmpFileSystemInstance::RenameFile(const std::u16string& from, const std::u16string& to) {
  TmpFileSystemNode* node = FindNode(from);
  std::u16string dir, name;
  SplitDirectory(to, &dir, &name);
  TmpFileSystemNode* parent = FindNode(dir);
  if (!node || node->kind != TmpFileSystemNode::File || !parent || parent->kind != TmpFileSystemNode::Directory ||
      name.empty())
    ThrowIOException(u"cannot rename file '" + from + u"'");
  if (node->parent == parent && node->name == name) return;
  auto existing = parent->children.find(name);
  if (existing != parent->children.end() && existing->second->kind != TmpFileSystemNode::File)
    ThrowIOException(u"cannot rename file '" + from + u"'");
  auto& siblings = node->parent->children;
  auto it = siblings.find(node->name);
  std::unique_ptr<TmpFileSystemNode> moved = std::move(it->second);
  siblings.erase(it);
  moved->parent = parent;
  moved->name = name;
  parent->children[name] = std::move(moved);  // replaces a file of that name
}

StreamInstance* TmpFileSystemInstance::OpenStreamInstance(const std::u16string& path, int mode) {
  TmpFileSystemNode* file;
  if ((mode & (OpenModeRead | OpenModeWrite)) == OpenModeWrite) {
    std::u16string dir, name;
    SplitDirectory(path, &dir, &name);
    TmpFileSystemNode* parent = FindNode(dir);
    if (!parent || name.empty()) return nullptr;  // a file needs a name
    file = parent->CreateChildFile(name);
    if (!file) return nullptr;
  } else {
    file = FindNode(path);
    if (!file || file->kind != TmpFileSystemNode::File) return nullptr;
  }
  auto* stream = new MemoryStreamInstance;
  // The stream shares the file's storage: deleting the file while the
  // stream is open leaves the stream working on the orphaned contents.
  stream->ShareStorage(file->storage);
  stream->mode = mode;
  stream->position = (mode & OpenModeAtEnd) ? stream->storage->size : 0;
  return stream;
}

}  // namespace Zorva
