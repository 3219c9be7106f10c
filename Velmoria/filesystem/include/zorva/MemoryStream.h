#pragma once
// A growable byte block and the stream over it.
#include <cstdint>
#include <memory>
#include <mutex>

#include "zorva/StreamInstance.h"

namespace Zorva {

// The block behind memory streams, in-memory files and archive entries.
// Sizes are 32-bit, like the streams' positions.
struct MemoryStorage {
  MemoryStorage() = default;
  MemoryStorage(const MemoryStorage&) = delete;
  MemoryStorage& operator=(const MemoryStorage&) = delete;
  ~MemoryStorage();

  // Sets the size to n. Shrinking, or growing past the capacity, moves the
  // block to a capacity of n + a step chosen from the current capacity:
  // 4 KiB below 64 KiB, 16 KiB below 512 KiB, 256 KiB below 1 MiB, then
  // 512 KiB. The first block is zero-filled. Throws IOException
  // "insufficient memory" and keeps the storage as it was when the block
  // cannot be had.
  static void Resize(MemoryStorage* storage, uint32_t n);

  std::mutex lock;  // held while resizing
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;
};

class MemoryStreamInstance : public StreamInstance {
 public:
  MemoryStreamInstance() = default;

  // Seek throws InaccessibleResourceException without storage; a target
  // before 0 or past the size gives false and keeps the position.
  bool Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  uint32_t Read(void* buffer, uint32_t count) override;
  // Grows the storage as needed; a write whose end would pass 4 GiB - 1
  // writes nothing and gives 0.
  uint32_t Write(const void* buffer, uint32_t count) override;
  int64_t GetSize() override;

  // Points the stream at a storage it shares with its owner: the storage
  // stays alive as long as the stream, even when its owner lets it go.
  void ShareStorage(std::shared_ptr<MemoryStorage> shared);

  MemoryStorage* storage = nullptr;  // null: the stream has no resource
  uint32_t position = 0;
  int mode = 0;

 protected:
  std::shared_ptr<MemoryStorage> keepAlive_;
};

}  // namespace Zorva
