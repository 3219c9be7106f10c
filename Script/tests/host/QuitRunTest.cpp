// The real program with the engine, the plug-ins and this script module,
// headless, driven by a timed input script: a close request raises the quit
// confirmation, and its yes button writes the settings and ends the program.
// The sample's story is replaced by one that ends at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "fixtures/GameRun.h"

#include "scenario/ScenarioTransform.h"

namespace fs = std::filesystem;

namespace {

// Pixels that differ between two frames inside [left, right) x [top, bottom).
int Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int left, int top,
                int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      for (int c = 0; c < 3; ++c)
        if (a[(size_t(y) * width + x) * 4 + c] != b[(size_t(y) * width + x) * 4 + c]) {
          ++count;
          break;
        }
  return count;
}

TEST(QuitConfirmation, YesWritesTheSettingsFileAndTheProgramEndsWithSuccess) {
  testsupport::TempFolder folder("script-quit-run");
  const fs::path game = gamerun::CopyGame(folder);
  // A story that ends at once, so that only the fade to the title (three
  // seconds) comes before the steps below, whatever the sample's story holds.
  fs::remove(game / "script.vek");
  fs::create_directories(game / "script");
  uint8_t end[4] = {1, 4, 0, 0};
  EncodeScenarioBytes(end, sizeof end);
  std::ofstream(game / "script" / "start.s", std::ios::binary).write(reinterpret_cast<const char*>(end), sizeof end);

  const std::string before = folder.Path("before.png");
  const std::string away = folder.Path("away.png");
  const std::string frame = folder.Path("hover.png");
  // Each step leaves the game many frames to take the input before the next
  // one looks at the result. The story begins through the title's start
  // button and ends back at the title.
  const std::string input = gamerun::FromLaunchThroughTitleStart() + std::to_string(gamerun::kStoryStartMs) +
                            " keyup control\n" +
                            gamerun::Shifted("5000 move 10 10\n"
                                             "5200 png " + before + "\n"
                                             "5300 close\n"
                                             "6300 png " + away + "\n"
                                             "6400 move 333 323\n"
                                             "7400 png " + frame + "\n"
                                             "7500 down left 333 323\n"
                                             "7800 up left 333 323\n",
                                             gamerun::kStoryStartMs);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  std::error_code error;
  EXPECT_EQ(fs::file_size(game / "save" / "config.dat", error), 73632u) << error.message();
  EXPECT_FALSE(fs::exists(game / "save" / "config.dat.tmp"));
  int width = 0, height = 0;
  const std::vector<uint8_t> plain = gamerun::ReadFrame(before, &width, &height);
  const std::vector<uint8_t> overlay = gamerun::ReadFrame(away, &width, &height);
  const std::vector<uint8_t> hover = gamerun::ReadFrame(frame, &width, &height);
  ASSERT_FALSE(plain.empty() || overlay.empty() || hover.empty()) << "three frames saved";
  ASSERT_EQ(width, 800);
  ASSERT_EQ(height, 600);
  // The overlay changed the frame, evenly about its centre. Below y 281 the
  // title's buttons are left out: the title's update draws them, and no
  // update runs while the confirmation is up.
  const int left = Differences(plain, overlay, width, 0, 0, 400, 281);
  const int right = Differences(plain, overlay, width, 400, 0, 800, 281);
  EXPECT_GT(left, 0);
  EXPECT_NEAR(left, right, (left + right) / 20 + 1) << "centred";
  // Hovering the yes button draws its pressed picture there and nowhere else.
  EXPECT_GT(Differences(overlay, hover, width, 275, 304, 391, 342), 0);
  EXPECT_EQ(Differences(overlay, hover, width, 0, 0, 800, 304), 0);
  EXPECT_EQ(Differences(overlay, hover, width, 427, 304, 543, 342), 0);
}

// The window closed while the game starts, and yes: the next run finds the
// player's settings as they were, not a block of zeros (silence, the
// slowest text, every mark gone).
TEST(QuitConfirmation, YesDuringStartUpKeepsTheSettingsFile) {
  testsupport::TempFolder folder("script-quit-start");
  const fs::path game = gamerun::CopyGame(folder);
  // A story that ends at once and changes no setting.
  fs::remove(game / "script.vek");
  fs::create_directories(game / "script");
  uint8_t end[4] = {1, 4, 0, 0};
  EncodeScenarioBytes(end, sizeof end);
  std::ofstream(game / "script" / "start.s", std::ios::binary).write(reinterpret_cast<const char*>(end), sizeof end);
  // A played settings file: volumes, speeds and marks that are not defaults.
  std::vector<uint8_t> settings(73632, 0);
  const auto put32 = [&settings](size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) settings[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(0x04, 85);  // text speed
  put32(0x08, 15);  // auto speed
  put32(0x0C, 70);  // music
  put32(0x10, 35);  // sound effects
  for (int i = 0; i < 5; ++i) put32(0x14 + 4 * i, 60 + i);
  settings[0x28] = 1;                  // stop the voice on advance
  settings[0x01F7A + 3] = 1;           // a read mark
  settings[0x000AE + 77] = 2;          // a CG
  settings[0x11F7A + 4] = 1;           // a track heard
  put32(0x11F98, 3);                   // the last save page
  fs::create_directories(game / "save");
  std::ofstream(game / "save" / "config.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(settings.data()), settings.size());

  // The close request as the first thing the window gets.
  const gamerun::Result run = gamerun::Run(folder, game, "0 close\n1000 move 333 323\n2000 click left 333 323\n");
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  std::ifstream in(game / "save" / "config.dat", std::ios::binary);
  const std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(after.size(), settings.size());
  EXPECT_TRUE(after == settings) << "the settings file changed; music volume now " << int(after[0x0C]);
}

}  // namespace
