#include "SoundStream.h"

#include <cstring>
#include <utility>

#include "velmoria/Stream.h"

namespace {

// Longest name a stream keeps. The whole path is kept, so two paths that
// share a long prefix are never taken for the same sound.
constexpr size_t kNameLimit = 32767;

std::unique_ptr<WCHAR[]> CopyName(const WCHAR* path) {
  size_t length = 0;
  while (length < kNameLimit && path[length] != 0) ++length;
  auto copy = std::make_unique<WCHAR[]>(length + 2);
  std::memcpy(copy.get(), path, length * sizeof(WCHAR));
  copy[length] = 0;
  copy[length + 1] = 0;
  return copy;
}

}  // namespace

bool SoundStreamBase::Open(const WCHAR* path) {
  Close();
  if (path == nullptr) return false;
  handle_ = OpenStream(path, StreamRead);
  if (handle_ == nullptr) return false;
  std::vector<uint8_t> data;
  const int64_t size = handle_->GetSize(handle_);
  // A file the stream cannot read whole (negative size, or more than 32 bits
  // of bytes) is refused rather than cut.
  bool ok = size >= 0 && size <= 0x7FFFFFFF;
  if (ok) {
    data.resize(static_cast<size_t>(size));
    ok = handle_->Read(handle_, data.data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
  }
  CloseStream(handle_);
  handle_ = nullptr;
  if (!ok) return false;
  return OpenData(path, std::move(data));
}

bool SoundStreamBase::OpenData(const WCHAR* name, std::vector<uint8_t> data) {
  Close();
  if (name == nullptr) return false;
  name_ = CopyName(name);
  fileData_ = std::move(data);
  if (Decode()) return true;
  Close();
  return false;
}

void SoundStreamBase::CloseBase() {
  if (handle_ != nullptr) CloseStream(handle_);
  handle_ = nullptr;
  name_.reset();
  std::vector<uint8_t>().swap(fileData_);
  format_ = WAVEFORMATEX{};
}

uint32_t SoundStreamBase::BytesToMs(uint64_t bytes) const {
  if (format_.nAvgBytesPerSec == 0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(bytes * 1000 / format_.nAvgBytesPerSec);
}

uint32_t SoundStreamBase::MsToBytes(uint64_t ms) const {
  if (format_.nAvgBytesPerSec == 0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ms * format_.nAvgBytesPerSec / 1000);
}

uint32_t SoundStreamBase::MsToAlignedBytes(uint64_t ms) const {
  if (format_.nAvgBytesPerSec == 0) return 0xFFFFFFFFu;
  const uint32_t bytes = static_cast<uint32_t>(ms * format_.nAvgBytesPerSec / 1000);
  const uint32_t align = format_.nBlockAlign == 0 ? 1 : format_.nBlockAlign;
  return bytes - bytes % align;
}

bool IsPlayablePcm(const WAVEFORMATEX& format) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.nChannels != 1 && format.nChannels != 2) return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
  if (format.nSamplesPerSec == 0 || format.nSamplesPerSec > 384000) return false;
  if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
  return format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}
