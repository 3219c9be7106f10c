// The start-up sequence, the title screen and the opening movie on the
// recording fake engine and the platform's virtual clock, driven through
// the module's frame as the engine drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/msvcrt.h>
#include <winport/test_core.h>

#include <testsupport/TempFolder.h>

#include "core/AtomicFile.h"
#include "FakeEngine.h"
#include "FakeState.h"
#include "screens/FrontEnd.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "fixtures/ScenarioScript.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"
#include "core/SettingsWriter.h"
#include "scenario/SoundChannel.h"

namespace {

namespace fs = std::filesystem;
using fakeengine::CallsWith;

// The fake clock is reset to this time before each test, so expected times are written as offsets
// from it.
constexpr DWORD kStartMs = 1000;
// Each Frame moves the virtual clock by this much. Tolerances such as 3 * kFrameMs therefore mean
// a few updates, here 30 ms.
constexpr DWORD kFrameMs = 10;
constexpr DWORD kFarewellMs = 4500;

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Destination x, y, width and height come first, then the same four for the source. The leading
// and trailing spaces keep a substring search on whole numbers, so 526 cannot match inside 1526,
// and a caller appends the expected alpha straight after the last space.
std::string Rect(int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
  return " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) +
         " " + std::to_string(sx) + " " + std::to_string(sy) + " " + std::to_string(sw) + " " + std::to_string(sh) +
         " ";
}

// Drives the host one update at a time and judges it by the recorded engine calls and the module's
// global state. Because that state outlives a single arrival at the title, tests that loop over
// cases put the mode and the changed settings back themselves.
class FrontEndTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<testsupport::TempFolder>("script-front-end");
    savedFolder_ = fs::current_path();
    // The settings file is addressed by the relative path save/config.dat, so the working folder
    // has to be the temporary one before the host starts.
    fs::current_path(folder_->path());
    fakeengine::Reset(kStartMs);
    fakeengine::PutPicture(u"system/logo.bmp", 800, 600);
    fakeengine::PutPicture(u"system/caution02.bmp", 800, 600);
    fakeengine::PutPicture(u"system/title_base.bmp", 800, 600);
    fakeengine::PutPicture(u"system/title_p.png", 246, 189);
    fakeengine::PutPicture(u"op.mpg", 800, 600);
    for (const char* name : TitleGreetingVoices) fakeengine::PutSound(Se(name), 2000);
    for (const char* name : FarewellVoices) fakeengine::PutSound(Se(name), kFarewellMs);
    fakeengine::PutSound(u"se/se01.ogg", 300);
    fakeengine::PutSound(u"bgm/bgm12.ogg", 60000);
    fakeengine::PutSound(u"bgm/bgm01.ogg", 60000);
    scenetest::ScenarioScript().Op(0, 0, 0, {}, "", 4).Put(u"start.s");
    // A fixed seed makes the module's random picks repeatable; the arrival test relies on it to
    // foresee which greeting is played.
    msvcrt_srand(7);
    Stored().buttons = 0;
    Stored().x = Stored().y = 0;
    ClearInput();
    // Comes last, so that the pictures, sounds, script, seed and empty input are already in place
    // when the host starts.
    ASSERT_EQ(HostInitialize(fakeengine::RootLayer()), 1);
  }
  void TearDown() override {
    // Both hooks are global function pointers. Clearing them here covers a test that stopped at a
    // failed ASSERT before it could do so itself, which would otherwise leave the hook set for the
    // next test.
    AtomicFileBeforeRename = nullptr;
    SettingsWriteQueued = nullptr;
    // The layer count is read only after the host has shut down, so a layer still alive then is
    // one that nobody released.
    HostTerminate();
    EXPECT_EQ(fakeengine::LiveLayerCount(), 0) << fakeengine::CallText();
    EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();
    // Leaves the temporary folder while it still exists: folder_ is destroyed with the fixture,
    // which happens after TearDown.
    fs::current_path(savedFolder_);
  }

  static std::u16string Se(const char* name) {
    const std::string narrow(name);
    return u"se/" + std::u16string(narrow.begin(), narrow.end()) + u".ogg";
  }
  GameContext& Game() { return *Host().game; }
  uint32_t Now() const { return timeGetTime(); }

  // One frame at the current time, then the clock moves on a frame.
  void Frame() {
    // The update runs before the clock moves, so after a Frame the time of that update is Now() -
    // kFrameMs. The tests use that expression wherever they need the moment something happened.
    HostUpdateFrame();
    WinportTestAdvanceTime(kFrameMs);
  }
  void MoveTo(POINT p) {
    Stored().x = p.x;
    Stored().y = p.y;
  }
  // A press, latched by one frame, and the release the engine reports after.
  void Click(POINT p, int32_t buttons = kButtonLeft) {
    MoveTo(p);
    Stored().buttons = buttons;
    Frame();
    // Only the stored state changes here; the module sees the release at the next Frame.
    Stored().buttons = 0;
  }
  uint8_t TitleState() {
    ScreenObject* title = ScreenObjectOf(kScreenTitle);
    // 0xFF stands for "no title object", so waiting for a particular state simply goes on while
    // the object has not been made yet.
    return title != nullptr ? title->state : 0xFF;
  }
  // From launch, Control held (a key repeating every frame) up to the
  // title's buttons.
  void ToTitleInput() {
    // Bounded at 30 frames, so a start that gets stuck fails the checks below and does not hang
    // the test. State 2 is the one in which the title's buttons take clicks.
    for (int i = 0; i < 30 && !(Game().mode == kModeTitle && TitleState() == 2); ++i) {
      Stored().buttons = kButtonControl;
      Frame();
    }
    Stored().buttons = 0;
    // Drops what was latched from Control, so the held key cannot act on the title once the
    // caller's own input begins.
    ClearInput();
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_EQ(Game().mode, kModeTitle);
    ASSERT_EQ(TitleState(), 2);
  }
  // Clicks a title button and gives the time of the click.
  uint32_t Press(int button) {
    // Read before the click, because Click runs a frame and moves the clock on. The value is thus
    // the time of the very update that latched the press.
    const uint32_t at = Now();
    Click(Centre(TitleButtonRect(button)));
    return at;
  }
  // The sheet's draws of this frame.
  std::vector<std::string> SheetDraws() {
    // Earlier records are thrown away and one more frame is run, so a caller has to keep anything
    // it still needs from the call list, and the clock is 10 ms further on afterwards.
    fakeengine::ClearCalls();
    Frame();
    const std::string sheet = fakeengine::NameOf(fakeengine::LayerWithPicture(u"system/title_p.png"));
    // The space after the sheet's name keeps a layer whose name merely begins with it out of the
    // result.
    return CallsWith("DrawLayerXYWHAlpha root " + sheet + " ");
  }
  static bool Contains(const std::vector<std::string>& calls, const std::string& part) {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.find(part) != std::string::npos; });
  }

  std::unique_ptr<testsupport::TempFolder> folder_;
  fs::path savedFolder_;
};

TEST_F(FrontEndTest, TheLogoAndTheCautionFadeInAndHoldThenTheTitleComesUp) {
  Frame();  // made and loaded at kStartMs
  ASSERT_NE(LayerSlots[1], nullptr);
  EXPECT_EQ(fakeengine::PictureOf(LayerSlots[1]), u"system/logo.bmp");
  EXPECT_EQ(Game().slotDstW[1], 800);
  EXPECT_EQ(Game().slotSrcH[1], 600);
  while (Now() < kStartMs + 1500) Frame();
  // The loop leaves the clock at exactly 1500 ms after the start, and this frame updates at that
  // time: 255 * 1500 / 3000 is 127.5, cut to 127.
  Frame();
  EXPECT_EQ(Game().slotAlpha[1], 127) << "3000 ms fade at 1500 ms";
  // The caution notice comes in over the logo, which stays at full alpha.
  while (LayerSlots[2] == nullptr && Now() < kStartMs + 8000) Frame();
  ASSERT_NE(LayerSlots[2], nullptr);
  EXPECT_EQ(fakeengine::PictureOf(LayerSlots[2]), u"system/caution02.bmp");
  const uint32_t cautionAt = Now() - kFrameMs;
  // 3000 ms of fade and 3000 ms of hold come before the notice, with three frames allowed for the
  // steps between them.
  EXPECT_NEAR(double(cautionAt), double(kStartMs + 6000), 3 * kFrameMs);
  while (Now() < cautionAt + 1500) Frame();
  Frame();
  EXPECT_EQ(Game().slotAlpha[1], 255);
  EXPECT_EQ(Game().slotAlpha[2], 127);
  // Cleared here so that the transition calls checked below can only come from the change to the
  // title.
  fakeengine::ClearCalls();
  while (Game().mode == kModeStartup && Now() < kStartMs + 20000) Frame();
  Frame();  // the title's object is made by the next update
  EXPECT_NEAR(double(Now()), double(kStartMs + 12000), 6 * kFrameMs) << "the title after 12 s";
  const std::vector<std::string> transition = CallsWith("Transition");
  ASSERT_GE(transition.size(), 2u);
  EXPECT_EQ(transition.front(), "SetTransitionType 0");
  EXPECT_EQ(transition[1], "BeginTransition 3000");
  EXPECT_NE(LayerSlots[1], nullptr) << "the title base";
  EXPECT_EQ(LayerSlots[2], nullptr);
  // Slot 1 held the logo until now and is used again for the title's base, so a filled slot alone
  // proves nothing; the picture has to be checked too.
  EXPECT_EQ(fakeengine::PictureOf(LayerSlots[1]), u"system/title_base.bmp");
}

TEST_F(FrontEndTest, ControlHeldTakesTheStartUpToTheTitlesButtonsWithinTenFrames) {
  fakeengine::HoldTransitions(true);  // only a skip ends the transition into the title
  int frames = 0;
  // The limit of 50 only keeps a stuck start from looping forever; the real demand is the 10
  // frames checked afterwards.
  while (!(Game().mode == kModeTitle && TitleState() == 2) && frames < 50) {
    Stored().buttons = kButtonControl;
    Frame();
    ++frames;
  }
  EXPECT_LE(frames, 10);
  // With transitions held, reaching the buttons takes an explicit EndTransition, and this shows
  // that the skip made that call.
  EXPECT_FALSE(CallsWith("EndTransition").empty());
}

// A left button pressed once and held, never released, is one press: it
// ends the logo's fade, and the hold and the caution notice then take their
// full time.
TEST_F(FrontEndTest, AHeldLeftButtonEndsOneFadeOnly) {
  Frame();  // the logo loaded
  ASSERT_NE(LayerSlots[1], nullptr);
  StoreButtons(kButtonLeft);  // the press as the engine reports it; no release follows
  const uint32_t pressedAt = Now();
  Frame();
  EXPECT_EQ(Game().slotAlpha[1], 255) << "the press ended the logo's fade";
  while (LayerSlots[2] == nullptr && Now() < pressedAt + 10000) Frame();
  ASSERT_NE(LayerSlots[2], nullptr);
  const uint32_t cautionAt = Now() - kFrameMs;
  // The press ended the fade, so the hold is counted from it. Had the held button counted again,
  // the notice would have come within a few frames of the press, far below this bound.
  EXPECT_GE(cautionAt, pressedAt + kStartupHoldMs) << "the held button ended the hold too";
  EXPECT_LE(cautionAt, pressedAt + kStartupHoldMs + 2 * kFrameMs);
  while (Now() < cautionAt + kStartupFadeMs / 2) Frame();
  Frame();
  EXPECT_EQ(Game().slotAlpha[2], 127) << "the caution notice fades in over 3000 ms";
  EXPECT_EQ(Game().mode, kModeStartup);
  StoreButtons(0);
}

TEST_F(FrontEndTest, ShortFadesShowThePicturesAtFullAlphaAtOnce) {
  Frame();
  // Set only after the first frame, because the start-up object loads the settings there and would
  // overwrite an earlier value.
  Settings.shortFades = 1;
  Frame();
  EXPECT_EQ(Game().slotAlpha[1], 255);
  // Twenty frames are 200 ms against the usual 12 s, so the holds must be cut short as well as the
  // fades.
  int frames = 0;
  while (Game().mode == kModeStartup && frames++ < 20) Frame();
  EXPECT_EQ(Game().mode, kModeTitle);
}

TEST_F(FrontEndTest, ArrivingAtTheTitleSavesGreetsLoadsResetsAndPlaysTheTitleMusic) {
  Frame();  // the start-up object loads the settings
  // A story's music and a replay left behind: the reset ends both.
  StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "bgm01", 1, 30);
  Host().scenario->replayMode = 1;
  Settings.musicHeard[17] = 0;
  // The write is recorded in the same list as the engine's calls, which lets the order check below
  // place it among them.
  SettingsWriteQueued = [] { fakeengine::Record("settings written"); };
  Game().mode = kModeTitle;
  const uint32_t now = Now();
  // Takes the number the module is about to draw; the srand(7) below then rewinds the sequence so
  // that the module gets the same one. The product is formed in 32 unsigned bits and may wrap, and
  // the time used must be that of the next update, hence Now() before Frame.
  const int voice = int((now * uint32_t(msvcrt_rand())) % 3u);  // the module's next rand
  msvcrt_srand(7);
  fakeengine::ClearCalls();
  Frame();
  const std::vector<std::string> calls = fakeengine::Calls();
  // Gives the index of the first call that begins with the prefix. A call that was not made fails
  // the test here, so the -1 cannot slip through the sorted check as an early position.
  const auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return int(i);
    ADD_FAILURE() << "no " << prefix << "\n" << fakeengine::CallText();
    return -1;
  };
  const std::string greeting = "CreateSound se/" + std::string(TitleGreetingVoices[voice]) + ".ogg";
  const std::string base = fakeengine::NameOf(LayerSlots[1]);
  const std::string sheet = fakeengine::NameOf(fakeengine::LayerWithPicture(u"system/title_p.png"));
  // The indices are listed in the order the steps must happen: settings, greeting, base, button
  // sheet, end of the old music, start of the title's. Ascending indices prove that order while
  // other calls may lie between them.
  const std::vector<int> order = {at("settings written"),
                                  at(greeting),
                                  at("LoadImageLayer " + base + " system/title_base.bmp"),
                                  at("LoadImageLayer " + sheet + " system/title_p.png"),
                                  at("DestroySound V1"),
                                  at("CreateSound bgm/BGM12.ogg")};
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << fakeengine::CallText();
  SettingsWriteQueued = nullptr;
  // Queuing a write does not yet put the file on disk, so the flush has to come before the file is
  // looked for.
  EXPECT_TRUE(FlushSettingsWrites());
  EXPECT_TRUE(fs::exists("save/config.dat"));
  EXPECT_EQ(Settings.musicHeard[17], 1) << "BGM12 is track 18";
  EXPECT_EQ(Host().scenario->replayMode, 0);
  EXPECT_EQ(Game().slotAlpha[1], 255);
  ASSERT_NE(BgmChannel, nullptr);
  EXPECT_EQ(BgmChannel->looping, 1);
  EXPECT_TRUE(Contains(calls, "Play " + fakeengine::NameOf(ScreenVoiceChannel->instance) + " 0"));
}

TEST_F(FrontEndTest, ButtonsLightUnderThePointerAndTheExtrasOnlyWhenUnlocked) {
  for (const bool unlocked : {false, true}) {
    SCOPED_TRACE(unlocked ? "extras unlocked" : "a fresh settings block");
    Frame();
    Settings.flags[3] = unlocked ? 1 : 0;  // the start-up load reset the flags
    Game().mode = kModeTitle;
    Frame();
    ToTitleInput();
    MoveTo(Centre(TitleButtonRect(kTitleExtras)));
    Frame();
    std::vector<std::string> draws = SheetDraws();
    EXPECT_EQ(TitleScreenView().hover, unlocked ? kTitleExtras : 0);
    if (unlocked) {
      // Each button owns one 27-pixel row of the sheet, with the plain picture at x 0 and the lit
      // one at x 135. The extras are row 3, so their lit picture starts at 135, 81, while load in
      // row 1 starts at 135, 27.
      EXPECT_TRUE(Contains(draws, Rect(526, 416, 111, 27, 135, 81, 111, 27) + "255"));
      // The marker stands 40 pixels left of its button: 526 - 40 is 486 here, and 582 - 40 is 542
      // for the load button.
      EXPECT_TRUE(Contains(draws, Rect(486, 416, 35, 27, 0, 135, 35, 27) + "255")) << "the marker";
    } else {
      EXPECT_TRUE(Contains(draws, Rect(526, 416, 111, 27, 0, 162, 111, 27) + "255")) << "the disabled picture";
      // No alpha is appended, so a marker drawn at any strength fails this.
      EXPECT_FALSE(Contains(draws, Rect(486, 416, 35, 27, 0, 135, 35, 27)));
      fakeengine::ClearCalls();
      Click(Centre(TitleButtonRect(kTitleExtras)));
      EXPECT_EQ(TitleState(), 2) << "a click on the disabled button does nothing";
      EXPECT_TRUE(CallsWith("CreateSound se/se01").empty());
    }
    // Between two buttons, and the right button: nothing.
    Click(POINT{620, 270});
    Click(POINT{620, 270}, kButtonRight);
    EXPECT_EQ(TitleState(), 2);
    EXPECT_EQ(TitleScreenView().hover, 0);
    MoveTo(Centre(TitleButtonRect(kTitleLoad)));
    Frame();
    draws = SheetDraws();
    EXPECT_TRUE(Contains(draws, Rect(582, 326, 111, 27, 135, 27, 111, 27) + "255"));
    EXPECT_TRUE(Contains(draws, Rect(542, 326, 35, 27, 0, 135, 35, 27) + "255"));
    EXPECT_TRUE(Contains(draws, Rect(610, 281, 111, 27, 0, 0, 111, 27) + "255"));
    Game().mode = kModeStartup;  // the next round arrives again
    Frame();
  }
}

TEST_F(FrontEndTest, APressedButtonGrowsAndFlashesForASecond) {
  Frame();
  Game().mode = kModeTitle;
  Frame();
  ToTitleInput();
  const uint32_t clicked = Press(kTitleLoad);
  ASSERT_EQ(TitleState(), 10);
  EXPECT_FALSE(CallsWith("CreateSound se/se01.ogg").empty());
  const std::string sheet = fakeengine::NameOf(fakeengine::LayerWithPicture(u"system/title_p.png"));
  // The button grows from one to three times its size in 1000 ms around its own centre. At 512 ms
  // the width is 111 + 222 * 512 / 1000, cut to 224, and the left edge is 582 - 113 / 2 = 526; the
  // height is 54 and the top 326 - 27 / 2 = 313. At 1000 ms it is 333 by 81 at 471, 299. The last
  // number of each row is the alpha.
  const struct {
    uint32_t t;
    const char* grown;  // the pressed picture's draw at t
  } cases[] = {
      {0, " 582 326 111 27 0 27 111 27 0"},
      {512, " 526 313 224 54 0 27 111 27 255"},
      {1000, " 471 299 333 81 0 27 111 27 17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    fakeengine::ClearCalls();
    // The clock is set outright and the update called directly, so it runs at exactly clicked + t.
    // For the first case this takes back the 10 ms that the click's frame added.
    WinportTestSetTime(clicked + c.t);
    HostUpdateFrame();
    EXPECT_EQ(CallsWith("DrawLayerXYWHAlpha root " + sheet + c.grown).size(), 1u) << fakeengine::CallText();
  }
  EXPECT_EQ(TitleState(), 4);
  const TitleView view = TitleScreenView();
  for (int alpha : view.buttonAlpha) EXPECT_EQ(alpha, 0);
}

TEST_F(FrontEndTest, EachButtonLeadsToItsMode) {
  const struct {
    int button;
    uint8_t mode;
    const char* call;  // made on the way
  } cases[] = {
      {kTitleStart, kModeScenario, "OpenStream script/start.s"},
      {kTitleLoad, kModeLoad, nullptr},
      {kTitleConfig, kModeConfig, nullptr},
      {kTitleExtras, kModeCgGallery, "BeginTransition 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Frame();
    // Unlocks the extras, as flags[3] does in the hover test. Without a flag the click on them
    // would do nothing and the title would stay.
    Settings.flags[0] = 1;
    Game().mode = kModeTitle;
    Frame();
    ToTitleInput();
    // Starts at 1, so the 0 expected for load and config must have been written by the title.
    Host().scenario->openedFromScene = 1;
    fakeengine::ClearCalls();
    Press(c.button);
    // 400 frames are 4 s of virtual time, enough for the press and the longest way out, and they
    // bound the wait if a button leads nowhere.
    for (int i = 0; i < 400 && Game().mode == kModeTitle; ++i) Frame();
    EXPECT_EQ(Game().mode, c.mode);
    if (c.call != nullptr) {
      EXPECT_FALSE(CallsWith(c.call).empty()) << fakeengine::CallText();
    }
    if (c.button == kTitleStart) {
      EXPECT_EQ(BgmChannel, nullptr);
      EXPECT_EQ(ScreenVoiceChannel, nullptr);
      EXPECT_EQ(LayerSlots[1], nullptr);
    } else {
      EXPECT_NE(LayerSlots[1], nullptr) << "the title base stays under the screen";
    }
    if (c.button == kTitleLoad || c.button == kTitleConfig) {
      EXPECT_EQ(Host().scenario->openedFromScene, 0) << "leaving the screen comes back to the title";
    }
    EXPECT_EQ(Host().runningFlag, 1);
    Game().mode = kModeStartup;
    Frame();
    ReleaseLayerSlot(&Game(), 1);
  }
}

// Only the start and exit buttons fade the title music out: over 3000 ms
// from the music volume, from the press on. The click sound's volume is no
// part of it.
TEST_F(FrontEndTest, OnlyStartAndExitFadeTheTitleMusicOut) {
  const struct {
    int button;
    bool fades;
  } cases[] = {
      {kTitleStart, true}, {kTitleLoad, false}, {kTitleConfig, false}, {kTitleExtras, false}, {kTitleExit, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Frame();
    Settings.flags[0] = 1;
    // Has to be set before arriving at the title, whose music starts there; 44 is then both the
    // volume the fade starts from and the base of the sum below.
    Settings.bgmVolume = 44;
    Game().mode = kModeTitle;
    Frame();
    ToTitleInput();
    SoundChannel* music = BgmChannel;
    ASSERT_NE(music, nullptr);
    ASSERT_NE(music->instance, nullptr);
    const std::string instance = fakeengine::NameOf(music->instance);
    fakeengine::ClearCalls();
    const uint32_t at = Press(c.button);
    ASSERT_EQ(TitleState(), 10);
    // The same channel object must still be playing, so the fade is checked on the title's music
    // and not on a replacement.
    ASSERT_EQ(BgmChannel, music);
    EXPECT_EQ(music->fadingOut, c.fades ? 1 : 0);
    EXPECT_EQ(music->fadingIn, 0);
    if (c.fades) {
      EXPECT_EQ(music->duration, kTitleMusicFadeMs);
      EXPECT_EQ(music->target, 44);
      EXPECT_EQ(music->volume, 44);
      EXPECT_EQ(music->startTime, at);
    }
    // Half a second on, within the button's press: 44 - 44 * 500 / 3000.
    fakeengine::ClearCalls();
    WinportTestSetTime(at + 500);
    HostUpdateFrame();
    ASSERT_EQ(TitleState(), 10);
    // The part taken away is cut to a whole number first: 44 * 500 / 3000 is 7.33, so 7, and 44 -
    // 7 leaves 37. Buttons without a fade must not touch this sound's volume at all.
    const std::vector<std::string> expected =
        c.fades ? std::vector<std::string>{"SetVolume " + instance + " 37"} : std::vector<std::string>{};
    EXPECT_EQ(CallsWith("SetVolume " + instance + " "), expected) << fakeengine::CallText();
    Host().runningFlag = 1;
    Game().mode = kModeStartup;
    Frame();
    ReleaseLayerSlot(&Game(), 1);
  }
}

// The exit button's farewell is heard out: the program ends once the 3000 ms
// fade is over and the voice is done, however the sound goes.
TEST_F(FrontEndTest, TheExitEndsWhenTheFarewellIsOverOrCannotBeHeard) {
  const struct {
    const char* name;
    int heldStatus;      // 0: as played
    bool missing;        // the farewell files are not there
    bool noSoundModule;
    // The later of the fade's end and the voice's end decides. The 4500 ms farewell outlasts the
    // 3000 ms fade, a voice that cannot be heard leaves 3000, and one that never stops is cut 10 s
    // after the fade, at 13000.
    uint32_t endsAtMs;   // after the exit fade began
  } cases[] = {
      {"a farewell heard out", 0, false, false, kFarewellMs},
      {"a missing file", 0, true, false, 3000},
      {"no sound device (status -1)", -1, false, false, 3000},
      {"no sound module", 0, false, true, 3000},
      {"a sound stuck playing", 2, false, false, 13000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Frame();
    if (c.missing)
      for (const char* name : FarewellVoices) fakeengine::RemoveFile(Se(name));
    Game().mode = kModeTitle;
    Frame();
    ToTitleInput();
    // Switched off only now, so the title has been reached with sound working and just the
    // farewell meets the missing module.
    fakeengine::SetNoSoundModule(c.noSoundModule);
    Press(kTitleExit);
    while (TitleState() == 10) Frame();
    ASSERT_EQ(TitleState(), 11);
    // State 11 was entered by the frame just run, so the fade began one frame before the present
    // clock.
    const uint32_t fadeStart = Now() - kFrameMs;
    if (c.heldStatus != 0) {
      ASSERT_NE(ScreenVoiceChannel, nullptr);
      ASSERT_NE(ScreenVoiceChannel->instance, nullptr);
      fakeengine::HoldSoundStatus(ScreenVoiceChannel->instance, c.heldStatus);
    }
    // Input does not shorten it.
    Stored().buttons = kButtonLeft | kButtonControl;
    while (Host().runningFlag == 1 && Now() < fadeStart + 20000) Frame();
    EXPECT_EQ(Host().runningFlag, 0);
    // The lower bound proves that the held buttons did not hurry the end, the upper one that it
    // came within two frames of the expected time.
    EXPECT_GE(Now() - kFrameMs, fadeStart + c.endsAtMs);
    EXPECT_LE(Now() - kFrameMs, fadeStart + c.endsAtMs + 2 * kFrameMs);
    EXPECT_EQ(ScreenVoiceChannel, nullptr);
    EXPECT_EQ(LayerSlots[1], nullptr);
    // The next round starts afresh.
    Stored().buttons = 0;
    fakeengine::SetNoSoundModule(false);
    // Puts back what a case may have removed, since the cases share one host and one set of fake
    // files.
    for (const char* name : FarewellVoices) fakeengine::PutSound(Se(name), kFarewellMs);
    Host().runningFlag = 1;
    Game().mode = kModeStartup;
  }
}

// Adds a story that runs into its movie command. Each test then tells from variables[3] whether
// the story went on afterwards: 77 is written by the command right behind the movie.
class OpeningMovieTest : public FrontEndTest {
 protected:
  // Runs the story to its movie command: the scenario holds the command
  // and a variable set after it.
  void ToMovie() {
    // Op 177 is the movie command and the next one sets variables[3] to 77. One frame in scenario
    // mode has to stop at the first, leaving the second for after the movie.
    scenetest::ScenarioScript().Op(177).Op(4, 3, 0, {77}).Op(0, 0, 0, {}, "", 4).Put(u"movie.s");
    Frame();
    LoadScenario(&Game(), Host().scenario, "movie.s");
    StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "bgm01", 1, 30);
    // Cleared so that a 1 found later must come from the movie mode, which marks the track as
    // heard even when nothing is played.
    Settings.musicHeard[26] = 0;
    Game().mode = kModeScenario;
    Frame();
    ASSERT_EQ(Game().mode, kModeOpeningMovie);
  }
  Layer* Movie() {
    ScreenObject* movie = ScreenObjectOf(kScreenOpeningMovie);
    return movie != nullptr ? movie->movieLayer : nullptr;
  }
};

TEST_F(OpeningMovieTest, WithoutAMovieLayerTheStoryGoesOnAtOnce) {
  const struct {
    const char* name;
    int bufferingMode;
    bool file;
  } cases[] = {{"no movie plug-in for the buffering mode", 0, true}, {"a movie that does not load", 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeengine::SetBufferingMode(c.bufferingMode);
    // The file is not put back within the loop, so this case has to stay the last one.
    if (!c.file) fakeengine::RemoveFile(u"op.mpg");
    ToMovie();
    SoundChannel* music = BgmChannel;
    fakeengine::ClearCalls();
    Frame();
    // One update is enough to give up on the movie; the story's next command runs in the update
    // after it.
    EXPECT_EQ(Game().mode, kModeScenario);
    Frame();
    EXPECT_EQ(Game().variables[3], 77) << "the command after the movie ran";
    EXPECT_TRUE(CallsWith("Invoke").empty()) << "nothing played";
    EXPECT_EQ(BgmChannel, music);
    EXPECT_TRUE(CallsWith("Stop").empty()) << "the music plays on";
    EXPECT_EQ(Settings.musicHeard[26], 1);
    fakeengine::SetBufferingMode(3);
  }
}

TEST_F(OpeningMovieTest, PlaysUntilItEndsOrTheRightButtonOrControlSkipsIt) {
  const struct {
    const char* name;
    int32_t input;  // held while it plays; 0: the movie ends by itself
    bool enter;
  } cases[] = {{"to its end", 0, false}, {"the right button", kButtonRight, false}, {"Control", kButtonControl, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToMovie();
    Frame();  // made and loaded
    Layer* movie = Movie();
    ASSERT_NE(movie, nullptr);
    const std::string name = fakeengine::NameOf(movie);
    EXPECT_EQ(fakeengine::ModuleOf(movie), u"Movie");
    // The answer has to be ready before the next frame, in which the movie is started and its
    // length is asked for.
    fakeengine::AnswerCommand(movie, u"GetDuration", 5);
    fakeengine::ClearCalls();
    Frame();
    EXPECT_FALSE(CallsWith("Invoke " + name + " Play").empty());
    EXPECT_FALSE(CallsWith("Invoke " + name + " SetPosition 0").empty());
    EXPECT_EQ(ScreenObjectOf(kScreenOpeningMovie)->duration, 5);
    // The left button (and Enter, which latches as the left button) does not
    // skip it.
    for (int i = 0; i < 20; ++i) {
      Stored().buttons = kButtonLeft;
      Frame();
    }
    EXPECT_NE(Movie(), nullptr);
    EXPECT_EQ(Game().mode, kModeOpeningMovie);
    Stored().buttons = 0;
    fakeengine::ClearCalls();
    if (c.input != 0) {
      Stored().buttons = c.input;
    } else {
      // With no input, the movie's own report of being complete is what ends it.
      fakeengine::AnswerCommand(movie, u"IsComplete", 1);
    }
    Frame();
    Stored().buttons = 0;
    EXPECT_FALSE(CallsWith("Invoke " + name + " Stop").empty());
    // Leaving takes two updates: the one before this stops the movie, and this one destroys its
    // layer with the transition.
    Frame();
    EXPECT_EQ(Movie(), nullptr) << "destroyed with the transition";
    EXPECT_TRUE(fakeengine::IsDestroyed(movie));
    EXPECT_FALSE(CallsWith("BeginTransition 1000").empty());
    for (int i = 0; i < 5 && Game().mode == kModeOpeningMovie; ++i) Frame();
    Frame();
    EXPECT_EQ(Game().variables[3], 77);
    EXPECT_EQ(Settings.musicHeard[26], 1) << "bgm24 is track 27";
    // Reset so that the next round's 77 can only come from its own run of the story.
    Game().variables[3] = 0;
  }
}

}  // namespace
