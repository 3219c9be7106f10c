#include "GameRun.h"

#include <png.h>

#include <cctype>
#include <sstream>

#include <testsupport/ChildProcess.h>

namespace fs = std::filesystem;

namespace gamerun {

fs::path CopyGame(const testsupport::TempFolder& folder) {
  const fs::path game = fs::path(folder.path()) / "game";
  fs::create_directories(game);
  fs::copy(DAWNLACE_GAME_DIR, game, fs::copy_options::recursive);
  fs::remove_all(game / "save");
  return game;
}

Result Run(const testsupport::TempFolder& folder, const fs::path& game, const std::string& input, int hangMs) {
  const std::string script = folder.Write("game.input", std::vector<uint8_t>(input.begin(), input.end()));
  fs::create_directories(fs::path(folder.path()) / "run");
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
  Result result;
  result.exitCode = child.Wait(hangMs);
  const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(options.outputFile);
  result.output.assign(bytes.begin(), bytes.end());
  return result;
}

std::string FromLaunchThroughTitleStart() {
  // The start button's middle: its rectangle is (610, 281)-(721, 308).
  return "100 keydown control\n"
         "1400 move 665 294\n"
         "1500 down left 665 294\n"
         "1600 up left 665 294\n";
}

std::string Shifted(const std::string& input, int offsetMs) {
  std::istringstream lines(input);
  std::string out, line;
  while (std::getline(lines, line)) {
    size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits == 0) {
      out += line + "\n";
      continue;
    }
    out += std::to_string(std::stoi(line.substr(0, digits)) + offsetMs) + line.substr(digits) + "\n";
  }
  return out;
}

std::string QuitWithYesAt(int ms) {
  return std::to_string(ms) + " close\n" + std::to_string(ms + 1000) + " move 333 323\n" +
         std::to_string(ms + 2000) + " down left 333 323\n" + std::to_string(ms + 2300) + " up left 333 323\n";
}

std::vector<uint8_t> ReadFrame(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

}  // namespace gamerun
