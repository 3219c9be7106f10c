// The real program opens the backlog and the configuration screen from the
// story's window menu, headless on the virtual clock: three messages on,
// the backlog shows them with the voice icon of the spoken one; the
// configuration's sliders set text speed 75 and music 60, its voice page
// opens and closes, OK keeps the values, and the quit confirmation's yes
// writes them into "save/config.dat" in one step. The frames are kept in
// screen-frames/ of the build folder to be looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "fixtures/GameRun.h"
#include "core/Settings.h"

namespace fs = std::filesystem;

namespace {

struct Point {
  int x, y;
};
constexpr Point kInWindow{400, 300};     // off every button: a click advances the message
constexpr Point kBacklogButton{482, 580};
constexpr Point kConfigButton{405, 580};
constexpr Point kRest{200, 420};         // nothing lights up here on either screen
constexpr Point kSpokenIcon{140, 318};   // the third row's voice icon
constexpr Point kTextSpeed75{685, 298};  // (685 - 562) / 8 x 5 = 75
constexpr Point kMusic60{660, 87};       // (660 - 562) / 8 x 5 = 60
constexpr Point kVoicePage{666, 221};
constexpr Point kOk{622, 578};           // the same on both pages

std::string At(Point p) { return " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }
std::string Click(int ms, Point p) {
  return std::to_string(ms) + " move" + At(p) + std::to_string(ms + 150) + " down left" + At(p) +
         std::to_string(ms + 250) + " up left" + At(p);
}
std::string RightClick(int ms, Point p) {
  return std::to_string(ms) + " down right" + At(p) + std::to_string(ms + 100) + " up right" + At(p);
}
std::string Frame(int ms, Point p, const std::string& path) {
  return std::to_string(ms - 400) + " move" + At(p) + std::to_string(ms) + " png " + path + "\n";
}

// Text at once and short fades, so that every step is one frame's work.
void WriteStartingSettings(const fs::path& game) {
  ResetConfig();
  Settings.textSpeed = 100;
  Settings.shortFades = 1;
  ASSERT_TRUE(gamerun::WriteSettingsFile(game, &Settings, sizeof Settings));
}

struct Picture {
  std::vector<uint8_t> pixels;
  bool Bright(int x, int y) const {
    const uint8_t* p = &pixels[(size_t(y) * 800 + x) * 4];
    return p[0] + p[1] + p[2] > 360;
  }
  // Bright pixels inside [left, right) x [top, bottom).
  int BrightIn(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += Bright(x, y) ? 1 : 0;
    return n;
  }
  int DifferencesIn(const Picture& other, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        n += std::memcmp(&pixels[(size_t(y) * 800 + x) * 4], &other.pixels[(size_t(y) * 800 + x) * 4], 3) != 0;
    return n;
  }
};

Picture Read(const std::string& path) {
  int width = 0, height = 0;
  Picture picture{gamerun::ReadFrame(path, &width, &height)};
  EXPECT_FALSE(picture.pixels.empty()) << path << " was not saved";
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  if (width != 800 || height != 600) picture.pixels.assign(800 * 600 * 4, 0);
  return picture;
}

TEST(ScreensRun, BacklogAndConfigurationFromTheWindowMenuAndTheSettingsWrittenAtTheQuit) {
  testsupport::TempFolder folder("script-screens-run");
  const fs::path game = gamerun::CopyGame(folder);
  ASSERT_NO_FATAL_FAILURE(WriteStartingSettings(game));
  const fs::path frames = SCREEN_FRAMES_DIR;
  fs::create_directories(frames);
  const std::string backlog = (frames / "backlog.png").string();
  const std::string config = (frames / "config.png").string();
  const std::string configSet = (frames / "config-set.png").string();
  const std::string voicePage = (frames / "voice-page.png").string();
  for (const std::string& path : {backlog, config, configSet, voicePage}) fs::remove(path);

  const gamerun::StoryStart start = gamerun::StartStory();
  const int t = start.firstMessageMs;
  std::string input = start.steps;
  // Three messages on: the fourth is shown, the third spoken by a named speaker.
  input += Click(t, kInWindow) + Click(t + 500, kInWindow) + Click(t + 1000, kInWindow);
  input += Click(t + 1600, kBacklogButton) + Frame(t + 2600, kSpokenIcon, backlog) + RightClick(t + 2800, kRest);
  input += Click(t + 3400, kConfigButton) + Frame(t + 4400, kRest, config);
  input += Click(t + 4600, kTextSpeed75) + Click(t + 5000, kMusic60) + Frame(t + 5800, kRest, configSet);
  input += Click(t + 6000, kVoicePage) + Frame(t + 7000, kRest, voicePage) + Click(t + 7200, kOk);
  input += Click(t + 8000, kOk) + gamerun::QuitWithYesAt(t + 9000);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;

  // The settings: written whole at the quit, in one step.
  std::error_code error;
  EXPECT_EQ(fs::file_size(game / "save" / "config.dat", error), 73632u) << error.message();
  EXPECT_FALSE(fs::exists(game / "save" / "config.dat.tmp"));
  const std::vector<uint8_t> block = testsupport::ReadWholeFile((game / "save" / "config.dat").string());
  ASSERT_EQ(block.size(), 73632u);
  EXPECT_EQ(block[0x04], 75) << "text speed";
  EXPECT_EQ(block[0x0C], 60) << "music volume";
  EXPECT_EQ(block[0x08], 50) << "auto speed, untouched";

  // The backlog: the spoken row's icon, lit under the pointer; none on the
  // rows before it.
  const Picture log = Read(backlog);
  EXPECT_GT(log.BrightIn(128, 306, 156, 330), 40);
  EXPECT_EQ(log.BrightIn(128, 156, 156, 180), 0);
  EXPECT_GT(log.BrightIn(56, 42, 400, 70), 20) << "the first message's text";

  // The configuration: the text-speed bar shrinks from 100 (168 wide) to 75
  // (128 wide), the music's grows from 30 (56 wide) to 60 (104 wide).
  const Picture before = Read(config);
  const Picture after = Read(configSet);
  EXPECT_EQ(after.DifferencesIn(before, 562, 292, 690, 304), 0);
  EXPECT_GT(after.DifferencesIn(before, 690, 292, 730, 304), 100);
  EXPECT_GT(after.DifferencesIn(before, 618, 81, 666, 94), 100);
  EXPECT_EQ(after.DifferencesIn(before, 666, 81, 730, 94), 0);

  // The voice page over it: its sample buttons where the configuration has none.
  const Picture voices = Read(voicePage);
  EXPECT_GT(voices.DifferencesIn(after, 386, 138, 484, 178), 500);
  EXPECT_GT(voices.BrightIn(386, 138, 484, 178), 50);
}

}  // namespace
