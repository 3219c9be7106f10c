// The nine effects on the Direct3D frame buffer: an all-red old frame
// against an all-blue new one, at chosen phases (a transition of 256 ms, so
// that the phase is the number of milliseconds since the snapshot).
#include <cstdint>
#include <utility>
#include <vector>

#include "TransitionFixture.h"
#include "scripter/TransitionEffects.h"

namespace transitiontest {
namespace {

struct Sample {
  int at;    // x for the column effects, y for the row effects
  bool old;  // the old (red) picture is still shown there
};

struct BandCase {
  const char* what;
  int type;
  int phase;
  bool columns;  // the picture changes along x (else along y)
  std::vector<Sample> samples;
  bool allOld = false;
  bool allNew = false;
};

// The column or row at `at` of the frame is all old or all new.
void ExpectLine(const WinportTestFrame& frame, bool columns, int at, bool old, const char* what) {
  const uint32_t expected = old ? kRed : kBlue;
  const int length = columns ? frame.height : frame.width;
  for (int i = 0; i < length; ++i) {
    const uint32_t p = columns ? Pixel(frame, at, i) : Pixel(frame, i, at);
    if (p != expected) {
      ADD_FAILURE() << what << ": " << (columns ? "column " : "row ") << at << " at " << i << " is " << std::hex << p;
      return;
    }
  }
}

TEST_F(TransitionTest, EveryEffectLeavesTheOldPictureInItsBands) {
  StartDirect3D();
  const BandCase cases[] = {
      {"columns left to right at 128", 1, 128, true,
       {{0, false}, {28, false}, {29, true}, {31, true}, {32, false}, {59, false}, {60, true}, {63, true},
        {64, false}, {90, false}, {91, true}, {768, false}, {772, false}, {773, true}, {798, true}, {799, false}}},
      {"columns left to right at 0", 1, 0, true, {}, true},
      {"columns right to left at 128", 2, 128, true,
       {{799, false}, {771, false}, {770, true}, {768, true}, {767, false}, {740, false}, {739, true},
        {31, false}, {27, false}, {26, true}, {0, true}}},
      {"rows top to bottom at 128", 3, 128, false,
       {{0, false}, {37, false}, {38, true}, {63, true}, {64, false}, {100, false}, {101, true}, {575, true},
        {576, false}, {598, false}, {599, false}}},
      {"rows top to bottom at 255", 3, 255, false, {}, false, true},
      {"rows bottom to top at 128", 4, 128, false,
       {{599, false}, {562, false}, {561, true}, {536, true}, {535, false}, {499, false}, {498, true},
        {24, true}, {23, false}, {0, false}}},
      {"split open horizontal at 128", 5, 128, true,
       {{0, true}, {197, true}, {198, false}, {601, false}, {602, true}, {799, true}}},
      {"split open horizontal at 254", 5, 254, true, {{0, true}, {1, false}, {798, false}, {799, true}}},
      {"split open vertical at 128", 6, 128, false,
       {{0, true}, {147, true}, {148, false}, {451, false}, {452, true}, {599, true}}},
      {"split close horizontal at 0", 7, 0, true,
       {{0, false}, {1, false}, {2, true}, {797, true}, {798, false}, {799, false}}},
      {"split close horizontal at 128", 7, 128, true, {{201, false}, {202, true}, {597, true}, {598, false}}},
      {"split close horizontal at 255", 7, 255, true, {}, false, true},
      {"split close vertical at 0", 8, 0, false, {{0, false}, {1, true}, {597, true}, {598, false}, {599, false}}},
  };
  DWORD time = kStartTime;
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.what);
    BeginAt(time, c.type, 256);
    NewFrameAt(time + DWORD(c.phase));
    ASSERT_EQ(GetTransitionPhase(), c.phase);
    const WinportTestFrame frame = LastFrame();
    ASSERT_EQ(frame.width, kFrameWidth);
    ASSERT_EQ(frame.height, kFrameHeight);
    // Every line across the change is all old or all new: no mask colour,
    // no blending.
    const int lines = c.columns ? kFrameWidth : kFrameHeight;
    int oldLines = 0;
    for (int at = 0; at < lines; ++at) {
      const uint32_t first = c.columns ? Pixel(frame, at, 0) : Pixel(frame, 0, at);
      ASSERT_TRUE(first == kRed || first == kBlue) << "line " << at << " " << std::hex << first;
      ExpectLine(frame, c.columns, at, first == kRed, c.what);
      if (first == kRed) ++oldLines;
    }
    for (const Sample& s : c.samples) ExpectLine(frame, c.columns, s.at, s.old, c.what);
    if (c.allOld) {
      EXPECT_EQ(oldLines, lines);
    }
    if (c.allNew) {
      EXPECT_EQ(oldLines, 0);
    }
    FinishAt(time + DWORD(c.phase) + 1);
    ASSERT_EQ(WaitTransition(), 1);
    time += 1000;
  }
}

TEST_F(TransitionTest, TheFadeAlphaFallsWithThePhase) {
  StartDirect3D();
  const struct {
    int phase;
    uint32_t alpha;
  } cases[] = {{0, 255}, {1, 255}, {2, 254}, {128, 128}, {256, 0}};
  DWORD time = kStartTime;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    BeginAt(time, 0, 256);
    NewFrameAt(time + DWORD(c.phase));
    ASSERT_EQ(GetTransitionPhase(), c.phase);
    const WinportTestFrame frame = LastFrame();
    // Red over blue at the fade's alpha: red = alpha, blue = 255 - alpha.
    const uint32_t expected = 0xFF000000u | c.alpha << 16 | (255 - c.alpha);
    for (const auto& [x, y] : {std::pair{0, 0}, {400, 300}, {799, 599}}) {
      EXPECT_EQ(Pixel(frame, x, y), expected) << std::hex << Pixel(frame, x, y) << " at " << std::dec << x << "," << y;
    }
    FinishAt(time + DWORD(c.phase) + 1);
    time += 1000;
  }
}

// In full screen the frame is shown 1.8 times larger between black bars
// (x 240 .. 1679 of 1920): the bands and the snapshot follow it there.
TEST_F(TransitionTest, TheEffectsFollowTheFrameOntoAFullScreenDisplay) {
  StartDirect3D(true);
  const struct {
    const char* what;
    int type, phase;
    std::vector<std::pair<int, uint32_t>> samples;  // display x on the middle row, and its colour
  } cases[] = {
      // Old picture in frame x 0 .. 197 and 602 .. 799.
      {"split open horizontal at 128", 5, 128,
       {{239, 0xFF000000u}, {240, kRed}, {594, kRed}, {598, kBlue}, {1321, kBlue}, {1326, kRed}, {1679, kRed},
        {1680, 0xFF000000u}}},
      {"fade at 0", 0, 0, {{239, 0xFF000000u}, {240, kRed}, {960, kRed}, {1679, kRed}, {1680, 0xFF000000u}}},
      {"fade at 256", 0, 256, {{240, kBlue}, {960, kBlue}, {1679, kBlue}}},
  };
  DWORD time = kStartTime;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BeginAt(time, c.type, 256);
    NewFrameAt(time + DWORD(c.phase));
    const WinportTestFrame frame = LastFrame();
    ASSERT_EQ(frame.width, 1920);
    ASSERT_EQ(frame.height, 1080);
    for (const auto& [x, colour] : c.samples) {
      for (int y : {0, 540, 1079}) EXPECT_EQ(Pixel(frame, x, y), colour) << std::hex << Pixel(frame, x, y) << " at " << std::dec << x << "," << y;
    }
    FinishAt(time + DWORD(c.phase) + 1);
    time += 1000;
  }
}

// The masks the effects draw, wherever the arithmetic of the bands would
// reach past the frame's edges: every band inside the frame, none empty.
TEST(TransitionBandsTest, EveryBandLiesInsideTheFrameAndIsNotEmpty) {
  const struct {
    int width, height;
  } frames[] = {{800, 600}, {640, 480}, {31, 17}, {1, 1}, {1280, 200}, {100, 1000}, {33, 65}};
  for (const auto& f : frames) {
    for (int type = 1; type <= 8; ++type) {
      for (int phase = 0; phase <= 256; ++phase) {
        for (const RECT& band : TransitionBands(type, f.width, f.height, phase)) {
          ASSERT_TRUE(band.left >= 0 && band.top >= 0 && band.right <= f.width && band.bottom <= f.height &&
                      band.left < band.right && band.top < band.bottom)
              << f.width << "x" << f.height << " type " << type << " phase " << phase << ": (" << band.left << ", "
              << band.top << ", " << band.right << ", " << band.bottom << ")";
        }
      }
    }
  }
}

// The bands of the wipes as they have always looked: a band that starts past
// the far edge shows as the edge's last line.
TEST(TransitionBandsTest, WipeBandsKeepTheirLookAtTheEdges) {
  const struct {
    const char* what;
    int type, phase;
    size_t count;
    RECT first, last;
  } cases[] = {
      {"columns left to right", 1, 128, 26, {0, 0, 29, 600}, {799, 0, 800, 600}},
      {"columns right to left (the last band is empty)", 2, 128, 25, {771, 0, 800, 600}, {27, 0, 32, 600}},
      {"rows top to bottom (the rows past the bottom show as its last row)", 3, 128, 13, {0, 0, 800, 38},
       {0, 599, 800, 600}},
      {"rows bottom to top (the rows past the top are empty)", 4, 128, 10, {0, 562, 800, 600}, {0, 0, 800, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RECT> bands = TransitionBands(c.type, 800, 600, c.phase);
    ASSERT_EQ(bands.size(), c.count);
    for (const auto& [actual, expected] : {std::pair{bands.front(), c.first}, {bands.back(), c.last}}) {
      EXPECT_TRUE(actual.left == expected.left && actual.top == expected.top && actual.right == expected.right &&
                  actual.bottom == expected.bottom)
          << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", " << actual.bottom << ")";
    }
  }
}

}  // namespace
}  // namespace transitiontest
