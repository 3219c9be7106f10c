// The executable, headless, in a staged game folder whose script module is
// the texture scene: a picture with alpha is loaded from a ".vek" archive
// into a texture layer and drawn onto the screen; the presented frame must
// be the background with the picture blended over it at each placement.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <testsupport/ChildProcess.h>
#include <testsupport/TempFolder.h>

#include "TextureScene.h"
#include "VekWriter.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The frame the scene must show, blended in floating point.
std::vector<uint32_t> ExpectedFrame(const std::vector<uint8_t>& rgba) {
  std::vector<uint32_t> frame(800 * 600, texturescene::kBackground);
  for (const texturescene::Placement& p : texturescene::kPlacements)
    for (int y = 0; y < texturescene::kPictureHeight; ++y)
      for (int x = 0; x < texturescene::kPictureWidth; ++x) {
        const uint8_t* s = &rgba[(size_t(y) * texturescene::kPictureWidth + x) * 4];
        uint32_t& d = frame[size_t(p.y + y) * 800 + size_t(p.x + x)];
        const double a = s[3] / 255.0 * (p.alpha / 255.0);
        uint32_t out = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
          const double src = s[c], dst = double(d >> (16 - 8 * c) & 255);
          out |= uint32_t(src * a + dst * (1 - a) + 0.5) << (16 - 8 * c);
        }
        d = out;
      }
  return frame;
}

struct SceneRun {
  std::optional<int> code;
  std::string output;      // the executable's
  std::string log;         // the scene module's
  std::vector<uint8_t> raw;  // the captured frame
};

// Stages the game folder (the executable, the platform library, the engine,
// the texture plug-in, the scene as Script.dll and scene.vek holding the
// picture) and runs it headless with `extra` in the environment.
SceneRun RunScene(const std::map<std::string, std::optional<std::string>>& extra) {
  SceneRun run;
  testsupport::TempFolder folder("prismet-scene");
  const fs::path dir = folder.path();
  fs::create_directories(dir / "bin" / "plugin");
  fs::create_directories(dir / "game" / "plugin");
  fs::create_directories(dir / "run");
  fs::copy_file(DAWNLACE_EXE, dir / "bin" / "Dawnlace");
  fs::copy_file(DAWNLACE_PLATFORM, dir / "bin" / "plugin" / fs::path(DAWNLACE_PLATFORM).filename());
  fs::copy_file(DAWNLACE_ENGINE, dir / "game" / "plugin" / "Velmoria.dll");
  fs::copy_file(PRISMET_MODULE, dir / "game" / "plugin" / "Prismet.dll");
  fs::copy_file(SCENE_MODULE, dir / "game" / "plugin" / "Script.dll");
  const std::vector<uint8_t> png = ReadBytes(fs::path(TEST_IMAGES) / "alpha.png");
  const std::vector<uint8_t> archive = vekpack::BuildArchive({{u"alpha.png", png}}, 1);
  std::ofstream(dir / "game" / "scene.vek", std::ios::binary)
      .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

  const std::string capture = (dir / "frame.raw").string(), log = (dir / "scene.log").string();
  testsupport::ChildOptions options;
  options.name = "Dawnlace";
  options.env = {{"WINPORT_BACKEND", "headless"},
                 {"XDG_RUNTIME_DIR", (dir / "run").string()},
                 {"WINPORT_HEADLESS_SECONDS", "60"},  // only a hang reaches it
                 {"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"TEXTURE_SCENE_CAPTURE", capture},
                 {"TEXTURE_SCENE_LOG", log},
                 {"TEXTURE_SCENE_FRAMES", "3"}};
  for (const auto& [key, value] : extra) options.env[key] = value;
  options.workingFolder = (dir / "game").string();
  options.outputFile = (dir / "output.txt").string();
  testsupport::ChildProcess child((dir / "bin" / "Dawnlace").string(), options);
  run.code = child.Wait(90000);
  const std::vector<uint8_t> output = ReadBytes(dir / "output.txt");
  run.output.assign(output.begin(), output.end());
  const std::vector<uint8_t> logBytes = ReadBytes(log);
  run.log.assign(logBytes.begin(), logBytes.end());
  run.raw = ReadBytes(capture);
  return run;
}

// Every pixel of the captured frame within 1 of the expected one (the first
// ten that are not are reported).
void ExpectTheScene(const SceneRun& run) {
  ASSERT_EQ(run.raw.size(), 8u + 800u * 600u * 4u) << run.output;
  std::vector<uint32_t> frame(800 * 600);
  std::memcpy(frame.data(), run.raw.data() + 8, frame.size() * 4);
  const std::vector<uint32_t> expected = ExpectedFrame(ReadBytes(fs::path(TEST_IMAGES) / "alpha.png.rgba"));
  int wrong = 0;
  for (size_t i = 0; i < frame.size() && wrong < 10; ++i) {
    bool near = true;
    for (int shift : {0, 8, 16, 24}) {
      const int got = int(frame[i] >> shift & 255), want = int(expected[i] >> shift & 255);
      if (got - want > 1 || want - got > 1) near = false;
    }
    if (!near) {
      ++wrong;
      ADD_FAILURE() << "pixel " << i % 800 << "," << i / 800 << ": got " << std::hex << frame[i] << " want "
                    << expected[i];
    }
  }
}

constexpr char kSceneStart[] = "Root 1\nLayers 1\nFillRect 1\nLoadImage 1\nSize 70x46\n";

TEST(TextureSceneRun, TheExecutableShowsAnArchivedPictureBlendedOverTheBackground) {
  const SceneRun run = RunScene({});
  ASSERT_TRUE(run.code.has_value()) << run.output;
  EXPECT_EQ(*run.code, 0) << run.output;
  EXPECT_EQ(run.log, std::string(kSceneStart) + "Frames enough\nCaptured 800x600\n") << run.output;
  ExpectTheScene(run);
}

TEST(TextureSceneRun, AfterADeviceLossTheEngineResetsAndTheSceneLooksTheSame) {
  // Lost at the second frame: the engine sends "Reset" to every texture
  // layer (the screen layer's render target goes), resets the device and
  // sends "Restore"; the frames after it show the same scene.
  const SceneRun run = RunScene({{"TEXTURE_SCENE_LOSE_AT", "2"}});
  ASSERT_TRUE(run.code.has_value()) << run.output;
  EXPECT_EQ(*run.code, 0) << run.output;
  EXPECT_EQ(run.log, std::string(kSceneStart) + "Lost\nRecovered\nFrames enough\nCaptured 800x600\n")
      << run.output;
  ExpectTheScene(run);
}

}  // namespace
