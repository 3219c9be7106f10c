#pragma once
// The buffer objects: secondary buffers (buffer.cpp, their notification
// interface in notify.cpp) and the primary buffer (primary.cpp).
#include <atomic>

#include "dsound/device.h"
#include "dsound/internal.h"

namespace winport::dsound {

class SoundBuffer final : public IDirectSoundBuffer8, public IDirectSoundNotify {
 public:
  // Creates a secondary buffer on the device (which it counts).
  static HRESULT Create(Device* device, const DSBUFFERDESC& desc, IDirectSoundBuffer** out);
  ~SoundBuffer();

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetCaps)(LPDSBCAPS caps) override;
  STDMETHOD(GetCurrentPosition)(LPDWORD play, LPDWORD write) override;
  STDMETHOD(GetFormat)(LPWAVEFORMATEX format, DWORD allocated, LPDWORD written) override;
  STDMETHOD(GetVolume)(LPLONG volume) override;
  STDMETHOD(GetPan)(LPLONG pan) override;
  STDMETHOD(GetFrequency)(LPDWORD frequency) override;
  STDMETHOD(GetStatus)(LPDWORD status) override;
  STDMETHOD(Initialize)(LPDIRECTSOUND8 device, LPCDSBUFFERDESC desc) override;
  STDMETHOD(Lock)(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD size1, LPVOID* part2, LPDWORD size2,
                  DWORD flags) override;
  STDMETHOD(Play)(DWORD reserved, DWORD priority, DWORD flags) override;
  STDMETHOD(SetCurrentPosition)(DWORD position) override;
  STDMETHOD(SetFormat)(LPCWAVEFORMATEX format) override;
  STDMETHOD(SetVolume)(LONG volume) override;
  STDMETHOD(SetPan)(LONG pan) override;
  STDMETHOD(SetFrequency)(DWORD frequency) override;
  STDMETHOD(Stop)() override;
  STDMETHOD(Unlock)(LPVOID part1, DWORD size1, LPVOID part2, DWORD size2) override;
  STDMETHOD(Restore)() override;
  STDMETHOD(SetFX)(DWORD count, void* descs, LPDWORD results) override;
  STDMETHOD(AcquireResources)(DWORD flags, DWORD count, LPDWORD results) override;
  STDMETHOD(GetObjectInPath)(REFGUID object, DWORD index, REFGUID iid, LPVOID* out) override;
  // IDirectSoundNotify (notify.cpp).
  STDMETHOD(SetNotificationPositions)(DWORD count, LPCDSBPOSITIONNOTIFY positions) override;

 private:
  explicit SoundBuffer(Device* device);
  // The write cursor for a play cursor (mixer lock held).
  DWORD WriteCursor() const;

  std::atomic<ULONG> refs_{1};
  Device* device_;
  Voice voice_;
};

class PrimaryBuffer final : public IDirectSoundBuffer {
 public:
  PrimaryBuffer(Device* device, DWORD flags);
  ~PrimaryBuffer();

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetCaps)(LPDSBCAPS caps) override;
  STDMETHOD(GetCurrentPosition)(LPDWORD play, LPDWORD write) override;
  STDMETHOD(GetFormat)(LPWAVEFORMATEX format, DWORD allocated, LPDWORD written) override;
  STDMETHOD(GetVolume)(LPLONG volume) override;
  STDMETHOD(GetPan)(LPLONG pan) override;
  STDMETHOD(GetFrequency)(LPDWORD frequency) override;
  STDMETHOD(GetStatus)(LPDWORD status) override;
  STDMETHOD(Initialize)(LPDIRECTSOUND8 device, LPCDSBUFFERDESC desc) override;
  STDMETHOD(Lock)(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD size1, LPVOID* part2, LPDWORD size2,
                  DWORD flags) override;
  STDMETHOD(Play)(DWORD reserved, DWORD priority, DWORD flags) override;
  STDMETHOD(SetCurrentPosition)(DWORD position) override;
  STDMETHOD(SetFormat)(LPCWAVEFORMATEX format) override;
  STDMETHOD(SetVolume)(LONG volume) override;
  STDMETHOD(SetPan)(LONG pan) override;
  STDMETHOD(SetFrequency)(DWORD frequency) override;
  STDMETHOD(Stop)() override;
  STDMETHOD(Unlock)(LPVOID part1, DWORD size1, LPVOID part2, DWORD size2) override;
  STDMETHOD(Restore)() override;

 private:
  std::atomic<ULONG> refs_{1};
  Device* device_;
  DWORD flags_;
  std::mutex lock_;
  WAVEFORMATEX format_{};
  LONG pan_ = 0;
  bool playing_ = false;
};

}  // namespace winport::dsound
