// The real program rolls route 1's ending credits from a story that starts
// with command 178, headless on the virtual clock: the sample game's credit
// pictures are read and shown whole, the first, then the second over it.
// The frames are kept in credit-frames/ of the build folder to be looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "fixtures/GameRun.h"
#include "scenario/ScenarioTransform.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
  std::vector<uint8_t> pixels;
  int BrightIn(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const uint8_t* p = &pixels[(size_t(y) * 800 + x) * 4];
        n += p[0] + p[1] + p[2] > 500 ? 1 : 0;
      }
    return n;
  }
  int DifferencesIn(const Picture& other, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        for (int c = 0; c < 3; ++c)
          if (pixels[(size_t(y) * 800 + x) * 4 + c] != other.pixels[(size_t(y) * 800 + x) * 4 + c]) {
            ++n;
            break;
          }
    return n;
  }
};

Picture Read(const std::string& path) {
  int width = 0, height = 0;
  Picture picture{gamerun::ReadFrame(path, &width, &height)};
  EXPECT_FALSE(picture.pixels.empty()) << path << " was not saved";
  if (width != 800 || height != 600) picture.pixels.assign(800 * 600 * 4, 0);
  return picture;
}

TEST(CreditRollRun, TheFirstRoutesPicturesAreShownOneAfterTheOther) {
  testsupport::TempFolder folder("script-credits-run");
  const fs::path game = gamerun::CopyGame(folder);
  // A story that is only the credits of route 1, then its end.
  fs::remove(game / "script.vek");
  fs::create_directories(game / "script");
  uint8_t story[8] = {178, 4, 0, 1, 1, 4, 0, 0};
  EncodeScenarioBytes(story, sizeof story);
  std::ofstream(game / "script" / "start.s", std::ios::binary).write(reinterpret_cast<const char*>(story), sizeof story);

  const fs::path frames = CREDIT_FRAMES_DIR;
  fs::create_directories(frames);
  const std::string first = (frames / "credits-first.png").string();
  const std::string second = (frames / "credits-second.png").string();
  for (const std::string& path : {first, second}) fs::remove(path);

  // The roll begins by the story's start; its first picture is in after
  // 892 ms and held until 7136 ms, its second in by 8028 ms plus a frame.
  const int t = gamerun::kStoryStartMs;
  const std::string input = gamerun::FromLaunchThroughTitleStart() + std::to_string(t) + " keyup control\n" +
                            std::to_string(t + 100) + " move 10 10\n" + std::to_string(t + 3000) + " png " + first +
                            "\n" + std::to_string(t + 8700) + " png " + second + "\n" +
                            gamerun::QuitWithYesAt(t + 9000);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;

  const Picture opening = Read(first);
  const Picture next = Read(second);
  // Each shows its lines in the middle of the frame and the corner label;
  // the two differ there.
  EXPECT_GT(opening.BrightIn(200, 250, 600, 360), 500);
  EXPECT_GT(next.BrightIn(200, 250, 600, 360), 500);
  EXPECT_GT(next.DifferencesIn(opening, 200, 180, 600, 420), 2000);
  EXPECT_GT(opening.DifferencesIn(next, 560, 575, 800, 600), 50) << "the picture number in the corner";
}

}  // namespace
