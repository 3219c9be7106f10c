// The DirectSound device: cooperative level, buffer creation, capabilities.
// A device keeps the process's audio output open (outputs.cpp); buffers
// count their device, so it lives until its last buffer is released.
#include <cstring>
#include <new>

#include "dsound/buffer.h"
#include "dsound/device.h"
#include "win32/internal.h"

namespace winport::dsound {

Device::Device() { OutputAddDevice(); }
Device::~Device() { OutputRemoveDevice(); }

HRESULT STDMETHODCALLTYPE Device::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(riid == IID_IUnknown || riid == IID_IDirectSound || riid == IID_IDirectSound8)) return E_NOINTERFACE;
  AddRef();
  *object = static_cast<IDirectSound8*>(this);
  return S_OK;
}
ULONG STDMETHODCALLTYPE Device::AddRef() { return ++refs_; }
ULONG STDMETHODCALLTYPE Device::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void Device::PrimaryGone(PrimaryBuffer* primary) {
  std::lock_guard<std::mutex> lock(primaryLock_);
  if (primary_ == primary) primary_ = nullptr;
}

HRESULT STDMETHODCALLTYPE Device::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                    IUnknown* outer) {
  if (!buffer) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (!desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != sizeof(DSBUFFERDESC1))) {
    return DSERR_INVALIDPARAM;
  }
  // Read only the fields the caller's form of the record has.
  DSBUFFERDESC d{};
  std::memcpy(&d, desc, desc->dwSize);
  if (d.dwFlags & DSBCAPS_PRIMARYBUFFER) {
    if (d.dwBufferBytes != 0 || d.lpwfxFormat) return DSERR_INVALIDPARAM;
    if (d.dwFlags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFX | DSBCAPS_CTRL3D)) {
      return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> lock(primaryLock_);
    if (primary_) {
      primary_->AddRef();
    } else {
      primary_ = new (std::nothrow) PrimaryBuffer(this, d.dwFlags);
      if (!primary_) return DSERR_OUTOFMEMORY;
    }
    *buffer = primary_;
    return DS_OK;
  }
  return SoundBuffer::Create(this, d, buffer);
}

HRESULT STDMETHODCALLTYPE Device::GetCaps(LPDSCAPS caps) {
  if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
  std::memset(caps, 0, sizeof(DSCAPS));
  caps->dwSize = sizeof(DSCAPS);
  caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                  DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                  DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
  caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps->dwPrimaryBuffers = 1;
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE Device::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER* duplicate) {
  if (duplicate) *duplicate = nullptr;
  return DSERR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE Device::SetCooperativeLevel(HWND hwnd, DWORD level) {
  if (!hwnd || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  level_.store(level);
  return DS_OK;
}

HRESULT STDMETHODCALLTYPE Device::Compact() {
  return Level() >= DSSCL_PRIORITY ? DS_OK : DSERR_PRIOLEVELNEEDED;
}

HRESULT STDMETHODCALLTYPE Device::GetSpeakerConfig(LPDWORD config) {
  if (!config) return DSERR_INVALIDPARAM;
  *config = DSSPEAKER_COMBINED(DSSPEAKER_STEREO, DSSPEAKER_GEOMETRY_WIDE);
  return DS_OK;
}
HRESULT STDMETHODCALLTYPE Device::SetSpeakerConfig(DWORD) { return DS_OK; }
HRESULT STDMETHODCALLTYPE Device::Initialize(LPCGUID) { return DSERR_ALREADYINITIALIZED; }
HRESULT STDMETHODCALLTYPE Device::VerifyCertification(LPDWORD certified) {
  if (!certified) return DSERR_INVALIDPARAM;
  *certified = DS_UNCERTIFIED;
  return DS_OK;
}

}  // namespace winport::dsound

using namespace winport::dsound;

HRESULT WINAPI DirectSoundCreate8(LPCGUID guid, LPDIRECTSOUND8* out, IUnknown* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (guid && !(*guid == DSDEVID_DefaultPlayback || *guid == DSDEVID_DefaultVoicePlayback)) {
    return DSERR_NODRIVER;
  }
  if (winport::ShouldFail("DirectSoundCreate8")) return DSERR_NODRIVER;
  Device* device = new (std::nothrow) Device();
  if (!device) return DSERR_OUTOFMEMORY;
  *out = device;
  return DS_OK;
}
