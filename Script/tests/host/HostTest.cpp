// The entry points, one frame's work, the input latch, the quit overlay, the
// mode dispatch and the screen objects' life cycle, on the recording fake
// engine and the platform's virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/msvcrt.h>
#include <winport/test_core.h>

#include <testsupport/TempFolder.h>

#include <velmoria/Export.h>
#include <velmoria/Layer.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "core/SettingsWriter.h"
#include "host/Host.h"
#include "saves/SavePages.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"
#include "screens/ExitMenu.h"
#include "screens/FrontEnd.h"

MODULE_EXPORT int Initialize(int, Layer* root);
MODULE_EXPORT void Terminate();
MODULE_EXPORT int UpdateFrame();
MODULE_EXPORT void OnMouseDown(int buttons, int x, int y);
MODULE_EXPORT void OnMouseUp(int buttons, int x, int y);
MODULE_EXPORT void OnMouseMove(int x, int y);
MODULE_EXPORT void OnMouseWheel(int delta);
MODULE_EXPORT void OnKeyDown(int key);
MODULE_EXPORT void OnKeyUp(int key);
MODULE_EXPORT void OnExit();
MODULE_EXPORT int Save(int);
MODULE_EXPORT int Load(int);
MODULE_EXPORT int CanSave();
MODULE_EXPORT int CanLoad();

namespace {

using fakeengine::CallsWith;

constexpr int kOverlayWidth = 300, kOverlayHeight = 200;

class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    // The settings file is written into the current folder's "save/".
    folder_ = std::make_unique<testsupport::TempFolder>("script-host");
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_->path());
    fakeengine::Reset();
    fakeengine::PutPicture(u"system/asExit.png", kOverlayWidth, kOverlayHeight);
    fakeengine::PutPicture(u"system/asExit_p.png", 232, 38);
    OnMouseUp(0, 0, 0);
    OnMouseWheel(0);
    ClearInput();
    ASSERT_EQ(Initialize(0, fakeengine::RootLayer()), 1);
    overlay_ = fakeengine::NameOf(fakeengine::LayerWithPicture(u"system/asExit.png"));
    buttons_ = fakeengine::NameOf(fakeengine::LayerWithPicture(u"system/asExit_p.png"));
    ASSERT_NE(overlay_, "null");
    ASSERT_NE(buttons_, "null");
  }
  void TearDown() override {
    SettingsWriteQueued = nullptr;
    Terminate();
    EXPECT_EQ(fakeengine::LiveLayerCount(), 0) << fakeengine::CallText();
    EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();
    std::filesystem::current_path(savedFolder_);
  }

  // Runs a frame and gives the calls it made.
  std::vector<std::string> Frame(int* result = nullptr) {
    fakeengine::ClearCalls();
    const int r = UpdateFrame();
    if (result) *result = r;
    return fakeengine::Calls();
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  }
  static int IndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  }
  GameContext& Game() { return *Host().game; }

  std::string overlay_, buttons_;
  std::unique_ptr<testsupport::TempFolder> folder_;
  std::filesystem::path savedFolder_;
};

TEST_F(HostTest, InitializeCentresTheHiddenOverlayAndStartsInModeZero) {
  const std::vector<std::string> all = fakeengine::Calls();
  EXPECT_TRUE(Has(all, "SetPosition " + overlay_ + " 250 200")) << fakeengine::CallText();
  EXPECT_TRUE(Has(all, "SetVisible " + overlay_ + " 0"));
  ASSERT_NE(Host().game, nullptr);
  ASSERT_NE(Host().scenario, nullptr);
  EXPECT_EQ(Game().mode, 0);
  EXPECT_EQ(CanSave(), 0);
  EXPECT_EQ(CanLoad(), 0);
  EXPECT_EQ(Save(1), 0);
  EXPECT_EQ(Load(1), 0);
}

TEST_F(HostTest, EnterIsALeftClickLatchedUntilCleared) {
  OnKeyDown(65);  // other keys do nothing
  OnKeyUp(13);
  LatchInput();
  EXPECT_EQ(Latched().left, 0);
  OnKeyDown(13);
  for (int frame = 0; frame < 3; ++frame) {
    LatchInput();
    EXPECT_EQ(Latched().left, 1) << frame;
  }
  ClearInput();
  LatchInput();
  EXPECT_EQ(Latched().left, 0);
  // A new mask from the mouse replaces it as well.
  OnKeyDown(13);
  OnMouseUp(kButtonShift, 5, 6);
  LatchInput();
  EXPECT_EQ(Latched().left, 0);
  EXPECT_EQ(Latched().shift, 1);
  EXPECT_EQ(Latched().x, 5);
}

TEST_F(HostTest, AWheelNotchStaysUntilClearedAndClearKeepsShiftAndPosition) {
  OnMouseDown(kButtonRight | kButtonControl | kButtonMiddle, 40, 50);
  OnMouseWheel(120);
  OnMouseWheel(-120);  // replaces, not adds
  for (int frame = 0; frame < 2; ++frame) {
    LatchInput();
    EXPECT_EQ(Latched().wheel, -120);
  }
  EXPECT_EQ(Latched().right, 1);
  EXPECT_EQ(Latched().middle, 1);
  ClearInput();
  EXPECT_EQ(Latched().wheel, 0);
  EXPECT_EQ(Latched().right, 0);
  EXPECT_EQ(Latched().middle, 0);
  EXPECT_EQ(Latched().control, 1);
  EXPECT_EQ(Latched().x, 40);
  LatchInput();
  EXPECT_EQ(Latched().wheel, 0);
  EXPECT_EQ(Latched().control, 0) << "the stored mask was cleared";
}

TEST_F(HostTest, TheOverlayHoversItsButtonsAndDrawsThePressedPicture) {
  OnExit();
  const struct {
    int x, y;
    const char* pressed;  // the expected draw of the pressed button, or ""
  } cases[] = {
      {300, 320, "275 304 116 38 0 0 116 38"},
      {500, 330, "427 304 116 38 116 0 116 38"},
      {400, 320, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    OnMouseMove(c.x, c.y);
    int result = 0;
    const std::vector<std::string> calls = Frame(&result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Has(calls, "DrawLayer root " + overlay_));
    EXPECT_TRUE(Has(calls, "SetVisible " + overlay_ + " 1"));
    const std::string pressed = std::string("DrawLayerXYWH root ") + buttons_ + " " + c.pressed;
    EXPECT_EQ(Has(calls, pressed), *c.pressed != 0) << fakeengine::CallText();
    EXPECT_EQ(IndexOf(calls, "DrawLayerXYWH root " + buttons_) >= 0, *c.pressed != 0);
  }
  EXPECT_EQ(Game().mode, 0) << "no mode update while the overlay is up";
  EXPECT_EQ(ScreenObjectOf(kScreenStartup), nullptr);
}

TEST_F(HostTest, YesWritesTheSettingsAndEndsWithTheOverlayInTheLastFrame) {
  OnExit();
  OnMouseDown(kButtonLeft, 300, 320);
  int result = 1;
  const std::vector<std::string> calls = Frame(&result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Has(calls, "DrawLayer root " + overlay_));
  // Written off the frame; the module's Terminate waits for it at the end.
  EXPECT_TRUE(FlushSettingsWrites());
  std::error_code error;
  EXPECT_EQ(std::filesystem::file_size("save/config.dat", error), 73632u) << error.message();
  EXPECT_EQ(Host().quitOverlayVisible.load(), 1);
  EXPECT_EQ(Frame(&result).empty(), false);
  EXPECT_EQ(result, 0) << "the running flag never goes back to 1";
}

TEST_F(HostTest, NoOrARightClickClosesTheOverlayAndConsumesTheClick) {
  const struct {
    const char* name;
    int buttons, x, y;
  } cases[] = {{"no button", kButtonLeft, 500, 320}, {"right click anywhere", kButtonRight, 10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnExit();
    OnMouseDown(c.buttons, c.x, c.y);
    int result = 0;
    std::vector<std::string> calls = Frame(&result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Host().quitOverlayVisible.load(), 0);
    EXPECT_EQ(IndexOf(calls, "DrawLayer root " + overlay_), -1);
    EXPECT_FALSE(std::filesystem::exists("save/config.dat"));
    EXPECT_EQ(Stored().buttons.load(), 0) << "the click was consumed";
    calls = Frame();
    EXPECT_TRUE(Has(calls, "SetVisible " + overlay_ + " 0"));
  }
}

TEST_F(HostTest, ScreenObjectsAreMadeAndFreedOnTheirFrames) {
  EXPECT_EQ(ScreenObjectOf(kScreenStartup), nullptr);
  EXPECT_EQ(Settings.textSpeed, 50) << "Initialize loaded the settings";
  Settings.textSpeed = 7;
  Frame();
  EXPECT_EQ(Settings.textSpeed, 7) << "the start-up object does not read them again";
  EXPECT_EQ(Game().mode, 0);
  EXPECT_NE(ScreenObjectOf(kScreenStartup), nullptr);
  Game().mode = 29;
  Frame();
  EXPECT_EQ(ScreenObjectOf(kScreenStartup), nullptr) << "freed at the end of the frame that left its mode";
  EXPECT_NE(ScreenObjectOf(kScreenCgGallery), nullptr);
  Game().mode = 25;
  fakeengine::PutPicture(u"op.mpg", 800, 600);  // a movie that loads keeps its screen
  Settings.musicHeard[26] = 0;
  Frame();
  EXPECT_EQ(ScreenObjectOf(kScreenCgGallery), nullptr);
  ASSERT_NE(ScreenObjectOf(kScreenOpeningMovie), nullptr);
  EXPECT_EQ(Settings.musicHeard[26], 1) << "the opening movie marks its track heard";
  Game().mode = 2;
  Frame();
  for (int k = 0; k < kScreenKindCount; ++k) EXPECT_EQ(ScreenObjectOf(static_cast<ScreenKind>(k)), nullptr) << k;
}

TEST_F(HostTest, QuickLoadTeardownReleasesTheBaseSlotOnce) {
  Game().mode = 27;
  Game().returnMode = 2;
  Frame();  // the dialog opens: its base goes into slot 10
  ASSERT_NE(ScreenObjectOf(kScreenQuickLoad), nullptr);
  ASSERT_NE(LayerSlots[kScreenBaseSlot], nullptr);
  Game().mode = 2;
  Frame();
  EXPECT_EQ(ScreenObjectOf(kScreenQuickLoad), nullptr);
  EXPECT_EQ(LayerSlots[kScreenBaseSlot], nullptr);
  EXPECT_EQ(Game().slotDstW[kScreenBaseSlot], 0);
}

TEST_F(HostTest, ModesWithoutWorkOnlyDrawTheSlots) {
  Frame();  // start-up object made
  ReleaseLayerSlot(&Game(), 1);  // its logo
  OpenScreenBase(&Game(), "system/asExit.png");
  const std::string slot = fakeengine::NameOf(LayerSlots[kScreenBaseSlot]);
  for (int mode : {19, 33, 200, 255}) {
    SCOPED_TRACE(mode);
    Game().mode = static_cast<uint8_t>(mode);
    const std::vector<std::string> calls = Frame();
    EXPECT_EQ(Game().mode, mode);
    for (int k = 0; k < kScreenKindCount; ++k) EXPECT_EQ(ScreenObjectOf(static_cast<ScreenKind>(k)), nullptr);
    const std::vector<std::string> expected = {"SetVisible " + overlay_ + " 0",
                                               "DrawLayerXYWHAlpha root " + slot + " 0 0 300 200 0 0 300 200 0"};
    EXPECT_EQ(calls, expected) << fakeengine::CallText();
  }
}

TEST_F(HostTest, OneFrameDrawsBeforeItUpdatesAndTheOverlayComesLast) {
  Frame();
  OpenScreenBase(&Game(), "system/asExit.png");
  const std::string slot = fakeengine::NameOf(LayerSlots[kScreenBaseSlot]);
  Game().mode = 29;  // the gallery's object is made by this frame's update
  OnExit();
  std::vector<std::string> calls = Frame();
  EXPECT_EQ(ScreenObjectOf(kScreenCgGallery), nullptr) << "no update under the overlay";
  const int slotDraw = IndexOf(calls, "DrawLayerXYWHAlpha root " + slot);
  const int overlayDraw = IndexOf(calls, "DrawLayer root " + overlay_);
  ASSERT_GE(slotDraw, 0);
  EXPECT_GT(overlayDraw, slotDraw);
  EXPECT_LT(IndexOf(calls, "SetVisible " + overlay_ + " 1"), slotDraw) << "the overlay's input runs first";
  OnMouseDown(kButtonRight, 0, 0);
  Frame();
  EXPECT_EQ(ScreenObjectOf(kScreenStartup), nullptr) << "freed at the end of the frame that left its mode";
  EXPECT_NE(ScreenObjectOf(kScreenCgGallery), nullptr);
}

TEST_F(HostTest, TheClickThatStopsSkipOrAutoIsConsumed) {
  const struct {
    const char* name;
    int mode, buttons;
    uint8_t skip, autoMode;
    uint8_t skipAfter, autoAfter;
    bool consumed;
  } cases[] = {
      {"left stops skip", 2, kButtonLeft, 1, 0, 0, 0, true},
      {"right stops auto", 3, kButtonRight, 0, 1, 0, 0, true},
      {"one click stops skip only", 2, kButtonLeft, 1, 1, 0, 1, true},
      {"nothing on: the click stays", 2, kButtonLeft, 0, 0, 0, 0, false},
      {"map: a left click does not cancel", 6, kButtonLeft, 1, 1, 1, 1, false},
      {"choice: a right click cancels", 7, kButtonRight, 1, 1, 0, 0, true},
      {"topics: a right click clears even with both off", 8, kButtonRight, 0, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Game().mode = static_cast<uint8_t>(c.mode);
    Host().scenario->skipMode = c.skip;
    Host().scenario->autoMode = c.autoMode;
    OnMouseDown(c.buttons, 10, 10);
    Frame();
    EXPECT_EQ(Host().scenario->skipMode, c.skipAfter);
    EXPECT_EQ(Host().scenario->autoMode, c.autoAfter);
    EXPECT_EQ(Stored().buttons.load() == 0, c.consumed);
    ClearInput();
  }
}

TEST_F(HostTest, AResetEmptiesTheHistoryAndEffectsButKeepsSpritePlacement) {
  GameContext& g = Game();
  g.backlogCount = 3;
  g.chatCount = 2;
  g.chatMode = 1;
  g.backlogText[0][0] = 'x';
  g.chatNames[5][0] = 'y';
  g.variables[7] = 9;
  g.backgroundName[0] = 'b';
  g.effectActive[2] = 1;
  g.effectParam2[2] = 128;
  g.spriteDstX[4] = 123;
  g.scriptName[0] = 's';
  g.returnMode = 3;
  ResetScene(&g, Host().scenario);
  EXPECT_EQ(g.backlogCount, 0);
  EXPECT_EQ(g.chatCount, 0);
  EXPECT_EQ(g.chatMode, 0);
  EXPECT_EQ(g.backlogText[0][0], 0);
  EXPECT_EQ(g.chatNames[5][0], 0);
  EXPECT_EQ(g.variables[7], 0);
  EXPECT_EQ(g.backgroundName[0], 0);
  EXPECT_EQ(g.effectActive[2], 0);
  EXPECT_EQ(g.effectParam2[2], 0);
  EXPECT_EQ(g.spriteDstX[4], 123) << "sprite placement is kept";
  EXPECT_EQ(g.scriptName[0], 's') << "the loaded scenario's name is kept";
  EXPECT_EQ(g.returnMode, 3);
}

TEST_F(HostTest, ATestScreenFollowsTheCommonPattern) {
  fakeengine::PutPicture(u"system/test_base.png", 800, 600);
  const uint32_t start = OpenScreenBase(&Game(), "system/test_base.png");
  EXPECT_EQ(Game().slotAlpha[kScreenBaseSlot], 0);
  EXPECT_EQ(Game().slotDstW[kScreenBaseSlot], 800);
  EXPECT_FALSE(FadeInStep(&Game(), start, 500, false));
  WinportTestAdvanceTime(250);
  EXPECT_FALSE(FadeInStep(&Game(), start, 500, false));
  EXPECT_EQ(Game().slotAlpha[kScreenBaseSlot], 127);
  // A pause of an hour under the quit overlay: the ramp ends, it never wraps.
  WinportTestAdvanceTime(3600u * 1000u);
  EXPECT_TRUE(FadeInStep(&Game(), start, 500, false));
  EXPECT_EQ(Game().slotAlpha[kScreenBaseSlot], 255);
  // A latched left click, Control or short fades end a fade at once.
  const uint32_t outStart = timeGetTime();
  OnMouseDown(kButtonControl, 0, 0);
  LatchInput();
  EXPECT_TRUE(FadeOutStep(&Game(), outStart, 500, false));
  EXPECT_EQ(Game().slotAlpha[kScreenBaseSlot], 0);
  EXPECT_EQ(Stored().buttons.load(), 0);
  LatchInput();
  EXPECT_TRUE(FadeInStep(&Game(), timeGetTime(), 500, true));
  // The glide to the yes button, on the virtual clock.
  const CursorGlide glide = BeginGlide(100, 100, Host().quitButtonRects[0], timeGetTime());
  POINT p{};
  WinportTestAdvanceTime(100);
  EXPECT_FALSE(GlidePosition(glide, timeGetTime(), &p));
  WinportTestAdvanceTime(100);
  EXPECT_TRUE(GlidePosition(glide, timeGetTime(), &p));
  EXPECT_EQ(p.x, 333);
  EXPECT_EQ(p.y, 323);
  // The screen voice: (time * rand()) modulo 3 on the C runtime's sequence
  // (41, 18467, 6334 from seed 1).
  msvcrt_srand(1);
  const uint32_t now = timeGetTime();
  EXPECT_EQ(PickScreenVoice(), static_cast<int>((now * 41u) % 3u));
  EXPECT_EQ(PickScreenVoice(), static_cast<int>((now * 18467u) % 3u));
  EXPECT_EQ(PickScreenVoice(), static_cast<int>((now * 6334u) % 3u));
  // Leaving: the screen voice stopped and gone, then back to the return
  // mode from a scene, else to the title through a one-second fade.
  fakeengine::PutSound(u"se/voice_a.ogg", 1000);
  for (const bool fromScene : {true, false}) {
    SCOPED_TRACE(fromScene);
    StartSoundChannel(&ScreenVoiceChannel, SoundFolder::Se, "voice_a", 0, 50);
    ASSERT_NE(ScreenVoiceChannel, nullptr);
    Game().returnMode = 3;
    fakeengine::ClearCalls();
    LeaveScreen(&Game(), fromScene);
    EXPECT_EQ(ScreenVoiceChannel, nullptr);
    EXPECT_EQ(Game().mode, fromScene ? 3 : 1);
    const std::vector<std::string> fade = {"SetTransitionType 0", "BeginTransition 1000"};
    EXPECT_EQ(fakeengine::CallsWith("Transition"), fromScene ? std::vector<std::string>{} : fade);
  }
}

TEST_F(HostTest, TerminateFreesEverythingOnceAndASecondTerminateDoesNothing) {
  Frame();
  OpenScreenBase(&Game(), "system/asExit.png");
  Game().mode = 29;
  Frame();
  Terminate();
  EXPECT_EQ(Host().game, nullptr);
  EXPECT_EQ(Host().scenario, nullptr);
  EXPECT_EQ(LayerSlots[kScreenBaseSlot], nullptr);
  Terminate();
  EXPECT_EQ(fakeengine::Misuses(), 0);
}

// A close request answered with yes before the first frame writes back the
// settings the player had, byte for byte, not a block of zeros.
TEST_F(HostTest, YesBeforeTheFirstFrameKeepsThePlayersSettingsFile) {
  Terminate();  // the game SetUp started had no settings file
  SettingsBlock played{};
  played.textSpeed = 80;
  played.autoSpeed = 20;
  played.bgmVolume = 65;
  played.seVolume = 40;
  for (int32_t& volume : played.voiceVolume) volume = 75;
  played.stopVoiceOnAdvance = 1;
  played.cursorGlide = 1;
  played.readMarks[12] = played.readMarks[4000] = 1;
  played.cgUnlocked[1][2][3] = 2;
  played.choiceSeen[5][1] = 1;
  played.musicHeard[3] = 1;
  played.replayUnlocked[2][4] = 1;
  played.lastSavePage = 6;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&played);
  const std::vector<uint8_t> file(bytes, bytes + sizeof played);
  fakeengine::PutFile(u"save/config.dat", file);  // what the engine's streams read
  std::filesystem::create_directories("save");   // where the write goes
  std::ofstream("save/config.dat", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

  ASSERT_EQ(Initialize(0, fakeengine::RootLayer()), 1);
  OnExit();
  OnMouseDown(kButtonLeft, 300, 320);
  int result = 1;
  Frame(&result);
  ASSERT_EQ(result, 0) << "yes ends the game";
  // The write goes off the frame: what the file holds is known once the
  // writer is done with what yes queued.
  EXPECT_TRUE(FlushSettingsWrites());
  std::ifstream in("save/config.dat", std::ios::binary);
  const std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(after == file) << "the settings file changed: " << after.size() << " bytes";
}

// Every way the program ends normally leaves on disk the newest settings
// block queued before the end, also one queued moments before it, which the
// writer still holds back: the engine ends the program right after the
// module's Terminate, and nothing else waits for the writer.
TEST_F(HostTest, EveryNormalEndLeavesTheNewestQueuedSettingsOnDisk) {
  const auto stateOf = [](ScreenKind kind) {
    const ScreenObject* screen = ScreenObjectOf(kind);
    return screen != nullptr ? int(screen->state) : -1;
  };
  const auto pressAt = [](const RECT& r) { OnMouseDown(kButtonLeft, (r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  const RECT quitYes = Host().quitButtonRects[0];
  const struct {
    const char* name;
    uint8_t mode;                          // where the game is when the end begins
    std::function<void(int frame)> input;  // what the player does before each frame
  } cases[] = {
      {"a close request during the start-up, then yes", kModeStartup,
       [&](int frame) {
         if (frame == 3) OnExit();
         if (frame == 6) pressAt(quitYes);
       }},
      {"a close request at the title, then yes", kModeTitle,
       [&](int frame) {
         if (frame == 10) OnExit();
         if (frame == 13) pressAt(quitYes);
       }},
      {"the exit menu's quit, then yes", kModeExitMenu,
       [&](int) {
         const int state = stateOf(kScreenExitMenu);
         if (state == kExitMenuInput) {
           pressAt(kExitMenuRects[kExitButtonQuit - 1]);
         } else if (state == kExitConfirmInput) {
           pressAt(kExitConfirmYesRect);
         } else {
           OnMouseUp(0, 0, 0);
         }
       }},
      {"the title's exit button", kModeTitle,
       [&](int) {
         if (stateOf(kScreenTitle) == 2) {
           pressAt(TitleButtonRect(kTitleExit));
         } else {
           OnMouseUp(0, 0, 0);
         }
       }},
  };
  // The newest block queued, as it was handed to the writer.
  static std::vector<uint8_t> newest;
  SettingsWriteQueued = [] {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Settings);
    newest.assign(bytes, bytes + sizeof Settings);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminate();
    std::filesystem::remove("save/config.dat");
    OnMouseUp(0, 0, 0);
    ClearInput();
    ASSERT_EQ(Initialize(0, fakeengine::RootLayer()), 1);
    Game().mode = c.mode;
    Game().returnMode = kModeScenario;
    newest.clear();
    int result = 1;
    for (int frame = 0; frame < 3000 && result != 0; ++frame) {  // bounded: 30 s of frames
      c.input(frame);
      WinportTestAdvanceTime(10);
      // Two blocks before every frame: the second always comes moments
      // after the first, so the writer holds it back.
      Settings.textSpeed = frame % 101;
      SaveConfig();
      Settings.autoSpeed = frame % 101;
      SaveConfig();
      Frame(&result);
    }
    ASSERT_EQ(result, 0) << "the program did not end";
    Terminate();
    std::ifstream in("save/config.dat", std::ios::binary);
    const std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (after.size() != sizeof(SettingsBlock)) {
      ADD_FAILURE() << "the settings file has " << after.size() << " bytes";
      continue;
    }
    EXPECT_TRUE(after == newest) << "the file holds text speed " << int(after[4]) << " and auto speed " << int(after[8])
                                 << ", not " << int(newest[4]) << " and " << int(newest[8]);
  }
}

// A press and its release between two frames (a tap, a fast click, an
// automation tool) is latched once, in the next frame; a held button stays
// latched; ClearInput still consumes the press.
TEST_F(HostTest, APressReleasedBeforeTheLatchActsOnce) {
  const struct {
    const char* name;
    std::function<void()> report;  // what the window thread reports between two frames
    int latchedFrames;             // frames in a row that see the left button
  } cases[] = {
      {"tap", [] { OnMouseDown(kButtonLeft, 30, 40); OnMouseUp(0, 30, 40); }, 1},
      {"two taps", [] {
         OnMouseDown(kButtonLeft, 30, 40); OnMouseUp(0, 30, 40);
         OnMouseDown(kButtonLeft, 30, 40); OnMouseUp(0, 30, 40);
       }, 1},
      {"held", [] { OnMouseDown(kButtonLeft, 30, 40); }, 4},
      {"moved only", [] { OnMouseMove(30, 40); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnMouseUp(0, 0, 0);
    ClearInput();
    LatchInput();
    c.report();
    int frames = 0;
    for (int i = 0; i < 4; ++i) {
      LatchInput();
      if (Latched().left != 0) ++frames;
      if (i == 0 && Latched().left != 0) {
        EXPECT_EQ(Latched().x, 30);
      }
    }
    EXPECT_EQ(frames, c.latchedFrames);
  }
  // The consumer clears it: the tap acts in one frame only, even when the
  // release has not come yet.
  OnMouseDown(kButtonLeft, 30, 40);
  LatchInput();
  ASSERT_EQ(Latched().left, 1);
  ClearInput();
  OnMouseUp(0, 30, 40);
  LatchInput();
  EXPECT_EQ(Latched().left, 0);
  // ClearInput consumes a tap not yet latched as well.
  OnMouseDown(kButtonRight, 30, 40);
  OnMouseUp(0, 30, 40);
  ClearInput();
  LatchInput();
  EXPECT_EQ(Latched().right, 0);
  // Shift and Control are states, not clicks: a repeat of a held Control
  // that comes up before the latch leaves nothing latched.
  OnMouseDown(kButtonControl, 30, 40);
  OnMouseDown(0, 30, 40);
  LatchInput();
  EXPECT_EQ(Latched().control, 0);
}

// The quit confirmation's no button, tapped between two frames, closes it.
TEST_F(HostTest, ATapOnTheConfirmationsButtonActs) {
  OnExit();
  Frame();
  OnMouseDown(kButtonLeft, 500, 320);
  OnMouseUp(0, 500, 320);
  int result = 0;
  Frame(&result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Host().quitOverlayVisible.load(), 0) << "the tap on no closed the confirmation";
}

}  // namespace

// Every mode change is one line on the debugger output, told by the first
// frame in the new mode with the time; frames in the same mode tell nothing,
// and a new run tells the mode it starts in again.
TEST_F(HostTest, EachModeChangeIsOneDebuggerLine) {
  auto told = [] {
    std::string lines;
    for (char16_t c : WinportTestDebugOutput()) lines += static_cast<char>(c);
    std::string out;
    for (size_t at = lines.find("Script: mode"); at != std::string::npos; at = lines.find("Script: mode", at + 1))
      out += lines.substr(at, lines.find('\n', at) + 1 - at);
    return out;
  };
  WinportTestClearDebugOutput();
  WinportTestSetTime(1200);
  Frame();
  Frame();
  Game().mode = 19;
  WinportTestSetTime(1500);
  Frame();
  Frame();
  Game().mode = 33;
  Frame();
  Game().mode = 0;
  Frame();
  EXPECT_EQ(told(),
            "Script: mode 0 at 1200 ms\nScript: mode 19 at 1500 ms\nScript: mode 33 at 1500 ms\n"
            "Script: mode 0 at 1500 ms\n");
  Terminate();
  WinportTestClearDebugOutput();
  ASSERT_EQ(Initialize(0, fakeengine::RootLayer()), 1);
  Frame();
  EXPECT_EQ(told(), "Script: mode 0 at 1500 ms\n");
}
