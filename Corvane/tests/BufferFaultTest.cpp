// The streaming buffer when things go wrong: a refill thread that wakes late,
// decoders that end early, fail or answer too much, a volume set before the
// buffer exists, a Create that fails half-way and destruction during play.
#include <future>

#include "BufferFixture.h"

using namespace soundtest;

namespace {

long FirstLoopMismatch(const std::vector<int16_t>& captured, uint32_t lengthBytes) {
  for (size_t i = 0; i < captured.size(); ++i) {
    if (std::abs(captured[i] - SampleAt(static_cast<uint32_t>(i % (lengthBytes / 2)))) > 1) return static_cast<long>(i);
  }
  return -1;
}

using ManualBufferFaults = ManualDeviceTest;

TEST_F(ManualBufferFaults, TwoBoundariesInOneWakeUpKeepTheRingInStep) {
  const uint32_t length = 82688;
  FakeStream stream(2, 44100, 16, length);
  DirectSoundBuffer buffer(device_, &stream);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  ASSERT_EQ(buffer.Play(true), 0);
  // Hold the refill thread inside its first refill while two more
  // boundaries pass: it then wakes once for both.
  constexpr uint32_t kBatch = DirectSoundBuffer::kRefillBatch;
  PlaySegments(buffer, kBatch - 1);
  stream.ArmGate();
  WinportTestAudioAdvance(buffer.SegmentSize() / 4);
  ASSERT_TRUE(stream.WaitBlocked());
  WinportTestAudioAdvance(2 * buffer.SegmentSize() / 4);
  stream.Release();
  ASSERT_TRUE(WaitFor([&] { return buffer.SegmentsAccounted() >= kBatch + 2; }, std::chrono::seconds(10)))
      << "segments seen: " << buffer.SegmentsAccounted();
  // Two more laps of the ring: every segment that plays was refilled.
  PlaySegments(buffer, 32);
  EXPECT_EQ(FirstLoopMismatch(WinportTestAudioCaptured(), length), -1);
}

TEST_F(ManualBufferFaults, BoundaryBeforeARestartDoesNotCountAfterIt) {
  FakeStream stream(2, 44100, 16, 40 * 33076);
  DirectSoundBuffer buffer(device_, &stream);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  ASSERT_EQ(buffer.Play(false), 0);
  // A boundary passes while the refill thread is busy; the sound is
  // restarted before the thread gets to it.
  PlaySegments(buffer, DirectSoundBuffer::kRefillBatch - 1);
  stream.ArmGate();
  WinportTestAudioAdvance(buffer.SegmentSize() / 4);
  ASSERT_TRUE(stream.WaitBlocked());
  WinportTestAudioAdvance(buffer.SegmentSize() / 4);
  std::future<int> restart = std::async(std::launch::async, [&] { return buffer.Play(false); });
  stream.Release();
  ASSERT_EQ(restart.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_EQ(restart.get(), 0);
  WinportTestAudioClearCaptured();
  PlaySegments(buffer, 20);
  const std::vector<int16_t> captured = WinportTestAudioCaptured();
  for (size_t i = 0; i < captured.size(); ++i) ASSERT_EQ(captured[i], SampleAt(static_cast<uint32_t>(i))) << i;
}

TEST_F(ManualBufferFaults, VolumeSetBeforeTheFirstPlayIsKept) {
  FakeStream stream(2, 44100, 16, 33076);
  DirectSoundBuffer buffer(device_, &stream);
  EXPECT_EQ(buffer.SetVolume(50), 2);
  int percent = 0;
  EXPECT_EQ(buffer.GetVolume(&percent), 0);
  EXPECT_EQ(percent, 50);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  LONG millibels = 0;
  ASSERT_EQ(buffer.DirectBuffer()->GetVolume(&millibels), DS_OK);
  EXPECT_EQ(millibels, -602);
}

TEST_F(ManualBufferFaults, DecoderThatEndsEarlyEndsTheSound) {
  struct Case {
    const char* what;
    FakeStream::Fault fault;
    bool loop;
  } cases[] = {
      {"no more bytes, once", FakeStream::Fault::ZeroEarly, false},
      {"no more bytes, looping", FakeStream::Fault::ZeroEarly, true},
      {"read error, once", FakeStream::Fault::ErrorEarly, false},
      {"read error, looping", FakeStream::Fault::ErrorEarly, true},
  };
  // Ten segments announced, two and a half delivered.
  const uint32_t delivered = 82688;
  for (const Case& c : cases) {
    FakeStream stream(2, 44100, 16, 10 * 33076);
    stream.EndEarly(delivered, c.fault);
    DirectSoundBuffer buffer(device_, &stream);
    ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0) << c.what;
    WinportTestAudioClearCaptured();
    std::future<int> play = std::async(std::launch::async, [&] { return buffer.Play(c.loop); });
    ASSERT_EQ(play.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.what;
    EXPECT_EQ(play.get(), 0) << c.what;
    EXPECT_FALSE(stream.Spun()) << c.what;
    if (c.loop) {
      PlaySegments(buffer, 20);
      EXPECT_EQ(buffer.GetStatus(), 2) << c.what;
      EXPECT_EQ(FirstLoopMismatch(WinportTestAudioCaptured(), delivered), -1) << c.what;
    } else {
      PlaySegments(buffer, 2);
      EXPECT_EQ(buffer.GetStatus(), 2) << c.what;
      WinportTestAudioAdvance(buffer.SegmentSize() / 4);
      EXPECT_TRUE(WaitFor([&] { return buffer.GetStatus() == 1; })) << c.what;
    }
    EXPECT_FALSE(stream.Spun()) << c.what;
  }
}

TEST_F(ManualBufferFaults, ReadAnsweringMoreThanAskedIsTakenAsAsked) {
  const uint32_t length = 82688;
  FakeStream stream(2, 44100, 16, length);
  stream.SetFault(FakeStream::Fault::Overlong);
  DirectSoundBuffer buffer(device_, &stream);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  ASSERT_EQ(buffer.Play(true), 0);
  PlaySegments(buffer, 20);
  EXPECT_EQ(FirstLoopMismatch(WinportTestAudioCaptured(), length), -1);
}

TEST_F(ManualBufferFaults, FailedCreateGivesBackItsBuffer) {
  struct Case {
    const char* failing;
    int result;
  } cases[] = {
      {"IDirectSound8::CreateSoundBuffer", 1},
      {"IDirectSoundNotify::SetNotificationPositions", 1},
      {"IDirectSoundBuffer::Lock", 4},
      {"IDirectSoundBuffer::Unlock", 5},
  };
  for (const Case& c : cases) {
    FakeStream stream(2, 44100, 16, 33076);
    DirectSoundBuffer buffer(device_, &stream);
    const int before = WinportTestAudioBufferCount();
    WinportTestFailNext(c.failing);
    EXPECT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), c.result) << c.failing;
    EXPECT_EQ(WinportTestAudioBufferCount(), before) << c.failing;
    EXPECT_EQ(buffer.GetStatus(), -1) << c.failing;
    // A later play can try again.
    EXPECT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0) << c.failing;
    EXPECT_EQ(buffer.Play(false), 0) << c.failing;
  }
}

TEST_F(ManualBufferFaults, DestroyingAPlayingBufferEndsItsThread) {
  const int before = WinportTestAudioBufferCount();
  {
    FakeStream stream(2, 44100, 16, 40 * 33076);
    auto buffer = std::make_unique<DirectSoundBuffer>(device_, &stream);
    ASSERT_EQ(buffer->Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
    ASSERT_EQ(buffer->Play(true), 0);
    PlaySegments(*buffer, DirectSoundBuffer::kRefillBatch - 1);
    // The refill thread is inside a fill when destruction begins.
    stream.ArmGate();
    WinportTestAudioAdvance(buffer->SegmentSize() / 4);
    ASSERT_TRUE(stream.WaitBlocked());
    std::future<void> destroy = std::async(std::launch::async, [&] { buffer.reset(); });
    stream.Release();
    ASSERT_EQ(destroy.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  EXPECT_EQ(WinportTestAudioBufferCount(), before);
}

TEST_F(ManualBufferFaults, NoDeviceNoBuffer) {
  FakeStream stream(2, 44100, 16, 33076);
  DirectSoundBuffer buffer(nullptr, &stream);
  EXPECT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 1);
  EXPECT_EQ(buffer.GetStatus(), -1);
  EXPECT_EQ(buffer.Play(true), 2);
}

}  // namespace
