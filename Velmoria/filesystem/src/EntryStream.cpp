// The archive entry stream: a private copy of an entry, or for a large
// entry the archive file itself until a copy is needed.
#include <algorithm>
#include <memory>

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

const uint8_t* BufferedMemoryStreamInstance::StoredBytes() {
  // Plain entries are read with read(2): its copy measures as fast as a
  // copy out of a view, without the cost of mapping. Scrambled entries gain
  // from the view: read(2) leaves the bytes out of the cache, and XORing
  // them afterwards is a second pass through memory.
  if (!scrambled_) return nullptr;
  if (!viewTried_) {
    viewTried_ = true;
    if (auto* file = dynamic_cast<Zorva::OSNativeStreamInstance*>(source_.get()))
      view_ = file->MapView(sourceOffset_, sourceSize_);
  }
  return view_ ? view_->data() : nullptr;
}

bool BufferedMemoryStreamInstance::MakeCopy() {
  auto copy = std::make_shared<Zorva::MemoryStorage>();
  try {
    Zorva::MemoryStorage::Resize(copy.get(), sourceSize_);
  } catch (const IOException&) {
    return false;  // no memory for the entry: the stream stays as it is
  }
  // What a file cut short since the open no longer holds stays zero.
  uint32_t got = 0;
  if (const uint8_t* stored = StoredBytes()) {
    EntryScrambleTable::Standard().Copy(copy->data, stored, sourceSize_);
    got = sourceSize_;
  } else if (source_->Seek(static_cast<int64_t>(sourceOffset_), Zorva::SeekBegin)) {
    while (got < sourceSize_) {
      uint32_t n = source_->Read(copy->data + got, sourceSize_ - got);
      if (n == 0) break;
      got += n;
    }
  }
  if (scrambled_ && !view_) EntryScrambleTable::Standard().Apply(copy->data, got);  // read, not yet unscrambled
  view_.reset();
  source_.reset();
  buffer_ = std::move(copy);
  storage = buffer_.get();
  return true;
}

uint32_t BufferedMemoryStreamInstance::ReadDirect(uint8_t* out, uint32_t count) {
  if (const uint8_t* stored = StoredBytes()) {
    EntryScrambleTable::Standard().Copy(out, stored + position, count, position);
    position += count;
    return count;
  }
  if (!source_->Seek(static_cast<int64_t>(sourceOffset_) + position, Zorva::SeekBegin)) return 0;
  const uint32_t piece = scrambled_ ? ScramblePiece : count;
  const EntryScrambleTable& table = EntryScrambleTable::Standard();
  uint32_t done = 0;
  while (done < count) {
    uint32_t want = std::min(piece, count - done);
    uint32_t n = 0;
    while (n < want) {
      uint32_t more = source_->Read(out + done + n, want - n);
      if (more == 0) break;
      n += more;
    }
    if (scrambled_) table.Apply(out + done, n, static_cast<uint64_t>(position) + done);
    done += n;
    if (n < want) break;  // the file was cut short since the open
  }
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
