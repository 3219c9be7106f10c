// The real program's CG gallery, headless on the virtual clock, from the
// title's extras button with the extras unlocked and some event pictures
// seen: the grid with the seen entries' thumbnails, the seaside wider than
// the frame shown and scrolled sideways with the wheel, the cherry tree
// taller than the frame, and the right button back to the title. The frames
// are kept in screen-frames/ of the build folder to be looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "core/Settings.h"
#include "fixtures/GameRun.h"

namespace fs = std::filesystem;

namespace {

struct Point {
  int x, y;
};
constexpr Point kExtrasButton{581, 429};
constexpr Point kEntry1{710, 67}, kEntry3{710, 177}, kEntry4{398, 287};
constexpr Point kRest{300, 300};

std::string At(Point p) { return " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }
std::string Click(int ms, Point p, const char* button = "left") {
  return std::to_string(ms) + " move" + At(p) + std::to_string(ms + 150) + " down " + button + At(p) +
         std::to_string(ms + 250) + " up " + button + At(p);
}
std::string Frame(int ms, const std::string& path) { return std::to_string(ms) + " png " + path + "\n"; }

// The extras unlocked, short fades, and the event pictures seen: the roof
// and the two large ones as backgrounds, the close-up as a sprite.
void WriteStartingSettings(const fs::path& game) {
  ResetConfig();
  Settings.shortFades = 1;
  Settings.flags[0] = 1;
  Settings.cgUnlocked[0][0][0] = 1;
  Settings.cgUnlocked[0][2][0] = 1;
  Settings.cgUnlocked[0][3][0] = 1;
  Settings.cgUnlocked[1][0][0] = 2;
  ASSERT_TRUE(gamerun::WriteSettingsFile(game, &Settings, sizeof Settings));
}

struct Picture {
  std::vector<uint8_t> pixels;
  const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * 800 + x) * 4]; }
  // Pixels of the w x h area at (x, y) that differ from the same area of
  // `other` at (ox, oy).
  int Differences(int x, int y, const Picture& other, int ox, int oy, int w, int h) const {
    int n = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) n += std::memcmp(At(x + i, y + j), other.At(ox + i, oy + j), 3) != 0;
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

TEST(CgGalleryRun, TheGalleryFromTheTitleShowsTheSeenPicturesAndScrollsTheLargeOnes) {
  testsupport::TempFolder folder("script-gallery-run");
  const fs::path game = gamerun::CopyGame(folder);
  ASSERT_NO_FATAL_FAILURE(WriteStartingSettings(game));
  const fs::path frames = SCREEN_FRAMES_DIR;
  fs::create_directories(frames);
  const std::string grid = (frames / "gallery-grid.png").string();
  const std::string wide = (frames / "gallery-wide.png").string();
  const std::string scrolled = (frames / "gallery-wide-scrolled.png").string();
  const std::string tall = (frames / "gallery-tall.png").string();
  const std::string title = (frames / "gallery-back-at-title.png").string();
  for (const std::string& path : {grid, wide, scrolled, tall, title}) fs::remove(path);

  std::string input = "100 keydown control\n1300 keyup control\n";
  input += Click(1400, kExtrasButton);
  input += std::to_string(4500) + " move" + At(kEntry1) + Frame(5000, grid);
  input += Click(5200, kEntry3) + Frame(6400, wide);
  input += "6600 wheel 120" + At(kRest) + Frame(7400, scrolled);
  input += Click(7600, kRest, "right") + Click(8600, kEntry4) + Frame(9800, tall);
  input += Click(10000, kRest, "right") + Click(11000, kRest, "right") + Frame(13000, title);
  input += gamerun::QuitWithYesAt(13500);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;

  const Picture g = Read(grid), w = Read(wide), s = Read(scrolled), t = Read(tall), back = Read(title);
  // Thumbnails sit at (21, 6) of their frames: entry 1 (636, 16) and entry
  // 3 (636, 126) were seen, entry 2 (480, 126) and entry 5 (480, 236) not,
  // and their empty places are alike.
  EXPECT_GT(g.Differences(657, 22, g, 501, 132, 120, 90), 5000);
  EXPECT_GT(g.Differences(657, 132, g, 501, 132, 120, 90), 5000);
  EXPECT_EQ(g.Differences(501, 132, g, 501, 242, 120, 90), 0);
  // The wide picture covers the frame and moves with the wheel; the tall
  // one is another picture; the title is back.
  EXPECT_GT(w.Differences(0, 0, g, 0, 0, 800, 600), 400000);
  EXPECT_GT(s.Differences(0, 0, w, 0, 0, 800, 600), 10000);
  EXPECT_GT(t.Differences(0, 0, w, 0, 0, 800, 600), 100000);
  EXPECT_GT(back.Differences(0, 0, g, 0, 0, 800, 600), 100000);
}

}  // namespace
