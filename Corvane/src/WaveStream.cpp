#include "WaveStream.h"

#include <algorithm>
#include <cstring>

#include <mmsystem.h>

bool WaveStream::Decode() {
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.cchBuffer = static_cast<LONG>(fileData_.size());
  info.pchBuffer = reinterpret_cast<HPSTR>(fileData_.data());
  mmio_ = mmioOpenW(nullptr, &info, MMIO_READ);
  if (mmio_ == nullptr) return false;

  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(mmio_, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return false;
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(mmio_, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
  // A 16-byte "fmt " chunk has no cbSize: the two bytes after it belong to
  // the next chunk and are not taken for one.
  const LONG wanted = static_cast<LONG>(std::min<DWORD>(fmt.cksize, sizeof(WAVEFORMATEX)));
  if (wanted < 16) return false;
  if (mmioRead(mmio_, reinterpret_cast<HPSTR>(&format_), wanted) != wanted) return false;
  if (wanted < static_cast<LONG>(sizeof(WAVEFORMATEX))) format_.cbSize = 0;
  // Only what the output buffer can play: PCM of 8 or 16 bits, one or two
  // channels, with consistent block and byte rates.
  if (!IsPlayablePcm(format_)) return false;

  if (mmioAscend(mmio_, &fmt, 0) != MMSYSERR_NOERROR) return false;
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(mmio_, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return false;
  const LONG offset = mmioSeek(mmio_, 0, SEEK_CUR);
  if (offset < 0 || static_cast<size_t>(offset) > fileData_.size()) return false;
  dataOffset_ = static_cast<uint32_t>(offset);
  // A chunk that claims more than the file holds ends with the file.
  dataSize_ = static_cast<uint32_t>(std::min<uint64_t>(data.cksize, fileData_.size() - dataOffset_));
  // Only whole sample frames are delivered.
  dataSize_ -= dataSize_ % format_.nBlockAlign;
  position_ = 0;
  return true;
}

bool WaveStream::Close() {
  if (mmio_ != nullptr) mmioClose(mmio_, 0);
  mmio_ = nullptr;
  dataOffset_ = dataSize_ = position_ = 0;
  CloseBase();
  return true;
}

bool WaveStream::SetPosition(uint32_t ms) {
  const uint32_t bytes = MsToBytes(ms);
  if (bytes == 0xFFFFFFFFu || ms >= GetLength()) return false;
  position_ = bytes - bytes % format_.nBlockAlign;
  return true;
}

uint32_t WaveStream::Read(void* buffer, uint32_t bytes) {
  if (fileData_.empty() || format_.nBlockAlign == 0) return 0xFFFFFFFFu;
  const uint32_t n = std::min(bytes, dataSize_ - position_);
  std::memcpy(buffer, fileData_.data() + dataOffset_ + position_, n);
  position_ += n;
  return n;
}
