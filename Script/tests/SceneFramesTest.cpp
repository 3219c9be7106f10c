// The real program plays the sample story headless on the virtual clock and
// saves frames of the scenes at set times: a scene change half way, the
// sprites, the time panel, a quake, a flash, the pan and a sprite motion.
// The same input gives the same frames bit for bit, so each frame's pixels
// are compared by their hash with the one recorded when the frame was last
// looked at. The frames are kept (SCENE_FRAMES_DIR) to be looked at again
// when one changes on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "GameRun.h"

namespace fs = std::filesystem;

namespace {

struct ExpectedFrame {
  int timeMs;
  const char* name;
  uint64_t hash;  // of the 800 x 600 RGBA pixels
};

// Looked at as PNG when recorded.
const ExpectedFrame kFrames[] = {
    {1020, "first-scene-mid-fade", 0xb7707dea70f61c60ull},
    {1700, "morning-time-panel", 0x9502d352b7541ae6ull},
    {2500, "two-sprites", 0x66ece695e5331d21ull},
    {2950, "quake", 0x2d9bdd4fa48dfd7bull},
    {3600, "teacher-sliding-in", 0xd3a07d6fbf3608c6ull},
    {5300, "half-flash", 0x5fe8a6e69ec306afull},
    {9600, "half-pan", 0xa66c425682b866f6ull},
};

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

TEST(SceneFrames, TheScenesLookAsTheyWereRecorded) {
  testsupport::TempFolder folder("script-scene-frames");
  const fs::path game = gamerun::CopyGame(folder);
  const fs::path kept = SCENE_FRAMES_DIR;
  fs::create_directories(kept);

  std::string input;
  for (const ExpectedFrame& f : kFrames) {
    fs::remove(kept / (std::string(f.name) + ".png"));
    input += std::to_string(f.timeMs) + " png " + (kept / (std::string(f.name) + ".png")).string() + "\n";
  }
  input += gamerun::QuitWithYesAt(16000);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;

  for (const ExpectedFrame& f : kFrames) {
    SCOPED_TRACE(f.name);
    const std::string path = (kept / (std::string(f.name) + ".png")).string();
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = gamerun::ReadFrame(path, &width, &height);
    ASSERT_FALSE(pixels.empty()) << path << " was not saved";
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    char actual[32];
    std::snprintf(actual, sizeof actual, "0x%016llxull", static_cast<unsigned long long>(Fnv1a(pixels)));
    EXPECT_EQ(Fnv1a(pixels), f.hash) << "the frame at " << f.timeMs << " ms changed: look at " << path
                                     << " (its hash is " << actual << ")";
  }
}

}  // namespace
