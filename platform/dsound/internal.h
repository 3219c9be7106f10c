#pragma once
// Shared internals of the DirectSound subset (not part of its interface).
//
// Every secondary buffer owns a Voice: its sample bytes and its play state.
// The mixer (mixer.cpp) renders the voices into the one output of the
// process (outputs.cpp) at 44100 Hz 16-bit stereo. All play state of every
// voice is guarded by the one mixer lock; the sample bytes are written by
// the application between Lock and Unlock without it, as on Windows.
#include <dsound.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace winport::dsound {

constexpr DWORD kOutputRate = 44100;

// A PCM format a buffer plays.
struct PcmFormat {
  WORD channels = 0;   // 1 or 2
  WORD bits = 0;       // 8 (unsigned) or 16 (signed)
  WORD block = 0;      // bytes of one frame
  DWORD rate = 0;      // frames per second
};
// Checks a PCM format (plain or extensible); DS_OK, DSERR_INVALIDPARAM (no
// format) or DSERR_BADFORMAT.
HRESULT CheckPcmFormat(const WAVEFORMATEX* format, PcmFormat* out);

// A notification position with the buffer's own handle of the event.
struct NotifyPoint {
  DWORD offset = 0;
  HANDLE event = nullptr;
};

struct Voice {
  // Fixed at creation.
  std::unique_ptr<uint8_t[]> data;
  DWORD size = 0;       // bytes, a whole number of frames
  DWORD frames = 0;     // size / block
  PcmFormat format;
  WAVEFORMATEX waveFormat{};  // as given (tag PCM or extensible reduced to PCM)
  WAVEFORMATEXTENSIBLE extensible{};
  bool isExtensible = false;
  DWORD flags = 0;

  // Guarded by the mixer lock.
  bool playing = false;
  bool looping = false;
  bool lost = false;
  DWORD frame = 0;      // next frame to mix (the play cursor / block)
  uint32_t frac = 0;    // fraction of a frame, in 2^-32
  DWORD frequency = 0;  // current rate
  LONG volume = 0;      // millibels
  LONG pan = 0;
  float gainLeft = 1.0f;
  float gainRight = 1.0f;
  std::vector<NotifyPoint> notifies;
};

// ---- Mixer (mixer.cpp) ----
std::mutex& MixerLock();
void MixerAdd(Voice* voice);
void MixerRemove(Voice* voice);
// Recomputes the voice's gains from its volume, pan and the master volume
// (mixer lock held).
void UpdateGains(Voice& voice);
void SetMasterVolume(LONG millibels);
LONG MasterVolume();
// Mixes `frames` frames into out (interleaved stereo); out null advances the
// voices without producing samples. Takes the mixer lock.
void MixerRender(int16_t* out, uint32_t frames);
// Marks every voice lost and stopped.
void MixerLoseAll();
// Frames rendered since the process started.
uint64_t MixerFramesMixed();
int MixerVoiceCount();
uint64_t MixerVoiceBytes();

// ---- Notifications (notify.cpp) ----
// The voice's play cursor moved from prevByte by advancedBytes (which may
// exceed a lap); sets the events of the positions it reached. ended: a
// one-shot voice played out (its stop positions are set too). Mixer lock
// held.
void FireNotifications(Voice& voice, DWORD prevByte, uint64_t advancedBytes, bool ended);
// Sets the DSBPN_OFFSETSTOP events (mixer lock held).
void FireStopNotifications(Voice& voice);
// Closes the voice's own event handles (mixer lock held).
void DropNotifications(Voice& voice);

// ---- Outputs (outputs.cpp) ----
// The output is open while at least one device exists.
void OutputAddDevice();
void OutputRemoveDevice();
// The null device catches up with the platform clock (any thread, no lock
// held).
void OutputSync();

}  // namespace winport::dsound
