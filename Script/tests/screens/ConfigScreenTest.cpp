// The configuration screen and its voice-volume page on the recording fake
// engine and the virtual clock: every toggle and its sound, the window
// toggle's requests (none for the option shown, the named mode even after a
// switch made meanwhile), the sliders and their drag, Default, OK, Cancel
// and the right button from a scene and from the title (Cancel putting back
// each of the nine values but keeping the window mode chosen and the voice
// volumes the voice page's OK committed), the pictures drawn
// for the settings, and the voice page's sliders, samples and buttons with
// and without the fourth group. The screen writes no file: each test runs in
// an empty folder as the game folder, which stays empty (where a test makes
// the settings' next write itself, it reads the file and removes it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "screens/ConfigScreen.h"
#include "FakeEngine.h"
#include "core/LayerRules.h"
#include "fixtures/ModuleTest.h"
#include "core/ScreenPattern.h"

namespace {

using List = std::vector<std::string>;

constexpr POINT kNowhere = {100, 300};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
const RECT kControlRects[16] = {
    {594, 143, 651, 165}, {676, 143, 733, 165}, {594, 177, 651, 199}, {676, 177, 733, 199},
    {594, 354, 651, 376}, {676, 354, 733, 376}, {594, 432, 651, 454}, {676, 432, 733, 454},
    {594, 466, 651, 488}, {676, 466, 733, 488}, {594, 500, 651, 522}, {676, 500, 770, 522},
    {620, 211, 713, 231}, {318, 569, 458, 589}, {607, 568, 638, 589}, {685, 568, 759, 589},
};
POINT Control(int n) { return Centre(kControlRects[n - 1]); }
const int kSliderY[4] = {87, 121, 298, 332};
POINT Slider(int s, int x) { return POINT{x, kSliderY[s - 1]}; }
POINT VoiceSlider(int group, int x) { return POINT{x, 86 + 82 * group}; }
POINT Sample(int group) { return POINT{354, 60 + 82 * group}; }
constexpr int kDefault = 14, kOk = 15, kCancel = 16, kVoicePage = 13;

int Count(const List& calls, const std::string& part) {
  int n = 0;
  for (const std::string& call : calls) n += call.find(part) != std::string::npos ? 1 : 0;
  return n;
}

class ConfigTest : public scenetest::ModuleTest {
 protected:
  // The screen writes no file of its own: the test's game folder stays empty.
  ~ConfigTest() override {
    if (!GameFolder().empty()) {
      EXPECT_TRUE(std::filesystem::is_empty(GameFolder())) << "the screen wrote a file";
    }
  }

  void PutAssets() override {
    fakeengine::PutPicture(u"system/config_base.bmp", 800, 600);
    fakeengine::PutPicture(u"system/voice_base.bmp", 800, 600);
    fakeengine::PutPicture(u"system/voice_base02.bmp", 800, 600);
    fakeengine::PutPicture(u"system/config_p.png", 300, 410);
    for (const char16_t* sound : {u"se/sys_a002.ogg", u"se/sys_c001.ogg", u"se/click.ogg", u"se/cfa0001.ogg",
                                  u"se/cfa0002.ogg", u"se/cfa0003.ogg", u"bgm/bgm01.ogg"})
      fakeengine::PutSound(sound, 300);
    for (const char* name : VoiceSampleTable) {
      const std::string path = std::string("voice/") + name + ".ogg";
      fakeengine::PutSound(std::u16string(path.begin(), path.end()), 1500);
    }
  }
  void Configure() override {
    MoveTo(kNowhere);
    Settings.cursorGlide = 0;
  }

  // Opens the screen as the window menu does from a message (or as the title
  // does) and waits for its input.
  void Open(bool fromScene = true) {
    game->returnMode = kModeMessage;
    scenario->openedFromScene = fromScene ? 1 : 0;
    game->mode = kModeConfig;
    ASSERT_TRUE(RunUntil([&] { return State() == kConfigInput; }));
  }
  int State() const {
    const ScreenObject* object = ScreenObjectOf(kScreenConfig);
    return object != nullptr ? object->state : -1;
  }
  ConfigScreen& Screen() { return *CurrentConfigScreen(); }
  void ClickAt(POINT p, int buttons = kButtonLeft) {
    MoveTo(p);
    Frame();
    Click(buttons);
  }
  static List SoundsStarted() {
    List out;
    for (const std::string& call : fakeengine::CallsWith("CreateSound ")) {
      const size_t end = call.find(" -> ");
      out.push_back(call.substr(12, end - 12));
    }
    return out;
  }
  void PlayMusic() { StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "bgm01", 1, Settings.bgmVolume); }
  std::string Music() const { return fakeengine::NameOf(BgmChannel->instance); }
  // The voice page, opened from the screen's input and waiting for its own.
  void OpenVoicePage() {
    ClickAt(Control(kVoicePage));
    ASSERT_TRUE(RunUntil([&] { return State() == kVoicePageInput; }));
  }
  List SheetDraws(Layer* sheet) const {
    return fakeengine::CallsWith("DrawLayerXYWHAlpha root " + fakeengine::NameOf(sheet) + " ");
  }

};

TEST_F(ConfigTest, EachToggleSetsItsSettingWithItsSoundAndTheShownOptionChangesNothing) {
  const struct {
    int control;
    uint8_t SettingsBlock::*setting;
    uint8_t value;
  } cases[] = {
      {2, &SettingsBlock::voiceOff, 1},   {1, &SettingsBlock::voiceOff, 0},
      {3, &SettingsBlock::stopVoiceOnAdvance, 0}, {4, &SettingsBlock::stopVoiceOnAdvance, 1},
      {6, &SettingsBlock::skipUnread, 1}, {5, &SettingsBlock::skipUnread, 0},
      {8, &SettingsBlock::cursorGlide, 1}, {7, &SettingsBlock::cursorGlide, 0},
      {10, &SettingsBlock::shortFades, 1}, {9, &SettingsBlock::shortFades, 0},
  };
  Open();
  const std::string sheet = fakeengine::NameOf(Screen().sheet);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    for (int time = 0; time < 2; ++time) {  // the second click hits the option now shown
      fakeengine::ClearCalls();
      ClickAt(Control(c.control));
      EXPECT_EQ(Settings.*c.setting, c.value);
      EXPECT_EQ(SoundsStarted(), List{"se/sys_a002.ogg"});
      EXPECT_EQ(fakeengine::CallsWith("SetWindowMode"), List{});
      EXPECT_EQ(State(), kConfigInput);
    }
    // The next frame shows the option selected (and the hovered one lit).
    fakeengine::ClearCalls();
    Frame();
    const RECT& r = kControlRects[c.control - 1];
    EXPECT_GE(Count(SheetDraws(Screen().sheet), " " + std::to_string(r.left) + " " + std::to_string(r.top) + " "), 2);
  }
}

TEST_F(ConfigTest, TheWindowToggleAsksForTheModeItNamesOnlyWhenAnotherIsShown) {
  Open();
  fakeengine::ClearCalls();
  ClickAt(Control(11));  // windowed, as shown
  EXPECT_EQ(fakeengine::CallsWith("SetWindowMode"), List{});
  EXPECT_EQ(SoundsStarted(), List{"se/sys_a002.ogg"});
  ClickAt(Control(12));
  EXPECT_EQ(fakeengine::CallsWith("SetWindowMode"), List{"SetWindowMode 1"});
  EXPECT_EQ(Settings.fullScreen, 1);
  fakeengine::ClearCalls();
  ClickAt(Control(12));  // full screen, as shown now
  EXPECT_EQ(fakeengine::CallsWith("SetWindowMode"), List{});
  ClickAt(Control(11));
  EXPECT_EQ(fakeengine::CallsWith("SetWindowMode"), List{"SetWindowMode 0"});

  // Alt+Enter between the frame's draw (which showed a window) and its
  // update: the click on "full screen" still asks for full screen.
  Frame();
  ASSERT_EQ(Settings.fullScreen, 0);
  MoveTo(Control(12));
  Frame();
  fakeengine::ClearCalls();
  Stored().buttons.store(kButtonLeft);
  LatchInput();
  DrawFrame();
  fakeengine::SetWindowModeValue(1);
  UpdateMode();
  Stored().buttons.store(0);
  EXPECT_EQ(fakeengine::CallsWith("SetWindowMode"), List{"SetWindowMode 1"});
  EXPECT_EQ(fakeengine::WindowModeValue(), 1);
  // The toggle shows the window's actual mode, however it came about.
  fakeengine::SetWindowModeValue(0);
  Frame();
  EXPECT_EQ(Settings.fullScreen, 0);
}

TEST_F(ConfigTest, SlidersStepByFiveFromTheirLeftEdgeAndDrag) {
  Open();
  PlayMusic();
  const struct {
    int slider;
    int x;
    int32_t SettingsBlock::*setting;
    int value;
  } cases[] = {
      {1, 562, &SettingsBlock::bgmVolume, 0},  {1, 729, &SettingsBlock::bgmVolume, 100},
      {1, 658, &SettingsBlock::bgmVolume, 60}, {2, 569, &SettingsBlock::seVolume, 0},
      {2, 570, &SettingsBlock::seVolume, 5},   {3, 682, &SettingsBlock::textSpeed, 75},
      {4, 729, &SettingsBlock::autoSpeed, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slider) + " at " + std::to_string(c.x));
    fakeengine::ClearCalls();
    ClickAt(Slider(c.slider, c.x));
    EXPECT_EQ(Settings.*c.setting, c.value);
    // Only the music's slider sets a playing sound's volume at once.
    EXPECT_EQ(fakeengine::CallsWith("SetVolume"),
              c.slider == 1 ? List{"SetVolume " + Music() + " " + std::to_string(c.value)} : List{});
    EXPECT_EQ(SoundsStarted(), List{});
  }

  // Held along the text-speed slider, the value follows; past either end it
  // stays where it was last set.
  MoveTo(Slider(3, 700));
  Stored().buttons.store(kButtonLeft);
  Frame();
  EXPECT_EQ(Settings.textSpeed, 85);
  MoveTo(Slider(3, 745));
  Frame();
  EXPECT_EQ(Settings.textSpeed, 85);
  MoveTo(Slider(3, 600));
  Frame();
  EXPECT_EQ(Settings.textSpeed, 20);
  MoveTo(Slider(3, 555));
  Frame();
  EXPECT_EQ(Settings.textSpeed, 20);
  Stored().buttons.store(0);

  // The bars: (value / 5) x 8 + 8 wide, from the sheet at (120, 0).
  fakeengine::ClearCalls();
  Frame();
  const List draws = SheetDraws(Screen().sheet);
  const std::string sheet = fakeengine::NameOf(Screen().sheet);
  EXPECT_EQ(Count(draws, sheet + " 562 292 40 13 120 0 40 13 255"), 1);  // text speed 20
  EXPECT_EQ(Count(draws, sheet + " 562 326 168 13 120 0 168 13 255"), 1);  // auto speed 100
}

TEST_F(ConfigTest, DefaultResetsTheConfigurationButNotTheWindowOrTheVariant) {
  Settings.textSpeed = 90;
  Settings.bgmVolume = 80;
  Settings.voiceOff = 1;
  Settings.shortFades = 1;
  Settings.cursorGlide = 1;
  Settings.stopVoiceOnAdvance = 0;
  Settings.skipUnread = 1;
  Settings.extraVariant = 1;
  for (int32_t& v : Settings.voiceVolume) v = 70;
  fakeengine::SetWindowModeValue(1);
  Open();
  PlayMusic();
  fakeengine::ClearCalls();
  ClickAt(Control(kDefault));
  EXPECT_EQ(SoundsStarted(), List{"se/sys_a002.ogg"});
  EXPECT_EQ(Settings.textSpeed, 50);
  EXPECT_EQ(Settings.autoSpeed, 50);
  EXPECT_EQ(Settings.bgmVolume, 30);
  EXPECT_EQ(Settings.seVolume, 50);
  EXPECT_EQ(Settings.voiceOff, 0);
  EXPECT_EQ(Settings.shortFades, 0);
  EXPECT_EQ(Settings.cursorGlide, 0);
  EXPECT_EQ(Settings.stopVoiceOnAdvance, 1);
  EXPECT_EQ(Settings.skipUnread, 0);
  for (int32_t v : Settings.voiceVolume) EXPECT_EQ(v, 50);
  EXPECT_EQ(Settings.extraVariant, 1);
  EXPECT_EQ(Settings.fullScreen, 1);
  EXPECT_EQ(fakeengine::CallsWith("SetWindowMode"), List{});
  EXPECT_EQ(Count(fakeengine::Calls(), "SetVolume " + Music() + " 30"), 1);
  for (int v : Screen().voiceCopies) EXPECT_EQ(v, 70) << "the voice page's copies stay";
}

TEST_F(ConfigTest, OkKeepsAndCancelPutsBackEachOfTheNineValuesAndTheMusicsVolume) {
  const struct {
    const char* name;
    POINT at;
    int buttons;
    bool keeps;
    const char* sound;
  } ways[] = {
      {"OK", Control(kOk), kButtonLeft, true, "se/click.ogg"},
      {"Cancel", Control(kCancel), kButtonLeft, false, "se/sys_c001.ogg"},
      {"right button", kNowhere, kButtonRight, false, "se/sys_c001.ogg"},
  };
  // Each of the nine found at a value other than its default, and changed.
  const struct {
    const char* name;
    int entry;
    int changed;
    int (*read)();
  } values[] = {
      {"voiceOff", 1, 0, [] { return int(Settings.voiceOff); }},
      {"stopVoiceOnAdvance", 0, 1, [] { return int(Settings.stopVoiceOnAdvance); }},
      {"skipUnread", 1, 0, [] { return int(Settings.skipUnread); }},
      {"cursorGlide", 1, 0, [] { return int(Settings.cursorGlide); }},
      {"shortFades", 0, 1, [] { return int(Settings.shortFades); }},
      {"bgmVolume", 40, 60, [] { return int(Settings.bgmVolume); }},
      {"seVolume", 45, 20, [] { return int(Settings.seVolume); }},
      {"textSpeed", 35, 75, [] { return int(Settings.textSpeed); }},
      {"autoSpeed", 65, 100, [] { return int(Settings.autoSpeed); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Fresh();
    Settings.voiceOff = 1;
    Settings.stopVoiceOnAdvance = 0;
    Settings.skipUnread = 1;
    Settings.cursorGlide = 1;
    Settings.shortFades = 0;
    Settings.bgmVolume = 40;
    Settings.seVolume = 45;
    Settings.textSpeed = 35;
    Settings.autoSpeed = 65;
    for (const auto& v : values) ASSERT_EQ(v.read(), v.entry) << v.name;
    PlayMusic();
    Open();
    ClickAt(Control(1));       // voices on
    ClickAt(Control(4));       // the voice stops on a click
    ClickAt(Control(5));       // skip read messages only
    ClickAt(Control(7));       // no cursor glide
    ClickAt(Control(10));      // short fades
    ClickAt(Slider(1, 660));   // music 60
    ClickAt(Slider(2, 594));   // effects 20
    ClickAt(Slider(3, 682));   // text 75
    ClickAt(Slider(4, 729));   // auto 100
    for (const auto& v : values) ASSERT_EQ(v.read(), v.changed) << v.name;
    fakeengine::ClearCalls();
    ClickAt(way.at, way.buttons);
    EXPECT_EQ(SoundsStarted(), List{way.sound});
    EXPECT_EQ(State(), kConfigFadeOut);
    ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
    EXPECT_EQ(ScreenObjectOf(kScreenConfig), nullptr);
    EXPECT_EQ(ScreenVoiceChannel, nullptr);
    for (const auto& v : values) EXPECT_EQ(v.read(), way.keeps ? v.changed : v.entry) << v.name;
    EXPECT_EQ(Count(fakeengine::Calls(), "SetVolume " + Music() + " 40"), way.keeps ? 0 : 1) << "the music too";
    EXPECT_EQ(fakeengine::CallsWith("OpenStream save/config.dat"), List{});
  }
}

// The configuration's Cancel and the right button leave the window mode as
// last chosen and the voice volumes as the voice page's OK last committed
// them (as found on entry where it did not), in the settings and in the
// settings file's next write.
TEST_F(ConfigTest, CancelKeepsTheWindowModeChosenAndTheVoicePagesOk) {
  using Volumes = std::vector<int32_t>;
  const Volumes kEntry = {20, 30, 40, 60, 70};
  const Volumes kFifty = {50, 50, 50, 50, 50};
  const auto setVoice = [&](int group, int value) { ClickAt(VoiceSlider(group, 562 + value / 5 * 8)); };
  const auto closeVoicePage = [&](POINT at, int buttons) {
    ClickAt(at, buttons);
    ASSERT_TRUE(RunUntil([&] { return State() == kConfigInput; }));
  };
  const struct {
    const char* name;
    Volumes entry;
    int windowMode;  // on entry
    std::function<void()> steps;
    Volumes voices;  // after the configuration's Cancel
    int windowModeAfter;
  } rows[] = {
      {"the voice page's OK", kFifty, 0,
       [&] {
         OpenVoicePage();
         setVoice(1, 10);
         setVoice(2, 100);
         setVoice(3, 0);
         setVoice(5, 55);
         closeVoicePage(Control(kOk), kButtonLeft);
       },
       {10, 100, 0, 50, 55}, 0},
      {"Default", kEntry, 0, [&] { ClickAt(Control(kDefault)); }, kEntry, 0},
      {"Default, then the voice page's OK", kEntry, 0,
       [&] {
         ClickAt(Control(kDefault));
         OpenVoicePage();
         closeVoicePage(Control(kOk), kButtonLeft);
       },
       kFifty, 0},
      {"the voice page's OK, then its Cancel", kEntry, 0,
       [&] {
         OpenVoicePage();
         setVoice(1, 10);
         closeVoicePage(Control(kOk), kButtonLeft);
         OpenVoicePage();
         setVoice(1, 90);
         setVoice(2, 0);
         closeVoicePage(Control(kCancel), kButtonLeft);
         ASSERT_EQ(Settings.voiceVolume[1], 30);
       },
       {10, 30, 40, 60, 70}, 0},
      {"the voice page's OK, then its right button", kEntry, 0,
       [&] {
         OpenVoicePage();
         setVoice(5, 15);
         closeVoicePage(Control(kOk), kButtonLeft);
         OpenVoicePage();
         setVoice(5, 80);
         closeVoicePage(kNowhere, kButtonRight);
       },
       {20, 30, 40, 60, 15}, 0},
      // The voice page's Default commits for its own Cancel only.
      {"the voice page's Default, then its Cancel", kEntry, 0,
       [&] {
         OpenVoicePage();
         ClickAt(Control(kDefault));
         closeVoicePage(Control(kCancel), kButtonLeft);
         ASSERT_EQ(Settings.voiceVolume[0], 50);
       },
       kEntry, 0},
      {"full screen", kEntry, 0, [&] { ClickAt(Control(12)); }, kEntry, 1},
      {"a window", kEntry, 1, [&] { ClickAt(Control(11)); }, kEntry, 0},
  };
  const struct {
    const char* name;
    POINT at;
    int buttons;
  } ways[] = {
      {"Cancel", Control(kCancel), kButtonLeft},
      {"right button", kNowhere, kButtonRight},
  };
  for (const auto& row : rows) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(row.name) + ", then " + way.name);
      Fresh();
      std::copy(row.entry.begin(), row.entry.end(), Settings.voiceVolume);
      fakeengine::SetWindowModeValue(row.windowMode);
      Open();
      row.steps();
      if (HasFatalFailure()) return;
      fakeengine::ClearCalls();
      ClickAt(way.at, way.buttons);
      ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
      EXPECT_EQ(Volumes(std::begin(Settings.voiceVolume), std::end(Settings.voiceVolume)), row.voices);
      EXPECT_EQ(fakeengine::WindowModeValue(), row.windowModeAfter);
      EXPECT_EQ(fakeengine::CallsWith("SetWindowMode"), List{}) << "leaving switches nothing";

      // The settings' next write keeps them.
      ASSERT_TRUE(std::filesystem::is_empty(GameFolder())) << "the screen wrote a file";
      ASSERT_TRUE(SaveConfig());
      ASSERT_TRUE(FlushSettingsWrites());
      std::ifstream in("save/config.dat", std::ios::binary);
      SettingsBlock file{};
      ASSERT_TRUE(in.read(reinterpret_cast<char*>(&file), sizeof file));
      EXPECT_EQ(Volumes(std::begin(file.voiceVolume), std::end(file.voiceVolume)), row.voices);
      EXPECT_EQ(file.fullScreen, row.windowModeAfter);
      in.close();
      std::filesystem::remove_all("save");
    }
  }
}

TEST_F(ConfigTest, FromTheTitleItLeavesAtOnceWithATransitionAndFromASceneItFades) {
  for (bool fromScene : {false, true}) {
    SCOPED_TRACE(fromScene ? "scene" : "title");
    Fresh();
    Open(fromScene);
    Layer* base = LayerSlots[kScreenBaseSlot];
    ASSERT_NE(base, nullptr);
    fakeengine::ClearCalls();
    const DWORD left = now;
    ClickAt(Control(kOk));
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeConfig; }));
    if (fromScene) {
      EXPECT_EQ(game->mode, kModeMessage);
      EXPECT_GE(now - left, 1000u);
      EXPECT_EQ(fakeengine::CallsWith("Transition"), List{});
      EXPECT_EQ(LayerSlots[kScreenBaseSlot], base);
    } else {
      EXPECT_EQ(game->mode, kModeTitle);
      EXPECT_LT(now - left, 100u);
      EXPECT_EQ(fakeengine::CallsWith("Transition"), (List{"SetTransitionType 0", "BeginTransition 1000"}));
      EXPECT_EQ(LayerSlots[kScreenBaseSlot], nullptr);
    }
  }
}

TEST_F(ConfigTest, TheVoicePageSetsAndPlaysEachGroup) {
  for (uint8_t variant : {0, 1}) {
    SCOPED_TRACE(int(variant));
    Fresh();
    Settings.extraVariant = variant;
    Open();
    fakeengine::ClearCalls();
    OpenVoicePage();
    EXPECT_EQ(fakeengine::PictureOf(LayerSlots[kVoicePageSlot]),
              variant != 0 ? u"system/voice_base02.bmp" : u"system/voice_base.bmp");
    EXPECT_EQ(game->slotAlpha[kVoicePageSlot], 255);
    EXPECT_EQ(Screen().pageAlpha, 0);
    EXPECT_EQ(Screen().voicePageAlpha, 255);

    // Each group's slider and sample; the fourth only with the variant.
    for (int group = 1; group <= 5; ++group) {
      SCOPED_TRACE(group);
      const bool live = group != 4 || variant != 0;
      fakeengine::ClearCalls();
      ClickAt(VoiceSlider(group, 562 + 8 * group));
      EXPECT_EQ(Settings.voiceVolume[group - 1], live ? 5 * group : 50);
      ClickAt(Sample(group));
      if (!live) {
        EXPECT_EQ(SoundsStarted(), List{});
        continue;
      }
      EXPECT_EQ(SoundsStarted(), List{std::string("voice/") + VoiceSampleTable[group - 1] + ".ogg"});
      EXPECT_EQ(Screen().playingSample, group);
      ASSERT_NE(VoiceChannel, nullptr);
      const std::string voice = fakeengine::NameOf(VoiceChannel->instance);
      EXPECT_EQ(Count(fakeengine::Calls(), "SetVolume " + voice + " " + std::to_string(5 * group)), 1);
      // Its slider changes the playing sample at once; another slider does not.
      fakeengine::ClearCalls();
      ClickAt(VoiceSlider(group, 650));
      ClickAt(VoiceSlider(group == 1 ? 2 : 1, 650));
      EXPECT_EQ(fakeengine::CallsWith("SetVolume"), List{"SetVolume " + voice + " 55"});
    }

    // What the page draws: bars and sample buttons of the live groups, the
    // playing one lit.
    MoveTo(kNowhere);
    Frame();
    fakeengine::ClearCalls();
    Frame();
    const List draws = SheetDraws(Screen().voiceSheet);
    EXPECT_EQ(Count(draws, " 562 408 "), variant != 0 ? 1 : 0) << "the fourth bar";
    EXPECT_EQ(Count(draws, " 386 384 98 40 "), variant != 0 ? 1 : 0) << "the fourth sample";
    EXPECT_EQ(Count(draws, " 386 466 98 40 196 370 "), 1) << "the fifth plays";
    EXPECT_EQ(Count(draws, " 386 138 98 40 0 210 "), 1) << "the first is at rest";

    // A sample that ends by itself goes back to rest.
    fakeengine::FinishSound(VoiceChannel->instance);
    Frame();
    EXPECT_EQ(Screen().playingSample, 0);
    EXPECT_EQ(VoiceChannel, nullptr);
  }
}

TEST_F(ConfigTest, TheVoicePagesButtonsCommitOrPutBackItsVolumes) {
  const struct {
    const char* name;
    POINT at;
    int buttons;
    int first;  // voiceVolume[0] after the page closes
  } ways[] = {
      {"OK", Control(kOk), kButtonLeft, 5},
      {"Cancel", Control(kCancel), kButtonLeft, 30},
      {"right button", kNowhere, kButtonRight, 30},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Fresh();
    Settings.voiceVolume[0] = 30;
    Open();
    OpenVoicePage();
    ClickAt(Sample(1));
    ClickAt(VoiceSlider(1, 570));
    ClickAt(way.at, way.buttons);
    EXPECT_EQ(State(), kVoicePageFadeOut);
    Frame();
    EXPECT_EQ(VoiceChannel, nullptr) << "the sample stops as the page closes";
    ASSERT_TRUE(RunUntil([&] { return State() == kConfigInput; }));
    EXPECT_EQ(Settings.voiceVolume[0], way.first);
    EXPECT_EQ(LayerSlots[kVoicePageSlot], nullptr);
    EXPECT_EQ(Screen().pageAlpha, 255);
    EXPECT_EQ(Screen().voicePageAlpha, 0);
    EXPECT_EQ(game->mode, kModeConfig);
  }

  // Default sets the committed copies too: Cancel after it keeps 50.
  Fresh();
  for (int32_t& v : Settings.voiceVolume) v = 20;
  Open();
  OpenVoicePage();
  ClickAt(Control(kDefault));
  for (int32_t v : Settings.voiceVolume) EXPECT_EQ(v, 50);
  ClickAt(Control(kCancel));
  ASSERT_TRUE(RunUntil([&] { return State() == kConfigInput; }));
  for (int32_t v : Settings.voiceVolume) EXPECT_EQ(v, 50);
}

}  // namespace
