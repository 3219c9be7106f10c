#pragma once
// The DirectSound device object (device.cpp).
#include <atomic>

#include "dsound/internal.h"

namespace winport::dsound {

class PrimaryBuffer;

class Device final : public IDirectSound8 {
 public:
  Device();
  ~Device();
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, IUnknown* outer) override;
  STDMETHOD(GetCaps)(LPDSCAPS caps) override;
  STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override;
  STDMETHOD(SetCooperativeLevel)(HWND hwnd, DWORD level) override;
  STDMETHOD(Compact)() override;
  STDMETHOD(GetSpeakerConfig)(LPDWORD config) override;
  STDMETHOD(SetSpeakerConfig)(DWORD config) override;
  STDMETHOD(Initialize)(LPCGUID guid) override;
  STDMETHOD(VerifyCertification)(LPDWORD certified) override;

  // DSSCL_* set by SetCooperativeLevel, 0 before.
  DWORD Level() const { return level_.load(); }
  // The primary buffer forgets itself when it goes.
  void PrimaryGone(PrimaryBuffer* primary);

 private:
  std::atomic<ULONG> refs_{1};
  std::atomic<DWORD> level_{0};
  std::mutex primaryLock_;
  PrimaryBuffer* primary_ = nullptr;  // not counted: it counts the device
};

}  // namespace winport::dsound
