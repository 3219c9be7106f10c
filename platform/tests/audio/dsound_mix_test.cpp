// The mixer on the manual device: cursors, captured samples, resampling,
// gains, one-shot ends and loops; the null device on the virtual clock.
#include <cmath>
#include <thread>

#include "audio_fixture.h"

namespace {

using audio_test::FakeWindow;
using audio_test::ManualDevice;
using audio_test::Pcm;

std::vector<int16_t> Ramp(size_t count, int start, int step) {
  std::vector<int16_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<int16_t>(start + step * static_cast<int>(i));
  return v;
}

TEST_F(ManualDevice, CursorsFollowTheFramesMixed) {
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  IDirectSoundBuffer* b = Create(&f, 44100, 0);  // 11025 frames (rounded to 44100 bytes)
  ASSERT_NE(b, nullptr);
  DWORD play = 1, write = 1;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);  // stopped: the write cursor is the play cursor
  WinportTestAudioAdvance(1000);
  EXPECT_EQ(PlayCursor(b), 0u);  // a stopped buffer does not move
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  struct Step {
    DWORD frames;
    DWORD play;
  } steps[] = {{441, 1764}, {1, 1768}, {10000, 41768}, {1000, 1668}, {11025, 1668}};
  for (const Step& s : steps) {
    WinportTestAudioAdvance(s.frames);
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, s.play) << s.frames;
    EXPECT_EQ(write, (s.play + 1764) % 44100) << "10 ms ahead";
  }
  EXPECT_EQ(b->SetCurrentPosition(44100), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetCurrentPosition(4003), DS_OK);
  EXPECT_EQ(PlayCursor(b), 4000u);  // whole frames
  // DSBLOCK_FROMWRITECURSOR locks at the write cursor.
  void *p1, *base;
  DWORD n1, all;
  ASSERT_EQ(b->Lock(0, 0, &base, &all, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  ASSERT_EQ(b->Unlock(base, all, nullptr, 0), DS_OK);
  ASSERT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), DS_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(base), 4000 + 1764);
  ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
}

TEST_F(ManualDevice, MixedSamplesAreTheBufferContents) {
  // 16-bit stereo at the output rate comes out unchanged.
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  IDirectSoundBuffer* b = Create(&f, 400, 0);
  std::vector<int16_t> ramp = Ramp(200, -10000, 97);
  Write(b, 0, ramp.data(), 400);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  WinportTestAudioAdvance(150);  // 100 frames of sound, then silence
  std::vector<int16_t> expected = ramp;
  expected.resize(300, 0);
  EXPECT_EQ(WinportTestAudioCaptured(), expected);
}

TEST_F(ManualDevice, EightBitMonoIsCentredAndCopiedToBothSides) {
  WAVEFORMATEX f = Pcm(1, 44100, 8);
  IDirectSoundBuffer* b = Create(&f, 4, 0);
  const uint8_t bytes[4] = {0x00, 0x80, 0xFF, 0x90};
  Write(b, 0, bytes, 4);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  WinportTestAudioAdvance(6);
  std::vector<int16_t> expected = {-32768, -32768, 0, 0, 32512, 32512, 4096, 4096, 0, 0, 0, 0};
  EXPECT_EQ(WinportTestAudioCaptured(), expected);
}

TEST_F(ManualDevice, LowerRatesAreInterpolatedLinearly) {
  WAVEFORMATEX f = Pcm(1, 22050, 16);
  IDirectSoundBuffer* b = Create(&f, 8, DSBCAPS_CTRLFREQUENCY);
  const int16_t s[4] = {0, 1000, -1000, 3000};
  Write(b, 0, s, 8);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  WinportTestAudioAdvance(8);
  std::vector<int16_t> out = WinportTestAudioCaptured();
  // Half-way points between neighbours; the loop interpolates into its start.
  std::vector<int16_t> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  EXPECT_EQ(left, (std::vector<int16_t>{0, 500, 1000, 0, -1000, 1000, 3000, 1500}));
  // Twice the rate skips every other sample.
  WinportTestAudioClearCaptured();
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(b->SetFrequency(88200), DS_OK);
  WinportTestAudioAdvance(4);
  out = WinportTestAudioCaptured();
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, -1000, -1000, 0, 0, -1000, -1000}));
}

TEST_F(ManualDevice, VolumeAndPanScaleEachSideInMillibels) {
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  std::vector<int16_t> loud(100, 16000);
  struct Case {
    LONG volume, pan;
    double left, right;  // expected gains
  } cases[] = {
      {0, 0, 1.0, 1.0},          {-602, 0, 0.5, 0.5},     {-2000, 0, 0.1, 0.1},
      {-10000, 0, 0.0, 0.0},     {0, 2000, 0.1, 1.0},     {0, -602, 1.0, 0.5},
      {-602, -10000, 0.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << " mB, pan " << c.pan);
    IDirectSoundBuffer* b = Create(&f, 200, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
    Write(b, 0, loud.data(), 200);
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    WinportTestAudioClearCaptured();
    WinportTestAudioAdvance(10);
    std::vector<int16_t> out = WinportTestAudioCaptured();
    ASSERT_EQ(out.size(), 20u);
    EXPECT_NEAR(out[0], 16000 * c.left, 10);
    EXPECT_NEAR(out[1], 16000 * c.right, 10);
    ASSERT_EQ(b->Stop(), DS_OK);
  }
}

TEST_F(ManualDevice, BuffersAreSummedWithSaturation) {
  WAVEFORMATEX f = Pcm(1, 44100, 16);
  std::vector<int16_t> high(10, 30000), low(10, -30000), small(10, 1234);
  IDirectSoundBuffer* a = Create(&f, 20, 0);
  IDirectSoundBuffer* b = Create(&f, 20, 0);
  IDirectSoundBuffer* c = Create(&f, 20, 0);
  Write(a, 0, high.data(), 20);
  Write(b, 0, high.data(), 20);
  Write(c, 0, small.data(), 20);
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  WinportTestAudioAdvance(1);
  ASSERT_EQ(b->Stop(), DS_OK);
  ASSERT_EQ(c->Play(0, 0, 0), DS_OK);
  WinportTestAudioAdvance(1);
  Write(b, 0, low.data(), 20);
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(a->Stop(), DS_OK);
  ASSERT_EQ(c->Stop(), DS_OK);
  Write(a, 0, low.data(), 20);
  ASSERT_EQ(a->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  WinportTestAudioAdvance(1);
  EXPECT_EQ(WinportTestAudioCaptured(),
            (std::vector<int16_t>{32767, 32767, 30000 + 1234, 30000 + 1234, -32768, -32768}));
}

TEST_F(ManualDevice, OneShotBuffersStopAtTheirEndAndLoopingOnesWrapSeamlessly) {
  WAVEFORMATEX f = Pcm(1, 44100, 16);
  std::vector<int16_t> ramp = Ramp(100, 1, 1);
  IDirectSoundBuffer* once = Create(&f, 200, 0);
  Write(once, 0, ramp.data(), 200);
  ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
  WinportTestAudioAdvance(99);
  EXPECT_EQ(Status(once), DWORD{DSBSTATUS_PLAYING});
  EXPECT_EQ(PlayCursor(once), 198u);
  WinportTestAudioAdvance(5);
  EXPECT_EQ(Status(once), 0u);
  EXPECT_EQ(PlayCursor(once), 0u);
  std::vector<int16_t> out = WinportTestAudioCaptured();
  ASSERT_EQ(out.size(), 208u);
  EXPECT_EQ(out[198], 100);   // the last sample
  EXPECT_EQ(out[200], 0);     // then silence
  EXPECT_EQ(out[207], 0);

  WinportTestAudioClearCaptured();
  ASSERT_EQ(once->Play(0, 0, DSBPLAY_LOOPING), DS_OK);  // from where it stopped: the start
  WinportTestAudioAdvance(250);
  out = WinportTestAudioCaptured();
  for (size_t i = 0; i < 250; ++i) ASSERT_EQ(out[2 * i], static_cast<int16_t>(i % 100 + 1)) << i;
  EXPECT_EQ(Status(once), DWORD{DSBSTATUS_PLAYING | DSBSTATUS_LOOPING});
  EXPECT_EQ(PlayCursor(once), 100u);
}

TEST_F(ManualDevice, ReleasingBuffersWhileTheMixerRunsNeverBlocks) {
  WAVEFORMATEX f = Pcm(2, 22050, 16);
  std::atomic<bool> done{false};
  std::thread mixer([&] {
    while (!done.load()) WinportTestAudioAdvance(64);
  });
  for (int i = 0; i < 200; ++i) {
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 2048, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, i % 2 ? DSBPLAY_LOOPING : 0), DS_OK);
    ASSERT_EQ(b->SetVolume(-100 * (i % 10)), DS_OK);
    EXPECT_EQ(b->Release(), 0u);
  }
  done.store(true);
  mixer.join();
  EXPECT_EQ(WinportTestAudioBufferCount(), 0);
}

// The null device consumes 44100 frames per second of the platform clock.
TEST(NullDevice, PlaysOnTheVirtualClockAndSaysOnceThatThereIsNoSound) {
  WinportTestReset();
  ASSERT_STREQ(WinportTestBackendName(), "headless");
  WinportTestSetVirtualClock(true, 1000);
  for (int round = 0; round < 2; ++round) {
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    EXPECT_STREQ(WinportTestAudioDeviceName(), "null");
    ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = Pcm(2, 44100, 16);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0, 44100 * 4, 0, &f, {}};  // one second
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    WinportTestAdvanceTime(250);
    DWORD play = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 250u * 1764 / 10);  // 176.4 bytes per ms
    Sleep(500);  // virtual: moves the clock at once
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 750u * 1764 / 10);
    WinportTestAdvanceTime(300);
    DWORD status = 1;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    // A jump of an hour does not mix an hour of samples.
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    WinportTestAdvanceTime(3600 * 1000 + 100);
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 100u * 1764 / 10);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(ds->Release(), 0u);
  }
  std::u16string out = WinportTestDebugOutput();
  std::u16string said = u"no audio device";
  size_t first = out.find(said);
  ASSERT_NE(first, std::u16string::npos) << "the silent run is told";
  EXPECT_EQ(out.find(said, first + 1), std::u16string::npos) << "only once";
  WinportTestSetVirtualClock(false);
}

}  // namespace

namespace {

// The null device counts the time of whichever clock runs. The real clock
// counts from the host's start, the virtual one from where a test sets it:
// a switch between them counts as no time, wherever the two stand, or the
// play cursor, the notifications and the end of a sound would depend on
// how long the host has been up. A minute of sound, played once, spans
// each switch here; only the real time the test itself takes may play.
TEST(NullDevice, ASwitchOfClocksCountsAsNoTime) {
  struct Case {
    const char* what;
    bool toVirtual;
    int64_t offsetMs;  // the virtual time less the real one
  };
  constexpr int64_t kHour = 3600 * 1000;
  constexpr int64_t kThreeWeeks = 21 * 24 * kHour;  // under 2^31 ms
  const Case cases[] = {
      {"to a virtual time an hour ahead of the real clock", true, kHour},
      {"to a virtual time three weeks ahead of the real clock", true, kThreeWeeks},
      {"to the real clock from a virtual time an hour behind it", false, -kHour},
      {"to the real clock from a virtual time three weeks behind it", false, -kThreeWeeks},
  };
  constexpr DWORD kRate = 11025;  // 8-bit mono: a byte a frame
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinportTestReset();
    ASSERT_STREQ(WinportTestBackendName(), "headless");
    // Read on the real clock, just before the switch to the virtual one.
    auto virtualStart = [&] { return static_cast<DWORD>(int64_t(timeGetTime()) + c.offsetMs); };
    if (!c.toVirtual) WinportTestSetVirtualClock(true, virtualStart());
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ASSERT_STREQ(WinportTestAudioDeviceName(), "null");
    ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = Pcm(1, kRate, 8);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLPOSITIONNOTIFY, 60 * kRate, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify8, reinterpret_cast<void**>(&notify)), S_OK);
    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DSBPOSITIONNOTIFY atStop{DSBPN_OFFSETSTOP, stopped};
    ASSERT_EQ(notify->SetNotificationPositions(1, &atStop), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD play = 0;
    if (!c.toVirtual) {
      WinportTestAdvanceTime(1000);
      ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
      EXPECT_EQ(play, kRate);
    }

    const uint64_t before = WinportTestAudioFramesMixed();
    if (c.toVirtual) {
      WinportTestSetVirtualClock(true, virtualStart());
    } else {
      WinportTestSetVirtualClock(false);
    }
    EXPECT_LT(WinportTestAudioFramesMixed() - before, 30u * 44100) << "the switch was mixed as time";
    DWORD status = 0;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_PLAYING)) << "the sound ended at the switch";
    EXPECT_EQ(WaitForSingleObject(stopped, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    if (c.toVirtual) {
      // From the switch on, the virtual time alone counts.
      DWORD atSwitch = 0;
      ASSERT_EQ(b->GetCurrentPosition(&atSwitch, nullptr), DS_OK);
      WinportTestAdvanceTime(1000);
      ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
      EXPECT_EQ(play, atSwitch + kRate);
    }
    notify->Release();
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(ds->Release(), 0u);
    CloseHandle(stopped);
  }
  WinportTestReset();
}

}  // namespace
