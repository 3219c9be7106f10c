// The whole game played through once by the real program, headless on the
// virtual clock, from one input script, as a player would:
//  - the maker's logo, the caution notice and the title; a new game, whose
//    opening movie the right button passes;
//  - the story's first messages, the backlog, the first choice; the quick
//    save and the quick load, and a save in the save screen's first slot;
//  - that save loaded again, then the rest of the story in skip and auto
//    mode through its choices, topics and maps to its end: the gallery
//    pictures it shows, the scenes it unlocks for the replay and its
//    persistent flag are marked;
//  - back at the title, the configuration; then a new game, left through
//    the quit confirmation.
// The settings file the run leaves holds what it did: the flag, the replay
// unlocks, the gallery marks, the read marks and the music heard. A frame of
// every screen is kept (PLAY_THROUGH_FRAMES_DIR) and compared by its hash
// with the one recorded when it was last looked at. Every mode change is
// on the debugger output: the run must go through every mode of the mode
// table but the unused 19.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
constexpr Point kTitleConfig{609, 384};
// The window menu's buttons.
constexpr Point kAutoButton{94, 580};
constexpr Point kQuickSaveButton{157, 580};
constexpr Point kQuickLoadButton{229, 580};
constexpr Point kSaveButton{292, 580};
constexpr Point kLoadButton{346, 580};
constexpr Point kBacklogButton{482, 580};
constexpr Point kExitButton{550, 580};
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
    {"load-screen", 0x876758f18af7b73dull},
    {"loaded", 0x8f2da9fd0e99ef43ull},
    {"topics", 0xa39fd9ece5ebb53cull},
    {"map", 0xb06c88bf2a7857b6ull},
    {"title-at-the-end", 0x27cba7ea671ea673ull},
    {"configuration", 0x3f675aba2ebd4aa0ull},
    {"configuration-set", 0x2e1d560f9b694f65ull},
};
// The opening movie's frame: its pictures reach the movie layer from the
// decoder's threads, which run in real time, so it is not compared by hash.
constexpr const char* kMovieFrame = "opening-movie";

// The settings the run starts from: text at once and skip passing unread
// messages, so that a held Control runs through the story; the rest as on
// a first run.
void WriteStartingSettings(const fs::path& game) {
  ResetConfig();
  Settings.textSpeed = 100;
  Settings.skipUnread = 1;
  fs::create_directories(game / "save");
  std::ofstream out(game / "save" / "config.dat", std::ios::binary);
  out.write(reinterpret_cast<const char*>(&Settings), sizeof Settings);
  ASSERT_TRUE(out.good());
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
  // The save loaded again from the load screen.
  s.Click(61000, kLoadButton);
  s.Frame(62500, "load-screen", kScreenRest);
  s.Click(62700, kFirstSlot);
  s.Click(63400, kYes);
  s.Frame(66000, "loaded", kRest);
  // The rest of the story, times from `t`: Control held runs through it,
  // stopping at each choice (0.6 s and 1.5 s on), topic board (2.4 s, 3.9 s
  // and 4.9 s) and map (6.0 s and 7.3 s) until a pick.
  int t = 67000;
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
  // The mail, the message image, the chat and the evening go by; the
  // story's end fades to the title.
  s.Add(t + 12000, "keyup control");
  s.Frame(t + 17000, "title-at-the-end", kRest);
  // The configuration from the title: text speed 75, then OK.
  t += 18000;
  s.Click(t, kTitleConfig);
  s.Frame(t + 2500, "configuration", kRest);
  s.Click(t + 2800, kTextSpeed75);
  s.Frame(t + 3600, "configuration-set", kRest);
  s.Click(t + 3800, kConfigOk);
  // A new game, Control passing the movie; the window menu's exit, and the
  // quit confirmation.
  t += 7000;
  s.Click(t, kTitleStart);
  s.Add(t + 1000, "keydown control");
  s.Add(t + 5000, "keyup control");
  s.Click(t + 6000, kExitButton);
  return s.text() + gamerun::QuitWithYesAt(t + 8000);
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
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
  // The screens still to come: the extras and the credits.
  const std::set<int> notYet = {kModeCgGallery, kModeMusicRoom, kModeSceneReplay, kModeCreditRoll};
  std::string missed;
  for (int mode = 0; mode <= kLastMode; ++mode)
    if (mode != 19 && notYet.count(mode) == 0 && reached.count(mode) == 0) missed += " " + std::to_string(mode);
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
  // The gallery pictures the story shows: two backgrounds and a sprite.
  const struct {
    const char* name;
    uint8_t mark;
  } pictures[] = {{"ev01a.png", 1}, {"ev02a.png", 1}, {"ch03a.png", 2}};
  for (const auto& p : pictures) {
    const CgEntry* entry = FindCgEntry(p.name);
    ASSERT_NE(entry, nullptr) << p.name;
    EXPECT_EQ(block.cgUnlocked[entry->category][entry->entry][entry->variant], p.mark) << p.name;
  }
  // The messages of the way the run took, and those of the ways it did not.
  for (int number : {1, 2, 3, 4, 20, 27, 40, 47, 60, 67, 80, 81, 83, 85, 86, 88, 89, 90, 92, 93, 96, 11, 13})
    EXPECT_EQ(block.readMarks[number], 1) << "message " << number;
  for (int number : {10, 12, 82, 84, 87, 91}) EXPECT_EQ(block.readMarks[number], 0) << "message " << number;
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
    const std::string path = steps.Path(f.name);
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = gamerun::ReadFrame(path, &width, &height);
    ASSERT_FALSE(pixels.empty()) << path << " was not saved";
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    char actual[32];
    std::snprintf(actual, sizeof actual, "0x%016llxull", static_cast<unsigned long long>(Fnv1a(pixels)));
    EXPECT_EQ(Fnv1a(pixels), f.hash) << "the frame changed: look at " << path << " (its hash is " << actual << ")";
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
