// The growable byte block and the memory stream.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "zorva/Exceptions.h"
#include "zorva/MemoryStream.h"

namespace Zorva {

MemoryStorage::~MemoryStorage() { std::free(data); }

void MemoryStorage::Resize(MemoryStorage* storage, uint32_t n) {
  std::lock_guard<std::mutex> guard(storage->lock);
  uint32_t oldSize = storage->size;
  if (n < storage->size || n > storage->capacity) {
    uint32_t c = storage->capacity;
    uint32_t step = c < 65536u ? 4096u : c < 524288u ? 16384u : c < 1048576u ? 262144u : 524288u;
    uint64_t wanted = static_cast<uint64_t>(n) + step;
    if (wanted > std::numeric_limits<uint32_t>::max()) ThrowIOExceptionNarrow("insufficient memory");
    void* block = storage->data == nullptr ? std::calloc(wanted, 1) : std::realloc(storage->data, wanted);
    if (block == nullptr) ThrowIOExceptionNarrow("insufficient memory");
    bool fresh = storage->data == nullptr;
    storage->data = static_cast<uint8_t*>(block);
    storage->capacity = static_cast<uint32_t>(wanted);
    if (fresh) oldSize = n;  // calloc gave zeros already
  }
  // Bytes that come into use read as zero, never as what an earlier,
  // larger size left there.
  if (n > oldSize) std::memset(storage->data + oldSize, 0, n - oldSize);
  storage->size = n;
}

bool MemoryStreamInstance::Seek(int64_t offset, int origin) {
  if (!storage) ThrowInaccessibleResourceException("the resource is not accessible");
  int64_t base;
  switch (origin) {
    case SeekBegin: base = 0; break;
    case SeekCurrent: base = position; break;
    case SeekEnd: base = storage->size; break;
    default: return false;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) return false;
  if (target < 0 || target > static_cast<int64_t>(storage->size)) return false;
  position = static_cast<uint32_t>(target);
  return true;
}

int64_t MemoryStreamInstance::Tell() { return storage ? position : 0; }

uint32_t MemoryStreamInstance::Read(void* buffer, uint32_t count) {
  if (!storage || !(mode & OpenModeRead) || position >= storage->size || buffer == nullptr) return 0;
  uint32_t n = std::min(count, storage->size - position);
  std::memcpy(buffer, storage->data + position, n);
  position += n;
  return n;
}

uint32_t MemoryStreamInstance::Write(const void* buffer, uint32_t count) {
  if (!storage || !(mode & OpenModeWrite) || count == 0 || buffer == nullptr) return 0;
  uint64_t end = static_cast<uint64_t>(position) + count;
  if (end > std::numeric_limits<uint32_t>::max()) return 0;  // past 4 GiB - 1: refused
  if (end > storage->size) MemoryStorage::Resize(storage, static_cast<uint32_t>(end));
  std::memcpy(storage->data + position, buffer, count);
  position = static_cast<uint32_t>(end);
  return count;
}

int64_t MemoryStreamInstance::GetSize() { return storage ? storage->size : 0; }

void MemoryStreamInstance::ShareStorage(std::shared_ptr<MemoryStorage> shared) {
  keepAlive_ = std::move(shared);
  storage = keepAlive_.get();
}

}  // namespace Zorva
