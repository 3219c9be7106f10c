// When a transition runs and ends: its phase, WaitTransition, EndTransition,
// the type rules, and the clock arithmetic (durations of any size, a clock
// that wraps), on the virtual clock.
#include <climits>
#include <cstdint>

#include "TransitionFixture.h"

namespace transitiontest {
namespace {

// The red channel of the middle of the last frame: with the fade, the alpha
// the old picture was drawn with.
uint32_t OldShare(const WinportTestFrame& frame) { return (Pixel(frame, 400, 300) >> 16) & 0xFF; }

TEST_F(TransitionTest, PhaseAndWaitFollowTheClockUntilTheTimeHasRun) {
  StartDirect3D();
  EXPECT_EQ(GetTransitionPhase(), -1);
  EXPECT_EQ(WaitTransition(), 1);
  FrameAt(kStartTime, [&] {
    DrawScene(old_.get());
    SetTransitionType(0);
    BeginTransition(1000);
    EXPECT_EQ(GetTransitionPhase(), -1) << "no snapshot in the frame of BeginTransition";
    EXPECT_EQ(WaitTransition(), 0);
  });
  EXPECT_EQ(GetTransitionPhase(), 0) << "the snapshot is taken at the end of that frame";
  const struct {
    DWORD after;
    int phase;
    int wait;
    uint32_t oldShare;
  } steps[] = {{500, 128, 0, 128}, {999, 255, 0, 1}, {1000, 256, 0, 0}, {1001, -1, 1, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.after);
    NewFrameAt(kStartTime + s.after);
    EXPECT_EQ(GetTransitionPhase(), s.phase);
    EXPECT_EQ(WaitTransition(), s.wait);
    EXPECT_EQ(TransitionActive(), s.wait == 0);
    EXPECT_EQ(OldShare(LastFrame()), s.oldShare);
  }
}

TEST_F(TransitionTest, AZeroOrNegativeDurationEndsInTheFirstStepAfterTheSnapshot) {
  StartDirect3D();
  DWORD time = kStartTime;
  for (int duration : {0, -1, -1000, INT_MIN}) {
    SCOPED_TRACE(duration);
    BeginAt(time, 0, duration);
    EXPECT_EQ(WaitTransition(), 0);
    NewFrameAt(time + 33);
    EXPECT_EQ(WaitTransition(), 1);
    EXPECT_FALSE(TransitionActive());
    EXPECT_EQ(GetTransitionPhase(), -1);
    EXPECT_EQ(Pixel(LastFrame(), 400, 300), kBlue) << "drawn once more at phase 256: alpha 0";
    time += 1000;
  }
}

TEST_F(TransitionTest, EndTransitionActsOnlyOnceTheSnapshotIsHeld) {
  StartDirect3D();
  FrameAt(kStartTime, [&] {
    DrawScene(old_.get());
    SetTransitionType(0);
    BeginTransition(1000);
    EndTransition();
  });
  EXPECT_EQ(WaitTransition(), 0) << "ended in the frame of BeginTransition: nothing happens";
  EXPECT_TRUE(TransitionActive());

  // One frame later it ends in that frame's step, drawn once more at its
  // current phase.
  NewFrameAt(kStartTime + 500, [] {
    EndTransition();
    EXPECT_EQ(WaitTransition(), 1);
  });
  EXPECT_EQ(OldShare(LastFrame()), 128u);
  EXPECT_FALSE(TransitionActive());
  EXPECT_EQ(GetTransitionPhase(), -1);
  NewFrameAt(kStartTime + 533);
  EXPECT_EQ(Pixel(LastFrame(), 400, 300), kBlue);
}

TEST_F(TransitionTest, BeginTransitionWhileOneIsActiveIsIgnored) {
  StartDirect3D();
  BeginAt(kStartTime, 0, 1000);
  NewFrameAt(kStartTime + 100, [] { BeginTransition(10); });
  NewFrameAt(kStartTime + 200);
  EXPECT_EQ(WaitTransition(), 0);
  EXPECT_EQ(GetTransitionPhase(), 51);
}

TEST_F(TransitionTest, TheTypeChangesUntilTheSnapshotIsTakenAndKeepsItsValue) {
  StartDirect3D();
  // Split open horizontal, chosen after BeginTransition in the same frame;
  // a change while the snapshot is held is ignored.
  FrameAt(kStartTime, [&] {
    DrawScene(old_.get());
    SetTransitionType(7);
    BeginTransition(256);
    SetTransitionType(5);
  });
  NewFrameAt(kStartTime + 128, [] { SetTransitionType(7); });
  const auto splitOpen = [this] {
    const WinportTestFrame frame = LastFrame();
    return Pixel(frame, 0, 300) == kRed && Pixel(frame, 400, 300) == kBlue && Pixel(frame, 799, 300) == kRed;
  };
  EXPECT_TRUE(splitOpen());
  FinishAt(kStartTime + 129);

  // The next transition has the same type.
  FrameAt(kStartTime + 1000, [&] {
    DrawScene(old_.get());
    BeginTransition(256);
  });
  NewFrameAt(kStartTime + 1128);
  EXPECT_TRUE(splitOpen());
  FinishAt(kStartTime + 1129);

  // A type outside 0..8 draws nothing, but the transition runs its time.
  BeginAt(kStartTime + 2000, 256, 100);
  NewFrameAt(kStartTime + 2050);
  EXPECT_EQ(Pixel(LastFrame(), 0, 300), kBlue);
  EXPECT_EQ(WaitTransition(), 0);
  EXPECT_EQ(GetTransitionPhase(), 128);
  NewFrameAt(kStartTime + 2101);
  EXPECT_EQ(WaitTransition(), 1);
}

TEST_F(TransitionTest, TheElapsedTimeIsRightForAnyStartAndDuration) {
  StartDirect3D();
  const struct {
    const char* what;
    DWORD start;
    int duration;
    DWORD after;
    int phase;  // -1: ended
  } cases[] = {
      {"the clock wraps during the transition", 0xFFFFFF00u, 1000, 100, 25},
      {"the clock has wrapped", 0xFFFFFF00u, 1000, 500, 128},
      {"the clock wrapped and the time ran", 0xFFFFFF00u, 1000, 1001, -1},
      {"the start is the last millisecond", 0xFFFFFFFFu, 256, 1, 1},
      {"a duration of hours, half run", 1000, 40000000, 20000000, 128},
      {"a duration of hours, nearly run", 1000, 40000000, 39999999, 255},
      {"the longest duration", 1000, INT_MAX, 0x40000000u, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BeginAt(c.start, 0, c.duration);
    NewFrameAt(c.start + c.after);
    EXPECT_EQ(GetTransitionPhase(), c.phase);
    EXPECT_EQ(WaitTransition(), c.phase < 0 ? 1 : 0);
    if (c.phase >= 0) FinishAt(c.start + c.after + 1);
  }
}

}  // namespace
}  // namespace transitiontest
