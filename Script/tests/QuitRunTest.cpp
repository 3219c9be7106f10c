// The real program with the engine, the plug-ins and this script module,
// headless, driven by a timed input script: a close request raises the quit
// confirmation, and its yes button writes the settings and ends the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <testsupport/ChildProcess.h>
#include <testsupport/TempFolder.h>

namespace fs = std::filesystem;

namespace {

TEST(QuitConfirmation, YesWritesTheSettingsFileAndTheProgramEndsWithSuccess) {
  testsupport::TempFolder folder("script-quit-run");
  const fs::path game = fs::path(folder.path()) / "game";
  fs::create_directories(game);
  fs::copy(DAWNLACE_GAME_DIR, game, fs::copy_options::recursive);
  fs::remove_all(game / "save");  // a first run: no settings file
  fs::create_directories(fs::path(folder.path()) / "run");

  const std::string frame = folder.Path("hover.png");
  const std::string script = folder.Write(
      "quit.input", [&] {
        const std::string text = "300 close\n"
                                 "400 move 333 323\n"
                                 "600 png " + frame + "\n"
                                 "700 down left 333 323\n"
                                 "900 up left 333 323\n";
        return std::vector<uint8_t>(text.begin(), text.end());
      }());

  testsupport::ChildOptions options;
  options.name = "Dawnlace";
  options.env = {{"WINPORT_BACKEND", "headless"},
                 {"WINPORT_HEADLESS_SCRIPT", script},
                 {"WINPORT_HEADLESS_SECONDS", std::nullopt},
                 {"XDG_RUNTIME_DIR", folder.Path("run")},
                 {"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt}};
  options.workingFolder = game.string();
  options.outputFile = folder.Path("output.txt");
  testsupport::ChildProcess child((game / "Dawnlace").string(), options);
  const std::optional<int> code = child.Wait(60000);  // only a hang reaches it
  const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(options.outputFile);
  const std::string output(bytes.begin(), bytes.end());
  ASSERT_TRUE(code.has_value()) << "the program did not end\n" << output;
  EXPECT_EQ(*code, 0) << output;
  std::error_code error;
  EXPECT_EQ(fs::file_size(game / "save" / "config.dat", error), 73632u) << error.message();
  EXPECT_FALSE(fs::exists(game / "save" / "config.dat.tmp"));
  EXPECT_GT(fs::file_size(frame, error), 0u) << "the frame with the overlay was saved";
}

}  // namespace
