#include "VorbisStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

size_t MemoryRead(void* destination, size_t itemSize, size_t count, void* reader) {
  auto* file = static_cast<MemoryFile*>(reader);
  if (itemSize == 0 || count == 0) return 0;
  if (file->pos < 0 || file->pos >= file->size) return 0;
  const uint64_t left = file->size - static_cast<uint64_t>(file->pos);
  const uint64_t wanted = static_cast<uint64_t>(count) * itemSize;
  const size_t n = static_cast<size_t>(std::min(left, wanted));
  std::memcpy(destination, file->bytes + file->pos, n);
  file->pos += static_cast<int64_t>(n);
  return n / itemSize;
}

// Positions before the start or past the end of the file are refused; the
// reader's position is left where it was.
int MemorySeek(void* reader, ogg_int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(reader);
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = file->pos; break;
    case SEEK_END: base = file->size; break;
    default: return -1;
  }
  if (offset < -base || offset > static_cast<int64_t>(file->size) - base) return -1;
  file->pos = base + offset;
  return 0;
}

int MemoryClose(void* reader) {
  auto* file = static_cast<MemoryFile*>(reader);
  return file->decoderOpen != nullptr && *file->decoderOpen ? 0 : -1;
}

long MemoryTell(void* reader) {
  auto* file = static_cast<MemoryFile*>(reader);
  if (file->decoderOpen == nullptr || !*file->decoderOpen) return -1;
  return static_cast<long>(file->pos);
}

bool VorbisStream::Decode() {
  if (fileData_.size() > std::numeric_limits<uint32_t>::max()) return false;
  fileSize_ = static_cast<uint32_t>(fileData_.size());
  reader_ = MemoryFile{fileData_.data(), fileSize_, 0, &decoderOpen_};
  decoderOpen_ = true;
  const ov_callbacks callbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell};
  if (ov_open_callbacks(&reader_, &decoder_, nullptr, 0, callbacks) < 0) {
    // vorbisfile leaves nothing to clear after a failed open.
    decoderOpen_ = false;
    return false;
  }
  if (ov_seekable(&decoder_) == 0) return false;
  const vorbis_info* info = ov_info(&decoder_, -1);
  if (info == nullptr || (info->channels != 1 && info->channels != 2) || info->rate <= 0 ||
      info->rate > 384000) {
    return false;
  }
  // A chained file whose links change the channel count or the rate would
  // be delivered in a format other than the one announced: refused.
  for (long link = 1; link < ov_streams(&decoder_); ++link) {
    const vorbis_info* other = ov_info(&decoder_, static_cast<int>(link));
    if (other == nullptr || other->channels != info->channels || other->rate != info->rate) return false;
  }
  format_.wFormatTag = WAVE_FORMAT_PCM;
  format_.nChannels = static_cast<WORD>(info->channels);
  format_.nSamplesPerSec = static_cast<DWORD>(info->rate);
  format_.wBitsPerSample = 16;
  format_.nBlockAlign = static_cast<WORD>(2 * info->channels);
  format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
  format_.cbSize = 0;
  const ogg_int64_t samples = ov_pcm_total(&decoder_, -1);
  if (samples < 0) return false;
  // Lengths beyond what 32-bit byte counts hold are cut there.
  const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(samples) * format_.nBlockAlign, 0xFFFF0000u);
  lengthMs_ = BytesToMs(bytes);
  delivered_ = 0;
  return true;
}

bool VorbisStream::Close() {
  if (decoderOpen_) ov_clear(&decoder_);
  decoderOpen_ = false;
  std::memset(&decoder_, 0, sizeof(decoder_));
  reader_ = MemoryFile{};
  fileSize_ = 0;
  lengthMs_ = 0;
  delivered_ = 0;
  CloseBase();
  return true;
}

bool VorbisStream::SetPosition(uint32_t ms) {
  if (!decoderOpen_) return false;
  const uint32_t bytes = MsToAlignedBytes(ms);
  if (bytes == 0xFFFFFFFFu || ms >= lengthMs_) return false;
  if (ov_pcm_seek(&decoder_, bytes / format_.nBlockAlign) != 0) return false;
  delivered_ = bytes;
  return true;
}

uint32_t VorbisStream::Read(void* buffer, uint32_t bytes) {
  if (!decoderOpen_) return 0xFFFFFFFFu;
  auto* out = static_cast<char*>(buffer);
  uint32_t total = 0;
  int holes = 0;
  while (total < bytes) {
    const int ask = static_cast<int>(std::min<uint32_t>(bytes - total, 1u << 20));
    int link = 0;
    const long got = ov_read(&decoder_, out + total, ask, 0, 2, 1, &link);
    // A gap in the data is skipped (each one consumes input, and a bounded
    // number are skipped per Read); any other error ends this Read with
    // what was decoded.
    if (got == OV_HOLE && ++holes <= 64) continue;
    if (got <= 0) break;
    total += static_cast<uint32_t>(std::min<long>(got, ask));
  }
  delivered_ += total;
  return total;
}
