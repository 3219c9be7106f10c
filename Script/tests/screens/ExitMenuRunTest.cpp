// The real program ends from the story's exit menu, headless on the virtual
// clock: the window menu's EXIT opens the menu, its quit button the
// confirmation, and Yes blacks the frame out and ends the program by
// itself (no close request), the settings file written whole. The frames
// are kept in exit-frames/ of the build folder to be looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "fixtures/GameRun.h"

namespace fs = std::filesystem;

namespace {

struct Point {
  int x, y;
};
constexpr Point kExitButton{550, 580};  // the message window's EXIT
constexpr Point kQuitButton{467, 323};  // the menu's second button
constexpr Point kYes{353, 318};
constexpr Point kRest{100, 100};

std::string At(Point p) { return " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }
std::string Click(int ms, Point p) {
  return std::to_string(ms) + " move" + At(p) + std::to_string(ms + 150) + " down left" + At(p) +
         std::to_string(ms + 250) + " up left" + At(p);
}
std::string Frame(int ms, Point p, const std::string& path) {
  return std::to_string(ms - 300) + " move" + At(p) + std::to_string(ms) + " png " + path + "\n";
}

struct Picture {
  std::vector<uint8_t> pixels;
  // Lit-button orange: strong red, middling green, little blue.
  int OrangeIn(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const uint8_t* p = &pixels[(size_t(y) * 800 + x) * 4];
        n += (p[0] > 200 && p[1] > 130 && p[1] < 210 && p[2] < 120) ? 1 : 0;
      }
    return n;
  }
  // Under the menu's panel the story's light sky is hidden by the base.
  bool DarkAt(int x, int y) const {
    const uint8_t* p = &pixels[(size_t(y) * 800 + x) * 4];
    return p[0] + p[1] + p[2] < 150;
  }
  int64_t Brightness() const {
    int64_t sum = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
    return sum;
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

TEST(ExitMenuRun, YesOnQuitEndsTheProgramAfterTheBlackFadeWithTheSettingsWritten) {
  testsupport::TempFolder folder("script-exit-run");
  const fs::path game = gamerun::CopyGame(folder);
  const fs::path frames = EXIT_FRAMES_DIR;
  fs::create_directories(frames);
  const std::string menu = (frames / "exit-menu.png").string();
  const std::string confirm = (frames / "exit-confirm.png").string();
  const std::string closing = (frames / "exit-closing.png").string();
  for (const std::string& path : {menu, confirm, closing}) fs::remove(path);

  const gamerun::StoryStart start = gamerun::StartStory();
  const int t = start.firstMessageMs;
  std::string input = start.steps;
  input += Click(t, kExitButton) + Frame(t + 1800, kQuitButton, menu);
  input += Click(t + 2000, kQuitButton) + Frame(t + 3600, kYes, confirm);
  input += Click(t + 3800, kYes) + Frame(t + 5050, kRest, closing);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;

  std::error_code error;
  EXPECT_EQ(fs::file_size(game / "save" / "config.dat", error), 73632u) << error.message();
  EXPECT_FALSE(fs::exists(game / "save" / "config.dat.tmp"));

  // The menu with its quit button lit, then the confirmation with Yes lit.
  const Picture menuFrame = Read(menu);
  EXPECT_GT(menuFrame.OrangeIn(327, 301, 608, 345), 3000);
  EXPECT_EQ(menuFrame.OrangeIn(311, 217, 627, 261), 0);
  EXPECT_TRUE(menuFrame.DarkAt(700, 60)) << "the menu's base is shown";
  const Picture confirmFrame = Read(confirm);
  EXPECT_GT(confirmFrame.OrangeIn(271, 286, 435, 351), 3000);
  EXPECT_EQ(confirmFrame.OrangeIn(514, 287, 634, 353), 0);
  EXPECT_TRUE(confirmFrame.DarkAt(700, 60)) << "the confirmation's base is shown";
  // Halfway through the black fade the frame is darker than before it.
  const Picture closingFrame = Read(closing);
  EXPECT_LT(closingFrame.Brightness() * 4, confirmFrame.Brightness() * 3);
  EXPECT_GT(closingFrame.Brightness(), 0);
}

}  // namespace
