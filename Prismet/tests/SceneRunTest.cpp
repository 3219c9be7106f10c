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

TEST(TextureSceneRun, TheExecutableShowsAnArchivedPictureBlendedOverTheBackground) {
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
  ASSERT_FALSE(png.empty());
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
  options.workingFolder = (dir / "game").string();
  options.outputFile = (dir / "output.txt").string();
  testsupport::ChildProcess child((dir / "bin" / "Dawnlace").string(), options);
  const std::optional<int> code = child.Wait(90000);
  const std::vector<uint8_t> outputBytes = ReadBytes(dir / "output.txt");
  const std::string output(outputBytes.begin(), outputBytes.end());
  const std::vector<uint8_t> logBytes = ReadBytes(log);
  const std::string logText(logBytes.begin(), logBytes.end());
  ASSERT_TRUE(code.has_value()) << output;
  EXPECT_EQ(*code, 0) << output;
  EXPECT_EQ(logText, "Root 1\nLayers 1\nFillRect 1\nLoadImage 1\nSize 70x46\nFrames 3\nCaptured 800x600\n")
      << output;

  const std::vector<uint8_t> raw = ReadBytes(capture);
  ASSERT_EQ(raw.size(), 8u + 800u * 600u * 4u) << output;
  std::vector<uint32_t> frame(800 * 600);
  std::memcpy(frame.data(), raw.data() + 8, frame.size() * 4);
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

}  // namespace
