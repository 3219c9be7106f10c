#include "SoundManager.h"

#include "ACMStream.h"
#include "DirectSoundBuffer.h"
#include "VorbisStream.h"
#include "WaveStream.h"

namespace {

// Case-insensitive compare of two whole paths (ASCII letters fold; paths
// of the game data are ASCII, and other characters must match exactly).
bool SamePath(const WCHAR* a, const WCHAR* b) {
  if (a == nullptr || b == nullptr) return false;
  auto fold = [](WCHAR c) -> WCHAR { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; };
  for (;; ++a, ++b) {
    if (fold(*a) != fold(*b)) return false;
    if (*a == 0) return true;
  }
}

}  // namespace

std::unique_ptr<ISoundStream> MakeStreamForPath(const WCHAR* path) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p != 0; ++p) {
    if (*p == u'.') dot = p;
  }
  if (dot != nullptr) {
    if (SamePath(dot, u".wav")) return std::make_unique<WaveStream>();
    if (SamePath(dot, u".ogg")) return std::make_unique<VorbisStream>();
  }
  return std::make_unique<ACMStream>();
}

bool SoundManager::Initialize(HWND window) {
  auto fail = [this] {
    ReleaseAll();
    return false;
  };
  if (FAILED(DirectSoundCreate8(nullptr, &device_, nullptr)) || device_ == nullptr) {
    device_ = nullptr;
    return fail();
  }
  if (FAILED(device_->SetCooperativeLevel(window, DSSCL_PRIORITY))) return fail();
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(DSBUFFERDESC);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  if (FAILED(device_->CreateSoundBuffer(&desc, &primary_, nullptr)) || primary_ == nullptr) {
    primary_ = nullptr;
    return fail();
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 176400;
  if (FAILED(primary_->SetFormat(&format))) return fail();
  return true;
}

void SoundManager::ReleaseAll() {
  for (auto& [id, entry] : sounds_) {
    entry.buffer.reset();
    entry.stream.reset();
  }
  sounds_.clear();
  if (primary_ != nullptr) primary_->Release();
  primary_ = nullptr;
  if (device_ != nullptr) device_->Release();
  device_ = nullptr;
}

SoundManager::SoundEntry* SoundManager::Find(uint16_t id) {
  auto it = sounds_.find(id);
  return it == sounds_.end() ? nullptr : &it->second;
}

ISoundBuffer* SoundManager::Buffer(uint16_t id) const {
  auto it = sounds_.find(id);
  return it == sounds_.end() ? nullptr : it->second.buffer.get();
}

int SoundManager::RefCount(uint16_t id) const {
  auto it = sounds_.find(id);
  return it == sounds_.end() ? 0 : it->second.refCount;
}

bool SoundManager::Open(const WCHAR* path, uint16_t* id) {
  if (path == nullptr) return false;
  for (auto& [key, entry] : sounds_) {
    if (SamePath(path, entry.stream->GetName())) {
      ++entry.refCount;
      *id = key;
      return true;
    }
  }
  std::unique_ptr<ISoundStream> stream = MakeStreamForPath(path);
  if (!stream->Open(path)) return false;
  // The lowest free id; 0xFFFF means "no sound", so 65535 sounds at most.
  uint32_t next = 0;
  for (const auto& [key, entry] : sounds_) {
    if (key != next) break;
    ++next;
  }
  if (next >= kNoSound) return false;
  SoundEntry entry;
  entry.buffer = std::make_unique<DirectSoundBuffer>(device_, stream.get());
  entry.stream = std::move(stream);
  entry.refCount = 1;
  sounds_.emplace(static_cast<uint16_t>(next), std::move(entry));
  *id = static_cast<uint16_t>(next);
  return true;
}

bool SoundManager::Release(uint16_t id) {
  auto it = sounds_.find(id);
  if (it == sounds_.end()) return false;
  if (--it->second.refCount > 0) return true;
  it->second.buffer.reset();
  it->second.stream.reset();
  sounds_.erase(it);
  return true;
}

bool SoundManager::Play(uint16_t id, int loop) {
  SoundEntry* entry = Find(id);
  if (entry == nullptr || entry->buffer == nullptr) return false;
  if (entry->buffer->GetStatus() == -1 &&
      entry->buffer->Create(entry->stream->GetFormat(), entry->stream->GetSize(), false, 0) != 0) {
    return false;
  }
  if (entry->buffer->GetStatus() != 1) return false;
  entry->buffer->Play(loop != 0);
  return true;
}

bool SoundManager::Stop(uint16_t id) {
  SoundEntry* entry = Find(id);
  if (entry == nullptr) return false;
  if (entry->buffer->GetStatus() == 2) entry->buffer->Stop();
  return true;
}

bool SoundManager::GetStatus(uint16_t id, int* status) {
  SoundEntry* entry = Find(id);
  if (entry == nullptr) return false;
  *status = entry->buffer->GetStatus();
  return true;
}

bool SoundManager::GetVolume(uint16_t id, int* percent) {
  SoundEntry* entry = Find(id);
  if (entry == nullptr) return false;
  return entry->buffer->GetVolume(percent) == 0;
}

bool SoundManager::SetVolume(uint16_t id, int percent) {
  SoundEntry* entry = Find(id);
  if (entry == nullptr) return false;
  entry->buffer->SetVolume(percent);
  return true;
}

bool SoundManager::GetPosition(uint16_t id, int* ms) {
  SoundEntry* entry = Find(id);
  if (entry == nullptr) return false;
  uint64_t bytesPerSecond = entry->stream->GetFormat()->nAvgBytesPerSec;
  if (bytesPerSecond == 0) bytesPerSecond = 28800;
  uint32_t play = 0;
  uint32_t write = 0;
  if (entry->buffer->GetCurrentPosition(&play, &write) != 0) play = 0;
  *ms = static_cast<int>(static_cast<uint64_t>(play) * 1000 / bytesPerSecond);
  return true;
}

bool SoundManager::GetLength(uint16_t id, int* ms) {
  SoundEntry* entry = Find(id);
  if (entry == nullptr) return false;
  *ms = static_cast<int>(entry->stream->GetLength());
  return true;
}
