// DirectSound device and buffer objects: creation, formats, sizes, Lock and
// Unlock, controls, lost buffers, the primary buffer and lifetimes.
#include "audio_fixture.h"

namespace {

using audio_test::Extensible;
using audio_test::FakeWindow;
using audio_test::ManualDevice;
using audio_test::Pcm;

TEST(DirectSoundCreate, RefusesBadArgumentsAndLeavesTheLastErrorAlone) {
  WinportTestReset();
  WinportTestAudioSetManual(true);
  const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  IDirectSound8* ds = nullptr;
  IUnknown* outer = reinterpret_cast<IUnknown*>(&ds);
  struct Case {
    const char* name;
    const GUID* guid;
    bool out;
    IUnknown* outer;
    bool inject;
    HRESULT expected;
  } cases[] = {
      {"no out pointer", nullptr, false, nullptr, false, DSERR_INVALIDPARAM},
      {"aggregation", nullptr, true, outer, false, DSERR_NOAGGREGATION},
      {"unknown device", &other, true, nullptr, false, DSERR_NODRIVER},
      {"no driver (injected)", nullptr, true, nullptr, true, DSERR_NODRIVER},
      {"default device", nullptr, true, nullptr, false, DS_OK},
      {"default playback id", &DSDEVID_DefaultPlayback, true, nullptr, false, DS_OK},
      {"default voice id", &DSDEVID_DefaultVoicePlayback, true, nullptr, false, DS_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inject) WinportTestFailNext("DirectSoundCreate8");
    ds = reinterpret_cast<IDirectSound8*>(0x1);
    SetLastError(0xdeadbeef);
    HRESULT hr = DirectSoundCreate8(c.guid, c.out ? &ds : nullptr, c.outer);
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    if (!c.out) continue;
    if (SUCCEEDED(hr)) {
      ASSERT_NE(ds, nullptr);
      EXPECT_STREQ(WinportTestAudioDeviceName(), "manual");
      EXPECT_EQ(ds->Release(), 0u);
    } else {
      EXPECT_EQ(ds, nullptr);
    }
  }
  EXPECT_STREQ(WinportTestAudioDeviceName(), "none");
  WinportTestAudioSetManual(false);
}

TEST_F(ManualDevice, AcceptsPcmFormatsAndRefusesTheOthers) {
  auto stereoMono = Extensible(1, 22050, 16, KSAUDIO_SPEAKER_STEREO);
  auto centre = Extensible(1, 22050, 16, SPEAKER_FRONT_CENTER);
  auto stereo = Extensible(2, 44100, 16, KSAUDIO_SPEAKER_STEREO);
  auto quad = Extensible(2, 44100, 16, 0x33);
  auto noMask = Extensible(1, 44100, 16, 0);
  auto floatSub = Extensible(2, 44100, 16, 3);
  floatSub.SubFormat.Data1 = WAVE_FORMAT_IEEE_FLOAT;
  auto validBits = Extensible(2, 44100, 16, 3);
  validBits.Samples.wValidBitsPerSample = 12;
  auto shortExtra = Extensible(2, 44100, 16, 3);
  shortExtra.Format.cbSize = 10;
  WAVEFORMATEX threeChannels = Pcm(3, 44100, 16);
  WAVEFORMATEX bits24 = Pcm(2, 44100, 24);
  WAVEFORMATEX floatTag = Pcm(2, 44100, 16);
  floatTag.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  WAVEFORMATEX badBlock = Pcm(2, 44100, 16);
  badBlock.nBlockAlign = 3;
  WAVEFORMATEX badRate = Pcm(2, 44100, 16);
  badRate.nAvgBytesPerSec = 1;
  WAVEFORMATEX slow = Pcm(1, 50, 8);
  WAVEFORMATEX fast = Pcm(1, 250000, 8);
  WAVEFORMATEX u8mono = Pcm(1, 11025, 8);
  WAVEFORMATEX s16stereo = Pcm(2, 48000, 16);
  WAVEFORMATEX odd = Pcm(2, 12345, 8);
  struct Case {
    const char* name;
    const WAVEFORMATEX* format;
    HRESULT expected;
  } cases[] = {
      {"8-bit mono 11025", &u8mono, DS_OK},
      {"16-bit stereo 48000", &s16stereo, DS_OK},
      {"8-bit stereo at an odd rate", &odd, DS_OK},
      {"extensible stereo", &stereo.Format, DS_OK},
      {"extensible mono with the stereo mask", &stereoMono.Format, DS_OK},
      {"extensible mono, centre speaker", &centre.Format, DS_OK},
      {"extensible quad mask", &quad.Format, DSERR_BADFORMAT},
      {"extensible mono without mask", &noMask.Format, DSERR_BADFORMAT},
      {"extensible float", &floatSub.Format, DSERR_BADFORMAT},
      {"extensible valid bits differ", &validBits.Format, DSERR_BADFORMAT},
      {"extensible cut short", &shortExtra.Format, DSERR_BADFORMAT},
      {"three channels", &threeChannels, DSERR_BADFORMAT},
      {"24 bits", &bits24, DSERR_BADFORMAT},
      {"float tag", &floatTag, DSERR_BADFORMAT},
      {"block does not match", &badBlock, DSERR_BADFORMAT},
      {"bytes per second do not match", &badRate, DSERR_BADFORMAT},
      {"rate below 100", &slow, DSERR_BADFORMAT},
      {"rate above 200000", &fast, DSERR_BADFORMAT},
      {"no format", nullptr, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HRESULT hr = E_FAIL;
    SetLastError(0xdeadbeef);
    IDirectSoundBuffer* b = Create(c.format, 4096, DSBCAPS_CTRLVOLUME, &hr);
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    EXPECT_EQ(b != nullptr, c.expected == DS_OK);
    if (!b) continue;
    // The format reads back as given.
    WAVEFORMATEXTENSIBLE back{};
    DWORD written = 0;
    ASSERT_EQ(b->GetFormat(&back.Format, sizeof(back), &written), DS_OK);
    EXPECT_EQ(back.Format.wFormatTag, c.format->wFormatTag);
    EXPECT_EQ(back.Format.nChannels, c.format->nChannels);
    EXPECT_EQ(back.Format.nSamplesPerSec, c.format->nSamplesPerSec);
    EXPECT_EQ(written, c.format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? 40u : 18u);
  }
}

TEST_F(ManualDevice, BufferSizesAreCheckedAndRoundedToWholeFrames) {
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  struct Case {
    DWORD bytes;
    HRESULT expected;
    DWORD size;
  } cases[] = {
      {0, DSERR_INVALIDPARAM, 0},     {3, DSERR_INVALIDPARAM, 0},
      {4, DS_OK, 4},                  {4099, DS_OK, 4096},
      {DSBSIZE_MAX + 1, DSERR_INVALIDPARAM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HRESULT hr = E_FAIL;
    IDirectSoundBuffer* b = Create(&f, c.bytes, 0, &hr);
    EXPECT_EQ(hr, c.expected);
    if (!b) continue;
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(b->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, c.size);
  }
  // The record's size, aggregation, effects and an injected failure.
  DSBUFFERDESC desc{};
  desc.dwSize = 36;  // the 32-bit record's size is not this record's
  desc.dwBufferBytes = 4096;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(0x1);
  EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(b, nullptr);
  desc.dwSize = sizeof(desc);
  EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, reinterpret_cast<IUnknown*>(&desc)), DSERR_NOAGGREGATION);
  desc.dwFlags = DSBCAPS_CTRLFX;
  EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_UNSUPPORTED);
  desc.dwFlags = 0;
  WinportTestFailNext("IDirectSound8::CreateSoundBuffer");
  EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_OUTOFMEMORY);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(WinportTestAudioBufferCount(), 2);  // the two made by the table
}

TEST_F(ManualDevice, NewBuffersHoldSilenceOfTheirSampleSize) {
  for (WORD bits : {8, 16}) {
    WAVEFORMATEX f = Pcm(1, 22050, bits);
    IDirectSoundBuffer* b = Create(&f, 64, 0);
    ASSERT_NE(b, nullptr);
    void *p1, *p2;
    DWORD n1, n2;
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(n1, 64u);
    std::vector<uint8_t> expected(64, bits == 8 ? 0x80 : 0);
    EXPECT_EQ(std::memcmp(p1, expected.data(), 64), 0) << bits;
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }
}

TEST_F(ManualDevice, LockGivesTwoPartsWhereTheRegionWraps) {
  WAVEFORMATEX f = Pcm(1, 8000, 8);
  IDirectSoundBuffer* b = Create(&f, 1000, 0);
  ASSERT_NE(b, nullptr);
  void* base = nullptr;
  DWORD size = 0;
  ASSERT_EQ(b->Lock(0, 0, &base, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  ASSERT_EQ(b->Unlock(base, size, nullptr, 0), DS_OK);
  uint8_t* start = static_cast<uint8_t*>(base);
  struct Case {
    const char* name;
    DWORD offset, bytes, flags;
    bool secondPart;  // a pointer for the second part is given
    HRESULT expected;
    ptrdiff_t at1;
    DWORD n1, n2;
  } cases[] = {
      {"inside", 100, 200, 0, true, DS_OK, 100, 200, 0},
      {"wraps", 900, 200, 0, true, DS_OK, 900, 100, 100},
      {"wraps without a second pointer", 900, 200, 0, false, DS_OK, 900, 100, 0},
      {"whole buffer from the end", 999, 1000, 0, true, DS_OK, 999, 1, 999},
      {"entire buffer ignores offset", 500, 1, DSBLOCK_ENTIREBUFFER, true, DS_OK, 0, 1000, 0},
      {"offset past the end", 1000, 10, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
      {"no bytes", 0, 0, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
      {"more than the buffer", 0, 1001, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* p1 = reinterpret_cast<void*>(1);
    void* p2 = reinterpret_cast<void*>(1);
    DWORD n1 = 77, n2 = 77;
    HRESULT hr = b->Lock(c.offset, c.bytes, &p1, &n1, c.secondPart ? &p2 : nullptr, c.secondPart ? &n2 : nullptr,
                         c.flags);
    EXPECT_EQ(hr, c.expected);
    if (FAILED(hr)) {
      EXPECT_EQ(p1, nullptr);
      EXPECT_EQ(n1, 0u);
      continue;
    }
    EXPECT_EQ(static_cast<uint8_t*>(p1) - start, c.at1);
    EXPECT_EQ(n1, c.n1);
    if (c.secondPart) {
      EXPECT_EQ(n2, c.n2);
      EXPECT_EQ(p2, c.n2 ? base : nullptr);
    }
    EXPECT_EQ(b->Unlock(p1, n1, c.secondPart ? p2 : nullptr, c.secondPart ? n2 : 0), DS_OK);
  }
  // Unlock checks the pointers belong to the buffer.
  uint8_t elsewhere[16];
  EXPECT_EQ(b->Unlock(elsewhere, 16, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Unlock(start + 990, 20, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Unlock(start, 10, start + 5, 5), DSERR_INVALIDPARAM);
  // Injected failures.
  void* p1;
  DWORD n1;
  WinportTestFailNext("IDirectSoundBuffer::Lock");
  EXPECT_EQ(b->Lock(0, 10, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  WinportTestFailNext("IDirectSoundBuffer::Unlock");
  EXPECT_EQ(b->Unlock(start, 10, nullptr, 0), DSERR_INVALIDCALL);
}

TEST_F(ManualDevice, ControlsNeedTheirCapabilityAndCheckTheirRange) {
  WAVEFORMATEX f = Pcm(2, 22050, 16);
  IDirectSoundBuffer* plain = Create(&f, 4096, 0);
  IDirectSoundBuffer* all = Create(&f, 4096, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(all, nullptr);
  LONG v = 1;
  DWORD freq = 1;
  EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->GetVolume(&v), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->GetPan(&v), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->GetFrequency(&freq), DSERR_CONTROLUNAVAIL);
  IDirectSoundNotify* notify = reinterpret_cast<IDirectSoundNotify*>(0x1);
  EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), E_NOINTERFACE);
  EXPECT_EQ(notify, nullptr);

  struct Range {
    const char* name;
    LONG value;
    HRESULT volume;
    HRESULT pan;
  } ranges[] = {
      {"below", -10001, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
      {"minimum", -10000, DS_OK, DS_OK},
      {"middle", -602, DS_OK, DS_OK},
      {"zero", 0, DS_OK, DS_OK},
      {"above", 1, DSERR_INVALIDPARAM, DS_OK},
      {"right", 10000, DSERR_INVALIDPARAM, DS_OK},
      {"past right", 10001, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(all->SetVolume(-1234), DS_OK);
    ASSERT_EQ(all->SetPan(-1234), DS_OK);
    EXPECT_EQ(all->SetVolume(r.value), r.volume);
    EXPECT_EQ(all->GetVolume(&v), DS_OK);
    EXPECT_EQ(v, r.volume == DS_OK ? r.value : -1234);
    EXPECT_EQ(all->SetPan(r.value), r.pan);
    EXPECT_EQ(all->GetPan(&v), DS_OK);
    EXPECT_EQ(v, r.pan == DS_OK ? r.value : -1234);
  }
  EXPECT_EQ(all->GetFrequency(&freq), DS_OK);
  EXPECT_EQ(freq, 22050u);
  EXPECT_EQ(all->SetFrequency(99), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetFrequency(200001), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetFrequency(11025), DS_OK);
  EXPECT_EQ(all->GetFrequency(&freq), DS_OK);
  EXPECT_EQ(freq, 11025u);
  EXPECT_EQ(all->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  EXPECT_EQ(all->GetFrequency(&freq), DS_OK);
  EXPECT_EQ(freq, 22050u);
  EXPECT_EQ(all->GetVolume(nullptr), DSERR_INVALIDPARAM);
}

TEST_F(ManualDevice, PlayNeedsTheCooperativeLevelAndChecksItsArguments) {
  IDirectSound8* fresh = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &fresh, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm(1, 22050, 8);
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, 1024, 0, &f, {}};
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(fresh->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(fresh->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  EXPECT_EQ(fresh->SetCooperativeLevel(FakeWindow(), 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(fresh->SetCooperativeLevel(FakeWindow(), 5), DSERR_INVALIDPARAM);
  EXPECT_EQ(fresh->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(b->Play(1, 0, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Play(0, 1, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Status(b), DWORD{DSBSTATUS_PLAYING | DSBSTATUS_LOOPING});
  // The buffer keeps its device: releasing the device first is harmless.
  EXPECT_EQ(fresh->Release(), 1u);
  WinportTestAudioAdvance(100);
  EXPECT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(Status(b), 0u);
  EXPECT_EQ(b->Release(), 0u);
}

TEST_F(ManualDevice, LostBuffersStopAndRefuseUntilRestored) {
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  IDirectSoundBuffer* b = Create(&f, 4096, 0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  WinportTestAudioLoseBuffers();
  EXPECT_EQ(Status(b), DWORD{DSBSTATUS_BUFFERLOST});
  void* p1;
  DWORD n1;
  EXPECT_EQ(b->Lock(0, 16, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  WinportTestAudioAdvance(4410);
  EXPECT_EQ(PlayCursor(b), 0u);  // a lost buffer does not play
  EXPECT_EQ(b->Restore(), DS_OK);
  EXPECT_EQ(Status(b), 0u);
  EXPECT_EQ(b->Lock(0, 16, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
}

TEST_F(ManualDevice, PrimaryBufferIsOnePerDeviceAndCarriesTheMasterVolume) {
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  IDirectSoundBuffer* again = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
  EXPECT_EQ(primary, again);
  again->Release();
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* bad = nullptr;
  EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &bad, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
  WAVEFORMATEX back{};
  DWORD written = 0;
  ASSERT_EQ(primary->GetFormat(&back, sizeof(back), &written), DS_OK);
  EXPECT_EQ(back.nSamplesPerSec, 44100u);
  EXPECT_EQ(back.nBlockAlign, 4);
  WAVEFORMATEX quad = Pcm(4, 44100, 16);
  EXPECT_EQ(primary->SetFormat(&quad), DSERR_BADFORMAT);
  IDirectSoundBuffer8* eight = nullptr;
  EXPECT_EQ(primary->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&eight)), E_NOINTERFACE);

  // The master volume scales every secondary buffer.
  IDirectSoundBuffer* b = Create(&f, 4000, 0);
  std::vector<int16_t> loud(2000, 20000);
  Write(b, 0, loud.data(), 4000);
  ASSERT_EQ(primary->SetVolume(-602), DS_OK);
  LONG v = 0;
  EXPECT_EQ(primary->GetVolume(&v), DS_OK);
  EXPECT_EQ(v, -602);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  WinportTestAudioAdvance(10);
  std::vector<int16_t> out = WinportTestAudioCaptured();
  ASSERT_EQ(out.size(), 20u);
  EXPECT_NEAR(out[0], 10000, 10);
  EXPECT_EQ(primary->SetVolume(0), DS_OK);
  EXPECT_EQ(primary->Release(), 0u);
}

TEST(DirectSoundLevel, PrimaryFormatNeedsThePriorityLevel) {
  WinportTestReset();
  WinportTestAudioSetManual(true);
  IDirectSound8* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL), DS_OK);
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(primary->SetVolume(0), DSERR_CONTROLUNAVAIL);  // made without DSBCAPS_CTRLVOLUME
  ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
  EXPECT_EQ(primary->Release(), 0u);
  EXPECT_EQ(ds->Release(), 0u);
  WinportTestAudioSetManual(false);
}

}  // namespace
