// The scene replay screen on the recording fake engine and the virtual
// clock: each route's frames and thumbnails, locked scenes and marks past a
// route's scenes left inert, the second pictures of the extra variant, the
// start of a replayed scene and its end coming back here, the tabs and the
// way back to the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "fixtures/ModuleTest.h"
#include "core/ScreenPattern.h"
#include "saves/SavePages.h"
#include "screens/Extras.h"
#include "screens/FrontEnd.h"
#include "screens/SceneReplay.h"

namespace {

using List = std::vector<std::string>;
using scenetest::ScenarioScript;

constexpr POINT kNowhere = {60, 40};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
POINT Scene(int s) { return Centre(kSaveSlotRects[s - 1]); }
POINT Route(int r) { return Centre(kReplayRouteRects[r - 1]); }
POINT Tab(int tab) { return Centre(kExtrasTabRects[tab - 1]); }

std::string Draw(int x, int y, int w, int h, int sx, int sy) {
  return " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) +
         " " + std::to_string(sx) + " " + std::to_string(sy) + " " + std::to_string(w) + " " + std::to_string(h) +
         " 255";
}
std::string Thumbnail(int s) {
  const RECT& r = kSaveSlotRects[s - 1];
  return Draw(r.left + 21, r.top + 6, 120, 90, 120 * (s - 1), 0);
}
std::string Highlight(int s) {
  const RECT& r = kSaveSlotRects[s - 1];
  return Draw(r.left + 18, r.top + 3, 126, 96, 0, 90);
}
int Count(const List& calls, const std::string& part) {
  return int(std::count_if(calls.begin(), calls.end(),
                           [&](const std::string& c) { return c.find(part) != std::string::npos; }));
}

class SceneReplayTest : public scenetest::ModuleTest {
 protected:
  void PutAssets() override {
    for (int route = 1; route <= 4; ++route) {
      for (int form = 1; form <= 2; ++form) {
        const std::string base = "system/scene_base0" + std::to_string(route) + "-" + std::to_string(form) + ".bmp";
        fakeengine::PutPicture(std::u16string(base.begin(), base.end()), 800, 600);
      }
      const std::string row = "system/scene_0" + std::to_string(route) + ".png";
      fakeengine::PutPicture(std::u16string(row.begin(), row.end()), 840, 90);
    }
    fakeengine::PutPicture(u"system/view_scene_p.png", 464, 256);
    fakeengine::PutPicture(u"system/title_base.bmp", 800, 600);
    fakeengine::PutSound(u"se/sys_a002.ogg", 300);
    fakeengine::PutSound(u"se/sys_c001.ogg", 300);
    fakeengine::PutSound(u"bgm/bgm12.ogg", 20000);
  }
  void Configure() override { MoveTo(kNowhere); }

  // As the extras reach it: the title's base still held in slot 1, the title
  // music playing, the screen opened and its input waited for.
  void Open() {
    LoadPictureIntoSlot(game.get(), 1, "system/title_base.bmp");
    StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "BGM12", 1, Settings.bgmVolume);
    game->mode = kModeSceneReplay;
    ASSERT_TRUE(RunUntil([&] { return State() == kExtrasInput; }));
  }
  int State() const {
    const ScreenObject* object = ScreenObjectOf(kScreenSceneReplay);
    return object != nullptr ? object->state : -1;
  }
  Layer* Sheet() const { return fakeengine::LayerWithPicture(u"system/view_scene_p.png"); }
  void ClickAt(POINT p, int buttons = kButtonLeft) {
    MoveTo(p);
    Frame();
    Click(buttons);
  }
  // The draws of a layer in a frame after the cursor's place was taken (a
  // frame draws what the update before it left).
  List DrawsOf(Layer* layer) {
    Frame();
    fakeengine::ClearCalls();
    Frame();
    List out;
    const std::string prefix = "DrawLayerXYWHAlpha root " + fakeengine::NameOf(layer);
    for (const std::string& call : fakeengine::CallsWith(prefix + " ")) out.push_back(call.substr(prefix.size()));
    return out;
  }
  // The sounds of a folder made since the calls were cleared, as file names.
  static List SoundsStarted(const std::string& folder) {
    List out;
    for (const std::string& call : fakeengine::CallsWith("CreateSound " + folder)) {
      const size_t end = call.find(" -> ");
      out.push_back(call.substr(12, end - 12));
    }
    return out;
  }
  List Thumbnails(int route) {
    const std::string row = "system/scene_0" + std::to_string(route) + ".png";
    return DrawsOf(fakeengine::LayerWithPicture(std::u16string(row.begin(), row.end())));
  }
  // The unlock command as a scenario runs it.
  void Unlock(int route, int scene) {
    LoadScript(ScenarioScript().Op(30, route - 1, scene - 1), u"unlock.s");
    Frame();
    ASSERT_EQ(Settings.replayUnlocked[route - 1][scene - 1], 1);
  }
  // The scene's file: its end alone.
  static void PutScene(const std::u16string& name) { ScenarioScript().Op(1).Put(name); }
};

TEST_F(SceneReplayTest, EachRouteShowsItsScenesFramesAndTheRestEmpty) {
  for (int s = 1; s <= 7; ++s) Settings.replayUnlocked[0][s - 1] = Settings.replayUnlocked[3][s - 1] = 1;
  Open();
  const int scenes[4] = {7, 6, 6, 6};
  for (int route = 1; route <= 4; ++route) {
    SCOPED_TRACE(route);
    if (route > 1) ClickAt(Route(route));
    EXPECT_EQ(SceneReplayViewNow().route, route);
    MoveTo(kNowhere);
    const List sheet = DrawsOf(Sheet());
    EXPECT_EQ(Count(sheet, " 148 102 160 80 148 102 "), scenes[route - 1]);
    EXPECT_EQ(Count(sheet, " 148 102 314 80 148 102 "), 10 - scenes[route - 1]);
    EXPECT_EQ(Count(sheet, " 148 102 "), 10);
    const std::string base = "system/scene_base0" + std::to_string(route) + "-1.bmp";
    EXPECT_EQ(fakeengine::PictureOf(LayerSlots[kScreenBaseSlot]), std::u16string(base.begin(), base.end()));
    EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 255);
    // Route 4's seventh mark lies past its scenes: no thumbnail for it.
    List expected;
    if (route == 1 || route == 4) {
      for (int s = 1; s <= scenes[route - 1]; ++s) expected.push_back(Thumbnail(s));
    }
    EXPECT_EQ(Thumbnails(route), expected);
  }
}

TEST_F(SceneReplayTest, LockedScenesAndMarksPastTheRoutesScenesDoNotReact) {
  Unlock(1, 2);
  Unlock(1, 8);  // past route 1's seven scenes
  Open();
  EXPECT_EQ(Thumbnails(1), List{Thumbnail(2)});
  for (int s : {1, 8, 10}) {
    SCOPED_TRACE(s);
    MoveTo(Scene(s));
    const List sheet = DrawsOf(Sheet());
    EXPECT_EQ(Count(sheet, " 126 96 0 90 "), 0) << "no highlight";
    fakeengine::ClearCalls();
    Click();
    Frame();
    EXPECT_EQ(State(), kExtrasInput);
    EXPECT_EQ(game->mode, kModeSceneReplay);
    EXPECT_EQ(fakeengine::CallsWith("CreateSound"), List{});
    EXPECT_EQ(fakeengine::CallsWith("BeginTransition"), List{});
  }
  MoveTo(Scene(2));
  const List sheet = DrawsOf(Sheet());
  EXPECT_EQ(Count(sheet, Highlight(2)), 1);
}

TEST_F(SceneReplayTest, TheExtraVariantShowsTheSecondPictures) {
  Settings.extraVariant = 1;
  Open();
  for (int route = 1; route <= 4; ++route) {
    SCOPED_TRACE(route);
    if (route > 1) ClickAt(Route(route));
    const std::string base = "system/scene_base0" + std::to_string(route) + "-2.bmp";
    EXPECT_EQ(fakeengine::PictureOf(LayerSlots[kScreenBaseSlot]), std::u16string(base.begin(), base.end()));
  }
  // Route 4's label, current here, from its second picture; the others as
  // without the variant.
  MoveTo(Route(1));
  const List sheet = DrawsOf(Sheet());
  EXPECT_EQ(Count(sheet, Draw(314, 480, 86, 30, 356, 224)), 1);
  EXPECT_EQ(Count(sheet, Draw(70, 480, 70, 30, 2, 190)), 1);
}

TEST_F(SceneReplayTest, AStartedSceneRunsAsAReplayAndItsEndComesBackHere) {
  PutScene(u"m02h.s");
  Settings.replayUnlocked[1][1] = 1;
  Open();
  ClickAt(Route(2));
  Layer* sheet = Sheet();
  Layer* thumbnails = fakeengine::LayerWithPicture(u"system/scene_02.png");
  Layer* titleBase = LayerSlots[1];
  fakeengine::HoldTransitions(true);
  fakeengine::ClearCalls();
  ClickAt(Scene(2));
  EXPECT_EQ(State(), kSceneReplayOutgoing);
  EXPECT_EQ(SoundsStarted("se/"), List{"se/sys_a002.ogg"});
  EXPECT_EQ(BgmChannel, nullptr);
  EXPECT_EQ(LayerSlots[1], nullptr);
  EXPECT_TRUE(fakeengine::IsDestroyed(titleBase));
  EXPECT_EQ(fakeengine::CallsWith("BeginTransition"), List{"BeginTransition 500"});

  // The list stays hidden while the transition runs; Control cuts it.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(State(), kSceneReplayOutgoing);
  EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 0);
  Stored().buttons.store(kButtonControl);
  Frame();
  Stored().buttons.store(0);
  EXPECT_EQ(fakeengine::CallsWith("EndTransition").size(), 1u);
  fakeengine::HoldTransitions(false);
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeScenario; }, 5));
  EXPECT_EQ(scenario->replayMode, 1);
  EXPECT_EQ(scenario->windowVisible, 1);
  EXPECT_EQ(scenario->pendingWindowVisible, 1);
  EXPECT_EQ(Field(game->scriptName), "m02h.s");
  // The screen's layers went before the mode changed, each once.
  EXPECT_EQ(ScreenObjectOf(kScreenSceneReplay), nullptr);
  EXPECT_TRUE(fakeengine::IsDestroyed(sheet));
  EXPECT_TRUE(fakeengine::IsDestroyed(thumbnails));
  EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();

  // The scene's end: the title music, the screen again, still a replay.
  fakeengine::ClearCalls();
  Frame();
  EXPECT_EQ(game->mode, kModeSceneReplay);
  EXPECT_EQ(fakeengine::CallsWith("BeginTransition"), List{"BeginTransition 1000"});
  EXPECT_EQ(SoundsStarted("bgm/"), List{"bgm/BGM12.ogg"});
  EXPECT_EQ(scenario->replayMode, 1);
  ASSERT_TRUE(RunUntil([&] { return State() == kExtrasInput; }));
  EXPECT_EQ(SceneReplayViewNow().route, 1);
}

// The engine never reports the transition away from the list over and
// nothing is pressed: the scene starts once that 500 ms transition is
// overdue by the grace every transition gets, 1000 ms.
TEST_F(SceneReplayTest, ASceneStartsWithoutInputOnceItsTransitionIsOverdue) {
  PutScene(u"k01h.s");
  Settings.replayUnlocked[0][0] = 1;
  Open();
  fakeengine::HoldTransitions(true);
  MoveTo(Scene(1));
  Frame();
  Click();
  ASSERT_EQ(State(), kSceneReplayOutgoing);
  const DWORD clicked = now;
  ASSERT_TRUE(RunUntil([&] { return game->mode != kModeSceneReplay; }, 400));
  EXPECT_EQ(game->mode, kModeScenario);
  EXPECT_EQ(Field(game->scriptName), "k01h.s");
  EXPECT_EQ(scenario->replayMode, 1);
  EXPECT_GT(now, clicked + 1500) << "the scene started before the transition was overdue";
  EXPECT_LE(now, clicked + 1500 + 2 * kModuleFrameMs);
  EXPECT_TRUE(fakeengine::CallsWith("EndTransition").empty()) << "nothing cut the transition";
}

TEST_F(SceneReplayTest, TabsAndBackLeaveForTheirScreens) {
  const struct {
    POINT at;
    int buttons;
    const char* sound;
    uint8_t mode;
    int transitionMs;
  } cases[] = {
      {Tab(kTabMusicRoom), kButtonLeft, "se/sys_a002.ogg", kModeMusicRoom, 500},
      {Tab(kTabCgGallery), kButtonLeft, "se/sys_a002.ogg", kModeCgGallery, 500},
      {Centre(kExtrasBackRect), kButtonLeft, "se/sys_a002.ogg", kModeTitle, 1000},
      {kNowhere, kButtonRight, "se/sys_c001.ogg", kModeTitle, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Fresh();
    Open();
    fakeengine::ClearCalls();
    ClickAt(c.at, c.buttons);
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeSceneReplay; }, 5));
    EXPECT_EQ(game->mode, c.mode);
    EXPECT_EQ(SoundsStarted("se/"), List{c.sound});
    EXPECT_EQ(SoundsStarted("bgm/"), List{}) << "the title music plays on";
    EXPECT_EQ(fakeengine::CallsWith("BeginTransition"), List{"BeginTransition " + std::to_string(c.transitionMs)});
    EXPECT_EQ(LayerSlots[kScreenBaseSlot] == nullptr, c.mode == kModeTitle);
  }
}

TEST_F(SceneReplayTest, HoveredTabsRoutesAndBackLight) {
  Open();
  MoveTo(Tab(kTabMusicRoom));
  List sheet = DrawsOf(Sheet());
  EXPECT_EQ(Count(sheet, Draw(445, 568, 58, 22, 2, 0)), 1);
  EXPECT_EQ(Count(sheet, Draw(604, 568, 64, 22, 118, 22)), 1);
  MoveTo(Route(3));
  sheet = DrawsOf(Sheet());
  EXPECT_EQ(Count(sheet, Draw(240, 480, 50, 30, 172, 190)), 1);
  EXPECT_EQ(Count(sheet, Draw(70, 480, 70, 30, 2, 224)), 1);
  MoveTo(Route(1));
  Frame();
  EXPECT_EQ(SceneReplayViewNow().routeHover, 0) << "the current route is not hovered";
  MoveTo(Centre(kExtrasBackRect));
  EXPECT_EQ(DrawsOf(Sheet()).back(), Draw(734, 546, 58, 45, 0, 44));
}

}  // namespace
