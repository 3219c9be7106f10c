// Position notifications of a secondary buffer (IDirectSoundNotify). A
// position's event is set when the play cursor reaches the position: the
// cursor moved from p to q (forward, possibly wrapping) reaches every offset
// o with 0 < o - p <= q - p (modulo the buffer size), so an offset is
// reached once per lap, an offset equal to the start cursor only after a
// whole lap, and the last byte of the buffer when the cursor wraps. A
// render step that passes more than a lap reaches every offset once (an
// auto-reset event is set once however often it is reached).
//
// The buffer keeps its own handle of every event (a second handle of the
// same object): an event the application closes early stays valid for the
// mixer, and a closed handle is never set.
#include "dsound/buffer.h"
#include "win32/internal.h"
#include "win32/kernel/handles.h"

namespace winport::dsound {

void FireNotifications(Voice& voice, DWORD prevByte, uint64_t advancedBytes, bool ended) {
  if (advancedBytes > 0) {
    for (const NotifyPoint& n : voice.notifies) {
      if (n.offset == DSBPN_OFFSETSTOP) continue;
      uint64_t distance = (static_cast<uint64_t>(n.offset) + voice.size - prevByte) % voice.size;
      if (distance == 0) distance = voice.size;
      if (distance <= advancedBytes) SetEvent(n.event);
    }
  }
  if (ended) FireStopNotifications(voice);
}

void FireStopNotifications(Voice& voice) {
  for (const NotifyPoint& n : voice.notifies) {
    if (n.offset == DSBPN_OFFSETSTOP) SetEvent(n.event);
  }
}

void DropNotifications(Voice& voice) {
  for (const NotifyPoint& n : voice.notifies) ReleaseHandle(n.event);
  voice.notifies.clear();
}

HRESULT STDMETHODCALLTYPE SoundBuffer::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) {
  if (count > 0 && !positions) return DSERR_INVALIDPARAM;
  if (count > DSBNOTIFICATIONS_MAX) return DSERR_INVALIDPARAM;
  DWORD lastError = GetLastError();  // failed look-ups must not touch the caller's error
  std::vector<std::shared_ptr<KernelObject>> events;
  events.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= voice_.size) {
      return DSERR_INVALIDPARAM;
    }
    std::shared_ptr<KernelObject> event = LookupHandle(positions[i].hEventNotify);
    if (!event || !event->Waitable()) return DSERR_INVALIDPARAM;
    events.push_back(std::move(event));
  }
  SetLastError(lastError);
  if (ShouldFail("IDirectSoundNotify::SetNotificationPositions")) return DSERR_OUTOFMEMORY;
  std::lock_guard<std::mutex> lock(MixerLock());
  if (voice_.playing) return DSERR_INVALIDCALL;
  DropNotifications(voice_);
  for (DWORD i = 0; i < count; ++i) {
    voice_.notifies.push_back({positions[i].dwOffset, AllocateHandle(std::move(events[i]))});
  }
  return DS_OK;
}

}  // namespace winport::dsound
