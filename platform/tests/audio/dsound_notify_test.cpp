// Position notifications on the manual device: events set as the play cursor
// reaches each position, on every lap, at the stop, and with bad arguments
// refused.
#include <atomic>
#include <thread>

#include "audio_fixture.h"

namespace {

using audio_test::ManualDevice;
using audio_test::Pcm;

bool Signalled(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }

class Notifications : public ManualDevice {
 protected:
  void SetUp() override {
    ManualDevice::SetUp();
    format_ = Pcm(1, 44100, 16);
    buffer_ = Create(&format_, 800, DSBCAPS_CTRLPOSITIONNOTIFY);  // 400 frames
    ASSERT_NE(buffer_, nullptr);
    ASSERT_EQ(buffer_->QueryInterface(IID_IDirectSoundNotify8, reinterpret_cast<void**>(&notify_)), S_OK);
    for (HANDLE& e : events_) {
      e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      ASSERT_NE(e, nullptr);
    }
  }
  void TearDown() override {
    if (notify_) notify_->Release();
    for (HANDLE e : events_) CloseHandle(e);
    ManualDevice::TearDown();
  }
  // Which events are signalled now (each read resets the auto-reset ones).
  std::vector<bool> Taken() {
    std::vector<bool> v;
    for (HANDLE e : events_) v.push_back(Signalled(e));
    return v;
  }

  WAVEFORMATEX format_{};
  IDirectSoundBuffer* buffer_ = nullptr;
  IDirectSoundNotify* notify_ = nullptr;
  HANDLE events_[4] = {};
};

TEST_F(Notifications, EventsAreSetWhenTheCursorReachesTheirPositionOnEveryLap) {
  // Quarter marks; the last one is the buffer's last byte.
  DSBPOSITIONNOTIFY positions[4] = {
      {200, events_[0]}, {400, events_[1]}, {600, events_[2]}, {799, events_[3]}};
  ASSERT_EQ(notify_->SetNotificationPositions(4, positions), DS_OK);
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  struct Step {
    DWORD frames;
    std::vector<bool> set;
  } steps[] = {
      {99, {false, false, false, false}},
      {1, {true, false, false, false}},    // cursor at byte 200
      {150, {false, true, false, false}},  // 500
      {99, {false, false, true, false}},   // 698
      {50, {false, false, false, false}},  // 798: the last frame not yet played
      {1, {false, false, false, true}},    // wrapped to 0
      {100, {true, false, false, false}},  // second lap
      {800, {true, true, true, true}},     // two laps in one step: each once
  };
  for (const Step& s : steps) {
    WinportTestAudioAdvance(s.frames);
    EXPECT_EQ(Taken(), s.set) << "after " << s.frames << " frames, cursor " << PlayCursor(buffer_);
  }
}

TEST_F(Notifications, StopAndTheEndOfAOneShotBufferSetTheStopEvents) {
  DSBPOSITIONNOTIFY positions[2] = {{0, events_[0]}, {DSBPN_OFFSETSTOP, events_[1]}};
  ASSERT_EQ(notify_->SetNotificationPositions(2, positions), DS_OK);
  ASSERT_EQ(buffer_->Play(0, 0, 0), DS_OK);
  WinportTestAudioAdvance(399);
  EXPECT_EQ(Taken(), (std::vector<bool>{false, false, false, false}));
  WinportTestAudioAdvance(1);  // the end: the cursor reaches the end and stops
  EXPECT_EQ(Taken(), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(Status(buffer_), 0u);
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  WinportTestAudioAdvance(10);
  ASSERT_EQ(buffer_->Stop(), DS_OK);
  EXPECT_EQ(Taken(), (std::vector<bool>{false, true, false, false}));
  ASSERT_EQ(buffer_->Stop(), DS_OK);  // already stopped: nothing
  EXPECT_EQ(Taken(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(Notifications, BadPositionsAreRefusedAndKeepThePreviousOnes) {
  DSBPOSITIONNOTIFY good[1] = {{100, events_[0]}};
  ASSERT_EQ(notify_->SetNotificationPositions(1, good), DS_OK);
  HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(closed);
  DSBPOSITIONNOTIFY pastEnd[1] = {{800, events_[1]}};
  DSBPOSITIONNOTIFY noEvent[1] = {{100, nullptr}};
  DSBPOSITIONNOTIFY closedEvent[1] = {{100, closed}};
  struct Case {
    const char* name;
    DWORD count;
    const DSBPOSITIONNOTIFY* positions;
    HRESULT expected;
  } cases[] = {
      {"offset past the end", 1, pastEnd, DSERR_INVALIDPARAM},
      {"no event", 1, noEvent, DSERR_INVALIDPARAM},
      {"closed event", 1, closedEvent, DSERR_INVALIDPARAM},
      {"count without positions", 1, nullptr, DSERR_INVALIDPARAM},
      {"too many", DSBNOTIFICATIONS_MAX + 1, good, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(notify_->SetNotificationPositions(c.count, c.positions), c.expected);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  }
  WinportTestFailNext("IDirectSoundNotify::SetNotificationPositions");
  EXPECT_EQ(notify_->SetNotificationPositions(1, good), DSERR_OUTOFMEMORY);
  ASSERT_EQ(buffer_->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(notify_->SetNotificationPositions(1, good), DSERR_INVALIDCALL) << "not while playing";
  WinportTestAudioAdvance(50);
  EXPECT_EQ(Taken(), (std::vector<bool>{true, false, false, false})) << "the first positions stayed";
}

TEST_F(Notifications, AnEventClosedEarlyIsHarmlessAndTheCallersErrorStays) {
  HANDLE early = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DSBPOSITIONNOTIFY positions[2] = {{100, early}, {200, events_[0]}};
  ASSERT_EQ(notify_->SetNotificationPositions(2, positions), DS_OK);
  ASSERT_TRUE(CloseHandle(early));
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  SetLastError(0xdeadbeef);
  WinportTestAudioAdvance(150);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  EXPECT_TRUE(Signalled(events_[0]));
  // Zero positions remove them all.
  ASSERT_EQ(buffer_->Stop(), DS_OK);
  ASSERT_EQ(notify_->SetNotificationPositions(0, nullptr), DS_OK);
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  WinportTestAudioAdvance(800);
  EXPECT_FALSE(Signalled(events_[0]));
}

TEST_F(Notifications, AWaitingThreadWakesAtEachPosition) {
  DSBPOSITIONNOTIFY positions[2] = {{0, events_[0]}, {400, events_[0]}};
  ASSERT_EQ(notify_->SetNotificationPositions(2, positions), DS_OK);
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::atomic<int> wakes{0};
  HANDLE quit = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread waiter([&] {
    HANDLE both[2] = {events_[0], quit};
    while (WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0) ++wakes;
  });
  for (int i = 0; i < 6; ++i) {
    WinportTestAudioAdvance(200);
    // Each half lap sets the event once; wait (bounded) until it is taken.
    for (int spin = 0; spin < 30000 && wakes.load() < i + 1; ++spin) Sleep(1);
    ASSERT_EQ(wakes.load(), i + 1);
  }
  SetEvent(quit);
  waiter.join();
  CloseHandle(quit);
}

}  // namespace
