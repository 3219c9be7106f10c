#pragma once
// Shared helpers of the audio tests: a DirectSound device on the test API's
// manual output, PCM formats and buffers with known contents.
#include <dsound.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "winport/test_audio.h"
#include "winport_test.h"

namespace audio_test {

// DirectSound does not look into the window it is given.
inline HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

inline WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

inline WAVEFORMATEXTENSIBLE Extensible(WORD channels, DWORD rate, WORD bits, DWORD mask) {
  WAVEFORMATEXTENSIBLE x{};
  x.Format = Pcm(channels, rate, bits);
  x.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  x.Format.cbSize = 22;
  x.Samples.wValidBitsPerSample = bits;
  x.dwChannelMask = mask;
  x.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return x;
}

class ManualDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestAudioSetManual(true);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds_, nullptr), DS_OK);
    ASSERT_EQ(ds_->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    if (ds_) {
      EXPECT_EQ(ds_->Release(), 0u);
    }
    EXPECT_EQ(WinportTestAudioBufferCount(), 0);
    EXPECT_STREQ(WinportTestAudioDeviceName(), "none");
    WinportTestAudioSetManual(false);
  }

  // A secondary buffer released by the fixture; null when creation failed.
  IDirectSoundBuffer* Create(const WAVEFORMATEX* format, DWORD bytes, DWORD flags, HRESULT* result = nullptr) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    IDirectSoundBuffer* b = nullptr;
    HRESULT hr = ds_->CreateSoundBuffer(&desc, &b, nullptr);
    if (result) *result = hr;
    if (b) buffers_.push_back(b);
    return b;
  }

  // Writes bytes at offset through Lock / Unlock.
  static void Write(IDirectSoundBuffer* b, DWORD offset, const void* bytes, DWORD size) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(offset, size, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1 + n2, size);
    std::memcpy(p1, bytes, n1);
    if (n2) std::memcpy(p2, static_cast<const uint8_t*>(bytes) + n1, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }

  static DWORD PlayCursor(IDirectSoundBuffer* b) {
    DWORD play = 0xdead, write = 0xdead;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    return play;
  }
  static DWORD Status(IDirectSoundBuffer* b) {
    DWORD s = 0xdead;
    EXPECT_EQ(b->GetStatus(&s), DS_OK);
    return s;
  }

  IDirectSound8* ds_ = nullptr;
  std::vector<IDirectSoundBuffer*> buffers_;
};

}  // namespace audio_test
