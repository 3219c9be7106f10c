// The streaming buffer on the manual audio device: ring geometry, what the
// ring holds after Play, looping, the end of one-shot sounds, statuses and
// the volume curve.
#include <cstring>

#include "BufferFixture.h"

using namespace soundtest;

namespace {

std::vector<uint8_t> RingBytes(DirectSoundBuffer& buffer) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t s1 = 0;
  uint32_t s2 = 0;
  std::vector<uint8_t> out;
  if (buffer.Lock(0, buffer.RingSize(), &p1, &s1, &p2, &s2) != 0) return out;
  out.assign(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + s1);
  if (p2 != nullptr) out.insert(out.end(), static_cast<uint8_t*>(p2), static_cast<uint8_t*>(p2) + s2);
  buffer.Unlock(p1, s1, p2, s2);
  return out;
}

// Index of the first captured stereo sample that differs from `expected`
// (by more than 1), or -1.
template <typename Expected>
long FirstMismatch(const std::vector<int16_t>& captured, size_t from, size_t count, Expected expected) {
  for (size_t i = from; i < from + count && i < captured.size(); ++i) {
    if (std::abs(captured[i] - expected(i)) > 1) return static_cast<long>(i);
  }
  return captured.size() < from + count ? static_cast<long>(captured.size()) : -1;
}

using ManualBuffer = ManualDeviceTest;

TEST_F(ManualBuffer, RingIsSixteenSegmentsOfThreeSixteenthsOfASecond) {
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint32_t segment;
    uint32_t ring;
  } cases[] = {
      {2, 44100, 16, 33076, 529216},
      {1, 22050, 16, 8268, 132288},
      {1, 11025, 8, 2067, 33072},
      {2, 8000, 8, 3000, 48000},
  };
  for (const Case& c : cases) {
    FakeStream stream(c.channels, c.rate, c.bits, 1000);
    DirectSoundBuffer buffer(device_, &stream);
    EXPECT_EQ(buffer.GetStatus(), -1);
    ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0) << c.rate;
    EXPECT_EQ(buffer.SegmentSize(), c.segment) << c.rate;
    EXPECT_EQ(buffer.RingSize(), c.ring) << c.rate;
    EXPECT_EQ(buffer.GetStatus(), 1);
    WAVEFORMATEX format{};
    ASSERT_EQ(buffer.GetFormat(&format), 0);
    EXPECT_EQ(format.nChannels, c.channels);
    EXPECT_EQ(format.nSamplesPerSec, c.rate);
  }
}

TEST_F(ManualBuffer, PlayFillsFifteenSegmentsFromTheStart) {
  FakeStream stream(2, 44100, 16, 20 * 33076);
  DirectSoundBuffer buffer(device_, &stream);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  ASSERT_EQ(buffer.Play(false), 0);
  EXPECT_EQ(buffer.GetStatus(), 2);
  std::vector<uint8_t> ring = RingBytes(buffer);
  ASSERT_EQ(ring.size(), 529216u);
  const int16_t* samples = reinterpret_cast<const int16_t*>(ring.data());
  // Segments 0..14 from Play, segment 15 from the prefill of Create: the
  // whole ring is the start of the sound.
  for (uint32_t i = 0; i < ring.size() / 2; ++i) ASSERT_EQ(samples[i], SampleAt(i)) << i;
}

TEST_F(ManualBuffer, ShortSoundIsPaddedWithTheFormatsSilence) {
  struct Case {
    uint16_t bits;
    uint8_t silence;
  } cases[] = {{8, 0x80}, {16, 0x00}};
  for (const Case& c : cases) {
    FakeStream stream(1, 22050, c.bits, 1000);
    DirectSoundBuffer buffer(device_, &stream);
    ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
    ASSERT_EQ(buffer.Play(false), 0);
    std::vector<uint8_t> ring = RingBytes(buffer);
    ASSERT_FALSE(ring.empty());
    for (uint32_t i = 1000; i < 15 * buffer.SegmentSize(); ++i) ASSERT_EQ(ring[i], c.silence) << c.bits << " " << i;
  }
}

TEST_F(ManualBuffer, LoopingSoundContinuesWithItsStartInsideTheSameSegment) {
  // 2.5 segments: the loop point falls in the middle of a segment.
  const uint32_t length = 82688;
  FakeStream stream(2, 44100, 16, length);
  DirectSoundBuffer buffer(device_, &stream);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  ASSERT_EQ(buffer.Play(true), 0);
  PlaySegments(buffer, 40);
  EXPECT_EQ(buffer.GetStatus(), 2);
  const std::vector<int16_t> captured = WinportTestAudioCaptured();
  const size_t samples = 40 * 33076 / 2;
  EXPECT_EQ(FirstMismatch(captured, 0, samples, [&](size_t i) { return SampleAt(i % (length / 2)); }), -1);
}

TEST_F(ManualBuffer, OneShotSoundStopsWhenItsLastSegmentHasPlayed) {
  struct Case {
    uint32_t bytes;
    uint32_t segmentsWithSound;
  } cases[] = {{1000, 1}, {82688, 3}, {15 * 33076, 15}, {0, 1},
               // Longer than the ring (a long voice): the refill thread
               // decodes the rest and sees the end; a whole last segment
               // and a last segment of a few samples.
               {16 * 33076, 16}, {40 * 33076 + 1000, 41}, {20 * 33076 + 4, 21}};
  for (const Case& c : cases) {
    FakeStream stream(2, 44100, 16, c.bytes);
    DirectSoundBuffer buffer(device_, &stream);
    ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
    WinportTestAudioClearCaptured();
    ASSERT_EQ(buffer.Play(false), 0);
    if (c.segmentsWithSound > 1) PlaySegments(buffer, c.segmentsWithSound - 1);
    EXPECT_EQ(buffer.GetStatus(), 2) << c.bytes;
    WinportTestAudioAdvance(buffer.SegmentSize() / 4);
    EXPECT_TRUE(WaitFor([&] { return buffer.GetStatus() == 1; })) << c.bytes;
    // Afterwards nothing more is heard; the sound was heard whole.
    WinportTestAudioAdvance(buffer.SegmentSize() / 4);
    const std::vector<int16_t> captured = WinportTestAudioCaptured();
    ASSERT_EQ(captured.size(), (c.segmentsWithSound + 1) * buffer.SegmentSize() / 2);
    EXPECT_EQ(FirstMismatch(captured, 0, captured.size(),
                            [&](size_t i) { return i < c.bytes / 2 ? SampleAt(static_cast<uint32_t>(i)) : 0; }),
              -1)
        << c.bytes;
  }
}

TEST_F(ManualBuffer, PlayRestartsFromTheBeginning) {
  FakeStream stream(2, 44100, 16, 40 * 33076);
  DirectSoundBuffer buffer(device_, &stream);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  ASSERT_EQ(buffer.Play(false), 0);
  PlaySegments(buffer, 3);
  EXPECT_EQ(buffer.Stop(), 0);
  EXPECT_EQ(buffer.GetStatus(), 1);
  WinportTestAudioClearCaptured();
  ASSERT_EQ(buffer.Play(false), 0);
  PlaySegments(buffer, 2);
  const std::vector<int16_t> captured = WinportTestAudioCaptured();
  EXPECT_EQ(FirstMismatch(captured, 0, 33076, [](size_t i) { return SampleAt(static_cast<uint32_t>(i)); }), -1);
}

TEST_F(ManualBuffer, StatusFollowsTheBuffer) {
  FakeStream stream(2, 44100, 16, 10 * 33076);
  DirectSoundBuffer buffer(device_, &stream);
  EXPECT_EQ(buffer.GetStatus(), -1);
  EXPECT_EQ(buffer.Play(false), 2);
  EXPECT_EQ(buffer.Stop(), 2);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  EXPECT_EQ(buffer.GetStatus(), 1);
  EXPECT_EQ(buffer.Play(true), 0);
  EXPECT_EQ(buffer.GetStatus(), 2);
  EXPECT_EQ(buffer.Stop(), 0);
  EXPECT_EQ(buffer.GetStatus(), 1);
  EXPECT_EQ(buffer.Play(true), 0);
  WinportTestAudioLoseBuffers();
  EXPECT_EQ(buffer.GetStatus(), 0);
  EXPECT_EQ(buffer.Play(true), 3);
  // Pan and frequency were not asked for.
  EXPECT_EQ(buffer.SetPan(100), 1);
  EXPECT_EQ(buffer.SetFrequency(22050), 1);
}

TEST_F(ManualBuffer, VolumeRoundTripsThroughMillibels) {
  FakeStream stream(2, 44100, 16, 33076);
  DirectSoundBuffer buffer(device_, &stream);
  ASSERT_EQ(buffer.Create(stream.GetFormat(), stream.GetSize(), false, 0), 0);
  struct Case {
    int percent;
    LONG millibels;
    int readBack;
  } cases[] = {{0, -10000, 0},   {10, -2000, 10}, {25, -1204, 25},  {50, -602, 50},  {75, -249, 75},
               {99, -8, 99},     {100, 0, 100},   {-5, -10000, 0},  {150, 0, 100}, {1, -4000, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(buffer.SetVolume(c.percent), 0);
    LONG millibels = 1;
    ASSERT_EQ(buffer.DirectBuffer()->GetVolume(&millibels), DS_OK);
    EXPECT_EQ(millibels, c.millibels) << c.percent;
    int percent = -1;
    ASSERT_EQ(buffer.GetVolume(&percent), 0);
    EXPECT_EQ(percent, c.readBack) << c.percent;
  }
  for (int p = 0; p <= 100; ++p) {
    ASSERT_EQ(buffer.SetVolume(p), 0);
    int percent = -1;
    ASSERT_EQ(buffer.GetVolume(&percent), 0);
    EXPECT_EQ(percent, p);
  }
}

TEST(VolumeCurve, MatchesTheDirectSoundRange) {
  EXPECT_EQ(PercentToMillibels(0), -10000);
  EXPECT_EQ(PercentToMillibels(-100), -10000);
  EXPECT_EQ(PercentToMillibels(1000), 0);
  EXPECT_EQ(MillibelsToPercent(-10000), 0);
  EXPECT_EQ(MillibelsToPercent(0), 100);
}

}  // namespace
