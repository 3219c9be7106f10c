// The pieces the system screens share: ramps, hit tests, the cursor glide
// and the voice pick.
#include <gtest/gtest.h>

#include <cstdint>

#include <windows.h>

#include "core/ScreenPattern.h"

namespace {

TEST(FadeValue, RampsAndNeverWraps) {
  const struct {
    const char* name;
    uint32_t now, start, duration;
    int value;
  } cases[] = {
      {"start", 1000, 1000, 500, 0},
      {"half way", 1250, 1000, 500, 127},
      {"end", 1500, 1000, 500, 255},
      {"part way", 1800, 1000, 1000, 204},
      {"clock wrapped", 100, 0xFFFFFF00u, 1000, (356 * 255) / 1000},
      // A ramp resumed after hours under the quit overlay: the 32-bit
      // product (elapsed * 255) overflows after about 2.3 hours.
      {"after 3 hours", 1000 + 3u * 3600 * 1000, 1000, 1000, 255},
      {"after 40 days", 1000 + 40u * 24 * 3600 * 1000, 1000, 1000, 255},
      {"zero duration", 5, 5, 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FadeValue(c.now, c.start, c.duration), c.value);
  }
}

TEST(HitIndex, FirstRectangleHoldingThePointCounts) {
  const RECT rects[] = {{275, 304, 391, 342}, {427, 304, 543, 342}, {270, 300, 400, 350}};
  const struct {
    int x, y, hit;
  } cases[] = {{275, 304, 1}, {390, 341, 1}, {391, 341, 3}, {427, 304, 2}, {542, 341, 2},
               {543, 341, 0}, {0, 0, 0},     {400, 320, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(HitIndex(rects, 3, c.x, c.y), c.hit);
  }
}

TEST(CursorGlide, EasesToTheButtonCentreIn200ms) {
  const RECT yes{275, 304, 391, 342};
  const CursorGlide glide = BeginGlide(100, 500, yes, 10000);
  EXPECT_EQ(glide.target.x, 333);
  EXPECT_EQ(glide.target.y, 323);
  POINT p{};
  EXPECT_FALSE(GlidePosition(glide, 10000, &p));
  EXPECT_EQ(p.x, 100);  // sin(90 degrees) = 1: still at the start
  EXPECT_EQ(p.y, 500);
  EXPECT_FALSE(GlidePosition(glide, 10100, &p));  // 45 degrees on: f = sin(135) ~ 0.707
  EXPECT_EQ(p.x, 333 + static_cast<int>(0.70710678 * (100 - 333)));
  EXPECT_EQ(p.y, 323 + static_cast<int>(0.70710678 * (500 - 323)));
  EXPECT_TRUE(GlidePosition(glide, 10200, &p));
  EXPECT_EQ(p.x, 333);
  EXPECT_EQ(p.y, 323);
}

TEST(CursorGlide, ALongPauseEndsTheGlideInsteadOfRestartingIt) {
  // (elapsed * 90 / 200) taken as 16 bits wraps back to 0 after about 145 s,
  // which would send the cursor back to where the glide began.
  const CursorGlide glide = BeginGlide(0, 0, RECT{100, 100, 200, 200}, 0);
  for (uint32_t pause : {145636u, 145700u, 300000u, 3600000u, 0x90000000u}) {
    SCOPED_TRACE(pause);
    POINT p{-1, -1};
    EXPECT_TRUE(GlidePosition(glide, pause, &p));
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 150);
  }
}

// The Microsoft C runtime's generator, as the platform serves rand().
int MicrosoftRand(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return static_cast<int>((*state >> 16) & 0x7FFF);
}

TEST(PickScreenVoice, TakesTimeTimesRandomModuloThreeUnsigned) {
  uint32_t state = 1;
  const int first = MicrosoftRand(&state), second = MicrosoftRand(&state), third = MicrosoftRand(&state);
  EXPECT_EQ(first, 41);
  EXPECT_EQ(second, 18467);
  EXPECT_EQ(third, 6334);
  EXPECT_EQ(PickScreenVoice(1000, first), (1000u * 41u) % 3u);
  EXPECT_EQ(PickScreenVoice(1000, second), (1000u * 18467u) % 3u);
  // The product wraps as an unsigned 32-bit value: never a negative index.
  EXPECT_EQ(PickScreenVoice(0xFFFFFFF0u, third), static_cast<int>((0xFFFFFFF0u * 6334u) % 3u));
  for (uint32_t now : {0u, 1u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu}) {
    const int pick = PickScreenVoice(now, 32767);
    EXPECT_GE(pick, 0);
    EXPECT_LT(pick, 3);
  }
}

}  // namespace
