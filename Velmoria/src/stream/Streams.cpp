// Stream exports: the virtual file system built at start-up ("/", "/boot",
// "/data" and every archive of the game folder under "/data/" + stem + "/")
// and the stream handles every module reads and writes game data through.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include <zorva/Zorva.h>

#include "services/ExportGuard.h"
#include "services/Globals.h"
#include "services/WideText.h"
#include "stream/StreamHandles.h"

namespace {

using Zorva::FileSystem;

// ---- handle slots ----------------------------------------------------------

EngineStreamHandle* AsEngineHandle(StreamHandle* handle) { return static_cast<EngineStreamHandle*>(handle); }

// Every slot runs through here: a null handle, or an exception from the
// stream, gives the slot's failure value; nothing escapes to the caller.
template <class Result, class Call>
Result Guarded(StreamHandle* handle, Result failure, Call&& call) noexcept {
  if (!handle) return failure;
  return GuardQuietly(failure, [&] { return call(*AsEngineHandle(handle)); });
}

int HandleRelease(StreamHandle* handle) {
  return Guarded(handle, 0, [](EngineStreamHandle& h) {
    if (--h.refCount != 0) return 0;
    delete[] h.name;
    h.name = nullptr;
    return 1;
  });
}

int HandleSeek(StreamHandle* handle, int32_t offset, int origin) {
  return Guarded(handle, 0, [&](EngineStreamHandle& h) {
    return h.stream && origin >= 0 && origin <= 2 && h.stream->Seek(int64_t(offset), origin) ? 1 : 0;
  });
}

int64_t HandleTell(StreamHandle* handle) {
  return Guarded(handle, int64_t(0), [](EngineStreamHandle& h) { return h.stream ? h.stream->Tell() : 0; });
}

uint32_t HandleRead(StreamHandle* handle, void* buffer, uint32_t bytes) {
  return Guarded(handle, 0u, [&](EngineStreamHandle& h) {
    return h.stream && (buffer || !bytes) ? h.stream->Read(buffer, bytes) : 0u;
  });
}

uint32_t HandleWrite(StreamHandle* handle, const void* buffer, uint32_t bytes) {
  return Guarded(handle, 0u, [&](EngineStreamHandle& h) {
    return h.stream && (buffer || !bytes) ? h.stream->Write(buffer, bytes) : 0u;
  });
}

int64_t HandleGetSize(StreamHandle* handle) {
  return Guarded(handle, int64_t(0), [](EngineStreamHandle& h) { return h.stream ? h.stream->GetSize() : 0; });
}

const WCHAR* HandleGetName(StreamHandle* handle) { return handle ? AsEngineHandle(handle)->name : nullptr; }

// ---- start-up --------------------------------------------------------------

// Collects the names of the files directly in a folder. (The class keeps the
// name it has always had in this system.)
class fsicCreateFileList : public Zorva::FileSystemIterationCallback {
 public:
  explicit fsicCreateFileList(std::vector<std::u16string>* list) : list_(list) {}
  void OnFile(const std::u16string& name) override { list_->push_back(name); }
  void OnDirectory(const std::u16string&) override {}

 private:
  std::vector<std::u16string>* list_;
};

bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// A stem that names one folder level of its own under "/data/": not empty,
// not "." or "..", no separator (which would mount elsewhere or on "/data/"
// itself).
bool UsableStem(const std::u16string& stem) {
  return !stem.empty() && stem != u"." && stem != u".." &&
         stem.find_first_of(u"/\\") == std::u16string::npos;
}

// Mounts a new file system, which the table owns once mounted; a failed
// mount deletes it.
bool MountNew(FileSystem& fs, const std::u16string& point, Zorva::FileSystemInstance* instance) {
  try {
    fs.Mount(point, instance);
    return true;
  } catch (...) {
    delete instance;
    return false;
  }
}

std::u16string DataMountPoint(const std::u16string& stem) { return u"/data/" + stem + u"/"; }

}  // namespace

bool StaysInsideFolder(const std::u16string& path) {
  int depth = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string_view part(path.data() + start, end - start);
    if (part == u"..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != u".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

StreamHandle* MakeStreamHandle(std::shared_ptr<Zorva::StreamInstance> stream, int mode) {
  auto* h = new (std::nothrow) EngineStreamHandle{};
  if (!h) return nullptr;
  h->Release = &HandleRelease;
  h->Seek = &HandleSeek;
  h->Tell = &HandleTell;
  h->Read = &HandleRead;
  h->Write = &HandleWrite;
  h->GetSize = &HandleGetSize;
  h->GetName = &HandleGetName;
  h->name = nullptr;
  h->refCount = 1;
  h->mode = mode;
  h->stream = std::move(stream);
  return h;
}

void DeleteStreamHandle(StreamHandle* handle) { delete AsEngineHandle(handle); }

int InitializeStream() {
  return GuardQuietly<int>(0, [&]() -> int {
    // The game folder: the current directory, however long its path.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return 0;  // no game folder to mount
    std::vector<WCHAR> folder(needed, 0);
    const DWORD length = GetCurrentDirectoryW(needed, folder.data());
    if (length == 0 || length >= needed) return 0;
    FileSystem& fs = FileSystem::Instance();
    if (!MountNew(fs, u"/", new Zorva::TmpFileSystemInstance())) return 0;
    if (!MountNew(fs, BootRoot, new Zorva::OSNativeFileSystemInstance(std::u16string(folder.data(), length))))
      return 0;
    if (!MountNew(fs, u"/data", new Zorva::TmpFileSystemInstance())) return 0;

    std::vector<std::u16string> names;
    fsicCreateFileList collector(&names);
    fs.EnumerateFiles(BootRoot + u"/", &collector);

    int result = 1;
    for (const std::u16string& name : names) {
      std::u16string stem, extension;
      Zorva::SplitExtension(name, &stem, &extension);
      if (!EqualIgnoringCase(extension, ArchiveExtension)) continue;
      // Stems that cannot have a mount point of their own, and a second
      // archive whose stem differs from an earlier one only in case (one
      // game path would name both), are skipped.
      if (!UsableStem(stem)) continue;
      const bool taken = std::any_of(TheArchiveRegistry.begin(), TheArchiveRegistry.end(),
                                     [&](const auto& entry) { return EqualIgnoringCase(entry.first, stem); });
      if (taken) continue;
      auto* archive = new vek::VEKFileSystem(name);
      try {
        archive->Open(BootRoot + u"/" + name);
      } catch (...) {
        // An archive whose index cannot be read is mounted with no entries.
      }
      if (!MountNew(fs, DataMountPoint(stem), archive)) {
        result = 0;
        continue;
      }
      TheArchiveRegistry.emplace(stem, archive);
    }
    return result;
  });
}

void TerminateStream() {
  // A scripter thread that would not stop may still be reading: the
  // archives stay mounted and go with the process.
  if (ScripterThreadAbandoned()) return;
  try {
    FileSystem& fs = FileSystem::Instance();
    for (auto& [stem, archive] : TheArchiveRegistry) {
      try {
        fs.Unmount(DataMountPoint(stem));
        delete archive;  // back with us once unmounted
      } catch (...) {
        // Still in the mount table, which owns it.
      }
    }
  } catch (...) {
  }
  TheArchiveRegistry.clear();
}

StreamHandle* OpenStream(const WCHAR* path, int mode) {
  if (!path) return nullptr;
  const std::u16string relative(path);
  // A path from data never leaves the game folder: "../x" would resolve to
  // the in-memory root and silently lose what is written.
  if (!StaysInsideFolder(relative)) return nullptr;
  int bits;
  switch (mode) {
    case StreamRead: bits = Zorva::OpenModeRead; break;
    case StreamWrite: bits = Zorva::OpenModeWrite; break;
    case StreamReadWrite:
    case StreamReadWriteAppend: bits = Zorva::OpenModeRead | Zorva::OpenModeWrite; break;
    default: bits = 0; break;
  }
  return GuardQuietly<StreamHandle*>(nullptr, [&]() -> StreamHandle* {
    FileSystem& fs = FileSystem::Instance();
    std::unique_ptr<Zorva::StreamInstance> stream;
    if (mode == StreamRead) stream.reset(fs.OpenStreamInstance(u"/data/" + relative, bits));
    if (!stream) {
      const std::u16string full = BootRoot + u"/" + relative;
      // Only the modes that may create the file make its folder chain: a
      // read that misses leaves the game folder as it was.
      if (mode == StreamWrite || mode == StreamReadWriteAppend) {
        std::u16string folder;
        Zorva::SplitDirectory(full, &folder, nullptr);
        fs.MakeDirectory(folder, true);
      }
      stream.reset(fs.OpenStreamInstance(full, bits));
      if (!stream && mode == StreamReadWriteAppend) {
        delete fs.OpenStreamInstance(full, Zorva::OpenModeWrite);  // creates the file
        stream.reset(fs.OpenStreamInstance(full, bits));
      }
      if (!stream) return nullptr;
    }
    if (mode == StreamReadWriteAppend) stream->Seek(0, 2);
    return MakeStreamHandle(std::shared_ptr<Zorva::StreamInstance>(std::move(stream)), bits);
  });
}

void CloseStream(StreamHandle* handle) {
  if (!handle || !handle->Release) return;
  try {
    if (handle->Release(handle) != 0) DeleteStreamHandle(handle);
  } catch (...) {
    // A handle made elsewhere whose Release throws stays as it is.
  }
}
