// Runs the real executable, headless, in a staged game folder:
//   <stage>/bin/Dawnlace, <stage>/bin/plugin/libwinport.so   the program
//   <stage>/game/plugin/{Velmoria.dll, Script.dll[, Prismet.dll]} the current directory
// with the test script module (or the placeholder) as Script.dll. The engine
// is found only through "./plugin/" of the current directory: neither the
// program's folder nor the platform library's search path holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <testsupport/ChildProcess.h>
#include <testsupport/TempFolder.h>

namespace fs = std::filesystem;

namespace {

struct Result {
  bool ended = false;
  int exitCode = -1000;
  std::string output;  // stdout and stderr
};

using Child = std::unique_ptr<testsupport::ChildProcess>;

class Stage {
 public:
  explicit Stage(bool withEngine = true, const char* script = DAWNLACE_FIXTURE) : folder_("dawnlace-run") {
    dir_ = folder_.path();
    fs::create_directories(dir_ / "bin" / "plugin");
    fs::create_directories(dir_ / "game" / "plugin");
    fs::create_directories(dir_ / "run");
    fs::copy_file(DAWNLACE_EXE, dir_ / "bin" / "Dawnlace");
    fs::copy_file(DAWNLACE_PLATFORM, dir_ / "bin" / "plugin" / fs::path(DAWNLACE_PLATFORM).filename());
    if (withEngine) fs::copy_file(DAWNLACE_ENGINE, dir_ / "game" / "plugin" / "Velmoria.dll");
    if (script != nullptr) fs::copy_file(script, dir_ / "game" / "plugin" / "Script.dll");
  }

  // Stages the texture plug-in, which the default configuration (buffering
  // mode 3) makes its screen layer with.
  void AddTexturePlugin() const {
    fs::copy_file(DAWNLACE_TEXTURE_PLUGIN, dir_ / "game" / "plugin" / "Prismet.dll");
  }

  const fs::path& Dir() const { return dir_; }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Starts the program in the game folder with `env` added to this process's
  // environment, its output going to `outputFile`.
  Child Start(const std::map<std::string, std::string>& env, const std::string& outputFile) const {
    testsupport::ChildOptions options;
    options.name = "Dawnlace";
    options.env = {{"WINPORT_BACKEND", "headless"},
                   {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                   {"WINPORT_HEADLESS_SECONDS", std::nullopt},
                   {"DISPLAY", std::nullopt},
                   {"WAYLAND_DISPLAY", std::nullopt}};
    for (const auto& [key, value] : env) options.env[key] = value;
    options.workingFolder = (dir_ / "game").string();
    options.outputFile = outputFile;
    return std::make_unique<testsupport::ChildProcess>((dir_ / "bin" / "Dawnlace").string(), options);
  }

  // Waits for the program to end (killing it after `timeoutMs`) and gives
  // its exit code and output.
  static Result Wait(testsupport::ChildProcess& child, int timeoutMs, const std::string& outputFile) {
    Result result;
    if (const std::optional<int> code = child.Wait(timeoutMs)) {
      result.ended = true;
      result.exitCode = *code;
    }
    const std::vector<uint8_t> output = testsupport::ReadWholeFile(outputFile);
    result.output.assign(output.begin(), output.end());
    return result;
  }

  Result Run(const std::map<std::string, std::string>& env, int timeoutMs = 60000) const {
    const std::string output = Path("output.txt");
    return Wait(*Start(env, output), timeoutMs, output);
  }

 private:
  testsupport::TempFolder folder_;
  fs::path dir_;
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Frame lengths at `fps` right after the rate was set.
std::vector<uint32_t> IdealLengths(unsigned fps, size_t count) {
  const uint32_t period = 65536000u / fps;
  uint32_t accumulator = 0;
  std::vector<uint32_t> lengths;
  for (size_t i = 0; i < count; ++i) {
    accumulator = (accumulator & 0xFFFFu) + period;
    lengths.push_back(accumulator >> 16);
  }
  return lengths;
}

TEST(DawnlaceRun, PlaysTheScriptModuleWithInputAndEndsInOrder) {
  Stage stage;
  ASSERT_FALSE(stage.Dir().empty());
  const std::string log = stage.Path("fixture.log");
  const Result result = stage.Run({{"DAWNLACE_FIXTURE_LOG", log},
                                   {"DAWNLACE_FIXTURE_SCENARIO", "input"},
                                   {"DAWNLACE_FIXTURE_FRAMEBUFFER", "1"}});
  ASSERT_TRUE(result.ended) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;

  const std::vector<std::string> lines = ReadLines(log);
  ASSERT_GE(lines.size(), 3u) << result.output;
  EXPECT_EQ(lines[0], "Initialize 0");

  // Pacing at 240 frames a second. The executable sets the rate while the
  // first frames already run, so the first frames at the new rate may still
  // catch up on the old schedule (no sleep) or sleep a partial frame; after
  // that, each frame lasts what the 16.16 accumulator gives since the rate
  // was set.
  std::vector<uint32_t> stamps;
  for (const std::string& line : lines) {
    unsigned time = 0, fps = 0;
    if (std::sscanf(line.c_str(), "UpdateFrame %u %u", &time, &fps) == 2 && fps == 240) {
      stamps.push_back(time);
    }
  }
  std::vector<uint32_t> intervals;
  for (size_t i = 1; i < stamps.size(); ++i) intervals.push_back(stamps[i] - stamps[i - 1]);
  size_t first = 0;
  while (first < intervals.size() && intervals[first] == 0) ++first;
  ++first;  // possibly a partial frame
  ASSERT_GE(intervals.size(), first + 12) << ::testing::PrintToString(intervals);
  const std::vector<uint32_t> lengths(intervals.begin() + first, intervals.begin() + first + 12);
  const std::vector<uint32_t> ideal = IdealLengths(240, 64);
  EXPECT_EQ(std::vector<uint32_t>(ideal.begin(), ideal.begin() + 7),
            (std::vector<uint32_t>{4, 4, 4, 4, 4, 4, 5}));
  bool paced = false;
  for (size_t shift = 0; shift + 12 <= ideal.size() && !paced; ++shift) {
    paced = std::equal(lengths.begin(), lengths.end(), ideal.begin() + shift);
  }
  EXPECT_TRUE(paced) << "frame lengths " << ::testing::PrintToString(intervals);

  // Input in order, mapped to frame coordinates: the 800x600 window shows
  // the frame at 1:1, so a client point is the same frame point, and a drag
  // past the window's left edge arrives with a negative x.
  std::vector<std::string> calls;
  for (const std::string& line : lines) {
    if (line.rfind("UpdateFrame ", 0) == 0 || line.rfind("Initialize ", 0) == 0) continue;
    calls.push_back(line);
  }
  const std::vector<std::string> expected = {
      "Root 1",
      "OnMouseMove 100 200",
      "OnMouseDown 1 110 210",
      "OnMouseUp 0 110 210",
      "OnMouseDown 2 5 6",
      "OnMouseUp 0 5 6",
      "OnMouseWheel -120",
      "OnKeyDown 65",
      "OnKeyUp 65",
      "OnMouseDown 4 5 6",
      "OnKeyDown 16",
      "OnMouseDown 0 5 6",
      "OnKeyUp 16",
      "OnMouseMove -5 20",
      "OnExit",
      "End",
      "Terminate",
  };
  EXPECT_EQ(calls, expected);
}

TEST(DawnlaceRun, ASecondCopyEndsWithoutLoadingTheEngine) {
  Stage stage;
  ASSERT_FALSE(stage.Dir().empty());
  const std::string firstLog = stage.Path("first.log");
  const std::string secondLog = stage.Path("second.log");
  const std::string ready = stage.Path("ready");
  const std::string hold = stage.Path("hold");
  const std::string firstOutput = stage.Path("first.txt");
  // Both copies share one headless desktop, so the second one finds the
  // first one's window and asks for it to come to the front.
  const std::string session = stage.Dir();
  const Child first = stage.Start({{"DAWNLACE_FIXTURE_LOG", firstLog},
                                   {"WINPORT_HEADLESS_SESSION", session},
                                   {"DAWNLACE_FIXTURE_SCENARIO", "hold"},
                                   {"DAWNLACE_FIXTURE_FRAMEBUFFER", "1"},
                                   {"DAWNLACE_FIXTURE_HOLD", hold},
                                   {"DAWNLACE_FIXTURE_READY", ready}},
                                  firstOutput);
  ASSERT_TRUE(first->started());
  const bool started = WaitForFile(ready, 30000);

  Result second;
  if (started) {
    second = stage.Run({{"DAWNLACE_FIXTURE_LOG", secondLog}, {"WINPORT_HEADLESS_SESSION", session}},
                       30000);
  }
  std::ofstream(hold) << "go\n";
  const Result firstResult = Stage::Wait(*first, 60000, firstOutput);

  ASSERT_TRUE(started) << firstResult.output;
  EXPECT_TRUE(second.ended);
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_FALSE(fs::exists(secondLog)) << "the second copy ran the script module";

  ASSERT_TRUE(firstResult.ended);
  EXPECT_EQ(firstResult.exitCode, 0) << firstResult.output;
  const std::vector<std::string> lines = ReadLines(firstLog);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "OnExit"), lines.end());
  EXPECT_EQ(lines[lines.size() - 2], "End");
  EXPECT_EQ(lines[lines.size() - 1], "Terminate");
}

TEST(DawnlaceRun, AMissingEngineIsReportedAndEndsNonZero) {
  Stage stage(false);
  ASSERT_FALSE(stage.Dir().empty());
  const Result result = stage.Run({}, 30000);
  ASSERT_TRUE(result.ended);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_LT(result.exitCode, 1000) << "ended by a signal";
  EXPECT_NE(result.output.find("Velmoria.dll"), std::string::npos) << result.output;
}

// Runs the stage until the headless close request after one second; the
// program must end by itself, with success.
void ExpectEndsOnCloseRequest(const Stage& stage) {
  ASSERT_FALSE(stage.Dir().empty());
  const Result result = stage.Run({{"WINPORT_HEADLESS_SECONDS", "1"}}, 30000);
  ASSERT_TRUE(result.ended) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(DawnlaceRun, AMissingScriptModuleStillClosesOnRequest) { ExpectEndsOnCloseRequest(Stage(true, nullptr)); }

TEST(DawnlaceRun, TheDefaultConfigurationRunsTheGameWithARootLayer) {
  // With the texture plug-in in plugin/, the Direct3D frame buffer makes its
  // screen layer: the script module starts with it as the root layer, takes
  // its input scenario and ends the game in order.
  Stage stage;
  ASSERT_FALSE(stage.Dir().empty());
  stage.AddTexturePlugin();
  const std::string log = stage.Path("fixture.log");
  const Result result = stage.Run({{"DAWNLACE_FIXTURE_LOG", log}, {"DAWNLACE_FIXTURE_SCENARIO", "input"}}, 60000);
  ASSERT_TRUE(result.ended) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("スクリーンレイヤーを作成できません"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("ルートレイヤーがありません"), std::string::npos) << result.output;
  const std::vector<std::string> lines = ReadLines(log);
  ASSERT_GE(lines.size(), 4u) << result.output;
  EXPECT_EQ(lines[0], "Initialize 0");
  EXPECT_EQ(lines[1], "Root 1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "OnMouseDown 1 110 210"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "OnExit"), lines.end());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "End");
  EXPECT_EQ(lines.back(), "Terminate");
}

TEST(DawnlaceRun, WithoutTheTexturePluginTheGameSaysSoAndStillCloses) {
  // No Prismet.dll in plugin/: the Direct3D frame buffer cannot make its
  // screen layer, the engine says so and starts no game, and a close request
  // still ends the program.
  Stage stage;
  ASSERT_FALSE(stage.Dir().empty());
  const std::string log = stage.Path("fixture.log");
  // The engine's report goes to the debugger output, which a developer asks for.
  const Result result = stage.Run(
      {{"DAWNLACE_FIXTURE_LOG", log}, {"WINPORT_HEADLESS_SECONDS", "1"}, {"WINPORT_DEBUG_OUTPUT", "1"}}, 30000);
  ASSERT_TRUE(result.ended) << result.output;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("スクリーンレイヤーを作成できません (buffering mode 3)"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("ルートレイヤーがありません"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(log)) << "the script module was never started";
}

// The game's own script module on a stage without the texture plug-in: the
// display has no root layer, the module is never started, and a close
// request still ends the program.
TEST(DawnlaceRun, TheScriptModuleWithoutATexturePluginStillEndsOnClose) {
  ExpectEndsOnCloseRequest(Stage(true, DAWNLACE_SCRIPT_MODULE));
}

}  // namespace
