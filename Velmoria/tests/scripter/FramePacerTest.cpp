#include <gtest/gtest.h>

#include <vector>

#include <winport_test.h>

#include "scripter/FramePacer.h"

namespace {

class FramePacerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestSetVirtualClock(true, 5000);
  }
  void TearDown() override { WinportTestSetVirtualClock(false); }

  // Frame lengths as the frame loop sees them: time between the ends of
  // successive waits, the frames themselves taking no time.
  static std::vector<uint32_t> FrameLengths(FramePacer& pacer, int frames) {
    std::vector<uint32_t> lengths;
    DWORD last = timeGetTime();
    for (int i = 0; i < frames; ++i) {
      pacer.WaitNextFrame();
      const DWORD now = timeGetTime();
      lengths.push_back(now - last);
      last = now;
    }
    return lengths;
  }
};

TEST_F(FramePacerTest, StartsAt30FramesASecond) {
  FramePacer pacer;
  EXPECT_EQ(pacer.MaxFps(), 30);
  EXPECT_EQ(pacer.Period(), 2184533u);
  EXPECT_EQ(pacer.BaseTime(), 5000u);
  EXPECT_EQ(pacer.FrameCounter(), 0);
}

TEST_F(FramePacerTest, FixedPointPeriodGivesTheExactFrameLengths) {
  struct Case {
    unsigned fps;
    uint32_t period;
    std::vector<uint32_t> lengths;
  } cases[] = {
      {240, 273066, {4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4}},
      {30, 2184533, {33, 33, 33, 34, 33, 33, 34}},
      {60, 1092266, {16, 17, 16, 17, 17, 16}},
  };
  for (const Case& c : cases) {
    FramePacer pacer;
    EXPECT_EQ(pacer.SetMaxFps(c.fps), timeGetTime());
    EXPECT_EQ(pacer.Period(), c.period);
    EXPECT_EQ(FrameLengths(pacer, static_cast<int>(c.lengths.size())), c.lengths) << c.fps << " fps";
  }
}

TEST_F(FramePacerTest, AverageRateIsExactOverASecond) {
  FramePacer pacer;
  const DWORD start = pacer.SetMaxFps(240);
  FrameLengths(pacer, 240);
  // 240 frames of 1000/240 ms: 1000 ms, give or take the carried fraction.
  EXPECT_NEAR(static_cast<double>(timeGetTime() - start), 1000.0, 1.0);
}

TEST_F(FramePacerTest, ZeroRateIsRefused) {
  FramePacer pacer;
  const DWORD base = pacer.SetMaxFps(60);
  WinportTestAdvanceTime(123);
  EXPECT_EQ(pacer.SetMaxFps(0), base);
  EXPECT_EQ(pacer.MaxFps(), 60);
  EXPECT_EQ(pacer.Period(), 1092266u);
  EXPECT_EQ(FrameLengths(pacer, 1).size(), 1u);  // still paces, no division by zero
}

TEST_F(FramePacerTest, ALateFrameIsCaughtUpWithoutSleeping) {
  FramePacer pacer;
  pacer.SetMaxFps(100);  // 10 ms frames
  FrameLengths(pacer, 3);
  WinportTestAdvanceTime(110);  // this frame takes 110 ms: 100 ms late
  const DWORD lateEnd = timeGetTime();
  pacer.WaitNextFrame();
  EXPECT_EQ(timeGetTime(), lateEnd) << "no sleep after a late frame";
  // The schedule is kept: the next frames take no time until it is met.
  int unslept = 0;
  for (int i = 0; i < 20; ++i) {
    const DWORD before = timeGetTime();
    pacer.WaitNextFrame();
    if (timeGetTime() != before) break;
    ++unslept;
  }
  EXPECT_EQ(unslept, 10);
  EXPECT_EQ(pacer.BaseTime(), lateEnd + 10u) << "back on the schedule";
}

TEST_F(FramePacerTest, AFrameLate250MsOrMoreRestartsTheSchedule) {
  for (DWORD late : {250u, 300u}) {
    FramePacer pacer;
    pacer.SetMaxFps(100);
    FrameLengths(pacer, 3);
    WinportTestAdvanceTime(10 + late);
    pacer.WaitNextFrame();
    EXPECT_EQ(pacer.BaseTime(), timeGetTime()) << late;
    EXPECT_EQ(FrameLengths(pacer, 2), (std::vector<uint32_t>{10, 10})) << late;
  }
}

TEST_F(FramePacerTest, MeasurementsReadZeroForTheFirst15Frames) {
  FramePacer pacer;
  pacer.SetMaxFps(240);
  for (int i = 0; i < 15; ++i) {
    pacer.WaitNextFrame();
    EXPECT_EQ(pacer.GetMeasuredFps(), 0u) << i;
    EXPECT_EQ(pacer.GetCpuLoad(), 0u) << i;
  }
  pacer.WaitNextFrame();
  EXPECT_NE(pacer.GetMeasuredFps(), 0u);
  // And again after a rate change.
  pacer.SetMaxFps(60);
  pacer.WaitNextFrame();
  EXPECT_EQ(pacer.GetMeasuredFps(), 0u);
}

TEST_F(FramePacerTest, MeasuredRateFollowsTheFrameStamps) {
  FramePacer pacer;
  pacer.SetMaxFps(50);  // 20 ms frames
  for (int i = 0; i < 20; ++i) pacer.WaitNextFrame();
  EXPECT_EQ(pacer.GetMeasuredFps(), 50u);  // 15 intervals
  for (int i = 0; i < 100; ++i) pacer.WaitNextFrame();
  EXPECT_EQ(pacer.FrameCounter() >= 32 && pacer.FrameCounter() < 64, true);
  EXPECT_EQ(pacer.GetMeasuredFps(), 50u);  // 31 intervals over the ring
}

TEST_F(FramePacerTest, MeasuredRateAt30And60FramesASecond) {
  // The frame lengths do not divide 1000: 33, 33, 34 ms at 30 and 16 or 17
  // ms at 60. 15 intervals take 500 ms at 30 (15250 / 500 = 30) and 249 to
  // 251 ms at 60; 31 intervals 1033 or 1034 ms at 30 and 516 or 517 ms at
  // 60. Each is rounded to the rate asked for.
  for (unsigned fps : {30u, 60u}) {
    FramePacer pacer;
    pacer.SetMaxFps(fps);
    for (int frame = 1; frame <= 100; ++frame) {
      pacer.WaitNextFrame();
      if (frame < 16) continue;
      EXPECT_EQ(pacer.GetMeasuredFps(), fps) << fps << " fps, frame " << frame;
    }
  }
  // Frames slower than asked are measured as they come, not as asked: 50 ms
  // frames at 30 give (375 + 15000) / 750 = 20 and (775 + 31000) / 1550 = 20;
  // 25 ms frames at 60 give (187 + 15000) / 375 = 40 and (387 + 31000) / 775 = 40.
  struct Slow {
    unsigned fps;
    DWORD frameMs;
    uint32_t measured;
  } slow[] = {{30, 50, 20}, {60, 25, 40}};
  for (const Slow& c : slow) {
    FramePacer pacer;
    pacer.SetMaxFps(c.fps);
    for (int frame = 1; frame <= 100; ++frame) {
      WinportTestAdvanceTime(c.frameMs);
      pacer.WaitNextFrame();
      if (frame < 16) continue;
      EXPECT_EQ(pacer.GetMeasuredFps(), c.measured) << c.fps << " fps, frame " << frame;
    }
  }
}

TEST_F(FramePacerTest, LoadIsTheShareOfFrameTimeNotSlept) {
  const struct {
    const char* what;
    DWORD workMs;  // of each 20 ms frame at 50 frames a second
    uint32_t load;
  } cases[] = {
      {"never sleeps: every frame takes longer than its period", 25, 100},
      {"works half of each frame", 10, 50},
  };
  for (const auto& c : cases) {
    FramePacer pacer;
    pacer.SetMaxFps(50);
    for (int i = 0; i < 40; ++i) {
      WinportTestAdvanceTime(c.workMs);
      pacer.WaitNextFrame();
    }
    EXPECT_EQ(pacer.GetCpuLoad(), c.load) << c.what;
  }
}

TEST_F(FramePacerTest, LoadStaysWithin0To100WhenRoundedIdleExceedsThePeriod) {
  // At 480 frames a second the whole-millisecond frames (2 ms, every
  // twelfth 3 ms) add up to more idle time than 16 nominal periods hold;
  // the figure must not wrap below zero.
  FramePacer pacer;
  pacer.SetMaxFps(480);
  for (int i = 0; i < 200; ++i) {
    pacer.WaitNextFrame();
    const uint32_t load = pacer.GetCpuLoad();
    EXPECT_LE(load, 100u) << "frame " << i;
  }
}

}  // namespace
