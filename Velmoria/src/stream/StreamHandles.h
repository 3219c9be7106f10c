#pragma once
// The engine's side of stream handles and the archives mounted at start-up.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <velmoria/Stream.h>

namespace Zorva {
class StreamInstance;
}
namespace vek {
class VEKFileSystem;
}

// A StreamHandle as the engine makes it: the seven slots, then the name
// (always null here), the reference count, the access bits and the stream.
struct EngineStreamHandle : StreamHandle {
  WCHAR* name;
  int32_t refCount;
  int32_t mode;
  std::shared_ptr<Zorva::StreamInstance> stream;
};

// A new handle over stream with the given access bits; null when out of memory.
StreamHandle* MakeStreamHandle(std::shared_ptr<Zorva::StreamInstance> stream, int mode);
// Drops the handle's stream reference and frees it.
void DeleteStreamHandle(StreamHandle* handle);

// True when no part of a path taken relative to a folder climbs above the
// start ("..", "a/../.."). Only the ".." parts are counted: a leading slash
// or a drive-like first part ("C:") is not refused, which is safe because
// callers always append the path to the game folder, where such a part
// names a folder inside it.
bool StaysInsideFolder(const std::u16string& path);

// Archives mounted under "/data/" + stem + "/", by stem (code-unit order).
using ArchiveRegistry = std::map<std::u16string, vek::VEKFileSystem*>;

// Process-wide objects of the stream exports (see services/Globals.cpp for
// their order).
extern const std::u16string BootRoot;          // "/boot"
extern const std::u16string ArchiveExtension;  // ".vek"
extern ArchiveRegistry TheArchiveRegistry;
