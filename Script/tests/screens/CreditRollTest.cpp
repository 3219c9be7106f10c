// The ending credits on the recording fake engine and the virtual clock,
// started by scenario command 178: the route's music and pictures, each
// picture's fade-in and hold, the cross-fade drawing, the fade to black and
// the story going on after the command; the skip that only a finished route
// allows; routes without credits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeEngine.h"
#include "core/LayerRules.h"
#include "fixtures/ModuleTest.h"
#include "screens/CreditRoll.h"

namespace {

using List = std::vector<std::string>;
using fakeengine::CallsWith;

constexpr int kMarkVariable = 9;
constexpr int kMarkValue = 77;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string PicturePath(int route, int picture) {
  char path[64];
  EXPECT_TRUE(CreditPicturePath(route, picture, path, sizeof path));
  return path;
}

class CreditRollTest : public scenetest::ModuleTest {
 protected:
  void PutAssets() override {
    for (int route = 1; route <= kCreditRoutes; ++route)
      for (int picture = 0; picture <= LastCreditPicture(route); ++picture)
        fakeengine::PutPicture(Wide(PicturePath(route, picture)), 800, 600);
    fakeengine::PutSound(u"bgm/bgm22a.ogg", 400000);
    fakeengine::PutSound(u"bgm/bgm23.ogg", 400000);
    fakeengine::PutSound(u"bgm/bgm05.ogg", 60000);
  }
  void Configure() override { Host().runningFlag = 1; }

  static ScreenObject* Roll() { return ScreenObjectOf(kScreenCredits); }
  static int State() { return Roll() != nullptr ? Roll()->state : -1; }

  // The story's music, then command 178 with `route` and a command that
  // marks the story as gone on; runs the command.
  void StartCredits(int route) {
    StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "bgm05", 1, 40);
    scenetest::ScenarioScript script;
    script.Op(178, 0, route).Op(4, kMarkVariable, 0, {kMarkValue}).Op(0, 0, 0, {}, "", 4);
    LoadScript(script, u"ending.s");
    Frame();  // the command
  }
  bool StoryWentOn() const { return game->variables[kMarkVariable] == kMarkValue; }

  // The frame that loads a picture: its layers made from the route's files.
  void ExpectLoaded(int route, int picture) {
    const List loads = CallsWith("LoadImageLayer");
    if (picture == 0) {
      EXPECT_EQ(loads.size(), 1u);
    } else {
      ASSERT_EQ(loads.size(), 2u);
      EXPECT_NE(loads[0].find(PicturePath(route, picture - 1)), std::string::npos) << loads[0];
    }
    ASSERT_FALSE(loads.empty());
    EXPECT_NE(loads.back().find(PicturePath(route, picture)), std::string::npos) << loads.back();
  }
};

// Each picture fades in over one fade time and is held for seven (7136 ms
// a picture, 13 744 on route 4), the next one cross-fading over it; after
// the last, the frame fades to black over 2000 ms, the music stops and the
// scenario goes on with the next command.
TEST_F(CreditRollTest, EachPictureTakesEightFadeTimesThenTheRollFadesToBlackAndTheStoryGoesOn) {
  const struct {
    int route;
    DWORD fadeMs;
    const char16_t* music;
  } cases[] = {{1, 892, u"bgm/bgm22a.ogg"}, {4, 1718, u"bgm/bgm23.ogg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("route " + std::to_string(c.route));
    Fresh();
    StartCredits(c.route);
    EXPECT_EQ(game->mode, kModeCreditRoll);
    EXPECT_EQ(scenario->creditsRoute, c.route);
    fakeengine::ClearCalls();
    Frame();  // the object is made and picture 0 loaded
    ASSERT_NE(BgmChannel, nullptr);
    EXPECT_EQ(BgmChannel->instance, fakeengine::SoundWithPath(c.music));
    EXPECT_EQ(BgmChannel->looping, 0) << "played once";
    EXPECT_EQ(CreditRollState().fadeMs, c.fadeMs);

    const int last = LastCreditPicture(c.route);
    for (int picture = 0; picture <= last; ++picture) {
      SCOPED_TRACE("picture " + std::to_string(picture));
      if (picture > 0) {
        fakeengine::ClearCalls();
        Frame();
      }
      ASSERT_EQ(State(), kCreditsFadeIn);
      ExpectLoaded(c.route, picture);
      const DWORD loaded = now;
      FrameAt(loaded + c.fadeMs - 1);
      EXPECT_EQ(State(), kCreditsFadeIn);
      EXPECT_EQ(CreditRollState().alpha, static_cast<int>((c.fadeMs - 1) * 255 / c.fadeMs));
      FrameAt(loaded + c.fadeMs);
      EXPECT_EQ(State(), kCreditsHold);
      EXPECT_EQ(CreditRollState().alpha, 255);
      FrameAt(loaded + 8 * c.fadeMs - 1);
      EXPECT_EQ(State(), kCreditsHold);
      EXPECT_EQ(CreditRollState().picture, picture);
      // The frame shows the pair: the previous picture under the new one.
      fakeengine::ClearCalls();
      Frame(0);
      const List draws = CallsWith("DrawLayerXYWHAlpha root");
      const int pictures = picture == 0 ? 1 : 2;
      ASSERT_GE(draws.size(), static_cast<size_t>(pictures));
      const List shown(draws.end() - pictures, draws.end());
      for (const std::string& draw : shown) EXPECT_NE(draw.find(" 0 0 800 600 0 0 800 600 255"), std::string::npos) << draw;
      FrameAt(loaded + 8 * c.fadeMs);
      EXPECT_EQ(CreditRollState().picture, picture + 1);
      EXPECT_EQ(State(), picture == last ? kCreditsFadeOut : kCreditsLoad);
    }

    const DWORD black = now;
    FrameAt(black + 1000);
    EXPECT_EQ(CreditRollState().alpha, 128);
    FrameAt(black + 1999);
    EXPECT_EQ(game->mode, kModeCreditRoll);
    EXPECT_FALSE(StoryWentOn());
    FrameAt(black + 2000);
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(BgmChannel, nullptr);
    Frame();
    EXPECT_TRUE(StoryWentOn());
    EXPECT_EQ(Roll(), nullptr);
  }
}

// After the last picture's hold, an opaque black frame takes the place of
// the picture under it, and the last picture fades out over it.
TEST_F(CreditRollTest, TheLastPictureFadesOutOverBlack) {
  StartCredits(2);
  Frame();
  const int last = LastCreditPicture(2);
  ASSERT_TRUE(RunUntil([&] { return State() == kCreditsHold && CreditRollState().picture == last; }, 200000));
  fakeengine::ClearCalls();
  ASSERT_TRUE(RunUntil([] { return State() == kCreditsFadeOut; }, 2000));
  const List fills = CallsWith("FillRectLayer");
  ASSERT_EQ(fills.size(), 1u);
  const std::string black = fills[0].substr(std::string("FillRectLayer ").size(), fills[0].find(' ', 14) - 14);
  EXPECT_EQ(fills[0], "FillRectLayer " + black + " 0 0 800 600 FF000000");
  FrameAt(now + 500);
  fakeengine::ClearCalls();
  Frame(0);
  const List draws = CallsWith("DrawLayerXYWHAlpha root");
  ASSERT_GE(draws.size(), 2u);
  const Layer* lastPicture = fakeengine::LayerWithPicture(Wide(PicturePath(2, last)));
  EXPECT_EQ(draws[draws.size() - 2], "DrawLayerXYWHAlpha root " + black + " 0 0 800 600 0 0 800 600 255");
  EXPECT_EQ(draws.back(), "DrawLayerXYWHAlpha root " + fakeengine::NameOf(lastPicture) + " 0 0 800 600 0 0 800 600 " +
                              std::to_string(CreditRollState().alpha));
  EXPECT_GT(CreditRollState().alpha, 0);
  EXPECT_LT(CreditRollState().alpha, 255);
}

// A credit picture of another size is not scaled: the frame shows its
// top-left 800 x 600, as it shows a picture of the frame's size.
TEST_F(CreditRollTest, APictureOfAnotherSizeShowsItsTopLeftUnscaled) {
  fakeengine::PutPicture(Wide(PicturePath(3, 0)), 1024, 768);
  StartCredits(3);
  Frame();  // picture 0 loaded
  FrameAt(now + kCreditFadeMs);
  ASSERT_EQ(State(), kCreditsHold);
  fakeengine::ClearCalls();
  Frame();
  const Layer* picture = fakeengine::LayerWithPicture(Wide(PicturePath(3, 0)));
  EXPECT_EQ(CallsWith("DrawLayerXYWHAlpha root"),
            List{"DrawLayerXYWHAlpha root " + fakeengine::NameOf(picture) + " 0 0 800 600 0 0 800 600 255"});
}

// Only credits of a route whose flag is set can be cut short, by the right
// button, Control or short fades (the left button never); the music stops
// and the story goes on at once.
TEST_F(CreditRollTest, OnlyAFinishedRouteIsSkippedAndOnlyByRightButtonControlOrShortFades) {
  const struct {
    const char* name;
    bool flagSet;
    int buttons;
    bool shortFades;
    bool skipped;
  } cases[] = {
      {"first time, right button", false, kButtonRight, false, false},
      {"first time, short fades", false, 0, true, false},
      {"finished, right button", true, kButtonRight, false, true},
      {"finished, Control", true, kButtonControl, false, true},
      {"finished, short fades", true, 0, true, true},
      {"finished, left button", true, kButtonLeft, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const int route = 3;
    Settings.flags[route - 1] = c.flagSet ? 1 : 0;
    Settings.shortFades = c.shortFades ? 1 : 0;
    StartCredits(route);
    Frame();  // picture 0 loaded
    ASSERT_EQ(State(), kCreditsFadeIn);
    Stored().buttons.store(c.buttons);
    Frame();
    Stored().buttons.store(0);
    if (c.skipped) {
      EXPECT_EQ(game->mode, kModeScenario);
      EXPECT_EQ(BgmChannel, nullptr);
      EXPECT_EQ(Latched().right, 0);
      Frame();
      EXPECT_TRUE(StoryWentOn());
    } else {
      EXPECT_EQ(game->mode, kModeCreditRoll);
      EXPECT_NE(BgmChannel, nullptr);
      EXPECT_FALSE(StoryWentOn());
    }
  }
}

// A route without credits (0, 5, 255) shows nothing and leaves the story's
// music: the next command runs in the next frame.
TEST_F(CreditRollTest, RoutesWithoutCreditsShowNothingAndTheStoryGoesOn) {
  for (int route : {0, 5, 255}) {
    SCOPED_TRACE("route " + std::to_string(route));
    Fresh();
    fakeengine::ClearCalls();
    StartCredits(route);
    EXPECT_EQ(game->mode, kModeScenario);
    Frame();
    EXPECT_TRUE(StoryWentOn());
    EXPECT_EQ(Roll(), nullptr);
    EXPECT_EQ(CallsWith("credit"), List{});
    ASSERT_NE(BgmChannel, nullptr);
    EXPECT_EQ(BgmChannel->instance, fakeengine::SoundWithPath(u"bgm/bgm05.ogg"));
    EXPECT_EQ(CallsWith("bgm/bgm2"), List{});
  }
}

// Mode 32 entered with a route without credits (as a saved game or a
// hostile file could leave it) hands straight back to the story.
TEST_F(CreditRollTest, TheRollWithoutARouteHandsBackAtOnce) {
  scenario->creditsRoute = 7;
  game->mode = kModeCreditRoll;
  fakeengine::ClearCalls();
  Frame();
  EXPECT_EQ(game->mode, kModeScenario);
  EXPECT_EQ(CallsWith("credit"), List{});
  EXPECT_EQ(CallsWith("CreateSound"), List{});
}

TEST(CreditPictures, NamesByRouteAndNumber) {
  char path[64];
  const struct {
    int route, picture;
    const char* expected;  // null: no picture
  } cases[] = {
      {1, 0, "system/k_credit_0.bmp"},   {1, 20, "system/k_credit_20.bmp"}, {2, 7, "system/m_credit_7.bmp"},
      {3, 20, "system/r_credit_20.bmp"}, {4, 23, "system/t_credit_23.bmp"}, {1, 21, nullptr},
      {4, 24, nullptr},                  {0, 0, nullptr},                   {5, 0, nullptr},
      {2, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.route) + "/" + std::to_string(c.picture));
    const bool made = CreditPicturePath(c.route, c.picture, path, sizeof path);
    EXPECT_EQ(made, c.expected != nullptr);
    if (made) {
      EXPECT_STREQ(path, c.expected);
    }
  }
  EXPECT_STREQ(CreditMusic(1), "bgm22a");
  EXPECT_STREQ(CreditMusic(3), "bgm22a");
  EXPECT_STREQ(CreditMusic(4), "bgm23");
  EXPECT_EQ(CreditMusic(0), nullptr);
}

}  // namespace
