// The real program loads quick saves made in a message, on the topic
// board, on the map and on the chat screen, headless on the virtual clock.
// Each story is small: a scene, a first message, then the state to save in.
// The first run passes the first message, saves there and quits; a second
// run loads at the first message, and the frame is the one saved from, bit
// for bit but for the waiting dots that move with the clock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "fixtures/GameRun.h"
#include "fixtures/ScenarioScript.h"
#include "core/Settings.h"

namespace fs = std::filesystem;

namespace {

using scenetest::ScenarioScript;

struct Point {
  int x, y;
};
constexpr Point kQuickSaveButton{157, 580};
constexpr Point kQuickLoadButton{229, 580};
constexpr Point kYes{333, 323};
constexpr Point kRest{20, 300};  // on the scene, off every button, topic and destination

std::string At(int ms, const char* step, Point p) {
  return std::to_string(ms) + " " + step + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}
// A hand's click: the pointer, then a press and a release some frames apart.
std::string Click(int ms, Point p) {
  return At(ms, "move", p) + At(ms + 150, "down left", p) + At(ms + 250, "up left", p);
}
std::string Frame(int ms, const std::string& path) {
  return At(ms - 500, "move", kRest) + std::to_string(ms) + " png " + path + "\n";
}

const std::string kHello = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8";  // the first message
const std::string kSaved = "\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1";  // a message saved in
const std::string kAfter = "\x82\xB3\x82\xB5\x82\xB7\x82\xB9\x82\xBB";  // the message after the state

struct Case {
  const char* name;
  std::function<void(ScenarioScript&)> state;  // after the first message: the state saved in
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"Message", [](ScenarioScript& s) { s.Named(0, 0, kSaved); }},
    {"Topics", [](ScenarioScript& s) { s.Op(115).Op(114, 0, 1); }},
    {"Map", [](ScenarioScript& s) {
       s.Op(4, 110, 0, {20}).Op(4, 120, 0, {60}).Op(4, 130, 0, {5});
       s.Op(24, 0, 0, {0x02010100, 0x00000003});  // destinations 1-3 with characters 1, 2, 3
     }},
    {"Chat", [](ScenarioScript& s) {
       s.Op(74, 0, 1).Named(0, 0, "\x81\x94\x82\xE4\x82\xA2").Named(0, 0, kSaved);
     }},
};

// The settings the runs start from: text at once, no voices, short fades.
void WriteSettings(const fs::path& game) {
  ResetConfig();
  Settings.textSpeed = 100;
  Settings.voiceOff = 1;
  Settings.shortFades = 1;
  gamerun::WriteSettingsFile(game, &Settings, sizeof Settings);
}

void WriteStory(const fs::path& game, const Case& c) {
  ScenarioScript s;
  s.Named(16, 0, "bg01a.png").Op(64, 1).Op(20, 0, 0, {300});  // a scene with the message window
  s.Named(0, 0, kHello);
  c.state(s);
  s.Named(0, 0, kAfter);  // what a load that did not resume in the state would show at once
  s.Op(1);
  fs::remove(game / "script.vek");
  fs::create_directories(game / "script");
  const std::vector<uint8_t> bytes = s.Stored();
  std::ofstream(game / "script" / "start.s", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The steps of `story` from the story's start, through the title's start
// button with Control up (the second run's messages were read in the first).
void RunGame(const testsupport::TempFolder& folder, const fs::path& game, const std::string& story) {
  const std::string input =
      gamerun::FromLaunchThroughTitleStartUnheld() + gamerun::Shifted(story, gamerun::kUnheldStoryStartMs);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;
}

std::vector<uint8_t> Pixels(const std::string& path) {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels = gamerun::ReadFrame(path, &width, &height);
  EXPECT_FALSE(pixels.empty()) << path << " was not saved";
  return pixels;
}

// The waiting dots of the topic board and the map move with the clock.
struct Box {
  int left, top, right, bottom;
};
constexpr Box kMovingDots{185, 520, 260, 550};
// So does the chat screen's click-wait mark.
constexpr Box kChatWaitMark{735, 545, 795, 595};

// Pixels that differ between two 800 x 600 frames, but for the moving marks.
size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t count = 0;
  for (size_t i = 0; i + 4 <= a.size() && i + 4 <= b.size(); i += 4) {
    const int x = int(i / 4 % 800), y = int(i / 4 / 800);
    const auto inside = [x, y](const Box& box) {
      return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
    };
    count += !inside(kMovingDots) && !inside(kChatWaitMark) && std::memcmp(&a[i], &b[i], 4) != 0;
  }
  return count;
}

class LoadRun : public ::testing::TestWithParam<Case> {};

TEST_P(LoadRun, AQuickSaveLoadsInANewRunAsItWasSaved) {
  testsupport::TempFolder folder("script-load-run");
  const fs::path game = gamerun::CopyGame(folder);
  WriteSettings(game);
  WriteStory(game, GetParam());
  const std::string first = folder.Path("first.png");
  const std::string saved = folder.Path("saved.png");
  const std::string loaded = folder.Path("loaded.png");

  // The first run: past the first message, a quick save, the state's frame
  // once back (the quick-load button lit now that there is a quick save).
  std::string input = Frame(1400, first) + Click(1500, kRest) + Click(3500, kQuickSaveButton) +
                      Click(4100, kYes) + Frame(6000, saved) + gamerun::QuitWithYesAt(6500);
  ASSERT_NO_FATAL_FAILURE(RunGame(folder, game, input));
  ASSERT_TRUE(fs::exists(game / "save" / "q_savedata.dat"));
  const std::vector<uint8_t> savedFrame = Pixels(saved);
  ASSERT_GT(Differences(Pixels(first), savedFrame), 0u) << "the state differs from the first message";

  // The second run: a quick load at the first message brings the state back.
  input = Click(1500, kQuickLoadButton) + Click(2100, kYes) + Frame(4500, loaded) + gamerun::QuitWithYesAt(5000);
  ASSERT_NO_FATAL_FAILURE(RunGame(folder, game, input));
  const std::vector<uint8_t> loadedFrame = Pixels(loaded);
  ASSERT_EQ(loadedFrame.size(), savedFrame.size());
  EXPECT_EQ(Differences(savedFrame, loadedFrame), 0u) << "the loaded frame is not the one saved from";
}

INSTANTIATE_TEST_SUITE_P(States, LoadRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
