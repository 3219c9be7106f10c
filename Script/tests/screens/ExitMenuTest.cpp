// The exit menu on the recording fake engine and the virtual clock: its
// pictures in the story and in a scene replay, the hover pictures, the
// confirmation and the ways out of it (right button, No, a click beside the
// buttons), the cursor glides, the way back to the title or the replay list,
// and the end of the program after the black fade and the farewell, with
// the settings file on disk first.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "core/LayerRules.h"
#include "core/ScreenPattern.h"
#include "fixtures/ModuleTest.h"
#include "screens/ExitMenu.h"
#include "screens/FrontEnd.h"

namespace {

using List = std::vector<std::string>;
using fakeengine::CallsWith;

constexpr POINT kNowhere = {100, 100};
constexpr DWORD kFarewellMs = 4500;

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

std::string Draw(const Layer* sheet, int x, int y, int w, int h, int sx, int sy) {
  return "DrawLayerXYWH root " + fakeengine::NameOf(sheet) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(sx) + " " + std::to_string(sy) + " " +
         std::to_string(w) + " " + std::to_string(h);
}

int Count(const List& calls, const std::string& part) {
  int n = 0;
  for (const std::string& call : calls) n += call.find(part) != std::string::npos ? 1 : 0;
  return n;
}

class ExitMenuTest : public scenetest::ModuleTest {
 protected:
  void PutAssets() override {
    for (const char16_t* picture : {u"system/EXIT_01_base.bmp", u"system/EXIT_02_base.bmp", u"system/EXIT_03_base.bmp",
                                    u"system/EXIT_04_base.bmp", u"system/EXIT_05_base.bmp"})
      fakeengine::PutPicture(picture, 800, 600);
    fakeengine::PutPicture(u"system/exit_p.png", 448, 232);
    for (const char16_t* sound : {u"se/sys_a002.ogg", u"se/sys_c001.ogg"}) fakeengine::PutSound(sound, 300);
    fakeengine::PutSound(u"bgm/BGM12.ogg", 60000);
    fakeengine::PutSound(u"bgm/bgm05.ogg", 60000);
    for (const char* name : FarewellVoices) fakeengine::PutSound(Se(name), kFarewellMs);
  }
  void Configure() override {
    MoveTo(kNowhere);
    Settings.cursorGlide = 0;
    Host().runningFlag = 1;
  }

  static std::u16string Se(const char* name) {
    const std::string path = std::string("se/") + name + ".ogg";
    return std::u16string(path.begin(), path.end());
  }
  static ScreenObject* Menu() { return ScreenObjectOf(kScreenExitMenu); }
  static int State() { return Menu() != nullptr ? Menu()->state : -1; }
  static Layer* Sheet() { return Menu() != nullptr ? Menu()->buttons : nullptr; }
  static std::u16string SlotPicture(int slot) {
    return LayerSlots[slot] != nullptr ? fakeengine::PictureOf(LayerSlots[slot]) : u"";
  }

  // Opens the menu from a message, as the window menu does, and waits for
  // its input.
  void Open(bool replay) {
    scenario->replayMode = replay ? 1 : 0;
    game->returnMode = kModeMessage;
    game->mode = kModeExitMenu;
    ASSERT_TRUE(RunUntil([] { return State() == kExitMenuInput; }));
  }
  // Clicks menu button 1 or 2 and waits for the confirmation's input.
  void Confirm(int button) {
    const RECT r = button == kExitButtonTitle && scenario->replayMode == 1 ? kExitMenuReplayTitleRect
                                                                            : kExitMenuRects[button - 1];
    MoveTo(Centre(r));
    Click();
    ASSERT_EQ(State(), kExitConfirmOpen);
    ASSERT_TRUE(RunUntil([] { return State() == kExitConfirmInput; }));
  }
};

// The menu's and the confirmations' pictures, and the hover pictures at
// their buttons, in the story and in a scene replay.
TEST_F(ExitMenuTest, ThePicturesAndHoverPicturesOfTheStoryAndOfAReplay) {
  const struct {
    bool replay;
    const char16_t* menuBase;
    const char16_t* titleConfirmBase;
    RECT titleRect;
    int titleSheetY, titleWidth, titleHeight;
  } cases[] = {
      {false, u"system/EXIT_01_base.bmp", u"system/EXIT_03_base.bmp", {311, 217, 627, 261}, 0, 316, 44},
      {true, u"system/EXIT_04_base.bmp", u"system/EXIT_05_base.bmp", {252, 215, 660, 264}, 183, 408, 49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replay ? "replay" : "story");
    Fresh();
    Open(c.replay);
    EXPECT_EQ(SlotPicture(kScreenBaseSlot), c.menuBase);
    EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 255);
    EXPECT_EQ(fakeengine::PictureOf(Sheet()), u"system/exit_p.png");

    // Each button's lit picture while the cursor is on it, none elsewhere.
    const struct {
      POINT at;
      std::string draw;
    } hovers[] = {
        {Centre(c.titleRect), Draw(Sheet(), c.titleRect.left, c.titleRect.top, c.titleWidth, c.titleHeight, 0,
                                   c.titleSheetY)},
        {POINT{270, 240}, c.replay ? Draw(Sheet(), 252, 215, 408, 49, 0, 183) : ""},  // inside the wide button only
        {POINT{400, 320}, Draw(Sheet(), 327, 301, 281, 44, 0, 44)},
        {POINT{600, 430}, Draw(Sheet(), 535, 420, 127, 29, 0, 88)},
        {kNowhere, ""},
    };
    for (const auto& h : hovers) {
      MoveTo(h.at);
      fakeengine::ClearCalls();
      Frame();
      const List draws = CallsWith("DrawLayerXYWH root " + fakeengine::NameOf(Sheet()));
      EXPECT_EQ(draws, h.draw.empty() ? List{} : List{h.draw}) << h.at.x << "," << h.at.y;
    }

    // Button 2 asks about quitting, button 1 about the way back.
    for (int button : {kExitButtonQuit, kExitButtonTitle}) {
      Confirm(button);
      EXPECT_EQ(SlotPicture(kExitConfirmSlot), button == kExitButtonQuit ? u"system/EXIT_02_base.bmp" : c.titleConfirmBase);
      EXPECT_EQ(game->slotAlpha[kExitConfirmSlot], 255);
      EXPECT_EQ(ExitMenuState().menuHover, button);
      const struct {
        POINT at;
        std::string draw;
      } choices[] = {
          {POINT{353, 318}, Draw(Sheet(), 271, 286, 164, 66, 0, 117)},
          {POINT{574, 320}, Draw(Sheet(), 514, 287, 120, 66, 328, 117)},
          {kNowhere, ""},
      };
      for (const auto& h : choices) {
        MoveTo(h.at);
        fakeengine::ClearCalls();
        Frame();
        const List draws = CallsWith("DrawLayerXYWH root " + fakeengine::NameOf(Sheet()));
        EXPECT_EQ(draws, h.draw.empty() ? List{} : List{h.draw}) << h.at.x << "," << h.at.y;
      }
      Click(kButtonRight);
      ASSERT_TRUE(RunUntil([] { return State() == kExitMenuInput; }));
    }
  }
}

// The right button closes the confirmation first (back to the menu), then
// the menu (back to the story), each with the cancel sound and a fade; the
// menu's takes it only without a left click.
TEST_F(ExitMenuTest, RightClicksCloseTheConfirmationThenTheMenu) {
  Open(false);
  Confirm(kExitButtonQuit);
  fakeengine::ClearCalls();
  Click(kButtonRight);
  EXPECT_EQ(State(), kExitConfirmFadeOut);
  EXPECT_EQ(Count(CallsWith("CreateSound"), "se/sys_c001.ogg"), 1);
  EXPECT_EQ(Latched().right, 0) << "the click is spent";
  Frame();
  EXPECT_GT(game->slotAlpha[kExitConfirmSlot], 0) << "the confirmation fades out over a second";
  ASSERT_TRUE(RunUntil([] { return State() == kExitMenuInput; }));
  EXPECT_EQ(game->slotAlpha[kExitConfirmSlot], 0);
  EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 255);
  EXPECT_EQ(game->mode, kModeExitMenu);

  // In the menu a right click comes to nothing while a left click (here
  // beside every button) comes with it.
  fakeengine::ClearCalls();
  MoveTo(kNowhere);
  Click(kButtonLeft | kButtonRight);
  EXPECT_EQ(State(), kExitMenuInput);
  EXPECT_EQ(CallsWith("CreateSound"), List{});

  fakeengine::ClearCalls();
  Click(kButtonRight);
  EXPECT_EQ(State(), kExitMenuFadeOut);
  EXPECT_EQ(Count(CallsWith("CreateSound"), "se/sys_c001.ogg"), 1);
  ASSERT_TRUE(RunUntil([&] { return game->mode != kModeExitMenu; }));
  EXPECT_EQ(game->mode, kModeMessage);
  EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 0);
  EXPECT_EQ(Host().runningFlag, 1);
}

// No and the close button leave the same ways as the right button.
TEST_F(ExitMenuTest, NoReturnsToTheMenuAndCloseLeavesIt) {
  Open(false);
  Confirm(kExitButtonTitle);
  MoveTo(Centre(kExitConfirmNoRect));
  Click();
  EXPECT_EQ(State(), kExitConfirmFadeOut);
  ASSERT_TRUE(RunUntil([] { return State() == kExitMenuInput; }));
  MoveTo(Centre(kExitMenuRects[kExitButtonClose - 1]));
  fakeengine::ClearCalls();
  Click();
  EXPECT_EQ(State(), kExitMenuFadeOut);
  EXPECT_EQ(Count(CallsWith("CreateSound"), "se/sys_c001.ogg"), 1);
  ASSERT_TRUE(RunUntil([&] { return game->mode != kModeExitMenu; }));
  EXPECT_EQ(game->mode, kModeMessage);
}

// A press beside both buttons of the confirmation is spent: the panel stays,
// and the button still held when the cursor then reaches Yes confirms
// nothing.
TEST_F(ExitMenuTest, AClickBesideTheConfirmationsButtonsIsSpent) {
  Open(false);
  Confirm(kExitButtonQuit);
  fakeengine::ClearCalls();
  MoveTo(kNowhere);
  Stored().buttons.store(kButtonLeft);  // held
  Frame();
  EXPECT_EQ(State(), kExitConfirmInput);
  EXPECT_EQ(Latched().left, 0);
  MoveTo(Centre(kExitConfirmYesRect));
  Frame();
  Frame();
  EXPECT_EQ(State(), kExitConfirmInput);
  EXPECT_EQ(CallsWith("CreateSound"), List{}) << "no button sound";
  Stored().buttons.store(0);
}

// With the glide on, the cursor eases to button 1's centre when the menu
// has faded in (a replay's wider button has its own centre) and to Yes when
// the confirmation has; the input waits for the glide's 200 ms.
TEST_F(ExitMenuTest, TheCursorGlidesToButtonOneAndToYes) {
  const struct {
    bool replay;
    std::string target;
  } cases[] = {{false, "MoveMouseCursor 469 239"}, {true, "MoveMouseCursor 456 239"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Fresh();
    Settings.cursorGlide = 1;
    scenario->replayMode = c.replay ? 1 : 0;
    game->returnMode = kModeMessage;
    game->mode = kModeExitMenu;
    ASSERT_TRUE(RunUntil([] { return State() == kExitGlide; }));
    const DWORD glideStart = now;
    fakeengine::ClearCalls();
    ASSERT_TRUE(RunUntil([] { return State() == kExitMenuInput; }));
    EXPECT_GE(now - glideStart, kGlideMs);
    EXPECT_LE(now - glideStart, kGlideMs + kModuleFrameMs);
    const List moves = CallsWith("MoveMouseCursor");
    ASSERT_GE(moves.size(), 3u);
    EXPECT_NE(moves.front(), c.target) << "it eases from where the cursor was";
    EXPECT_EQ(moves.back(), c.target);

    const RECT button2 = kExitMenuRects[kExitButtonQuit - 1];
    MoveTo(Centre(button2));
    Click();
    ASSERT_TRUE(RunUntil([] { return State() == kExitGlide; }));
    fakeengine::ClearCalls();
    ASSERT_TRUE(RunUntil([] { return State() == kExitConfirmInput; }));
    ASSERT_FALSE(CallsWith("MoveMouseCursor").empty());
    EXPECT_EQ(CallsWith("MoveMouseCursor").back(), "MoveMouseCursor 353 318");
  }
}

// Yes on button 1: to the title in the story; in a replay, the scene reset,
// the title's music and the replay list, without the title. Either way the
// screen's layers and slots are gone once and only once.
TEST_F(ExitMenuTest, YesOnButtonOneGoesToTheTitleOrBackToTheReplayList) {
  for (bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "replay" : "story");
    Fresh();
    StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "bgm05", 1, 40);
    std::strcpy(game->backgroundName, "bg01");
    Open(replay);
    Confirm(kExitButtonTitle);
    Layer* sheet = Sheet();
    Layer* base = LayerSlots[kScreenBaseSlot];
    Layer* confirm = LayerSlots[kExitConfirmSlot];
    MoveTo(Centre(kExitConfirmYesRect));
    fakeengine::ClearCalls();
    Click();
    EXPECT_EQ(State(), kExitToTitle);
    EXPECT_EQ(Count(CallsWith("CreateSound"), "se/sys_a002.ogg"), 1);
    Frame();
    EXPECT_EQ(CallsWith("BeginTransition"), List{"BeginTransition 1000"});
    EXPECT_EQ(game->mode, replay ? kModeSceneReplay : kModeTitle);
    for (int slot : {kScreenBaseSlot, kExitConfirmSlot, kExitBlackSlot}) EXPECT_EQ(LayerSlots[slot], nullptr) << slot;
    EXPECT_TRUE(fakeengine::IsDestroyed(sheet));
    EXPECT_TRUE(fakeengine::IsDestroyed(base));
    EXPECT_TRUE(fakeengine::IsDestroyed(confirm));
    EXPECT_EQ(SystemSeChannel, nullptr);
    if (replay) {
      EXPECT_EQ(scenario->replayMode, 1);
      EXPECT_EQ(Field(game->backgroundName), "") << "the scene is reset";
      ASSERT_NE(BgmChannel, nullptr);
      ASSERT_NE(BgmChannel->instance, nullptr);
      EXPECT_EQ(BgmChannel->instance, fakeengine::SoundWithPath(u"bgm/BGM12.ogg"));
      EXPECT_EQ(BgmChannel->looping, 1);
    } else {
      EXPECT_EQ(BgmChannel->instance, fakeengine::SoundWithPath(u"bgm/bgm05.ogg")) << "the title starts its own";
    }
    // The menu's object goes at the end of that frame, its sheet not
    // destroyed a second time.
    EXPECT_EQ(Menu(), nullptr);
    EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();
  }
}

// Yes on button 2: the frame goes black over 2000 ms under the farewell;
// the program ends once both are over, the settings file written first.
// Without a farewell to hear, the black fade alone decides; one that keeps
// "playing" is cut 10 s after the fade. Input shortens none of it.
TEST_F(ExitMenuTest, YesOnButtonTwoEndsAfterTheBlackFadeAndTheFarewellWithTheSettingsOnDisk) {
  const struct {
    const char* name;
    int heldStatus;  // 0: as played
    bool missing;    // the farewell files are not there
    bool noSoundModule;
    DWORD endsAtMs;  // after the black fade began
  } cases[] = {
      {"a farewell heard out", 0, false, false, kFarewellMs},
      {"a missing file", 0, true, false, 2000},
      {"no sound device (status -1)", -1, false, false, 2000},
      {"no sound module", 0, false, true, 2000},
      {"a sound stuck playing", 2, false, false, 12000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.missing)
      for (const char* name : FarewellVoices) fakeengine::RemoveFile(Se(name));
    fakeengine::SetNoSoundModule(c.noSoundModule);
    Open(false);
    Confirm(kExitButtonQuit);
    MoveTo(Centre(kExitConfirmYesRect));
    fakeengine::ClearCalls();
    Click();
    ASSERT_EQ(State(), kExitClosing);
    const DWORD fadeStart = now;
    Layer* black = LayerSlots[kExitBlackSlot];
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(CallsWith("FillRectLayer"), List{"FillRectLayer " + fakeengine::NameOf(black) + " 0 0 800 600 FF000000"});
    EXPECT_EQ(game->slotDstW[kExitBlackSlot], 800);
    EXPECT_EQ(game->slotDstH[kExitBlackSlot], 600);
    EXPECT_EQ(game->slotAlpha[kExitBlackSlot], 0);
    if (!c.missing && !c.noSoundModule) {
      ASSERT_NE(ScreenVoiceChannel, nullptr);
      ASSERT_NE(ScreenVoiceChannel->instance, nullptr);
      if (c.heldStatus != 0) fakeengine::HoldSoundStatus(ScreenVoiceChannel->instance, c.heldStatus);
    }
    Frame(1000);
    EXPECT_EQ(game->slotAlpha[kExitBlackSlot], 127);

    // Every frame a newer block is queued just before, so the menu's own
    // copy is one the writer would still hold back: only a flush puts it
    // on the disk before the end.
    Stored().buttons.store(kButtonLeft | kButtonControl | kButtonRight);
    int32_t speed = 0;
    while (Host().runningFlag == 1 && now < fadeStart + 20000) {
      speed = (speed + 1) % 100;
      Settings.textSpeed = speed;
      SaveConfig();
      Frame();
    }
    Stored().buttons.store(0);
    EXPECT_EQ(Host().runningFlag, 0);
    EXPECT_GE(now, fadeStart + c.endsAtMs);
    EXPECT_LE(now, fadeStart + c.endsAtMs + kModuleFrameMs);
    EXPECT_EQ(ScreenVoiceChannel, nullptr);
    for (int slot : {kScreenBaseSlot, kExitConfirmSlot, kExitBlackSlot}) EXPECT_EQ(LayerSlots[slot], nullptr) << slot;

    std::ifstream file("save/config.dat", std::ios::binary);
    ASSERT_TRUE(file.good()) << "the settings file is written before the end";
    SettingsBlock written{};
    file.read(reinterpret_cast<char*>(&written), sizeof written);
    ASSERT_EQ(file.gcount(), static_cast<std::streamsize>(sizeof written));
    EXPECT_EQ(written.textSpeed, speed) << "the block as it was at the end";
    fakeengine::SetNoSoundModule(false);
  }
}

}  // namespace
