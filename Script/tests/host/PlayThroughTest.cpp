// The whole game played through once by the real program, headless on the
// virtual clock, from one input script, as a player would:
//  - the maker's logo, the caution notice and the title; a new game, whose
//    opening movie the right button passes;
//  - the story's first messages, the backlog, the first choice; the quick
//    save and the quick load, a save in the save screen's first slot, and
//    the exit menu back to the title;
//  - that save loaded from the title, then the rest of the story, skipped
//    with Control through its choices, topics and maps and clicked through
//    its chat and evening to its end: the gallery pictures it shows, the
//    scenes it unlocks for the replay, its route's flag, and the credits,
//    left to roll to their end;
//  - back at the title, the extras: the gallery with its wide picture
//    scrolled by the wheel, the music room playing a track, the replay of
//    the first route's scene with its exit menu and its credits passed;
//  - the configuration; then a new game, ended from the exit menu.
// The settings file the run leaves holds what it did: the flag, the replay
// unlocks, the gallery marks, the read marks and the music heard. A frame of
// every screen is kept (PLAY_THROUGH_FRAMES_DIR) and compared by its hash
// with the one recorded when it was last looked at. Every mode change is
// on the debugger output: the run must go through every mode of the mode
// table but the unused 19.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <testsupport/ChildProcess.h>
#include <testsupport/TempFolder.h>

#include "core/ModeNumbers.h"
#include "core/Settings.h"
#include "fixtures/GameRun.h"
#include "scenario/SoundChannel.h"
#include "scene/CgTable.h"

namespace fs = std::filesystem;

namespace {

struct Point {
  int x, y;
};

// The title's buttons.
constexpr Point kTitleStart{665, 294};
constexpr Point kTitleLoad{637, 339};
constexpr Point kTitleConfig{609, 384};
// The window menu's buttons.
constexpr Point kQuickSaveButton{157, 580};
constexpr Point kQuickLoadButton{229, 580};
constexpr Point kSaveButton{292, 580};
constexpr Point kLoadButton{346, 580};
constexpr Point kBacklogButton{482, 580};
constexpr Point kExitButton{550, 580};
// The exit menu's buttons: to the title, the end of the program, and its
// confirmation's yes.
constexpr Point kExitToTitle{469, 239};
constexpr Point kExitQuit{467, 323};
constexpr Point kExitYes{353, 318};
constexpr Point kExitClose{598, 434};
constexpr Point kExitToReplayList{456, 239};
// The extras: the title's button, the gallery's wide picture (its third
// entry), the tabs of the music room and the scene replay, the way back;
// the music room's sixth track ("bgm05"), the replay's first scene.
constexpr Point kTitleExtras{581, 429};
constexpr Point kGalleryWide{710, 177};
constexpr Point kMusicTab{474, 579};
constexpr Point kReplayTab{636, 579};
constexpr Point kExtrasBack{763, 569};
constexpr Point kTrackBgm05{233, 273};
constexpr Point kReplayScene1{710, 67};
constexpr Point kReplayRoute2{185, 495};
// Every screen's yes button, the save and load screens' first slot.
constexpr Point kYes{333, 323};
constexpr Point kFirstSlot{710, 67};
// In the message window, off its buttons: a click advances the message.
constexpr Point kInWindow{400, 300};
// Off every button of every screen the run passes: nothing lights up here.
constexpr Point kRest{400, 120};
// On the save and load screens, off their slots: the time of a save (the
// real one) is shown only for the slot under the pointer.
constexpr Point kScreenRest{200, 110};
// The backlog's third row: its voice icon.
constexpr Point kSpokenIcon{140, 318};
// The choices, topics and map destinations the run picks.
constexpr Point kRoof{140, 250};
constexpr Point kRightWay{660, 250};
constexpr Point kStraightOn{400, 336};
constexpr Point kTopic3{367, 206};
constexpr Point kTopic5{636, 206};
constexpr Point kMap1Destination1{146, 447};
constexpr Point kMap2Destination3{285, 194};
// The configuration: the text-speed slider at 75, and OK.
constexpr Point kTextSpeed75{685, 298};
constexpr Point kConfigOk{622, 578};

// The input script, built step by step in time order.
class Steps {
 public:
  explicit Steps(const std::string& framesDir) : framesDir_(framesDir) {}

  void Add(int ms, const std::string& step) { text_ += std::to_string(ms) + " " + step + "\n"; }
  void Move(int ms, Point p) { Add(ms, "move" + At(p)); }
  // The pointer first, then a press and a release, each a good many frames apart.
  void Click(int ms, Point p) {
    Move(ms, p);
    Add(ms + 150, "down left" + At(p));
    Add(ms + 250, "up left" + At(p));
  }
  void RightClick(int ms) {
    Add(ms, "down right" + At(kRest));
    Add(ms + 100, "up right" + At(kRest));
  }
  // The frame at `ms`, the pointer resting at `p` from a little before.
  void Frame(int ms, const std::string& name, Point p) {
    Move(ms - 400, p);
    const std::string path = Path(name);
    fs::remove(path);
    Add(ms, "png " + path);
  }
  std::string Path(const std::string& name) const { return (fs::path(framesDir_) / (name + ".png")).string(); }
  const std::string& text() const { return text_; }

 private:
  static std::string At(Point p) { return " " + std::to_string(p.x) + " " + std::to_string(p.y); }
  std::string framesDir_;
  std::string text_;
};

// The frames kept, by name, with the hash of their 800 x 600 RGBA pixels
// recorded when they were last looked at.
struct ExpectedFrame {
  const char* name;
  uint64_t hash;
};
const ExpectedFrame kFrames[] = {
    {"logo", 0xf57e0e5b12d06394ull},
    {"caution", 0x885ee81e880375e4ull},
    {"title", 0xd551e72d3039836dull},
    {"first-message", 0xc768e4db2173d19full},
    {"backlog", 0x42a27eba983ce5adull},
    {"first-choice", 0x0f46d6a0030ff739ull},
    {"quick-save", 0x3dae39fc23825889ull},
    {"quick-load", 0xe164cf7bd8c7c805ull},
    {"save-screen", 0x261babe445b65be7ull},
    {"save-asked", 0x646d4cf1e7d504b3ull},
    {"saved", 0xe9db78f9c66fdc80ull},
    {"exit-menu", 0x54bd83270197d0e1ull},
    {"exit-menu-asks", 0x819a2158bbabe326ull},
    {"load-screen", 0x876758f18af7b73dull},
    {"loaded", 0x8f2da9fd0e99ef43ull},
    {"topics", 0xa39fd9ece5ebb53cull},
    {"map", 0xb06c88bf2a7857b6ull},
    {"credits", 0xd371e9cf6f42f429ull},
    {"title-with-extras", 0xbbfd1cea4f805bbdull},
    {"gallery", 0x30691d5892e69967ull},
    {"gallery-wide-picture", 0x9a34f83f96d5351bull},
    {"gallery-wide-picture-scrolled", 0xdcf6b3aca45e4b81ull},
    {"music-room", 0x4362d53a97fd3b19ull},
    {"music-room-playing", 0x11ec7ce679fba33aull},
    {"scene-replay", 0x494dc157e6c0991dull},
    {"replayed-scene", 0x07c832a74932a901ull},
    {"replay-exit-menu", 0xaffd96b381235d13ull},
    {"replay-credits", 0xe7459bac1d717372ull},
    {"scene-replay-after-route-2", 0x734c2e0998dc94f7ull},
    {"scene-replay-again", 0x734c2e0998dc94f7ull},
    {"configuration", 0x3f675aba2ebd4aa0ull},
    {"configuration-set", 0x2e1d560f9b694f65ull},
    {"exit-menu-asks-to-quit", 0x12a9b9915aacc031ull},
    {"closing", 0xa3ae8ddd1313c59eull},
};
// The opening movie's frame: its pictures reach the movie layer from the
// decoder's threads, which run in real time, so it is not compared by hash.
constexpr const char* kMovieFrame = "opening-movie";

// The title is back after the story's credits (152 s from 104.9 s) and
// its fade.
constexpr int kTitleAfterCreditsMs = 262000;

// The settings the run starts from: text at once and skip passing unread
// messages, so that a held Control runs through the story; the rest as on
// a first run.
void WriteStartingSettings(const fs::path& game) {
  ResetConfig();
  Settings.textSpeed = 100;
  Settings.skipUnread = 1;
  ASSERT_TRUE(gamerun::WriteSettingsFile(game, &Settings, sizeof Settings));
}

// The whole play-through's input. Times are those of the virtual clock.
std::string PlayThroughInput(Steps& s) {
  // The logo fades in over 3 s and holds 3 s, the caution notice the same,
  // then 3 s of transition into the title (15 s).
  s.Frame(5000, "logo", kRest);
  s.Frame(10500, "caution", kRest);
  s.Frame(16500, "title", kTitleStart);
  // A new game: the press and the title's fade take 3 s, then the opening
  // movie plays until the right button passes it.
  s.Click(16800, kTitleStart);
  s.Frame(22000, kMovieFrame, kRest);
  s.RightClick(23500);
  // The first message is waiting by 25.1 s: three clicks on, the backlog
  // shows the four messages (the third spoken), and the right button leaves.
  s.Frame(26000, "first-message", kInWindow);
  s.Click(26200, kInWindow);
  s.Click(27000, kInWindow);
  s.Click(28000, kInWindow);
  s.Click(29000, kBacklogButton);
  s.Frame(30500, "backlog", kSpokenIcon);
  s.RightClick(31000);
  // A held Control runs through the scenes, messages and effects to the
  // first choice (42.7 s); the roof is taken.
  s.Add(39000, "keydown control");
  s.Add(43500, "keyup control");
  s.Frame(43800, "first-choice", kRoof);
  s.Click(44000, kRoof);
  // At the next message: the quick save, the quick load, then a save in the
  // save screen's first slot; the right button leaves the screen.
  s.Click(46500, kQuickSaveButton);
  s.Frame(47500, "quick-save", kRest);
  s.Click(47700, kYes);
  s.Click(49500, kQuickLoadButton);
  s.Frame(50500, "quick-load", kRest);
  s.Click(50700, kYes);
  s.Click(54000, kSaveButton);
  s.Frame(55500, "save-screen", kFirstSlot);
  s.Click(55700, kFirstSlot);
  s.Frame(56800, "save-asked", kYes);
  s.Click(57000, kYes);
  s.Frame(58500, "saved", kScreenRest);
  s.RightClick(59000);
  // The exit menu: back to the title, yes.
  int t = 61000;
  s.Click(t, kExitButton);
  s.Frame(t + 1500, "exit-menu", kExitToTitle);
  s.Click(t + 1700, kExitToTitle);
  s.Frame(t + 3200, "exit-menu-asks", kExitYes);
  s.Click(t + 3400, kExitYes);
  // The title's load button, the save in the first slot, yes.
  t += 5500;
  s.Click(t, kTitleLoad);
  s.Frame(t + 2500, "load-screen", kScreenRest);
  s.Click(t + 2700, kFirstSlot);
  s.Click(t + 3400, kYes);
  s.Frame(t + 6000, "loaded", kRest);
  // The rest of the story, times from `t`: Control held runs through it,
  // stopping at each choice (0.6 s and 1.5 s on), topic board (2.4 s, 3.9 s
  // and 4.9 s) and map (6.0 s and 7.3 s) until a pick, and on through the
  // mail, the message image and the evening's eye-catch.
  t += 7000;
  s.Add(t, "keydown control");
  s.Click(t + 1200, kRightWay);
  s.Click(t + 2200, kStraightOn);
  s.Frame(t + 3500, "topics", kTopic3);
  s.Click(t + 3700, kTopic3);
  s.Click(t + 4700, kTopic5);
  s.Click(t + 5700, kTopic3);
  s.Click(t + 7000, kMap1Destination1);
  s.Frame(t + 8300, "map", kMap2Destination3);
  s.Click(t + 8500, kMap2Destination3);
  s.Add(t + 9000, "keyup control");
  // The chat's six posts and the evening's two messages are clicked on;
  // then the story's last pictures, and the first route's credits roll to
  // their end (from 104.9 s) and the story fades to the title.
  for (int i = 0; i < 9; ++i) s.Click(t + 16500 + 1500 * i, kInWindow);
  s.Frame(t + 40000, "credits", kRest);
  // Back at the title once the credits are over, its extras open the
  // gallery: the wide picture is looked at and scrolled with the wheel.
  t = kTitleAfterCreditsMs;
  s.Frame(t, "title-with-extras", kTitleExtras);
  s.Click(t + 200, kTitleExtras);
  s.Frame(t + 3500, "gallery", kGalleryWide);
  s.Click(t + 3700, kGalleryWide);
  s.Frame(t + 5000, "gallery-wide-picture", kGalleryWide);
  s.Add(t + 5200, "wheel 120 710 177");
  s.Frame(t + 6000, "gallery-wide-picture-scrolled", kGalleryWide);
  s.RightClick(t + 6200);
  // The music room: a track the story played, chosen and playing.
  t += 8000;
  s.Click(t, kMusicTab);
  s.Frame(t + 1500, "music-room", kRest);
  s.Click(t + 1700, kTrackBgm05);
  s.Frame(t + 2500, "music-room-playing", kTrackBgm05);
  // The scene replay: route 1's first scene, its exit menu closed again,
  // its credits passed with Control, and the end back at the list.
  t += 3000;
  s.Click(t, kReplayTab);
  s.Frame(t + 1500, "scene-replay", kReplayScene1);
  s.Click(t + 1700, kReplayScene1);
  s.Frame(t + 4000, "replayed-scene", kInWindow);
  s.Click(t + 4200, kExitButton);
  s.Frame(t + 5700, "replay-exit-menu", kExitToReplayList);
  s.Click(t + 5900, kExitClose);
  s.Click(t + 8000, kInWindow);
  s.Click(t + 9000, kInWindow);
  s.Frame(t + 10000, "replay-credits", kRest);
  s.Add(t + 10200, "keydown control");
  s.Add(t + 10400, "keyup control");
  s.Frame(t + 13000, "scene-replay-again", kRest);
  // The second route's first scene: one message, and back at the list
  // (which opens again on the first route).
  s.Click(t + 13200, kReplayRoute2);
  s.Click(t + 14000, kReplayScene1);
  s.Click(t + 17000, kInWindow);
  s.Frame(t + 19500, "scene-replay-after-route-2", kRest);
  s.Click(t + 19700, kExtrasBack);
  // The configuration from the title: text speed 75, then OK.
  t += 23000;
  s.Click(t, kTitleConfig);
  s.Frame(t + 2500, "configuration", kRest);
  s.Click(t + 2800, kTextSpeed75);
  s.Frame(t + 3600, "configuration-set", kRest);
  s.Click(t + 3800, kConfigOk);
  // A new game, the right button passing the movie; at the first message,
  // the exit menu's end of the program, yes: the screen goes black with a
  // farewell and the program ends.
  t += 7000;
  s.Click(t, kTitleStart);
  s.RightClick(t + 4000);
  s.Click(t + 6000, kExitButton);
  s.Click(t + 7700, kExitQuit);
  s.Frame(t + 9200, "exit-menu-asks-to-quit", kExitYes);
  s.Click(t + 9400, kExitYes);
  s.Frame(t + 10400, "closing", kExitYes);
  return s.text();
}

// The modes the debugger output says the game entered.
std::set<int> ModesReached(const std::string& output) {
  std::set<int> modes;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    int mode = -1;
    unsigned ms = 0;
    const size_t at = line.find("Script: mode ");
    if (at != std::string::npos && std::sscanf(line.c_str() + at, "Script: mode %d at %u ms", &mode, &ms) == 2)
      modes.insert(mode);
  }
  return modes;
}

// Every mode of the mode table but the unused 19 was entered; each one
// missed is named.
void CheckEveryModeReached(const std::string& output) {
  const std::set<int> reached = ModesReached(output);
  std::string missed;
  for (int mode = 0; mode <= kLastMode; ++mode)
    if (mode != 19 && reached.count(mode) == 0) missed += " " + std::to_string(mode);
  EXPECT_EQ(missed, "") << "modes never entered:" << missed;
}

// What the settings file says the run did.
void CheckTheSettingsFile(const fs::path& game) {
  const std::vector<uint8_t> saved = testsupport::ReadWholeFile((game / "save" / "config.dat").string());
  ASSERT_EQ(saved.size(), sizeof(SettingsBlock));
  SettingsBlock block;
  std::memcpy(&block, saved.data(), sizeof block);
  EXPECT_EQ(block.textSpeed, 75) << "set in the configuration";
  EXPECT_EQ(block.flags[0], 1) << "the first route seen through";
  for (int route = 0; route < 4; ++route) EXPECT_EQ(block.replayUnlocked[route][0], 1) << "route " << route + 1;
  // The gallery pictures the story shows: five backgrounds (one panned, one
  // wider and one taller than the frame) and a sprite.
  const struct {
    const char* name;
    uint8_t mark;
  } pictures[] = {{"ev01a.png", 1}, {"ev01b.png", 1}, {"ev02a.png", 1},
                  {"ev03a.png", 1}, {"ev04a.png", 1}, {"ch03a.png", 2}};
  for (const auto& p : pictures) {
    const CgEntry* entry = FindCgEntry(p.name);
    ASSERT_NE(entry, nullptr) << p.name;
    EXPECT_EQ(block.cgUnlocked[entry->category][entry->entry][entry->variant], p.mark) << p.name;
  }
  // The messages of the way the run took, and those of the ways it did not.
  // The replayed scenes' messages are read too.
  for (int number : {1, 2, 3, 4, 20, 27, 40, 47, 60, 67, 80, 81, 83, 85, 86, 88, 89, 90, 92, 93, 96, 11, 13, 100, 101,
                     110})
    EXPECT_EQ(block.readMarks[number], 1) << "message " << number;
  for (int number : {10, 12, 82, 84, 87, 91, 120, 130}) EXPECT_EQ(block.readMarks[number], 0) << "message " << number;
  // The music heard: the title's, the opening movie's and the story's.
  std::set<std::string> heard;
  for (int i = 0; i < kMusicTrackCount; ++i)
    if (block.musicHeard[i] != 0) heard.insert(MusicTrackTable[i]);
  EXPECT_EQ(heard, (std::set<std::string>{"bgm01", "bgm05", "bgm12", "bgm24"}));
}

// Each kept frame is the one looked at; the movie's covers the title.
void CheckTheFrames(const Steps& steps) {
  for (const ExpectedFrame& f : kFrames) {
    SCOPED_TRACE(f.name);
    if (!gamerun::ExpectFrame(steps.Path(f.name), f.hash, "the frame")) return;
  }
  // The movie covers the whole frame: its black layer, or its pictures.
  int width = 0, height = 0;
  const std::vector<uint8_t> movie = gamerun::ReadFrame(steps.Path(kMovieFrame), &width, &height);
  ASSERT_EQ(movie.size(), 800u * 600u * 4u);
  const std::vector<uint8_t> title = gamerun::ReadFrame(steps.Path("title"), &width, &height);
  ASSERT_EQ(title.size(), movie.size());
  size_t same = 0;
  for (size_t i = 0; i < movie.size(); i += 4) same += std::memcmp(&movie[i], &title[i], 3) == 0;
  EXPECT_LT(same, movie.size() / 4 / 100) << "the title shows through the movie";
}

// One run of the whole game serves every check: it is the slowest test.
TEST(PlayThrough, TheWholeGameFromTheLogoToTheQuit) {
  testsupport::TempFolder folder("script-play-through");
  const fs::path game = gamerun::CopyGame(folder);
  ASSERT_NO_FATAL_FAILURE(WriteStartingSettings(game));
  fs::create_directories(PLAY_THROUGH_FRAMES_DIR);
  Steps steps(PLAY_THROUGH_FRAMES_DIR);
  const std::string input = PlayThroughInput(steps);
  const gamerun::Result run = gamerun::Run(folder, game, input, 280000, true);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;
  {
    SCOPED_TRACE("the modes");
    CheckEveryModeReached(run.output);
  }
  {
    SCOPED_TRACE("the settings file");
    CheckTheSettingsFile(game);
  }
  {
    SCOPED_TRACE("the frames");
    CheckTheFrames(steps);
  }
}

}  // namespace
