// The primary buffer: the device's output format (nominal: the mix always
// goes out at 44100 Hz 16-bit stereo) and the master volume.
#include <cstring>

#include "dsound/buffer.h"

namespace winport::dsound {
namespace {
// What the primary buffer reports as its size: 100 ms of the output.
constexpr DWORD kPrimaryBytes = kOutputRate / 10 * 4;
}  // namespace

PrimaryBuffer::PrimaryBuffer(Device* device, DWORD flags) : device_(device), flags_(flags) {
  device_->AddRef();
  format_.wFormatTag = WAVE_FORMAT_PCM;
  format_.nChannels = 2;
  format_.nSamplesPerSec = kOutputRate;
  format_.wBitsPerSample = 16;
  format_.nBlockAlign = 4;
  format_.nAvgBytesPerSec = kOutputRate * 4;
}

PrimaryBuffer::~PrimaryBuffer() {
  device_->PrimaryGone(this);
  device_->Release();
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(riid == IID_IUnknown || riid == IID_IDirectSoundBuffer)) return E_NOINTERFACE;
  AddRef();
  *object = static_cast<IDirectSoundBuffer*>(this);
  return S_OK;
}
ULONG STDMETHODCALLTYPE PrimaryBuffer::AddRef() { return ++refs_; }
ULONG STDMETHODCALLTYPE PrimaryBuffer::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::GetCaps(LPDSBCAPS caps) {
  if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
  caps->dwBufferBytes = kPrimaryBytes;
  caps->dwUnlockTransferRate = 0;
  caps->dwPlayCpuOverhead = 0;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
  OutputSync();
  DWORD position = static_cast<DWORD>(MixerFramesMixed() * 4 % kPrimaryBytes);
  if (play) *play = position;
  if (write) *write = position;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::GetFormat(LPWAVEFORMATEX format, DWORD allocated, LPDWORD written) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!format) {
    if (!written) return DSERR_INVALIDPARAM;
    *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  DWORD n = allocated < sizeof(WAVEFORMATEX) ? allocated : sizeof(WAVEFORMATEX);
  std::memcpy(format, &format_, n);
  if (written) *written = n;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::SetFormat(LPCWAVEFORMATEX format) {
  if (device_->Level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  PcmFormat pcm;
  HRESULT hr = CheckPcmFormat(format, &pcm);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(lock_);
  format_.wFormatTag = WAVE_FORMAT_PCM;
  format_.nChannels = pcm.channels;
  format_.nSamplesPerSec = pcm.rate;
  format_.wBitsPerSample = pcm.bits;
  format_.nBlockAlign = pcm.block;
  format_.nAvgBytesPerSec = pcm.rate * pcm.block;
  format_.cbSize = 0;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::GetVolume(LPLONG volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  *volume = MasterVolume();
  return DS_OK;
}
HRESULT STDMETHODCALLTYPE PrimaryBuffer::SetVolume(LONG volume) {
  if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  SetMasterVolume(volume);
  return DS_OK;
}

// The primary pan is kept and read back; the mix does not apply it.
HRESULT STDMETHODCALLTYPE PrimaryBuffer::GetPan(LPLONG pan) {
  if (!pan) return DSERR_INVALIDPARAM;
  if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> lock(lock_);
  *pan = pan_;
  return DS_OK;
}
HRESULT STDMETHODCALLTYPE PrimaryBuffer::SetPan(LONG pan) {
  if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(lock_);
  pan_ = pan;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::GetFrequency(LPDWORD frequency) {
  if (!frequency) return DSERR_INVALIDPARAM;
  return DSERR_CONTROLUNAVAIL;
}
HRESULT STDMETHODCALLTYPE PrimaryBuffer::SetFrequency(DWORD) { return DSERR_CONTROLUNAVAIL; }

HRESULT STDMETHODCALLTYPE PrimaryBuffer::GetStatus(LPDWORD status) {
  if (!status) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(lock_);
  *status = playing_ ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::Initialize(LPDIRECTSOUND8, LPCDSBUFFERDESC) {
  return DSERR_ALREADYINITIALIZED;
}

HRESULT STDMETHODCALLTYPE PrimaryBuffer::Lock(DWORD, DWORD, LPVOID* part1, LPDWORD size1, LPVOID* part2,
                                              LPDWORD size2, DWORD) {
  if (part1) *part1 = nullptr;
  if (size1) *size1 = 0;
  if (part2) *part2 = nullptr;
  if (size2) *size2 = 0;
  // Writing the primary buffer directly is not served.
  return device_->Level() < DSSCL_WRITEPRIMARY ? DSERR_PRIOLEVELNEEDED : DSERR_UNSUPPORTED;
}
HRESULT STDMETHODCALLTYPE PrimaryBuffer::Unlock(LPVOID, DWORD, LPVOID, DWORD) { return DSERR_INVALIDCALL; }

HRESULT STDMETHODCALLTYPE PrimaryBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  if (reserved != 0 || priority != 0 || !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(lock_);
  playing_ = true;
  return DS_OK;
}
HRESULT STDMETHODCALLTYPE PrimaryBuffer::Stop() {
  std::lock_guard<std::mutex> lock(lock_);
  playing_ = false;
  return DS_OK;
}
HRESULT STDMETHODCALLTYPE PrimaryBuffer::SetCurrentPosition(DWORD) { return DSERR_INVALIDCALL; }
HRESULT STDMETHODCALLTYPE PrimaryBuffer::Restore() { return DS_OK; }

}  // namespace winport::dsound
