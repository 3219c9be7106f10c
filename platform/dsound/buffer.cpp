// Secondary sound buffers: PCM sample memory that the mixer plays, with
// Lock/Unlock, play state, cursors, volume, pan and frequency.
#include <algorithm>
#include <cstring>
#include <new>

#include "dsound/buffer.h"
#include "win32/internal.h"

namespace winport::dsound {

HRESULT CheckPcmFormat(const WAVEFORMATEX* f, PcmFormat* out) {
  if (!f) return DSERR_INVALIDPARAM;
  WORD bits = f->wBitsPerSample;
  if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    if (f->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return DSERR_BADFORMAT;
    const auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
    if (!(x->SubFormat == KSDATAFORMAT_SUBTYPE_PCM)) return DSERR_BADFORMAT;
    WORD valid = x->Samples.wValidBitsPerSample;
    if (valid != 0 && valid != bits) return DSERR_BADFORMAT;
    DWORD mask = x->dwChannelMask;
    bool maskOk = mask == KSAUDIO_SPEAKER_STEREO ||
                  (f->nChannels == 1 && mask != 0 && (mask & (mask - 1)) == 0);
    if (!maskOk) return DSERR_BADFORMAT;
  } else if (f->wFormatTag != WAVE_FORMAT_PCM) {
    return DSERR_BADFORMAT;
  }
  if (f->nChannels != 1 && f->nChannels != 2) return DSERR_BADFORMAT;
  if (bits != 8 && bits != 16) return DSERR_BADFORMAT;
  if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX) return DSERR_BADFORMAT;
  WORD block = static_cast<WORD>(f->nChannels * bits / 8);
  if (f->nBlockAlign != block) return DSERR_BADFORMAT;
  if (f->nAvgBytesPerSec != f->nSamplesPerSec * block) return DSERR_BADFORMAT;
  if (out) *out = PcmFormat{f->nChannels, bits, block, f->nSamplesPerSec};
  return DS_OK;
}

SoundBuffer::SoundBuffer(Device* device) : device_(device) { device_->AddRef(); }

SoundBuffer::~SoundBuffer() {
  // Out of the mixer first: from here no render touches the voice.
  MixerRemove(&voice_);
  device_->Release();
}

HRESULT SoundBuffer::Create(Device* device, const DSBUFFERDESC& desc, IDirectSoundBuffer** out) {
  if (desc.dwFlags & (DSBCAPS_CTRL3D | DSBCAPS_CTRLFX)) return DSERR_UNSUPPORTED;
  PcmFormat format;
  HRESULT hr = CheckPcmFormat(desc.lpwfxFormat, &format);
  if (FAILED(hr)) return hr;
  if (desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
  DWORD size = desc.dwBufferBytes - desc.dwBufferBytes % format.block;
  if (ShouldFail("IDirectSound8::CreateSoundBuffer")) return DSERR_OUTOFMEMORY;
  auto* buffer = new (std::nothrow) SoundBuffer(device);
  if (!buffer) return DSERR_OUTOFMEMORY;
  Voice& v = buffer->voice_;
  v.data.reset(new (std::nothrow) uint8_t[size]);
  if (!v.data) {
    buffer->Release();
    return DSERR_OUTOFMEMORY;
  }
  std::memset(v.data.get(), format.bits == 8 ? 0x80 : 0, size);
  v.size = size;
  v.frames = size / format.block;
  v.format = format;
  v.flags = desc.dwFlags;
  v.frequency = format.rate;
  v.isExtensible = desc.lpwfxFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
  if (v.isExtensible) {
    std::memcpy(&v.extensible, desc.lpwfxFormat, sizeof(WAVEFORMATEXTENSIBLE));
    v.extensible.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  } else {
    std::memcpy(&v.waveFormat, desc.lpwfxFormat, sizeof(PCMWAVEFORMAT));
    v.waveFormat.cbSize = 0;
  }
  MixerAdd(&v);
  *out = static_cast<IDirectSoundBuffer8*>(buffer);
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer || riid == IID_IDirectSoundBuffer8) {
    *object = static_cast<IDirectSoundBuffer8*>(this);
  } else if (riid == IID_IDirectSoundNotify && (voice_.flags & DSBCAPS_CTRLPOSITIONNOTIFY)) {
    *object = static_cast<IDirectSoundNotify*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
ULONG STDMETHODCALLTYPE SoundBuffer::AddRef() { return ++refs_; }
ULONG STDMETHODCALLTYPE SoundBuffer::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::GetCaps(LPDSBCAPS caps) {
  if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  caps->dwFlags = (voice_.flags & ~DSBCAPS_LOCDEFER) | DSBCAPS_LOCSOFTWARE;
  caps->dwBufferBytes = voice_.size;
  caps->dwUnlockTransferRate = 0;
  caps->dwPlayCpuOverhead = 0;
  return DS_OK;
}

DWORD SoundBuffer::WriteCursor() const {
  DWORD play = voice_.frame * voice_.format.block;
  if (!voice_.playing) return play;
  // 10 ms of the buffer's own rate, whole frames.
  uint64_t lead = (static_cast<uint64_t>(voice_.frequency) + 99) / 100 * voice_.format.block;
  return static_cast<DWORD>((play + lead) % voice_.size);
}

HRESULT STDMETHODCALLTYPE SoundBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
  OutputSync();
  std::lock_guard<std::mutex> lock(MixerLock());
  if (play) *play = voice_.frame * voice_.format.block;
  if (write) *write = WriteCursor();
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::GetFormat(LPWAVEFORMATEX format, DWORD allocated, LPDWORD written) {
  const void* source = voice_.isExtensible ? static_cast<const void*>(&voice_.extensible)
                                           : static_cast<const void*>(&voice_.waveFormat);
  DWORD full = voice_.isExtensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
  if (!format) {
    if (!written) return DSERR_INVALIDPARAM;
    *written = full;
    return DS_OK;
  }
  DWORD n = std::min(full, allocated);
  std::memcpy(format, source, n);
  if (written) *written = n;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::GetVolume(LPLONG volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  if (!(voice_.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> lock(MixerLock());
  *volume = voice_.volume;
  return DS_OK;
}
HRESULT STDMETHODCALLTYPE SoundBuffer::SetVolume(LONG volume) {
  if (!(voice_.flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(MixerLock());
  voice_.volume = volume;
  UpdateGains(voice_);
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::GetPan(LPLONG pan) {
  if (!pan) return DSERR_INVALIDPARAM;
  if (!(voice_.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> lock(MixerLock());
  *pan = voice_.pan;
  return DS_OK;
}
HRESULT STDMETHODCALLTYPE SoundBuffer::SetPan(LONG pan) {
  if (!(voice_.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(MixerLock());
  voice_.pan = pan;
  UpdateGains(voice_);
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::GetFrequency(LPDWORD frequency) {
  if (!frequency) return DSERR_INVALIDPARAM;
  if (!(voice_.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> lock(MixerLock());
  *frequency = voice_.frequency;
  return DS_OK;
}
HRESULT STDMETHODCALLTYPE SoundBuffer::SetFrequency(DWORD frequency) {
  if (!(voice_.flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  if (frequency == DSBFREQUENCY_ORIGINAL) frequency = voice_.format.rate;
  if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
  OutputSync();
  std::lock_guard<std::mutex> lock(MixerLock());
  voice_.frequency = frequency;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::GetStatus(LPDWORD status) {
  if (!status) return DSERR_INVALIDPARAM;
  OutputSync();
  std::lock_guard<std::mutex> lock(MixerLock());
  DWORD s = 0;
  if (voice_.lost) s |= DSBSTATUS_BUFFERLOST;
  if (voice_.playing) s |= DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0);
  *status = s;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::Initialize(LPDIRECTSOUND8, LPCDSBUFFERDESC) {
  return DSERR_ALREADYINITIALIZED;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD size1, LPVOID* part2,
                                            LPDWORD size2, DWORD flags) {
  if (!part1 || !size1) return DSERR_INVALIDPARAM;
  *part1 = nullptr;
  *size1 = 0;
  if (part2) *part2 = nullptr;
  if (size2) *size2 = 0;
  if (ShouldFail("IDirectSoundBuffer::Lock")) return DSERR_INVALIDCALL;
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    if (voice_.lost) return DSERR_BUFFERLOST;
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursor();
  }
  if (flags & DSBLOCK_ENTIREBUFFER) {
    offset = (flags & DSBLOCK_FROMWRITECURSOR) ? offset : 0;
    bytes = voice_.size;
  }
  if (offset >= voice_.size || bytes == 0 || bytes > voice_.size) return DSERR_INVALIDPARAM;
  DWORD first = std::min(bytes, voice_.size - offset);
  *part1 = voice_.data.get() + offset;
  *size1 = first;
  if (first < bytes && part2 && size2) {
    *part2 = voice_.data.get();
    *size2 = bytes - first;
  }
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::Unlock(LPVOID part1, DWORD size1, LPVOID part2, DWORD size2) {
  if (ShouldFail("IDirectSoundBuffer::Unlock")) return DSERR_INVALIDCALL;
  const uint8_t* begin = voice_.data.get();
  const uint8_t* end = begin + voice_.size;
  const auto* p1 = static_cast<const uint8_t*>(part1);
  if (!p1 || p1 < begin || p1 >= end || size1 > static_cast<size_t>(end - p1)) return DSERR_INVALIDPARAM;
  if (part2 && (part2 != begin || size2 > voice_.size)) return DSERR_INVALIDPARAM;
  if (!part2 && size2 != 0) return DSERR_INVALIDPARAM;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  if (reserved != 0 || priority != 0) return DSERR_INVALIDPARAM;
  if (device_->Level() == 0) return DSERR_PRIOLEVELNEEDED;
  OutputSync();
  std::lock_guard<std::mutex> lock(MixerLock());
  if (voice_.lost) return DSERR_BUFFERLOST;
  voice_.playing = true;
  voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::Stop() {
  OutputSync();
  std::lock_guard<std::mutex> lock(MixerLock());
  if (voice_.playing) {
    voice_.playing = false;
    FireStopNotifications(voice_);
  }
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::SetCurrentPosition(DWORD position) {
  if (position >= voice_.size) return DSERR_INVALIDPARAM;
  OutputSync();
  std::lock_guard<std::mutex> lock(MixerLock());
  voice_.frame = position / voice_.format.block;
  voice_.frac = 0;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::SetFormat(LPCWAVEFORMATEX) {
  // Only the primary buffer's format can be set.
  return DSERR_INVALIDCALL;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::Restore() {
  std::lock_guard<std::mutex> lock(MixerLock());
  voice_.lost = false;  // the samples are kept
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE SoundBuffer::SetFX(DWORD count, void* descs, LPDWORD) {
  if (count != 0 && !descs) return DSERR_INVALIDPARAM;
  return DSERR_CONTROLUNAVAIL;
}
HRESULT STDMETHODCALLTYPE SoundBuffer::AcquireResources(DWORD, DWORD, LPDWORD) { return DS_OK; }
HRESULT STDMETHODCALLTYPE SoundBuffer::GetObjectInPath(REFGUID, DWORD, REFGUID, LPVOID* out) {
  if (out) *out = nullptr;
  return DSERR_OBJECTNOTFOUND;
}

}  // namespace winport::dsound
