// The archive entry stream: a private copy of an entry, or for a large
// entry the archive file itself until a copy is needed.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "vek/Scramble.h"
#include "vek/VEKFileSystem.h"
#include "zorva/Exceptions.h"

namespace vek {

using Zorva::OpenModeRead;

BufferedMemoryStreamInstance::BufferedMemoryStreamInstance(std::shared_ptr<Zorva::MemoryStorage> storage)
    : buffer_(std::move(storage)) {
  this->storage = buffer_.get();
}

BufferedMemoryStreamInstance::BufferedMemoryStreamInstance(std::unique_ptr<Zorva::StreamInstance> source,
                                                           uint32_t offset, uint32_t size, bool scrambled)
    : source_(std::move(source)), sourceOffset_(offset), sourceSize_(size), scrambled_(scrambled) {}

BufferedMemoryStreamInstance::~BufferedMemoryStreamInstance() = default;

uint32_t BufferedMemoryStreamInstance::ReadFully(uint8_t* out, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    uint32_t n = source_->Read(out + got, count - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

uint32_t BufferedMemoryStreamInstance::ReadStored(uint8_t* out, uint32_t count, uint32_t from) {
  if (!source_->Seek(static_cast<int64_t>(sourceOffset_) + from, Zorva::SeekBegin)) return 0;
  // Plain bytes go from the file straight into the caller's buffer: the
  // kernel's copy is the only pass through it.
  if (!scrambled_) return ReadFully(out, count);
  // Scrambled bytes are read a piece at a time into the stream's own
  // buffer, which stays in the cache, and unscrambled from there into the
  // caller's: reading them into the caller's buffer and unscrambling them
  // there would be a second pass through memory that is no longer in the
  // cache. Each piece lands at the offset within a page that its bytes have
  // in the file: the kernel copies between equally aligned addresses a good
  // deal faster. A large read is written with stores that go around the cache
  // (which need no line read first); a read of one piece or less is likely
  // used while still in the cache, and is written with plain stores.
  const bool streaming = count > ScramblePiece;
  if (!piece_) piece_.reset(new (std::nothrow) uint8_t[ScramblePiece + PieceAlignment]);
  const EntryScrambleTable& table = EntryScrambleTable::Standard();
  uint32_t done = 0;
  while (done < count) {
    const uint32_t want = std::min(ScramblePiece, count - done);
    uint32_t n;
    if (piece_) {
      const uint64_t at = static_cast<uint64_t>(sourceOffset_) + from + done;
      uint8_t* const piece =
          piece_.get() + ((at - reinterpret_cast<uintptr_t>(piece_.get())) & (PieceAlignment - 1));
      n = ReadFully(piece, want);
      const uint64_t first = static_cast<uint64_t>(from) + done;
      if (streaming) {
        table.CopyStreaming(out + done, piece, n, first);
      } else {
        table.Copy(out + done, piece, n, first);
      }
    } else {  // no memory for the piece: unscrambled where it lands
      n = ReadFully(out + done, want);
      table.Apply(out + done, n, static_cast<uint64_t>(from) + done);
    }
    done += n;
    if (n < want) break;  // the file was cut short since the open
  }
  return done;
}

bool BufferedMemoryStreamInstance::MakeCopy() {
  auto copy = std::make_shared<Zorva::MemoryStorage>();
  try {
    Zorva::MemoryStorage::Resize(copy.get(), sourceSize_);
  } catch (const IOException&) {
    return false;  // no memory for the entry: the stream stays as it is
  }
  // What a file cut short since the open no longer holds stays zero.
  ReadStored(copy->data, sourceSize_, 0);
  piece_.reset();
  source_.reset();
  buffer_ = std::move(copy);
  storage = buffer_.get();
  return true;
}

uint32_t BufferedMemoryStreamInstance::ReadDirect(uint8_t* out, uint32_t count) {
  const uint32_t done = ReadStored(out, count, position);
  position += done;
  return done;
}

bool BufferedMemoryStreamInstance::Seek(int64_t offset, int origin) {
  if (!source_) return MemoryStreamInstance::Seek(offset, origin);
  int64_t base;
  switch (origin) {
    case Zorva::SeekBegin: base = 0; break;
    case Zorva::SeekCurrent: base = position; break;
    case Zorva::SeekEnd: base = sourceSize_; break;
    default: return false;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) return false;
  if (target < 0 || target > static_cast<int64_t>(sourceSize_)) return false;
  position = static_cast<uint32_t>(target);
  return true;
}

int64_t BufferedMemoryStreamInstance::Tell() { return source_ ? position : MemoryStreamInstance::Tell(); }

uint32_t BufferedMemoryStreamInstance::Read(void* buffer, uint32_t count) {
  if (source_) {
    if (!(mode & OpenModeRead) || position >= sourceSize_ || buffer == nullptr) return 0;
    count = std::min(count, sourceSize_ - position);
    if (count >= DirectReadSize) return ReadDirect(static_cast<uint8_t*>(buffer), count);
    if (!MakeCopy()) return 0;
  }
  return MemoryStreamInstance::Read(buffer, count);
}

uint32_t BufferedMemoryStreamInstance::Write(const void* buffer, uint32_t count) {
  if (source_) {
    if (!(mode & Zorva::OpenModeWrite) || count == 0 || buffer == nullptr) return 0;
    if (!MakeCopy()) return 0;
  }
  return MemoryStreamInstance::Write(buffer, count);
}

int64_t BufferedMemoryStreamInstance::GetSize() { return source_ ? sourceSize_ : MemoryStreamInstance::GetSize(); }

}  // namespace vek
