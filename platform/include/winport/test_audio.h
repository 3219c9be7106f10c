#pragma once
// Test API of the platform's audio output (DirectSound, dsound.h). For tests
// only; the game never calls it.
//
// OUTPUT DEVICES
// One output serves the process; DirectSound buffers of every device are
// mixed into it at 44100 Hz, 16-bit stereo:
//  - "sdl": SDL2 audio; its callback pulls the mix.
//  - "null": no sound card (headless backend, or SDL audio failing; the
//    latter is told once through OutputDebugStringW and stderr). It consumes
//    the mix as the platform clock runs: 44100 frames per second of
//    timeGetTime(), so on the test API's virtual clock playback follows the
//    virtual time. It catches up with the clock on every DirectSound call
//    and from a thread of its own (a few ms of real time apart).
//  - "manual": the test moves the output by hand. Nothing plays unless
//    WinportTestAudioAdvance is called; each call mixes exactly that many
//    frames (cursors move, notifications fire, on the calling thread) and
//    appends the mix to the capture.
// The output opens with the first DirectSoundCreate8 and closes when the
// last device and buffer are gone.
#include <cstdint>
#include <vector>

#include "winport/types.h"

// Switches to the manual device (true) or back to the automatic choice
// (false; the SDL or null device opens again when a device exists). Buffers
// keep their state across the switch. Clears the capture.
WINAPI_EXPORT void WinportTestAudioSetManual(bool manual);
// "sdl", "null", "manual", or "none" while no output is open.
WINAPI_EXPORT const char* WinportTestAudioDeviceName();

// Manual device: mixes `frames` frames (44100 per second) and captures them.
// Does nothing on the other devices.
WINAPI_EXPORT void WinportTestAudioAdvance(DWORD frames);
// The mix captured since the last clear: interleaved left/right 16-bit.
WINAPI_EXPORT std::vector<int16_t> WinportTestAudioCaptured();
WINAPI_EXPORT void WinportTestAudioClearCaptured();
// Frames the output has consumed since the process started (any device).
WINAPI_EXPORT uint64_t WinportTestAudioFramesMixed();

// Marks every existing secondary buffer lost (as when another application
// takes the device): it stops; GetStatus reports DSBSTATUS_BUFFERLOST; Lock
// and Play answer DSERR_BUFFERLOST until Restore.
WINAPI_EXPORT void WinportTestAudioLoseBuffers();
// Secondary buffers alive right now (for leak checks).
WINAPI_EXPORT int WinportTestAudioBufferCount();
// Bytes of sample memory held by all live buffers right now.
WINAPI_EXPORT uint64_t WinportTestAudioBufferBytes();
